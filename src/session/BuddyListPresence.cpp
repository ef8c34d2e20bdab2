// BuddyListModel: presence. The pure diff of a poll's lines (who went offline, who came online,
// who only moved into his or her real friend list), its application, and one buddy's change.
#include "session/BuddyListModel.h"

#include "session/BuddyListCatchAll.h"
#include "session/TextKey.h"

#include <QVarLengthArray>

#include <vector>

namespace parloo {

namespace {

// The friend-list groups under Online by their list ids, the first of each id: a poll looks a
// group up for each of its lines. Few groups are searched in order, many through a table.
class FriendListGroups {
public:
    explicit FriendListGroups(const BuddyNode *online)
    {
        for (int i = 0; online && i < online->childCount(); ++i) {
            BuddyNode *g = online->child(i);
            if (g->isGroup() && !Find(g->id()))
                add(g);
        }
    }
    BuddyNode *Find(QStringView id) const
    {
        if (!m_table.isEmpty())
            return m_table.value(TextView{id});
        for (BuddyNode *g : m_list)
            if (SameText(g->id(), id))
                return g;
        return nullptr;
    }

private:
    void add(BuddyNode *g)
    {
        m_list.append(g);
        if (m_list.size() > 12 && m_table.isEmpty())
            for (BuddyNode *known : m_list)
                m_table.insert(TextView{known->id()}, known);
        else if (!m_table.isEmpty())
            m_table.insert(TextView{g->id()}, g);
    }
    QVarLengthArray<BuddyNode *, 12> m_list;
    QHash<TextView, BuddyNode *> m_table;
};

}  // namespace

PresenceDiff BuddyListModel::Diff(const QStringList &buddyList) const
{
    PresenceDiff diff;
    BuddyNode *online = OnlineGroup();
    BuddyNode *offline = OfflineGroup();
    if (!online || !offline)
        return diff;
    const bool groups = m_settings.groupsShown;

    // Each line's id (the part before its first colon) and list, read once as views into the
    // lines, and one entry per id in a table of the poll's own. The groups' nodes are looked up
    // in it by the hash each node keeps of its id: a node's id text is read only when the
    // table holds an id of the same hash.
    struct Entry {
        BuddyNode *online = nullptr;  // a node of the id that stays online (others: `more`)
        BuddyNode *offline = nullptr;  // its node under Offline, the last one when several
        QVarLengthArray<BuddyNode *, 1> more;  // in the order of the walk
        // Where the buddy already has a place: a node that stays, or an arrival of an earlier
        // line (whose node may not exist yet).
        QVarLengthArray<BuddyNode *, 1> placedUnder;
    };
    struct Presence {
        QStringView id;
        QStringView listId;
        qsizetype entry;
    };
    std::vector<Presence> lines;
    lines.reserve(size_t(buddyList.size()));
    std::vector<Entry> entries;
    entries.reserve(size_t(buddyList.size()));
    QHash<HashedText, qsizetype> entryOf;
    entryOf.reserve(buddyList.size());
    for (const QString &line : buddyList) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QStringView v(line);
        const QStringView id = v.left(colon);
        const HashedText key{id, QuickTextHash(id, 0)};
        auto it = entryOf.constFind(key);
        if (it == entryOf.cend()) {
            it = entryOf.insert(key, qsizetype(entries.size()));
            entries.emplace_back();
        }
        lines.push_back({id, v.mid(colon + 1), it.value()});
    }
    const auto entryOfNode = [&entryOf](const BuddyNode *b) -> qsizetype {
        return entryOf.value(HashedText{b->m_id, b->m_idHash}, -1);
    };

    // Who stays online and where, after those who went offline have left. An id with more than
    // one node online keeps the others in `more`.
    const auto visitOnline = [&](BuddyNode *b) {
        const qsizetype entry = entryOfNode(b);
        if (entry < 0) {
            diff.wentOffline.append({b});
            return;
        }
        Entry &e = entries[size_t(entry)];
        if (!e.online)
            e.online = b;
        else
            e.more.append(b);
    };
    for (int i = 0; i < online->childCount(); ++i) {
        BuddyNode *c = online->child(i);
        if (groups && c->isGroup()) {
            for (int j = 0; j < c->childCount(); ++j)
                visitOnline(c->child(j));
        } else {
            visitOnline(c);
        }
    }
    for (int i = 0; i < offline->childCount(); ++i) {
        BuddyNode *b = offline->child(i);
        const qsizetype entry = entryOfNode(b);
        if (entry >= 0)
            entries[size_t(entry)].offline = b;
    }

    const FriendListGroups groupOf(groups ? online : nullptr);
    BuddyNode *catchAll = groupOf.Find(kCatchAll);
    const auto targetOf = [&](QStringView listId) -> BuddyNode * {
        if (!groups)
            return online;
        if (BuddyNode *g = groupOf.Find(listId.isEmpty() ? QStringView(kCatchAll) : listId))
            return g;
        return catchAll ? catchAll : online;
    };

    // The node of the buddy that stays under that parent; of several, the last one met.
    const auto nodeUnder = [](const Entry &e, const BuddyNode *parent) -> BuddyNode * {
        if (e.online && e.online->parent() == parent)
            return e.online;
        for (auto it = e.more.crbegin(); it != e.more.crend(); ++it)
            if ((*it)->parent() == parent)
                return *it;
        return nullptr;
    };
    const auto placed = [&](const Entry &e, BuddyNode *parent) {
        return nodeUnder(e, parent) || e.placedUnder.contains(parent);
    };

    // An arrival's texts share the node's id, and the few list ids of a poll, instead of
    // copying them from the line each time.
    QVarLengthArray<QString, 8> listIds;
    const auto listText = [&listIds](QStringView listId) {
        for (const QString &known : listIds)
            if (SameText(known, listId))
                return known;
        QString text = listId.toString();
        if (listIds.size() < 32)
            listIds.append(text);
        return text;
    };
    const auto arrive = [&](PresenceDiff::ArrivalKind kind, const Presence &p, BuddyNode *node) {
        diff.arrivals.append(
            {kind, node ? node->id() : p.id.toString(), listText(p.listId), node, {}});
    };
    for (const Presence &p : lines) {
        Entry &e = entries[size_t(p.entry)];
        BuddyNode *target = targetOf(p.listId);
        if (e.offline) {
            arrive(PresenceDiff::ArrivalKind::FromOffline, p, e.offline);
            e.offline = nullptr;
            e.placedUnder.append(target);
            continue;
        }
        if (placed(e, target))
            continue;
        BuddyNode *inCatchAll = nullptr;
        if (groups && p.listId != kCatchAll && catchAll && target != catchAll &&
            placed(e, catchAll))
            inCatchAll = nodeUnder(e, catchAll);
        if (inCatchAll) {
            arrive(PresenceDiff::ArrivalKind::IntoRealList, p, inCatchAll);
            e.placedUnder.removeAll(catchAll);
            // The node leaves the buddy's places; the last other one met takes its slot.
            if (e.online == inCatchAll) {
                e.online = nullptr;
                if (!e.more.isEmpty()) {
                    e.online = e.more.back();
                    e.more.removeLast();
                }
            } else {
                e.more.removeAll(inCatchAll);
            }
        } else {
            arrive(PresenceDiff::ArrivalKind::New, p, nullptr);
        }
        e.placedUnder.append(target);
    }
    return diff;
}

void BuddyListModel::Apply(const PresenceDiff &diff, const SignOnStamps &stamps)
{
    BuddyNode *offline = OfflineGroup();
    if (!offline)
        return;
    beginChange();
    // Every node that leaves its place is taken out first, all at once: one pass over each
    // group however many move.
    std::vector<BuddyNode *> leaving;
    leaving.reserve(size_t(diff.wentOffline.size() + diff.arrivals.size()));
    for (const PresenceDiff::Gone &g : diff.wentOffline)
        leaving.push_back(g.node);
    for (const PresenceDiff::Arrival &a : diff.arrivals) {
        if (a.kind == PresenceDiff::ArrivalKind::FromOffline ||
            (a.kind == PresenceDiff::ArrivalKind::IntoRealList && !a.name.isEmpty() && a.node &&
             !a.node->IsRemoved()))
            leaving.push_back(a.node);
    }
    std::vector<std::unique_ptr<BuddyNode>> taken = takeNodes(leaving);
    const auto put = [&](BuddyNode *node, BuddyNode *parent, int image) {
        if (node->m_slot < 0 || !taken[size_t(node->m_slot)])
            return;
        std::unique_ptr<BuddyNode> owned = std::move(taken[size_t(node->m_slot)]);
        owned->m_slot = -1;
        owned->m_parent = parent;
        owned->m_image = image;
        owned->m_row = parent->childCount();
        parent->m_children.push_back(std::move(owned));
    };
    for (const PresenceDiff::Gone &g : diff.wentOffline)
        put(g.node, offline, 1);
    // Each arrival's group as TargetFor finds it; arrivals add no groups, so they are read once.
    BuddyNode *online = OnlineGroup();
    const FriendListGroups groupOf(m_settings.groupsShown ? online : nullptr);
    BuddyNode *catchAll = groupOf.Find(kCatchAll);
    for (const PresenceDiff::Arrival &a : diff.arrivals) {
        BuddyNode *target = online;
        if (online && m_settings.groupsShown) {
            BuddyNode *g = groupOf.Find(ListOrCatchAll(a.listId));
            target = g ? g : catchAll ? catchAll : online;
        }
        switch (a.kind) {
        case PresenceDiff::ArrivalKind::FromOffline:
            put(a.node, target, 0);
            break;
        case PresenceDiff::ArrivalKind::New:
        case PresenceDiff::ArrivalKind::IntoRealList:
            if (!a.name.isEmpty())
                addNode(target, a.name, a.id, 0, false);
            break;
        }
    }
    // What is left taken is the catch-all nodes of buddies now in their real list.
    for (std::unique_ptr<BuddyNode> &owned : taken) {
        if (!owned)
            continue;
        owned->m_slot = -1;
        unindex(owned.get());
        owned->m_removed = true;
        m_removed.push_back(std::move(owned));
    }
    RefreshGroups(stamps);
    endChange();
}

BuddyNode *BuddyListModel::SetPresence(const QString &id, bool online, const SignOnStamps &stamps)
{
    EnsureGroups();
    BuddyNode *onlineGroup = OnlineGroup();
    BuddyNode *offlineGroup = OfflineGroup();
    BuddyNode *moved = nullptr;
    if (online) {
        moved = FindBuddyNode(offlineGroup, id);
        if (moved) {
            beginChange();
            moveNode(moved, TargetFor(kCatchAll), 0);
        }
    } else {
        moved = FindBuddyNode(onlineGroup, id);
        if (moved && moved->isGroup())
            moved = nullptr;
        if (moved) {
            beginChange();
            moveNode(moved, offlineGroup, 1);
        }
    }
    // Nothing moved: counts and order are as they were.
    if (moved) {
        RefreshGroups(stamps);
        endChange();
    }
    return moved;
}

}  // namespace parloo
