#pragma once
// Pieces of text between fixed markers, and names as read from the service. All searches are
// plain substring searches, case-sensitive unless a name says otherwise.
#include <QString>
#include <QStringView>

namespace parloo {

// The text after the n-th (n >= 1) occurrence of marker, up to the next occurrence or the end;
// empty when there are fewer than n occurrences. Occurrences do not overlap.
QString PieceAfter(const QString &text, const QString &marker, int n);
// As PieceAfter, occurrences found without regard to case; the result keeps the input's case.
QString PieceAfterNoCase(const QString &text, const QString &marker, int n);
// Number of occurrences of marker plus 1.
int PieceCount(const QString &text, const QString &marker);

// Walks a JSON-like answer member by member: the text after the next `marker` at or after `pos`
// up to the next `delimiter`. False when either is missing; otherwise `pos` moves to just after
// the marker, so the next member is looked for from there.
bool CutAfterMarker(QStringView text, qsizetype &pos, QLatin1String marker, QLatin1String delimiter,
                    QString &out);

// The text before the first blank, or empty when there is no blank.
QString FirstWord(const QString &text);

// The longest name the client keeps (a buddy's, a friend list's, the user's own); the
// service's names are far shorter.
inline constexpr qsizetype kMaxNameLength = 256;
// A name as read from the service, made fit for a tab, a title and a log line: every line
// break or other control character becomes a blank, and a longer name is cut at
// kMaxNameLength, never inside a surrogate pair or a "\uXXXX" escape.
QString CapName(const QString &name);

}  // namespace parloo
