#pragma once
// The sign-on stamps of SignOnTimes by display name, the keys of the buddy list's order by most
// recent sign-on. Kept between reads: when only a few lines changed since the last read (a
// buddy's stamp refreshed as he or she came online) only those are read again.
#include "session/TextKey.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace parloo {

// Each display name's sign-on stamp: the order of the buddy list by most recent sign-on.
using SignOnOrder = QHash<TextKey, qint64>;

class SignOnStamps {
public:
    // The stamp of each name: the name is a line's text before its last colon, the stamp what
    // follows (-1 when it is not a number); the first line of a name counts.
    const SignOnOrder &Read(const QStringList &lines);
    void Clear();

private:
    void rebuild(const QStringList &lines);

    QStringList m_lines;  // the lines last read, shared with the list they came from
    SignOnOrder m_stamps;
    QHash<TextKey, qsizetype> m_first;  // the line each name's stamp comes from
};

}  // namespace parloo
