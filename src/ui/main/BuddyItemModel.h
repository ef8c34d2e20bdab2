#pragma once
// The buddy list model shown by a Qt view: one column, the caption, the image and the id of
// each node. Rearrangements of the list become layout changes that keep every persistent
// index (selection, current node, open groups) on its node.
#include "session/BuddyListModel.h"

#include <QAbstractItemModel>
#include <QIcon>

namespace parloo {

class UnreadPages;

class BuddyItemModel final : public QAbstractItemModel, public BuddyListObserver {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;  // user id or list id, decimal text
    static constexpr int ImageRole = Qt::UserRole + 2;  // index into the five images
    static constexpr int GroupRole = Qt::UserRole + 3;  // true for a friend-list group

    // images: the five pictures of the list, indexed by BuddyNode::image(); unread: which
    // buddies' conversation pages wait unread (none when null).
    BuddyItemModel(BuddyListModel &list, const QIcon *images, UnreadPages *unread,
                   QObject *parent = nullptr);
    ~BuddyItemModel() override;

    QModelIndex indexOf(const BuddyNode *node) const;
    static BuddyNode *nodeOf(const QModelIndex &index);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Asked of every row each time the view lays the tree out: read off the node.
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // BuddyListObserver
    void aboutToReset() override;
    void resetDone() override;
    void aboutToRearrange() override;
    void rearranged() override;
    void nodeChanged(BuddyNode *node) override;

    // The buddy's page started or stopped waiting unread: every node of the buddy reads anew.
    void unreadChanged(const QString &userId);

private:
    BuddyListModel &m_list;
    const QIcon *m_images;
    UnreadPages *m_unread;
    QModelIndexList m_saved;
};

}  // namespace parloo
