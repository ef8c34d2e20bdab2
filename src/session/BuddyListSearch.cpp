// BuddyListModel: finding nodes (by id through the id index, by caption, the top groups) and
// telling what kind of node one is.
#include "session/BuddyListModel.h"

#include "session/BuddyListCatchAll.h"

#include <climits>
#include <vector>

namespace parloo {

namespace {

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

void BuddyListModel::indexIds() const
{
    m_byId.clear();
    std::vector<BuddyNode *> tops;
    for (const auto &top : m_top)
        tops.push_back(top.get());
    forEachNode(std::move(tops),
                [this](BuddyNode *node) { m_byId.insert(TextKey{node->m_id}, node); });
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
    const auto [from, to] = std::as_const(m_byId).equal_range(TextKey{id});
    for (auto it = from; it != to; ++it) {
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
