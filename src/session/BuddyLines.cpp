/*
 * Splits buddy-list lines into BuddyLine fields and finds a buddy's listed name by id.
 */
#include "session/BuddyLines.h"

#include "session/Ids.h"

namespace parloo {

bool ParseBuddyLine(const QString &line, BuddyLine &out)
{
    out = BuddyLine();
    if (line.isEmpty())
        return false;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QChar first = line.at(0);
    // A line not starting with G, O or X is a presence line: "12:34" gives id 12 and list 34,
    // ":34" names nobody, and "12" alone fills id 12 but returns false.
    if (first != QLatin1Char('G') && first != QLatin1Char('O') && first != QLatin1Char('X')) {
        out.id = line.left(colon);
        if (colon >= 0)
            out.listId = line.mid(colon + 1);
        return colon >= 1;
    }
    out.kind = first;
    out.id = colon < 0 ? line.mid(1) : line.mid(1, colon - 1);
    if (colon < 0)
        return false;
    out.name = line.mid(colon + 1);
    if (first == QLatin1Char('O')) {
        // Example: "O7:Ann:B:31" gives the name "Ann:B" and list 31, while "O7:Ann:B" keeps
        // "Ann:B" whole.
        const qsizetype last = out.name.lastIndexOf(QLatin1Char(':'));
        if (last >= 0 && IsDecimalId(out.name.mid(last + 1))) {
            out.listId = out.name.mid(last + 1);
            out.name.truncate(last);
        }
    }
    return true;
}

QString BuddyCaptionName(const QString &name)
{
    return name.startsWith(QLatin1Char(' ')) ? name.mid(1) : name;
}

QString BuddyListName(const QStringList &buddyList, const QString &userId)
{
    QString offline;
    bool foundOffline = false;
    for (const QString &line : buddyList) {
        BuddyLine l;
        if (!ParseBuddyLine(line, l) || l.id != userId)
            continue;
        // The first O line for the id wins at once; only the first X line is kept, in case no O
        // line follows.
        if (l.kind == QLatin1Char('O'))
            return BuddyCaptionName(l.name);
        if (l.kind == QLatin1Char('X') && !foundOffline) {
            offline = BuddyCaptionName(l.name);
            foundOffline = true;
        }
    }
    return offline;
}

}  // namespace parloo
