#pragma once
// The sign-on stamps of SignOnTimes by display name, the keys of the buddy list's order by most
// recent sign-on. Kept between reads: when only a few lines changed since the last read (a
// buddy's stamp refreshed as he or she came online) only those are read again.
#include "session/TextKey.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace parloo {

// Each display name's sign-on stamp: the order of the buddy list by most recent sign-on.
using SignOnOrder = QHash<TextKey, qint64>;

// Where a name's stamp was read from, kept beside the name by a reader who asks for the same
// names poll after poll (the buddy list, by each node's caption): while the table says it is
// current, its stamp is the one a look-up would give, and the look-up is spared.
struct StampSource {
    qint64 stamp = -1;
    qsizetype line = -1;  // the name's first line; -1 when no line names it
    quint64 serial = 0;  // that line's text as it was read
    quint64 layout = 0;  // which first line each name had; 0: never current
};

class SignOnStamps {
public:
    SignOnStamps() = default;
    // A table given as it is, for readers handed the stamps: its sources are never current.
    SignOnStamps(const SignOnOrder &stamps) : m_stamps(stamps) {}

    // The stamp of each name: the name is a line's text before its last colon, the stamp what
    // follows (-1 when it is not a number); the first line of a name counts.
    const SignOnOrder &Read(const QStringList &lines);
    void Clear();

    const SignOnOrder &Stamps() const { return m_stamps; }
    qint64 StampOf(const QString &name) const { return m_stamps.value(TextKey{name}, -1); }
    StampSource SourceOf(const QString &name) const;
    bool IsCurrent(const StampSource &source) const
    {
        return source.layout != 0 && source.layout == m_layout &&
               (source.line < 0 || (size_t(source.line) < m_serials.size() &&
                                    m_serials[size_t(source.line)] == source.serial));
    }

private:
    void rebuild(const QStringList &lines);

    // The lines last read, each sharing its text with the list's line (not the list itself).
    std::vector<QString> m_lines;
    SignOnOrder m_stamps;
    QHash<TextKey, qsizetype> m_first;  // the line each name's stamp comes from
    // Per line, a number given anew (never twice, in any table) each time its text changes;
    // and the same for the table's first lines, whenever a name's first line is another one.
    std::vector<quint64> m_serials;
    quint64 m_layout = 0;
};

}  // namespace parloo
