#include "session/BuddyLines.h"

namespace parloo {

bool ParseBuddyLine(const QString &line, BuddyLine &out)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 1)
        return false;
    out.kind = line.at(0);
    out.id = line.mid(1, colon - 1);
    QString rest = line.mid(colon + 1);
    if (rest.startsWith(QLatin1Char(' ')))
        rest.remove(0, 1);
    const qsizetype next = rest.indexOf(QLatin1Char(':'));
    if (next >= 0) {
        out.name = rest.left(next);
        out.listId = rest.mid(next + 1);
    } else {
        out.name = rest;
        out.listId.clear();
    }
    return true;
}

QString BuddyListName(const QStringList &buddyList, const QString &userId)
{
    QString offline;
    bool foundOffline = false;
    for (const QString &line : buddyList) {
        BuddyLine l;
        if (!ParseBuddyLine(line, l) || l.id != userId)
            continue;
        if (l.kind == QLatin1Char('O'))
            return l.name;
        if (l.kind == QLatin1Char('X') && !foundOffline) {
            offline = l.name;
            foundOffline = true;
        }
    }
    return offline;
}

}  // namespace parloo
