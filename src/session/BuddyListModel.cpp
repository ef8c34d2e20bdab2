#include "session/BuddyListModel.h"

#include "session/Scraping.h"

#include <QSet>
#include <algorithm>
#include <climits>
#include <unordered_map>

namespace parloo {

namespace {

const QString kCatchAll = QStringLiteral("-1");

QString ListOrCatchAll(const QString &listId) { return listId.isEmpty() ? kCatchAll : listId; }

// The walk of both searches: each child of the parent in order, first the child's own children,
// then the child itself.
template <typename Match>
BuddyNode *FindChildNode(const BuddyNode *parent, const Match &match)
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        BuddyNode *child = parent->child(i);
        for (int j = 0; j < child->childCount(); ++j)
            if (match(child->child(j)))
                return child->child(j);
        if (match(child))
            return child;
    }
    return nullptr;
}

}  // namespace

BuddyListModel::BuddyListModel() = default;
BuddyListModel::~BuddyListModel() = default;

void BuddyListModel::beginChange()
{
    if (m_changeDepth++ == 0 && m_observer)
        m_observer->aboutToRearrange();
}

void BuddyListModel::endChange()
{
    if (--m_changeDepth > 0)
        return;
    if (m_observer)
        m_observer->rearranged();
    m_removed.clear();
}

void BuddyListModel::SetSettings(const Settings &settings)
{
    const bool hideChanged = settings.hideOffline != m_settings.hideOffline;
    m_settings = settings;
    if (hideChanged && OfflineGroup() && m_settings.hideOffline)
        SetImage(OfflineGroup(), 4);
}

QList<BuddyNode *> BuddyListModel::Nodes() const
{
    QList<BuddyNode *> out;
    std::vector<BuddyNode *> stack;
    for (auto it = m_top.rbegin(); it != m_top.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        BuddyNode *n = stack.back();
        stack.pop_back();
        out.append(n);
        for (int i = n->childCount() - 1; i >= 0; --i)
            stack.push_back(n->child(i));
    }
    return out;
}

BuddyNode *BuddyListModel::OnlineGroup() const { return FindTopGroup(m_settings.onlineText); }

BuddyNode *BuddyListModel::OfflineGroup() const { return FindTopGroup(m_settings.offlineText); }

int BuddyListModel::OnlineCount() const
{
    const BuddyNode *online = OnlineGroup();
    if (!online)
        return 0;
    int n = 0;
    for (int i = 0; i < online->childCount(); ++i) {
        const BuddyNode *c = online->child(i);
        n += m_settings.groupsShown && c->isGroup() ? c->childCount() : 1;
    }
    return n;
}

int BuddyListModel::OfflineCount() const
{
    const BuddyNode *offline = OfflineGroup();
    return offline ? offline->childCount() : 0;
}

BuddyNode *BuddyListModel::addNode(BuddyNode *parent, const QString &caption, const QString &id,
                                   int image, bool group, int row)
{
    auto node = std::make_unique<BuddyNode>();
    node->m_caption = caption;
    node->m_id = id;
    node->m_image = image;
    node->m_group = group;
    node->m_parent = parent;
    BuddyNode *raw = node.get();
    if (m_indexedVersion == m_nodesVersion)
        m_byId.insert(id, raw);
    auto &list = parent ? parent->m_children : m_top;
    if (row < 0 || row > int(list.size()))
        row = int(list.size());
    list.insert(list.begin() + row, std::move(node));
    if (parent)
        renumber(parent, row);
    else
        raw->m_row = row;
    return raw;
}

void BuddyListModel::renumber(BuddyNode *parent, int from)
{
    for (int i = std::max(from, 0); i < parent->childCount(); ++i)
        parent->m_children[size_t(i)]->m_row = i;
}

void BuddyListModel::moveNode(BuddyNode *node, BuddyNode *newParent, int image, int row)
{
    BuddyNode *old = node->m_parent;
    if (!old || !newParent)
        return;
    const int at = node->m_row;
    std::unique_ptr<BuddyNode> owned = std::move(old->m_children[size_t(at)]);
    old->m_children.erase(old->m_children.begin() + at);
    renumber(old, at);
    auto &list = newParent->m_children;
    if (row < 0 || row > int(list.size()))
        row = int(list.size());
    owned->m_parent = newParent;
    if (image >= 0)
        owned->m_image = image;
    list.insert(list.begin() + row, std::move(owned));
    renumber(newParent, row);
}

void BuddyListModel::forEachNode(std::vector<BuddyNode *> roots,
                                 const std::function<void(BuddyNode *)> &visit)
{
    while (!roots.empty()) {
        BuddyNode *node = roots.back();
        roots.pop_back();
        visit(node);
        for (const auto &child : node->m_children)
            roots.push_back(child.get());
    }
}

void BuddyListModel::unindex(BuddyNode *node)
{
    if (m_indexedVersion != m_nodesVersion)
        return;  // the index is made again on the next lookup
    forEachNode({node}, [this](BuddyNode *gone) { m_byId.remove(gone->m_id, gone); });
}

void BuddyListModel::removeNode(BuddyNode *node)
{
    BuddyNode *parent = node->m_parent;
    if (!parent)
        return;
    unindex(node);
    const int at = node->m_row;
    std::unique_ptr<BuddyNode> owned = std::move(parent->m_children[size_t(at)]);
    parent->m_children.erase(parent->m_children.begin() + at);
    renumber(parent, at);
    owned->m_removed = true;
    m_removed.push_back(std::move(owned));
}

void BuddyListModel::Clear()
{
    if (m_observer)
        m_observer->aboutToReset();
    nodesChanged();
    m_top.clear();
    if (m_observer)
        m_observer->resetDone();
}

void BuddyListModel::EnsureGroups()
{
    if (!m_top.empty())
        return;
    beginChange();
    addNode(nullptr, m_settings.onlineText, QString(), 2, false);
    addNode(nullptr, m_settings.offlineText, QString(), 2, false);
    endChange();
}

void BuddyListModel::Build(const QStringList &buddyList)
{
    if (m_observer)
        m_observer->aboutToReset();
    nodesChanged();
    m_top.clear();
    BuddyNode *online = addNode(nullptr, m_settings.onlineText, QString(), 2, false);
    BuddyNode *offline = addNode(nullptr, m_settings.offlineText, QString(), 2, false);
    QHash<QString, BuddyNode *> groups;
    BuddyNode *catchAll = nullptr;
    online->m_children.reserve(size_t(buddyList.size()));
    offline->m_children.reserve(size_t(buddyList.size()));
    BuddyLine l;
    // Rows are numbered once at the end: appending one by one stays linear.
    const auto append = [](BuddyNode *parent, const QString &caption, const QString &id,
                           int image, bool group) {
        auto node = std::make_unique<BuddyNode>();
        node->m_caption = caption;
        node->m_id = id;
        node->m_image = image;
        node->m_group = group;
        node->m_parent = parent;
        node->m_row = parent->childCount();
        BuddyNode *raw = node.get();
        parent->m_children.push_back(std::move(node));
        return raw;
    };
    for (const QString &line : buddyList) {
        if (!ParseBuddyLine(line, l) || l.kind.isNull())
            continue;
        const QString caption = UnescapeUnicode(BuddyCaptionName(l.name));
        if (l.kind == QLatin1Char('G')) {
            if (!m_settings.groupsShown)
                continue;
            BuddyNode *g = append(online, caption, l.id, 2, true);
            if (!groups.contains(l.id))
                groups.insert(l.id, g);
            if (l.id == kCatchAll && !catchAll)
                catchAll = g;
        } else if (l.kind == QLatin1Char('O')) {
            BuddyNode *parent = online;
            if (m_settings.groupsShown)
                parent = groups.value(ListOrCatchAll(l.listId), catchAll ? catchAll : online);
            append(parent, caption, l.id, 0, false);
        } else {
            append(offline, caption, l.id, 1, false);
        }
    }
    nodesChanged();  // the nodes above were made without addNode
    ++m_changeDepth;  // the reset announces everything
    updateCounts();
    --m_changeDepth;
    if (m_observer)
        m_observer->resetDone();
}

void BuddyListModel::updateCounts()
{
    BuddyNode *online = OnlineGroup();
    BuddyNode *offline = OfflineGroup();
    if (!online || !offline)
        return;
    const QString off =
        m_settings.offlineText + QStringLiteral(" (%1)").arg(offline->childCount());
    const QString on = m_settings.onlineText + QStringLiteral(" (%1)").arg(OnlineCount());
    // Offline first: the Online group is found by its caption, which must not change before.
    if (offline->m_caption != off) {
        offline->m_caption = off;
        if (m_observer && m_changeDepth == 0)
            m_observer->nodeChanged(offline);
    }
    if (online->m_caption != on) {
        online->m_caption = on;
        if (m_observer && m_changeDepth == 0)
            m_observer->nodeChanged(online);
    }
}

bool BuddyListModel::LessThan(const BuddyNode *a, const BuddyNode *b,
                              const QHash<QString, qint64> &stamps) const
{
    if (m_settings.sortByName)
        return a->text() < b->text();
    return stamps.value(a->text(), -1) > stamps.value(b->text(), -1);
}

void BuddyListModel::sortChildren(BuddyNode *node, const QHash<QString, qint64> &stamps)
{
    if (!node || node->childCount() < 2)
        return;
    // Each child's key is read once. Between two polls the children are mostly in order
    // already, with the newcomers at the end: the sorted front is kept, the rest sorted and
    // merged into it, which gives the order of a stable sort of the whole.
    struct Keyed {
        qint64 stamp;
        std::unique_ptr<BuddyNode> node;
    };
    const bool byName = m_settings.sortByName;
    std::vector<Keyed> keyed;
    keyed.reserve(node->m_children.size());
    for (auto &c : node->m_children) {
        const qint64 stamp = byName ? 0 : stamps.value(c->m_caption, -1);
        keyed.push_back({stamp, std::move(c)});
    }
    const auto less = [byName](const Keyed &a, const Keyed &b) {
        return byName ? a.node->m_caption < b.node->m_caption : a.stamp > b.stamp;
    };
    const auto sortedEnd = std::is_sorted_until(keyed.begin(), keyed.end(), less);
    if (sortedEnd != keyed.end()) {
        std::stable_sort(sortedEnd, keyed.end(), less);
        std::inplace_merge(keyed.begin(), sortedEnd, keyed.end(), less);
    }
    for (size_t i = 0; i < keyed.size(); ++i) {
        keyed[i].node->m_row = int(i);
        node->m_children[i] = std::move(keyed[i].node);
    }
}

void BuddyListModel::RefreshGroups(const QHash<QString, qint64> &stamps)
{
    BuddyNode *online = OnlineGroup();
    BuddyNode *offline = OfflineGroup();
    if (!online || !offline)
        return;
    beginChange();
    updateCounts();
    if (m_settings.groupsShown) {
        for (int i = 0; i < online->childCount(); ++i)
            if (online->child(i)->isGroup())
                sortChildren(online->child(i), stamps);
    } else {
        sortChildren(online, stamps);
    }
    sortChildren(offline, stamps);
    endChange();
}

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
    QHash<QStringView, qsizetype> entryOf;
    entryOf.reserve(buddyList.size());
    for (const QString &line : buddyList) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QStringView v(line);
        const QStringView id = v.left(colon);
        auto it = entryOf.find(id);
        if (it == entryOf.end()) {
            it = entryOf.insert(id, qsizetype(entries.size()));
            entries.emplace_back();
        }
        lines.push_back({id, v.mid(colon + 1), it.value()});
    }

    // Who stays online and where, after those who went offline have left. An id with more than
    // one node online keeps the others in `more`.
    QMultiHash<QStringView, BuddyNode *> more;
    const auto visitOnline = [&](BuddyNode *b) {
        const auto it = entryOf.constFind(b->id());
        if (it == entryOf.cend()) {
            diff.wentOffline.append({b});
            return;
        }
        Entry &e = entries[size_t(it.value())];
        if (!e.online)
            e.online = b;
        else
            more.insert(b->id(), b);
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
        const auto it = entryOf.constFind(b->id());
        if (it != entryOf.cend())
            entries[size_t(it.value())].offline = b;
    }

    QHash<QStringView, BuddyNode *> groupById;
    if (groups) {
        for (int i = 0; i < online->childCount(); ++i) {
            BuddyNode *g = online->child(i);
            if (g->isGroup() && !groupById.contains(g->id()))
                groupById.insert(g->id(), g);
        }
    }
    BuddyNode *catchAll = groups ? groupById.value(kCatchAll) : nullptr;
    const auto targetOf = [&](QStringView listId) -> BuddyNode * {
        if (!groups)
            return online;
        if (BuddyNode *g = groupById.value(listId.isEmpty() ? QStringView(kCatchAll) : listId))
            return g;
        return catchAll ? catchAll : online;
    };

    // Whether the buddy already has a place under that parent: a node that stays, or an
    // arrival of an earlier line (whose node may not exist yet).
    QMultiHash<QStringView, BuddyNode *> placedUnder;
    const auto nodeUnder = [&](const Presence &p, const BuddyNode *parent) -> BuddyNode * {
        BuddyNode *first = entries[size_t(p.entry)].online;
        if (first && first->parent() == parent)
            return first;
        for (auto it = more.constFind(p.id); it != more.cend() && it.key() == p.id; ++it)
            if (it.value()->parent() == parent)
                return it.value();
        return nullptr;
    };
    const auto placed = [&](const Presence &p, BuddyNode *parent) {
        return nodeUnder(p, parent) || placedUnder.contains(p.id, parent);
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
            placedUnder.insert(p.id, target);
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
            placedUnder.remove(p.id, catchAll);
            // The node leaves the buddy's places; another one of the id takes its slot.
            if (e.online == inCatchAll) {
                e.online = nullptr;
                const auto it = more.find(p.id);
                if (it != more.end()) {
                    e.online = it.value();
                    more.erase(it);
                }
            } else {
                more.remove(p.id, inCatchAll);
            }
        } else {
            arrive(PresenceDiff::ArrivalKind::New, p, nullptr);
        }
        placedUnder.insert(p.id, target);
    }
    return diff;
}

void BuddyListModel::Apply(const PresenceDiff &diff, const QHash<QString, qint64> &stamps)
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

std::unordered_map<BuddyNode *, std::unique_ptr<BuddyNode>>
BuddyListModel::takeNodes(const std::vector<BuddyNode *> &nodes)
{
    std::unordered_map<BuddyNode *, std::unique_ptr<BuddyNode>> taken;
    taken.reserve(nodes.size());
    std::vector<BuddyNode *> parents;
    for (BuddyNode *n : nodes) {
        if (!n || !n->m_parent || taken.count(n))
            continue;
        taken.emplace(n, nullptr);
        if (std::find(parents.begin(), parents.end(), n->m_parent) == parents.end())
            parents.push_back(n->m_parent);
    }
    for (BuddyNode *parent : parents) {
        auto &children = parent->m_children;
        size_t kept = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            auto it = taken.find(children[i].get());
            if (it != taken.end()) {
                it->second = std::move(children[i]);
                continue;
            }
            if (kept != i)
                children[kept] = std::move(children[i]);
            children[kept]->m_row = int(kept);
            ++kept;
        }
        children.resize(kept);
    }
    return taken;
}

BuddyNode *BuddyListModel::SetPresence(const QString &id, bool online,
                                       const QHash<QString, qint64> &stamps)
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
    group->m_caption = name;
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

void BuddyListModel::SetCaption(BuddyNode *node, const QString &caption)
{
    if (!node || node->m_caption == caption)
        return;
    node->m_caption = caption;
    if (m_observer && m_changeDepth == 0)
        m_observer->nodeChanged(node);
}

void BuddyListModel::SetImage(BuddyNode *node, int image)
{
    if (!node || image < 0 || image > 4 || node->m_image == image)
        return;
    node->m_image = image;
    if (m_observer && m_changeDepth == 0)
        m_observer->nodeChanged(node);
}

void BuddyListModel::indexIds() const
{
    m_byId.clear();
    std::vector<BuddyNode *> tops;
    for (const auto &top : m_top)
        tops.push_back(top.get());
    forEachNode(std::move(tops), [this](BuddyNode *node) { m_byId.insert(node->m_id, node); });
    m_indexedVersion = m_nodesVersion;
}

BuddyNode *BuddyListModel::FindBuddyNode(BuddyNode *parent, const QString &id) const
{
    if (!parent)
        return nullptr;
    if (m_indexedVersion != m_nodesVersion)
        indexIds();
    // An id may stand more than once (a group and a buddy, a buddy in two places for a moment):
    // the first in the search's order wins, a child's own children before the child.
    BuddyNode *found = nullptr;
    std::pair<int, int> foundAt;
    for (auto it = m_byId.constFind(id); it != m_byId.cend() && it.key() == id; ++it) {
        BuddyNode *node = it.value();
        std::pair<int, int> at;
        if (node->m_parent == parent)
            at = {node->m_row, INT_MAX};
        else if (node->m_parent && node->m_parent->m_parent == parent)
            at = {node->m_parent->m_row, node->m_row};
        else
            continue;
        if (!found || at < foundAt) {
            found = node;
            foundAt = at;
        }
    }
    return found;
}

BuddyNode *BuddyListModel::FindNodeByCaption(BuddyNode *parent, const QString &caption) const
{
    return FindChildNode(parent, [&caption](const BuddyNode *n) { return n->text() == caption; });
}

BuddyNode *BuddyListModel::FindTopGroup(const QString &caption) const
{
    for (int i = 0; i < 2 && i < TopCount(); ++i)
        if (m_top[size_t(i)]->text().contains(caption))
            return m_top[size_t(i)].get();
    return nullptr;
}

BuddyNodeKind BuddyListModel::Classify(const BuddyNode *node) const
{
    if (!node)
        return BuddyNodeKind::None;
    const QString onlinePrefix = m_settings.onlineText + QStringLiteral(" (");
    const QString offlinePrefix = m_settings.offlineText + QStringLiteral(" (");
    const BuddyNode *parent = node->parent();
    if (!parent)
        return node->text().startsWith(offlinePrefix) ? BuddyNodeKind::OfflineGroup
                                                      : BuddyNodeKind::OnlineGroup;
    if (parent->text().startsWith(offlinePrefix))
        return BuddyNodeKind::OfflineBuddy;
    if (!parent->parent() && parent->text().startsWith(onlinePrefix)) {
        // A buddy placed straight under Online in group mode (its list had no group) stays a buddy.
        if (!m_settings.groupsShown || !node->isGroup())
            return BuddyNodeKind::OnlineBuddy;
        return node->id() == kCatchAll ? BuddyNodeKind::CatchAllGroup
                                       : BuddyNodeKind::FriendListGroup;
    }
    return BuddyNodeKind::OnlineBuddy;
}

}  // namespace parloo
