#include "session/BuddyListModel.h"

#include "session/Scraping.h"

#include <QSet>
#include <algorithm>
#include <climits>

namespace parloo {

namespace {

const QString kCatchAll = QStringLiteral("-1");

QString ListOrCatchAll(const QString &listId) { return listId.isEmpty() ? kCatchAll : listId; }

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

void BuddyListModel::removeNode(BuddyNode *node)
{
    BuddyNode *parent = node->m_parent;
    if (!parent)
        return;
    if (m_indexedVersion == m_nodesVersion) {
        std::vector<BuddyNode *> leaving{node};
        while (!leaving.empty()) {
            BuddyNode *gone = leaving.back();
            leaving.pop_back();
            m_byId.remove(gone->m_id, gone);
            for (const auto &child : gone->m_children)
                leaving.push_back(child.get());
        }
    }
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
        if (!ParseBuddyLine(line, l))
            continue;
        if (l.kind == QLatin1Char('G')) {
            if (!m_settings.groupsShown)
                continue;
            BuddyNode *g = append(online, UnescapeUnicode(l.name), l.id, 2, true);
            if (!groups.contains(l.id))
                groups.insert(l.id, g);
            if (l.id == kCatchAll && !catchAll)
                catchAll = g;
        } else if (l.kind == QLatin1Char('O')) {
            BuddyNode *parent = online;
            if (m_settings.groupsShown)
                parent = groups.value(ListOrCatchAll(l.listId), catchAll ? catchAll : online);
            append(parent, UnescapeUnicode(l.name), l.id, 0, false);
        } else {
            append(offline, UnescapeUnicode(l.name), l.id, 1, false);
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
    // Each child's key is read once: looking stamps up for every comparison made the sort the
    // largest part of an update with thousands of friends.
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
    std::stable_sort(keyed.begin(), keyed.end(), [byName](const Keyed &a, const Keyed &b) {
        return byName ? a.node->m_caption < b.node->m_caption : a.stamp > b.stamp;
    });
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
    beginChange();
    while (!buddyList.isEmpty() && buddyList.first().startsWith(QLatin1Char('G'))) {
        const QString line = buddyList.takeFirst();
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString id = line.mid(1, colon - 1);
        const QString name = UnescapeUnicode(line.mid(colon + 1));
        BuddyNode *g = nullptr;
        for (int i = 0; i < online->childCount() && !g; ++i)
            if (online->child(i)->isGroup() && online->child(i)->id() == id)
                g = online->child(i);
        if (g)
            g->m_caption = name;
        else
            addNode(online, name, id, 2, true);
    }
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

    // Ids online now: the part before each line's first colon.
    QSet<QString> nowOnline;
    nowOnline.reserve(buddyList.size());
    for (const QString &line : buddyList) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            nowOnline.insert(line.left(colon));
    }

    // Where each online buddy is (by id), after those who went offline have left.
    QMultiHash<QString, BuddyNode *> onlineById;
    const auto visitOnline = [&](BuddyNode *b) {
        if (nowOnline.contains(b->id()))
            onlineById.insert(b->id(), b);
        else
            diff.wentOffline.append({b});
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
    QHash<QString, BuddyNode *> offlineById;
    offlineById.reserve(offline->childCount());
    for (int i = 0; i < offline->childCount(); ++i)
        offlineById.insert(offline->child(i)->id(), offline->child(i));

    QHash<QString, BuddyNode *> groupById;
    if (groups) {
        for (int i = 0; i < online->childCount(); ++i) {
            BuddyNode *g = online->child(i);
            if (g->isGroup() && !groupById.contains(g->id()))
                groupById.insert(g->id(), g);
        }
    }
    BuddyNode *catchAll = groups ? groupById.value(kCatchAll) : nullptr;
    const auto targetOf = [&](const QString &listId) -> BuddyNode * {
        if (!groups)
            return online;
        if (BuddyNode *g = groupById.value(ListOrCatchAll(listId)))
            return g;
        return catchAll ? catchAll : online;
    };

    // Parents of the nodes each arrival has placed so far (the node itself may not exist yet).
    QMultiHash<QString, BuddyNode *> placedUnder;
    for (auto it = onlineById.cbegin(); it != onlineById.cend(); ++it)
        placedUnder.insert(it.key(), it.value()->parent());

    for (const QString &line : buddyList) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString id = line.left(colon);
        const QString listId = line.mid(colon + 1);
        BuddyNode *target = targetOf(listId);
        if (BuddyNode *b = offlineById.take(id)) {
            diff.arrivals.append({PresenceDiff::ArrivalKind::FromOffline, id, listId, b, {}});
            placedUnder.insert(id, target);
            continue;
        }
        if (placedUnder.contains(id, target))
            continue;
        BuddyNode *inCatchAll = nullptr;
        if (groups && listId != kCatchAll && catchAll && target != catchAll &&
            placedUnder.contains(id, catchAll)) {
            for (BuddyNode *n : onlineById.values(id))
                if (n->parent() == catchAll)
                    inCatchAll = n;
        }
        if (inCatchAll) {
            diff.arrivals.append(
                {PresenceDiff::ArrivalKind::IntoRealList, id, listId, inCatchAll, {}});
            placedUnder.remove(id, catchAll);
            onlineById.remove(id, inCatchAll);
        } else {
            diff.arrivals.append({PresenceDiff::ArrivalKind::New, id, listId, nullptr, {}});
        }
        placedUnder.insert(id, target);
    }
    return diff;
}

void BuddyListModel::Apply(const PresenceDiff &diff, const QHash<QString, qint64> &stamps)
{
    BuddyNode *offline = OfflineGroup();
    if (!offline)
        return;
    beginChange();
    for (const PresenceDiff::Gone &g : diff.wentOffline)
        moveNode(g.node, offline, 1);
    for (const PresenceDiff::Arrival &a : diff.arrivals) {
        BuddyNode *target = TargetFor(a.listId);
        switch (a.kind) {
        case PresenceDiff::ArrivalKind::FromOffline:
            moveNode(a.node, target, 0);
            break;
        case PresenceDiff::ArrivalKind::New:
        case PresenceDiff::ArrivalKind::IntoRealList:
            if (a.name.isEmpty())
                break;
            addNode(target, a.name, a.id, 0, false);
            if (a.kind == PresenceDiff::ArrivalKind::IntoRealList && a.node && !a.node->IsRemoved())
                removeNode(a.node);
            break;
        }
    }
    RefreshGroups(stamps);
    endChange();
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
    std::vector<BuddyNode *> pending;
    for (const auto &top : m_top)
        pending.push_back(top.get());
    while (!pending.empty()) {
        BuddyNode *node = pending.back();
        pending.pop_back();
        m_byId.insert(node->m_id, node);
        for (const auto &child : node->m_children)
            pending.push_back(child.get());
    }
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
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        BuddyNode *child = parent->child(i);
        for (int j = 0; j < child->childCount(); ++j)
            if (child->child(j)->text() == caption)
                return child->child(j);
        if (child->text() == caption)
            return child;
    }
    return nullptr;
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
