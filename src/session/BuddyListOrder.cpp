// BuddyListModel: the order of the buddies in each group and the counts in the group captions.
#include "session/BuddyListModel.h"

#include <algorithm>
#include <vector>

namespace parloo {

void BuddyListModel::updateCounts()
{
    BuddyNode *online = OnlineGroup();
    BuddyNode *offline = OfflineGroup();
    if (!online || !offline)
        return;
    const QString off = m_settings.offlineText + QStringLiteral(" (%1)").arg(offline->childCount());
    const QString on = m_settings.onlineText + QStringLiteral(" (%1)").arg(OnlineCount());
    // Offline first: the Online group is found by its caption, which must not change before.
    if (offline->m_caption != off) {
        setCaption(offline, off);
        if (m_observer && m_changeDepth == 0)
            m_observer->nodeChanged(offline);
    }
    if (online->m_caption != on) {
        setCaption(online, on);
        if (m_observer && m_changeDepth == 0)
            m_observer->nodeChanged(online);
    }
}

bool BuddyListModel::LessThan(const BuddyNode *a, const BuddyNode *b,
                              const SignOnStamps &stamps) const
{
    if (m_settings.sortByName)
        return a->text() < b->text();
    return stamps.StampOf(a->text()) > stamps.StampOf(b->text());
}

void BuddyListModel::sortChildren(BuddyNode *node, const SignOnStamps &stamps)
{
    if (!node || node->childCount() < 2)
        return;
    // Each child's key is read once, and a stamp is looked up again only when the table says
    // the line it came from changed. Between two polls the children are mostly in order
    // already, with the newcomers at the end: the sorted front is kept, the rest sorted and
    // merged into it, which gives the order of a stable sort of the whole.
    struct Keyed {
        qint64 stamp;
        std::unique_ptr<BuddyNode> node;
    };
    const bool byName = m_settings.sortByName;
    auto &children = node->m_children;
    // Already in order (most polls move no one who stays): nothing is taken out and put back.
    size_t sorted = 1;
    if (byName) {
        while (sorted < children.size() &&
               !(children[sorted]->m_caption < children[sorted - 1]->m_caption))
            ++sorted;
    } else {
        for (auto &c : children)
            if (!stamps.IsCurrent(c->m_stamp))
                c->m_stamp = stamps.SourceOf(c->m_caption);
        while (sorted < children.size() &&
               !(children[sorted]->m_stamp.stamp > children[sorted - 1]->m_stamp.stamp))
            ++sorted;
    }
    if (sorted == children.size())
        return;
    std::vector<Keyed> keyed;
    keyed.reserve(children.size());
    for (auto &c : children) {
        const qint64 stamp = byName ? 0 : c->m_stamp.stamp;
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
        children[i] = std::move(keyed[i].node);
    }
}

void BuddyListModel::RefreshGroups(const SignOnStamps &stamps)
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

}  // namespace parloo
