// BuddyListModel: the tree itself. Its nodes are added, moved, taken out and removed here, the
// first list is built from a full poll, and every change is announced to the observer. The
// order, presence, friend-list groups and searches live in the BuddyList*.cpp files beside it.
#include "session/BuddyListModel.h"

#include "session/BuddyListCatchAll.h"
#include "session/Scraping.h"

#include <algorithm>

namespace parloo {

BuddyListModel::BuddyListModel() = default;

BuddyListModel::~BuddyListModel() = default;

// Calls nest: only the outermost beginChange tells the observer that a rearrangement starts, and
// only the matching outermost endChange reports it done. Begin, begin, end, end sends one
// aboutToRearrange and one rearranged.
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
    // Nodes removed during the change are kept alive until here, so pointers to them stay valid
    // until the observer has heard rearranged.
    m_removed.clear();
}

void BuddyListModel::SetSettings(const Settings &settings)
{
    // Only a switch of hideOffline to on changes the Offline group's image, and only when that
    // group exists.
    const bool hideChanged = settings.hideOffline != m_settings.hideOffline;
    m_settings = settings;
    if (hideChanged && OfflineGroup() && m_settings.hideOffline)
        SetImage(OfflineGroup(), 4);
}

// Depth-first in display order: top nodes and children are pushed in reverse, so a parent comes
// before its children and siblings keep their order.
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
        // With groups shown, a group counts its members instead of itself: a group of 3 plus one
        // ungrouped buddy gives 4. Without groups, every child counts once.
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
    node->m_idHash = QuickTextHash(id, 0);
    node->m_image = image;
    node->m_group = group;
    node->m_parent = parent;
    BuddyNode *raw = node.get();
    // The id index is only kept up to date while it matches the node version; otherwise it is
    // rebuilt on the next lookup and need not be touched.
    if (m_indexedVersion == m_nodesVersion)
        m_byId.insert(TextKey{raw->m_id}, raw);
    auto &list = parent ? parent->m_children : m_top;
    // A negative or too large row appends: with 3 siblings, row -1 becomes 3.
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

// The node's m_row must match its place in its parent, since it is the index used to take the node
// out. An image below zero keeps the current one.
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

// Visits the roots and all their descendants with an explicit stack, so a deep tree does not grow
// the call stack; the order is not the display order.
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
    forEachNode({node}, [this](BuddyNode *gone) { m_byId.remove(TextKey{gone->m_id}, gone); });
}

// Top-level nodes have no parent and are left in place. Otherwise the node leaves the index, its
// siblings are renumbered, and it is marked removed and parked in m_removed until the outermost
// endChange.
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
    // The index is marked stale before the nodes it points to are destroyed.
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
    const auto append = [](BuddyNode *parent, const QString &caption, const QString &id, int image,
                           bool group) {
        auto node = std::make_unique<BuddyNode>();
        node->m_caption = caption;
        node->m_id = id;
        node->m_idHash = QuickTextHash(id, 0);
        node->m_image = image;
        node->m_group = group;
        node->m_parent = parent;
        node->m_row = parent->childCount();
        BuddyNode *raw = node.get();
        parent->m_children.push_back(std::move(node));
        return raw;
    };
    for (const QString &line : buddyList) {
        // Presence lines have no kind and are skipped; a full list is built from G, O and X lines
        // only.
        if (!ParseBuddyLine(line, l) || l.kind.isNull())
            continue;
        const QString caption = UnescapeUnicode(BuddyCaptionName(l.name));
        if (l.kind == QLatin1Char('G')) {
            if (!m_settings.groupsShown)
                continue;
            BuddyNode *g = append(online, caption, l.id, 2, true);
            // With a repeated list id, both groups are shown, but buddies go to the first.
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
    // Counts are updated inside a raised change depth, so SetCaption and SetImage send no
    // nodeChanged during the reset.
    updateCounts();
    --m_changeDepth;
    if (m_observer)
        m_observer->resetDone();
}

// Takes several nodes out of their parents in one pass per parent and returns them in the order
// given. Null, parentless and repeated nodes are skipped; m_slot, which must be negative on entry,
// holds each node's place in the result. With children a b c d, taking d then b returns d, b and
// leaves a and c at rows 0 and 1.
std::vector<std::unique_ptr<BuddyNode>>
BuddyListModel::takeNodes(const std::vector<BuddyNode *> &nodes)
{
    std::vector<std::unique_ptr<BuddyNode>> taken;
    taken.reserve(nodes.size());
    std::vector<BuddyNode *> parents;
    for (BuddyNode *n : nodes) {
        if (!n || !n->m_parent || n->m_slot >= 0)
            continue;
        n->m_slot = qsizetype(taken.size());
        taken.emplace_back();
        if (std::find(parents.begin(), parents.end(), n->m_parent) == parents.end())
            parents.push_back(n->m_parent);
    }
    for (BuddyNode *parent : parents) {
        auto &children = parent->m_children;
        size_t kept = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i]->m_slot >= 0) {
                taken[size_t(children[i]->m_slot)] = std::move(children[i]);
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

void BuddyListModel::SetCaption(BuddyNode *node, const QString &caption)
{
    if (!node || node->m_caption == caption)
        return;
    setCaption(node, caption);
    // Inside a change the observer is not told about single nodes; the end of the change announces
    // them.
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

}  // namespace parloo
