#pragma once
// The buddy tree: Online and Offline groups, optionally friend-list groups under Online, built
// from BuddyList lines and kept up to date after every poll and presence change.
#include "session/BuddyLines.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

class QTreeWidget;
class QTreeWidgetItem;

namespace parloo {

class Alerts;
class BuddyLookup;
class ConversationView;

enum class BuddyNodeKind {
    None,
    OnlineGroup,
    OfflineGroup,
    FriendListGroup,
    CatchAllGroup,
    OnlineBuddy,
    OfflineBuddy
};

// Which items of the buddy menu (and the two recommendation links) are enabled.
struct BuddyMenuState {
    bool sendMessage = false;
    bool recommend = false;
    bool writeWall = false;
    bool sendMail = false;
    bool showHistory = false;
    bool editGroup = false;
    bool links = false;
    friend bool operator==(const BuddyMenuState &, const BuddyMenuState &) = default;
};

// Draws captions bold, italic, silver or sky blue by the node's place in the tree.
class BuddyTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

class BuddyTree : public QObject {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;  // user id or list id, decimal text
    static constexpr int ImageRole = Qt::UserRole + 2;  // index into the five tree images
    static constexpr int GroupRole = Qt::UserRole + 3;  // true for a friend-list group node

    BuddyTree(QTreeWidget *tree, ConversationView &conversations, Alerts &alerts,
              BuddyLookup &lookup, QObject *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }

    void BuildBuddyTree(const QStringList &buddyList);
    // Removes the friend-list lines at the front of the list when groups are shown.
    void UpdateBuddyTree(QStringList &buddyList);
    void SetBuddyPresence(const QString &id, bool online);
    void RefreshGroups();
    void FreeBuddyTreeData();  // ids live in the items; kept for the callers' order of steps
    void Clear();

    QTreeWidgetItem *FindBuddyNode(QTreeWidgetItem *parent, const QString &id) const;
    QTreeWidgetItem *FindNodeByCaption(QTreeWidgetItem *parent, const QString &caption) const;
    QTreeWidgetItem *FindTopGroup(const QString &caption) const;
    BuddyNodeKind ClassifyBuddyNode(QTreeWidgetItem *node) const;
    QTreeWidgetItem *onlineGroup() const;
    QTreeWidgetItem *offlineGroup() const;

    // TreeView1Compare: true when a sorts before b.
    bool lessThan(QTreeWidgetItem *a, QTreeWidgetItem *b,
                  const QHash<QString, qint64> &stamps) const;

    static QString NodeId(const QTreeWidgetItem *node);
    static int NodeImage(const QTreeWidgetItem *node);
    void SetNodeImage(QTreeWidgetItem *node, int image) const;
    const QIcon &image(int i) const { return m_images[i]; }

    // Tree events.
    void OnExpanded(QTreeWidgetItem *node);
    void OnCollapsed(QTreeWidgetItem *node);
    // Whether the node is one that opens a conversation by double click or Enter.
    bool IsOpenableBuddy(QTreeWidgetItem *node) const;
    // Opens (or finds) the conversation with the buddy of the node.
    void OpenConversationFromNode(QTreeWidgetItem *node);
    bool LinksEnabledFor(QTreeWidgetItem *node) const;  // TreeView1Click
    BuddyMenuState MenuStateFor(QTreeWidgetItem *node) const;  // TreeView1ContextPopup
    void Sendmessage1Click();
    void ShowChatHistory1Click();
    // Applies HideOffline to the Offline group (collapsed and shown grey, or expandable).
    void ApplyHideOffline();

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &caption, const QString &id,
                             int image, bool group = false);
    void ensureGroups(QTreeWidgetItem *&online, QTreeWidgetItem *&offline);
    QTreeWidgetItem *targetFor(QTreeWidgetItem *online, const QString &listId) const;
    void moveNode(QTreeWidgetItem *node, QTreeWidgetItem *newParent, int image);
    void presenceSound();
    void presencePopup(const QString &caption, const QString &id, bool online);
    void sortChildren(QTreeWidgetItem *node, const QHash<QString, qint64> &stamps);
    QHash<QString, qint64> signOnStamps() const;
    void expandAll(QTreeWidgetItem *node);
    static bool isGroupNode(const QTreeWidgetItem *node);

    QTreeWidget *m_tree;
    ConversationView &m_conversations;
    Alerts &m_alerts;
    BuddyLookup &m_lookup;
    QIcon m_images[5];
};

}  // namespace parloo
