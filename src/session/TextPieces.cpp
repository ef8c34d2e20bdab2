/*
 * Cuts text at fixed markers with plain searches, and makes service names fit to show on one line.
 */
#include "session/TextPieces.h"

#include <algorithm>

namespace parloo {

namespace {

QString pieceAfter(const QString &text, QStringView marker, int n, Qt::CaseSensitivity cs)
{
    if (marker.isEmpty() || n < 1)
        return {};
    qsizetype from = 0;
    // Each search resumes after the previous match, so matches never overlap. For "a,b,c" with ","
    // and n 2, the second comma is at 3 and from becomes 4. No comma follows, so the piece is "c".
    for (int k = 0; k < n; ++k) {
        const qsizetype pos = text.indexOf(marker, from, cs);
        if (pos < 0)
            return {};
        from = pos + marker.size();
    }
    const qsizetype end = text.indexOf(marker, from, cs);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

}  // namespace

QString PieceAfter(const QString &text, const QString &marker, int n)
{
    return pieceAfter(text, marker, n, Qt::CaseSensitive);
}

QString PieceAfterNoCase(const QString &text, const QString &marker, int n)
{
    return pieceAfter(text, marker, n, Qt::CaseInsensitive);
}

int PieceCount(const QString &text, const QString &marker)
{
    if (marker.isEmpty())
        return 1;
    int count = 1;
    // Counts non-overlapping matches the same way: "a,b,c" gives 3.
    for (qsizetype pos = text.indexOf(marker); pos >= 0;
         pos = text.indexOf(marker, pos + marker.size()))
        ++count;
    return count;
}

bool CutAfterMarker(QStringView text, qsizetype &pos, QLatin1String marker, QLatin1String delimiter,
                    QString &out)
{
    const qsizetype m = text.indexOf(marker, pos);
    if (m < 0)
        return false;
    const qsizetype start = m + marker.size();
    const qsizetype end = text.indexOf(delimiter, start);
    if (end < 0)
        return false;
    out = text.mid(start, end - start).toString();
    // pos stops after the marker, not after the delimiter; on failure neither pos nor out changes.
    pos = start;
    return true;
}

QString FirstWord(const QString &text)
{
    // Only U+0020 counts as a blank, not tabs.
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? QString() : text.left(blank);
}

QString CapName(const QString &name)
{
    qsizetype end = std::min(name.size(), kMaxNameLength);
    if (end < name.size()) {
        // An escape cut in two would show as text: the cut goes before it.
        for (qsizetype at = std::max<qsizetype>(0, end - 5); at < end; ++at) {
            if (name.at(at) == u'\\' && at + 1 < name.size() && name.at(at + 1) == u'u') {
                end = at;
                break;
            }
        }
        if (end > 0 && name.at(end - 1).isHighSurrogate())
            --end;
    }
    QString out = name.left(end);
    // Characters are replaced one for one, so the length chosen above stands.
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            c = u' ';
    }
    return out;
}

}  // namespace parloo
