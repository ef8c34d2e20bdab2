// BuddyListModel: the friend-list groups under Online: made from a poll's lists, the group a
// buddy of a list goes to, and a list saved by the friend-list editor.
#include "session/BuddyListModel.h"

#include "session/BuddyListCatchAll.h"
#include "session/Scraping.h"

#include <QSet>
#include <vector>

namespace parloo {

void BuddyListModel::ApplyFriendLists(QStringList &buddyList)
{
    if (!m_settings.groupsShown)
        return;
    EnsureGroups();
    BuddyNode *online = OnlineGroup();
    if (!online)
        return;
    // Only a new group rearranges the list; a renamed one is a change of its caption alone.
    bool changing = false;
    BuddyLine l;
    while (!buddyList.isEmpty() && buddyList.first().startsWith(QLatin1Char('G'))) {
        if (!ParseBuddyLine(buddyList.takeFirst(), l))
            continue;
        const QString name = UnescapeUnicode(l.name);
        BuddyNode *g = nullptr;
        for (int i = 0; i < online->childCount() && !g; ++i)
            if (online->child(i)->isGroup() && online->child(i)->id() == l.id)
                g = online->child(i);
        if (g) {
            SetCaption(g, name);
            continue;
        }
        if (!changing) {
            beginChange();
            changing = true;
        }
        addNode(online, name, l.id, 2, true);
    }
    if (changing)
        endChange();
}

BuddyNode *BuddyListModel::TargetFor(const QString &listId) const
{
    BuddyNode *online = OnlineGroup();
    if (!online || !m_settings.groupsShown)
        return online;
    // A list without a group node, or no catch-all group: catch-all, else Online itself.
    for (const QString &id : {ListOrCatchAll(listId), kCatchAll}) {
        for (int i = 0; i < online->childCount(); ++i) {
            BuddyNode *g = online->child(i);
            if (g->isGroup() && g->id() == id)
                return g;
        }
    }
    return online;
}

void BuddyListModel::RegroupList(const QString &listId, const QString &name,
                                 const QStringList &memberIds)
{
    BuddyNode *online = FindTopGroup(m_settings.onlineText);
    BuddyNode *group = FindBuddyNode(online, listId);
    if (!online || !group || group->parent() != online)
        return;
    BuddyNode *catchAll = FindBuddyNode(online, kCatchAll);
    if (catchAll && catchAll->parent() != online)
        catchAll = nullptr;
    beginChange();
    setCaption(group, name);
    const QSet<QString> members(memberIds.begin(), memberIds.end());
    // Without a catch-all group the removed buddies go straight under Online.
    BuddyNode *away = catchAll ? catchAll : online;
    if (group != away) {
        std::vector<BuddyNode *> leaving;
        for (int i = 0; i < group->childCount(); ++i)
            if (!members.contains(group->child(i)->id()))
                leaving.push_back(group->child(i));
        for (BuddyNode *b : leaving)
            moveNode(b, away, -1);
    }
    for (const QString &id : memberIds) {
        BuddyNode *b = FindBuddyNode(online, id);
        if (!b || b->isGroup())
            continue;
        if ((b->parent() != online && b->parent() != group) ||
            (b->parent() == online && away == online))
            moveNode(b, group, -1);
    }
    endChange();
}

}  // namespace parloo
