// BuddyListModel: presence. The pure diff of a poll's lines (who went offline, who came online,
// who only moved into his or her real friend list), its application, and one buddy's change.
#include "session/BuddyListModel.h"

#include "session/BuddyListCatchAll.h"
#include "session/TextKey.h"

#include <unordered_map>
#include <vector>

namespace parloo {

PresenceDiff BuddyListModel::Diff(const QStringList &buddyList) const
{
    PresenceDiff diff;
    BuddyNode *online = OnlineGroup();
    BuddyNode *offline = OfflineGroup();
    if (!online || !offline)
        return diff;
    const bool groups = m_settings.groupsShown;

    // Each line's id (the part before its first colon) and list, read once as views into the
    // lines, and one entry per id: a poll of thousands of lines allocates little here.
    struct Entry {
        BuddyNode *online = nullptr;  // a node of the id that stays online (others: `more`)
        BuddyNode *offline = nullptr;  // its node under Offline, the last one when several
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
    QHash<TextView, qsizetype> entryOf;
    entryOf.reserve(buddyList.size());
    for (const QString &line : buddyList) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QStringView v(line);
        const QStringView id = v.left(colon);
        auto it = entryOf.find(TextView{id});
        if (it == entryOf.end()) {
            it = entryOf.insert(TextView{id}, qsizetype(entries.size()));
            entries.emplace_back();
        }
        lines.push_back({id, v.mid(colon + 1), it.value()});
    }

    // Who stays online and where, after those who went offline have left. An id with more than
    // one node online keeps the others in `more`.
    QMultiHash<TextView, BuddyNode *> more;
    const auto visitOnline = [&](BuddyNode *b) {
        const auto it = entryOf.constFind(TextView{b->id()});
        if (it == entryOf.cend()) {
            diff.wentOffline.append({b});
            return;
        }
        Entry &e = entries[size_t(it.value())];
        if (!e.online)
            e.online = b;
        else
            more.insert(TextView{b->id()}, b);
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
        const auto it = entryOf.constFind(TextView{b->id()});
        if (it != entryOf.cend())
            entries[size_t(it.value())].offline = b;
    }

    QHash<TextView, BuddyNode *> groupById;
    if (groups) {
        for (int i = 0; i < online->childCount(); ++i) {
            BuddyNode *g = online->child(i);
            if (g->isGroup() && !groupById.contains(TextView{g->id()}))
                groupById.insert(TextView{g->id()}, g);
        }
    }
    BuddyNode *catchAll = groups ? groupById.value(TextView{kCatchAll}) : nullptr;
    const auto targetOf = [&](QStringView listId) -> BuddyNode * {
        if (!groups)
            return online;
        if (BuddyNode *g = groupById.value(TextView{listId.isEmpty() ? QStringView(kCatchAll) : listId}))
            return g;
        return catchAll ? catchAll : online;
    };

    // Whether the buddy already has a place under that parent: a node that stays, or an
    // arrival of an earlier line (whose node may not exist yet).
    QMultiHash<TextView, BuddyNode *> placedUnder;
    const auto nodeUnder = [&](const Presence &p, const BuddyNode *parent) -> BuddyNode * {
        BuddyNode *first = entries[size_t(p.entry)].online;
        if (first && first->parent() == parent)
            return first;
        for (auto it = more.constFind(TextView{p.id}); it != more.cend() && it.key() == TextView{p.id}; ++it)
            if (it.value()->parent() == parent)
                return it.value();
        return nullptr;
    };
    const auto placed = [&](const Presence &p, BuddyNode *parent) {
        return nodeUnder(p, parent) || placedUnder.contains(TextView{p.id}, parent);
    };

    const auto arrive = [&diff](PresenceDiff::ArrivalKind kind, const Presence &p,
                                BuddyNode *node) {
        diff.arrivals.append({kind, p.id.toString(), p.listId.toString(), node, {}});
    };
    for (const Presence &p : lines) {
        Entry &e = entries[size_t(p.entry)];
        BuddyNode *target = targetOf(p.listId);
        if (e.offline) {
            arrive(PresenceDiff::ArrivalKind::FromOffline, p, e.offline);
            e.offline = nullptr;
            placedUnder.insert(TextView{p.id}, target);
            continue;
        }
        if (placed(p, target))
            continue;
        BuddyNode *inCatchAll = nullptr;
        if (groups && p.listId != kCatchAll && catchAll && target != catchAll &&
            placed(p, catchAll))
            inCatchAll = nodeUnder(p, catchAll);
        if (inCatchAll) {
            arrive(PresenceDiff::ArrivalKind::IntoRealList, p, inCatchAll);
            placedUnder.remove(TextView{p.id}, catchAll);
            // The node leaves the buddy's places; another one of the id takes its slot.
            if (e.online == inCatchAll) {
                e.online = nullptr;
                const auto it = more.find(TextView{p.id});
                if (it != more.end()) {
                    e.online = it.value();
                    more.erase(it);
                }
            } else {
                more.remove(TextView{p.id}, inCatchAll);
            }
        } else {
            arrive(PresenceDiff::ArrivalKind::New, p, nullptr);
        }
        placedUnder.insert(TextView{p.id}, target);
    }
    return diff;
}

void BuddyListModel::Apply(const PresenceDiff &diff, const SignOnOrder &stamps)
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
    std::unordered_map<BuddyNode *, std::unique_ptr<BuddyNode>> taken = takeNodes(leaving);
    const auto put = [&](BuddyNode *node, BuddyNode *parent, int image) {
        auto it = taken.find(node);
        if (it == taken.end() || !it->second)
            return;
        std::unique_ptr<BuddyNode> owned = std::move(it->second);
        owned->m_parent = parent;
        owned->m_image = image;
        owned->m_row = parent->childCount();
        parent->m_children.push_back(std::move(owned));
    };
    for (const PresenceDiff::Gone &g : diff.wentOffline)
        put(g.node, offline, 1);
    for (const PresenceDiff::Arrival &a : diff.arrivals) {
        BuddyNode *target = TargetFor(a.listId);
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
    for (auto &[node, owned] : taken) {
        if (!owned)
            continue;
        unindex(owned.get());
        owned->m_removed = true;
        m_removed.push_back(std::move(owned));
    }
    RefreshGroups(stamps);
    endChange();
}

BuddyNode *BuddyListModel::SetPresence(const QString &id, bool online,
                                       const SignOnOrder &stamps)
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
