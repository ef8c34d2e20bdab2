#pragma once
// The buddy list as the main window shows it, without widgets: the Online and Offline groups,
// the friend-list groups under Online, the buddies with their captions and images, the counts
// in the group captions, both sort orders, and the pure presence diff of a poll (who came
// online, who went offline, who only moved into his or her real friend list).
//
// A window shows it through an observer: every change is announced before and after, as a
// reset (a new list) or a rearrangement (nodes moved, added, removed, sorted or renamed).
// Nodes keep their identity across rearrangements; a removed node stays readable (IsRemoved)
// until the rearrangement has been announced as done.
#include "session/BuddyLines.h"
#include "session/SignOnStamps.h"
#include "session/TextKey.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace parloo {

enum class BuddyNodeKind {
    None,
    OnlineGroup,
    OfflineGroup,
    FriendListGroup,
    CatchAllGroup,
    OnlineBuddy,
    OfflineBuddy
};

// Images of the list: 0 online buddy, 1 offline buddy, 2 closed group, 3 open group, 4 the
// Offline group while offline buddies are hidden.
class BuddyNode {
public:
    const QString &text() const { return m_caption; }
    const QString &id() const { return m_id; }  // user or list id as decimal text; top groups: empty
    int image() const { return m_image; }
    bool isGroup() const { return m_group; }  // a friend-list group (the catch-all one included)
    BuddyNode *parent() const { return m_parent; }
    int row() const { return m_row; }  // place among the parent's children
    int childCount() const { return int(m_children.size()); }
    BuddyNode *child(int i) const
    {
        return i >= 0 && i < childCount() ? m_children[size_t(i)].get() : nullptr;
    }
    bool IsRemoved() const { return m_removed; }

private:
    friend class BuddyListModel;
    // What a poll's walks over thousands of nodes read comes first, together: the id and its
    // hash, the place in the tree, the slot; then the caption and its stamp; the children last.
    QString m_id;
    size_t m_idHash = 0;  // QuickTextHash(m_id, 0)
    BuddyNode *m_parent = nullptr;
    int m_row = 0;
    int m_image = 0;
    bool m_group = false;
    bool m_removed = false;
    // Where a node taken out of its place waits while a poll is applied.
    qsizetype m_slot = -1;
    // Where the caption's sign-on stamp was last read (reset with the caption).
    StampSource m_stamp;
    QString m_caption;
    std::vector<std::unique_ptr<BuddyNode>> m_children;
};

class BuddyListObserver {
public:
    virtual ~BuddyListObserver() = default;
    virtual void aboutToReset() = 0;
    virtual void resetDone() = 0;
    virtual void aboutToRearrange() = 0;
    virtual void rearranged() = 0;
    // Only the caption or image of this node changed.
    virtual void nodeChanged(BuddyNode *node) = 0;
};

// What a poll's lines ("id:list") change, in the order the changes are announced: everyone
// who went offline (in list order), then the arrivals in line order.
struct PresenceDiff {
    struct Gone {
        BuddyNode *node;
    };
    enum class ArrivalKind {
        FromOffline,  // the buddy's node moves from Offline to the target
        New,  // not in the list at all: a node is added when the name is known
        IntoRealList,  // as New, and the buddy's node in the catch-all group goes: no alerts
    };
    struct Arrival {
        ArrivalKind kind;
        QString id;
        QString listId;
        BuddyNode *node;  // FromOffline: the offline node; IntoRealList: the catch-all node
        QString name;  // New and IntoRealList: the caption, filled in by the caller (may stay empty)
    };
    QList<Gone> wentOffline;
    QList<Arrival> arrivals;
};

class BuddyListModel {
public:
    BuddyListModel();
    ~BuddyListModel();
    BuddyListModel(const BuddyListModel &) = delete;
    BuddyListModel &operator=(const BuddyListModel &) = delete;

    void SetObserver(BuddyListObserver *observer) { m_observer = observer; }

    // Settings of the sign-in and of the preferences.
    struct Settings {
        bool groupsShown = false;
        bool sortByName = false;  // false: most recent sign-on first
        bool hideOffline = false;
        QString onlineText = QStringLiteral("Online");
        QString offlineText = QStringLiteral("Offline");
    };
    const Settings &settings() const { return m_settings; }
    void SetSettings(const Settings &settings);

    bool IsEmpty() const { return m_top.empty(); }
    int TopCount() const { return int(m_top.size()); }
    BuddyNode *Top(int i) const
    {
        return i >= 0 && i < TopCount() ? m_top[size_t(i)].get() : nullptr;
    }
    // Every node, each before its children, in order.
    QList<BuddyNode *> Nodes() const;
    BuddyNode *OnlineGroup() const;
    BuddyNode *OfflineGroup() const;
    int OnlineCount() const;
    int OfflineCount() const;

    void Clear();
    // The first list, from a full poll's "G", "O" and "X" lines, in their order (not sorted).
    void Build(const QStringList &buddyList);
    // Adds the two top groups (without counts) when the list is empty.
    void EnsureGroups();

    // The lines' friend lists ("G" at the front, removed from the list): captions of existing
    // groups are updated, new groups added. Only in group mode.
    void ApplyFriendLists(QStringList &buddyList);
    // Pure: what the poll's lines change. Arrivals that need a name have it empty.
    PresenceDiff Diff(const QStringList &buddyList) const;
    // Applies the diff (arrivals without a name add nothing) and refreshes counts and order.
    void Apply(const PresenceDiff &diff, const SignOnStamps &stamps);

    // One buddy's presence (a message arrived, a send found the buddy gone). Returns the node
    // that moved, or null when nothing changed. Counts are updated; the moved node takes its
    // place in the order at once.
    BuddyNode *SetPresence(const QString &id, bool online, const SignOnStamps &stamps);

    // Group captions with their counts, then the order of every group's buddies.
    void RefreshGroups(const SignOnStamps &stamps);

    // The friend-list editor saved a list: its caption and members (online buddies only).
    void RegroupList(const QString &listId, const QString &name, const QStringList &memberIds);

    void SetCaption(BuddyNode *node, const QString &caption);
    void SetImage(BuddyNode *node, int image);

    // Searches: each child of the parent in order, first its own children, then the child. By
    // id through an index, so a lookup does not walk the list.
    BuddyNode *FindBuddyNode(BuddyNode *parent, const QString &id) const;
    BuddyNode *FindNodeByCaption(BuddyNode *parent, const QString &caption) const;
    // The first top node whose caption contains the text, else the second; else none.
    BuddyNode *FindTopGroup(const QString &caption) const;
    BuddyNodeKind Classify(const BuddyNode *node) const;
    // The group a buddy of that list goes to online: its friend-list group, else the catch-all
    // group, else Online itself.
    BuddyNode *TargetFor(const QString &listId) const;

    // The order of two buddies: true when a sorts before b.
    bool LessThan(const BuddyNode *a, const BuddyNode *b, const SignOnStamps &stamps) const;

private:
    BuddyNode *addNode(BuddyNode *parent, const QString &caption, const QString &id, int image,
                       bool group, int row = -1);
    void moveNode(BuddyNode *node, BuddyNode *newParent, int image, int row = -1);
    void removeNode(BuddyNode *node);
    void renumber(BuddyNode *parent, int from);
    void updateCounts();
    void sortChildren(BuddyNode *node, const SignOnStamps &stamps);
    static void setCaption(BuddyNode *node, const QString &caption)
    {
        node->m_caption = caption;
        node->m_stamp = {};
    }
    // Takes the nodes out of their parents, one pass per parent. Each node taken is owned by
    // the slot its m_slot names (the caller sets m_slot back to -1).
    std::vector<std::unique_ptr<BuddyNode>> takeNodes(const std::vector<BuddyNode *> &nodes);
    void beginChange();
    void endChange();

    // The id index: every node in the tree under its id. addNode and removeNode keep it; whatever
    // else adds or deletes nodes calls nodesChanged(), and the index is made again at the next
    // lookup. Moving a node keeps it, as the lookup checks where each node is.
    void nodesChanged() { ++m_nodesVersion; }
    // Visits the roots and everything under them (no order promised).
    static void forEachNode(std::vector<BuddyNode *> roots,
                            const std::function<void(BuddyNode *)> &visit);
    void indexIds() const;
    void unindex(BuddyNode *node);  // a node leaving the tree, with its children
    quint64 m_nodesVersion = 0;
    mutable quint64 m_indexedVersion = ~quint64(0);
    mutable QMultiHash<TextKey, BuddyNode *> m_byId;

    Settings m_settings;
    std::vector<std::unique_ptr<BuddyNode>> m_top;
    std::vector<std::unique_ptr<BuddyNode>> m_removed;  // kept until the change is announced
    BuddyListObserver *m_observer = nullptr;
    int m_changeDepth = 0;
};

}  // namespace parloo
