#include "ui/main/BuddyItemModel.h"

#include "ui/common/UiText.h"
#include "ui/main/MainServices.h"

namespace parloo {

BuddyItemModel::BuddyItemModel(BuddyListModel &list, const QIcon *images, UnreadPages *unread,
                               QObject *parent)
    : QAbstractItemModel(parent), m_list(list), m_images(images), m_unread(unread)
{
    m_list.SetObserver(this);
}

BuddyItemModel::~BuddyItemModel() { m_list.SetObserver(nullptr); }

BuddyNode *BuddyItemModel::nodeOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<BuddyNode *>(index.internalPointer()) : nullptr;
}

QModelIndex BuddyItemModel::indexOf(const BuddyNode *node) const
{
    if (!node || node->IsRemoved())
        return {};
    return createIndex(node->row(), 0, const_cast<BuddyNode *>(node));
}

QModelIndex BuddyItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0)
        return {};
    const BuddyNode *p = nodeOf(parent);
    BuddyNode *node = p ? p->child(row) : m_list.Top(row);
    return node ? createIndex(row, 0, node) : QModelIndex();
}

QModelIndex BuddyItemModel::parent(const QModelIndex &child) const
{
    const BuddyNode *node = nodeOf(child);
    return node ? indexOf(node->parent()) : QModelIndex();
}

int BuddyItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const BuddyNode *p = nodeOf(parent);
    return p ? p->childCount() : m_list.TopCount();
}

int BuddyItemModel::columnCount(const QModelIndex &) const { return 1; }

bool BuddyItemModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return false;
    const BuddyNode *p = nodeOf(parent);
    return p ? p->childCount() > 0 : m_list.TopCount() > 0;
}

QVariant BuddyItemModel::data(const QModelIndex &index, int role) const
{
    const BuddyNode *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->text();
    case Qt::ToolTipRole:
        // Names come from the service: the tip shows them as text, never as markup.
        return node->parent() ? QStringLiteral("<p style=\"white-space:pre\">%1</p>")
                                    .arg(node->text().toHtmlEscaped())
                              : QVariant();
    case Qt::DecorationRole:
        return m_images[node->image()];
    case Qt::AccessibleDescriptionRole: {
        // What the picture beside a buddy shows, in words for a screen reader, and whether a
        // message from the buddy waits unread. (The service's list says who is online, not who
        // is idle.)
        if (node->isGroup() || !node->parent())
            return {};
        QString text = UiText(node->image() == 1 ? "accOffline" : "accOnline");
        if (m_unread && m_unread->HasUnreadPage(node->id()))
            text += QStringLiteral(", ") + UiText("accUnread");
        return text;
    }
    case IdRole:
        return node->parent() ? QVariant(node->id()) : QVariant();
    case ImageRole:
        return node->image();
    case GroupRole:
        return node->isGroup();
    default:
        return {};
    }
}

Qt::ItemFlags BuddyItemModel::flags(const QModelIndex &index) const
{
    const BuddyNode *node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    // A buddy never has children: the view need not ask for them each time it lays out.
    const bool buddy = node->parent() && !node->isGroup();
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable |
           (buddy ? Qt::ItemNeverHasChildren : Qt::NoItemFlags);
}

void BuddyItemModel::aboutToReset() { beginResetModel(); }

void BuddyItemModel::resetDone() { endResetModel(); }

void BuddyItemModel::aboutToRearrange()
{
    Q_EMIT layoutAboutToBeChanged();
    m_saved = persistentIndexList();
}

void BuddyItemModel::rearranged()
{
    // Nodes keep their identity: each persistent index follows its node to its new row; the
    // indexes of removed nodes become invalid.
    QModelIndexList now;
    now.reserve(m_saved.size());
    for (const QModelIndex &i : m_saved)
        now.append(indexOf(nodeOf(i)));
    changePersistentIndexList(m_saved, now);
    m_saved.clear();
    Q_EMIT layoutChanged();
}

void BuddyItemModel::nodeChanged(BuddyNode *node)
{
    const QModelIndex i = indexOf(node);
    if (i.isValid())
        Q_EMIT dataChanged(i, i);
}

void BuddyItemModel::unreadChanged(const QString &userId)
{
    // A buddy may stand in a friend-list group and in the catch-all group at once.
    for (BuddyNode *node : m_list.Nodes())
        if (!node->isGroup() && node->parent() && node->id() == userId) {
            const QModelIndex i = indexOf(node);
            Q_EMIT dataChanged(i, i, {Qt::AccessibleDescriptionRole});
        }
}

}  // namespace parloo
