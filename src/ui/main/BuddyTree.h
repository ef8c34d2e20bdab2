#pragma once
// The buddy tree: Online and Offline groups, optionally friend-list groups under Online, built
// from BuddyList lines and kept up to date after every poll and presence change. The list
// itself is the core's BuddyListModel; this is its view (QTreeView through BuddyItemModel),
// its drawing, and what the list's changes set off (alerts, conversation pages).
#include "session/BuddyLines.h"
#include "session/BuddyListModel.h"
#include "session/SignOnStamps.h"
#include "ui/main/BuddyItemModel.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <QTreeView>

namespace parloo {

class Alerts;
class BuddyLookup;
class ConversationView;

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

class BuddyTree : public QObject {
    Q_OBJECT
public:
    static constexpr int IdRole = BuddyItemModel::IdRole;
    static constexpr int ImageRole = BuddyItemModel::ImageRole;
    static constexpr int GroupRole = BuddyItemModel::GroupRole;

    BuddyTree(QTreeView *tree, ConversationView &conversations, Alerts &alerts, BuddyLookup &lookup,
              QObject *parent = nullptr);
    ~BuddyTree() override;

    QTreeView *tree() const { return m_tree; }
    BuddyListModel &model() { return m_model; }
    BuddyItemModel *itemModel() const { return m_items; }

    void BuildBuddyTree(const QStringList &buddyList);
    // Removes the friend-list lines at the front of the list when groups are shown.
    void UpdateBuddyTree(QStringList &buddyList);
    void SetBuddyPresence(const QString &id, bool online);
    void RefreshGroups();
    // The buddy's conversation page started or stopped waiting unread (or closed).
    void UnreadChanged(const QString &id) { m_items->unreadChanged(id); }
    int OnlineCount() const { return m_model.OnlineCount(); }
    void FreeBuddyTreeData();  // nodes belong to the model; kept for the callers' order of steps
    void Clear();

    BuddyNode *FindBuddyNode(BuddyNode *parent, const QString &id) const;
    BuddyNode *FindNodeByCaption(BuddyNode *parent, const QString &caption) const;
    BuddyNode *FindTopGroup(const QString &caption) const;
    BuddyNodeKind ClassifyBuddyNode(const BuddyNode *node) const;
    BuddyNode *onlineGroup() const;
    BuddyNode *offlineGroup() const;

    static QString NodeId(const BuddyNode *node);
    static int NodeImage(const BuddyNode *node);
    void SetNodeImage(BuddyNode *node, int image);
    const QIcon &image(int i) const { return m_images[i]; }

    // The view's state of nodes.
    QModelIndex IndexOf(const BuddyNode *node) const;
    BuddyNode *NodeOf(const QModelIndex &index) const;
    bool IsSelected(const BuddyNode *node) const;
    void SelectNode(BuddyNode *node, bool selected = true);
    QList<BuddyNode *> SelectedNodes() const;
    BuddyNode *CurrentNode() const;
    // Makes the node the current one and the only one selected.
    void SetCurrentNode(BuddyNode *node);
    bool IsExpanded(const BuddyNode *node) const;
    void SetExpanded(BuddyNode *node, bool expanded);
    BuddyNode *NodeAt(const QPoint &viewportPos) const;
    QRect VisualRect(const BuddyNode *node) const;
    // Where a group's triangle is drawn in the view: a click there opens or closes it.
    QRect MarkRect(const QModelIndex &index) const;

    // Tree events.
    void OnExpanded(const QModelIndex &index);
    void OnCollapsed(const QModelIndex &index);
    // Whether the node is one that opens a conversation by double click or Enter.
    bool IsOpenableBuddy(const BuddyNode *node) const;
    // Opens (or finds) the conversation with the buddy of the node.
    void OpenConversationFromNode(BuddyNode *node);
    bool LinksEnabledFor(const BuddyNode *node) const;  // TreeView1Click
    BuddyMenuState MenuStateFor(const BuddyNode *node) const;  // TreeView1ContextPopup
    void Sendmessage1Click();
    void ShowChatHistory1Click();
    // Applies HideOffline to the Offline group (collapsed and shown grey, or expandable).
    void ApplyHideOffline();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncSettings();
    void presenceSound();
    void presencePopup(const QString &caption, const QString &id, bool online);
    // The stamps of SignOnTimes, or none when the list is sorted by name.
    const SignOnStamps &sortStamps();
    void expandAll(BuddyNode *node);

    QPointer<QTreeView> m_tree;
    // Compared only: events reach the filter while the view is being destroyed, when it may no
    // longer be asked anything.
    const QObject *m_viewport = nullptr;
    ConversationView &m_conversations;
    Alerts &m_alerts;
    BuddyLookup &m_lookup;
    QIcon m_images[5];
    BuddyListModel m_model;
    BuddyItemModel *m_items;
    SignOnStamps m_signOn;
    const SignOnStamps m_noStamps;
};

}  // namespace parloo
