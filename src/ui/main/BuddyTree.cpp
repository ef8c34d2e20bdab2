/*
 * Connects the buddy list held in m_model to a QTreeView through a BuddyItemModel, and turns the
 * list's changes into alerts and conversation page updates. The constructor paints the five row
 * pictures before it creates the item model, which keeps a pointer to them. It also installs a row
 * delegate, a style that draws no branch arrows, and an event filter that opens or closes a group
 * when its triangle is clicked. The build, update, presence, refresh and classify paths call
 * syncSettings first, so the model groups and sorts by the current Options. The helpers from
 * BuddyNode pointers to view state let callers work without QModelIndex.
 */
#include "ui/main/BuddyTree.h"

#include "session/Scraping.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/main/BuddyTreeDelegate.h"
#include "ui/main/MainServices.h"
#include "ui/common/WindowLook.h"
#include "ui/common/UiText.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QMouseEvent>
#include <QPixmap>
#include <QProxyStyle>
#include <QSet>
#include <QStyleFactory>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>
#include <mutex>
#include <vector>

namespace parloo {

namespace {

// Paints picture i as a 12 by 12 icon. 0 and 1 are a green and a red dot, each with a darker rim
// and a light spot, and 3 is a black triangle pointing down. Any other value is a triangle
// pointing right, grey for 4 and black otherwise. OnExpanded gives a group 3 and OnCollapsed gives
// it 2, or 4 for a hidden Offline group.
QIcon drawImage(int i)
{
    QPixmap pm(12, 12);
    // Transparent, so the row's own background shows around the shapes.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    switch (i) {
    case 0:
    case 1: {
        const QColor c = i == 0 ? QColor(40, 170, 50) : QColor(210, 40, 40);
        p.setBrush(c.darker(130));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.setBrush(c);
        p.drawEllipse(QRectF(2.5, 2.5, 7, 7));
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawEllipse(QRectF(4, 3.5, 3, 2.5));
        break;
    }
    case 3: {
        QPainterPath t;
        t.moveTo(2, 4);
        t.lineTo(10, 4);
        t.lineTo(6, 9);
        t.closeSubpath();
        p.setBrush(Qt::black);
        p.drawPath(t);
        break;
    }
    default: {  // 2 black, 4 grey: pointing right
        QPainterPath t;
        t.moveTo(4, 2);
        t.lineTo(9, 6);
        t.lineTo(4, 10);
        t.closeSubpath();
        p.setBrush(i == 4 ? QColor(150, 150, 150) : QColor(Qt::black));
        p.drawPath(t);
        break;
    }
    }
    return QIcon(pm);
}

// The style of the tree draws no branch arrows: a group's own triangle (its picture) is its one
// expand mark.
class NoBranchArrows : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Only the branch indicator is dropped; every other primitive is drawn by the base style
        // as usual.
        if (element == PE_IndicatorBranch)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

}  // namespace

BuddyTree::BuddyTree(QTreeView *tree, ConversationView &conversations, Alerts &alerts,
                     BuddyLookup &lookup, QObject *parent)
    : QObject(parent),
      m_tree(tree),
      m_conversations(conversations),
      m_alerts(alerts),
      m_lookup(lookup)
{
    // Filled before the item model is made, because the model reads the images through the array
    // pointer passed to it.
    for (int i = 0; i < 5; ++i)
        m_images[i] = drawImage(i);
    // The model gets its groups, sorting and captions before any view asks it for rows.
    syncSettings();
    m_items = new BuddyItemModel(m_model, m_images, &m_conversations, this);
    m_tree->setModel(m_items);
    m_tree->setItemDelegate(new BuddyTreeDelegate(m_tree));
    m_tree->setSortingEnabled(false);
    // Every row has the height of the font: the view lays thousands of rows out without
    // asking each one.
    m_tree->setUniformRowHeights(true);
    connect(m_tree, &QTreeView::expanded, this, &BuddyTree::OnExpanded);
    connect(m_tree, &QTreeView::collapsed, this, &BuddyTree::OnCollapsed);
    // One expand mark per group: the drawn triangle, which a click opens and closes; Qt's
    // branch arrow beside it is neither drawn nor given room.
    m_tree->setRootIsDecorated(false);
    // A new instance of the view's current style becomes the proxy's base, so only the branch
    // arrows differ from the usual look. Its parent is the view, so it is deleted with the view.
    auto *style = new NoBranchArrows(QStyleFactory::create(m_tree->style()->name()));
    style->setParent(m_tree);
    m_tree->setStyle(style);
    // Kept for comparison in eventFilter alone; the filter sits on the viewport, not on the view.
    m_viewport = m_tree->viewport();
    m_tree->viewport()->installEventFilter(this);
}

bool BuddyTree::eventFilter(QObject *watched, QEvent *event)
{
    // A double click on the triangle is two clicks on it.
    if ((event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        watched == m_viewport) {
        const auto *e = static_cast<QMouseEvent *>(event);
        const QPoint at = e->position().toPoint();
        const QModelIndex index = m_tree->indexAt(at);
        // Only a plain left click on a row that has children and lands inside the triangle's area
        // counts. Returning true keeps the view from also selecting or toggling the row.
        if (e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier && index.isValid() &&
            m_items->hasChildren(index) && MarkRect(index).contains(at)) {
            m_tree->setExpanded(index, !m_tree->isExpanded(index));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QRect BuddyTree::MarkRect(const QModelIndex &index) const
{
    // The picture sits at the left of the row, after the style's margin.
    const QRect row = m_tree->visualRect(index);
    const int margin = m_tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_tree);
    // Spans the icon plus a margin on each side and 2 more pixels. For example, a 16-pixel icon
    // and a margin of 2 give 22 pixels from the row's left edge, over the row's whole height.
    return {row.left(), row.top(), m_tree->iconSize().width() + 2 * margin + 2, row.height()};
}

BuddyTree::~BuddyTree()
{
    // The view outlives the tree only while the window is torn down: leave it no model.
    if (m_tree && m_tree->model() == m_items)
        m_tree->setModel(nullptr);
}

void BuddyTree::syncSettings()
{
    // Rebuilt from Options and the caption texts on every call, so a change to the options takes
    // effect at the next build, update or presence change.
    BuddyListModel::Settings s;
    s.groupsShown = Options.GroupsShown;
    s.sortByName = Options.SortList;
    s.hideOffline = Options.HideOffline;
    s.onlineText = UiText("OnlineCaption");
    s.offlineText = UiText("OfflineCaption");
    m_model.SetSettings(s);
}

QString BuddyTree::NodeId(const BuddyNode *node)
{
    // Top-level groups have no parent and give an empty id.
    return node && node->parent() ? node->id() : QString();
}

int BuddyTree::NodeImage(const BuddyNode *node) { return node ? node->image() : -1; }

void BuddyTree::SetNodeImage(BuddyNode *node, int image) { m_model.SetImage(node, image); }

QModelIndex BuddyTree::IndexOf(const BuddyNode *node) const { return m_items->indexOf(node); }

BuddyNode *BuddyTree::NodeOf(const QModelIndex &index) const
{
    // An index of any other model gives null, so its internal pointer is never read as a node.
    return index.model() == m_items ? BuddyItemModel::nodeOf(index) : nullptr;
}

bool BuddyTree::IsSelected(const BuddyNode *node) const
{
    const QModelIndex i = IndexOf(node);
    return i.isValid() && m_tree->selectionModel()->isSelected(i);
}

void BuddyTree::SelectNode(BuddyNode *node, bool selected)
{
    const QModelIndex i = IndexOf(node);
    if (i.isValid())
        m_tree->selectionModel()->select(i, selected ? QItemSelectionModel::Select
                                                     : QItemSelectionModel::Deselect);
}

QList<BuddyNode *> BuddyTree::SelectedNodes() const
{
    QList<BuddyNode *> out;
    for (const QModelIndex &i : m_tree->selectionModel()->selectedIndexes())
        if (BuddyNode *n = NodeOf(i))
            out.append(n);
    return out;
}

BuddyNode *BuddyTree::CurrentNode() const { return NodeOf(m_tree->currentIndex()); }

void BuddyTree::SetCurrentNode(BuddyNode *node)
{
    const QModelIndex i = IndexOf(node);
    if (i.isValid())
        m_tree->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
}

bool BuddyTree::IsExpanded(const BuddyNode *node) const
{
    const QModelIndex i = IndexOf(node);
    return i.isValid() && m_tree->isExpanded(i);
}

void BuddyTree::SetExpanded(BuddyNode *node, bool expanded)
{
    const QModelIndex i = IndexOf(node);
    if (i.isValid())
        m_tree->setExpanded(i, expanded);
}

BuddyNode *BuddyTree::NodeAt(const QPoint &viewportPos) const
{
    return NodeOf(m_tree->indexAt(viewportPos));
}

QRect BuddyTree::VisualRect(const BuddyNode *node) const
{
    return m_tree->visualRect(IndexOf(node));
}

// The groups are found by caption, the same UiText strings that syncSettings gives the model.
BuddyNode *BuddyTree::onlineGroup() const { return FindTopGroup(UiText("OnlineCaption")); }

BuddyNode *BuddyTree::offlineGroup() const { return FindTopGroup(UiText("OfflineCaption")); }

BuddyNode *BuddyTree::FindTopGroup(const QString &caption) const
{
    return m_model.FindTopGroup(caption);
}

BuddyNode *BuddyTree::FindBuddyNode(BuddyNode *parent, const QString &id) const
{
    return m_model.FindBuddyNode(parent, id);
}

BuddyNode *BuddyTree::FindNodeByCaption(BuddyNode *parent, const QString &caption) const
{
    return m_model.FindNodeByCaption(parent, caption);
}

BuddyNodeKind BuddyTree::ClassifyBuddyNode(const BuddyNode *node) const
{
    // The kind of a node depends on the current settings (groups shown or not), so they are synced
    // first, which is why the const qualifier is cast away.
    const_cast<BuddyTree *>(this)->syncSettings();
    return m_model.Classify(node);
}

void BuddyTree::presenceSound()
{
    // Plays only when the sound is on, a path is set and the file exists.
    if (Options.IsSoundSignin && !Options.SoundSignin.isEmpty() &&
        QFile::exists(Options.SoundSignin))
        m_alerts.PlaySoundFile(Options.SoundSignin);
}

void BuddyTree::presencePopup(const QString &caption, const QString &id, bool online)
{
    if (!Options.TurnOffNotify)
        m_alerts.ShowPresencePopup(caption, id, online);
}

// Expands the node and, recursively, every descendant that has children; leaves are never
// expanded.
void BuddyTree::expandAll(BuddyNode *node)
{
    SetExpanded(node, true);
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->childCount() > 0)
            expandAll(node->child(i));
}

void BuddyTree::BuildBuddyTree(const QStringList &buddyList)
{
    syncSettings();
    m_model.Build(buddyList);
    // With HideOffline on, OnExpanded collapses the Offline group again at once and shows it grey.
    expandAll(m_model.OfflineGroup());
    expandAll(m_model.OnlineGroup());
    m_tree->clearSelection();
    // Leaves the Online group as the only selected row, at the top of the view.
    SetCurrentNode(m_model.OnlineGroup());
    m_tree->scrollToTop();
}

const SignOnStamps &BuddyTree::sortStamps()
{
    // Sorting by name needs no stamps: the empty m_noStamps is returned. Otherwise SignOnTimes is
    // copied under DataLock into m_signOn, which stays valid until the next call.
    if (Options.SortList)
        return m_noStamps;
    std::lock_guard lock(Session.DataLock);
    m_signOn.Read(Session.SignOnTimes);
    return m_signOn;
}

void BuddyTree::RefreshGroups()
{
    syncSettings();
    m_model.RefreshGroups(sortStamps());
}

void BuddyTree::UpdateBuddyTree(QStringList &buddyList)
{
    syncSettings();
    m_model.EnsureGroups();
    BuddyNode *selected = CurrentNode();
    // The caption is kept only when the current node is also selected, and it is used to find the
    // node again after the list changes.
    const QString selectedCaption = selected && IsSelected(selected) ? selected->text() : QString();

    // Takes the friend-list lines off the front of buddyList before the presence diff reads it.
    m_model.ApplyFriendLists(buddyList);
    PresenceDiff diff = m_model.Diff(buddyList);

    // What the changes set off, in their order; the list itself changes at once afterwards.
    QStringList signingOn;
    // Buddies back from Offline are marked signed on together, in one call, before any alert goes
    // out.
    for (const PresenceDiff::Arrival &a : diff.arrivals)
        if (a.kind == PresenceDiff::ArrivalKind::FromOffline)
            signingOn << a.node->text();
    if (!signingOn.isEmpty())
        m_lookup.MarkSignOn(signingOn);
    for (const PresenceDiff::Gone &g : diff.wentOffline) {
        const QString id = g.node->id();
        m_conversations.SetPagePresence(id, false);
        presenceSound();
        presencePopup(g.node->text(), id, false);
    }
    QString info;
    {
        // BuddyInfo is copied under the lock, so the name lookups below run without holding it.
        std::lock_guard lock(Session.DataLock);
        info = Session.BuddyInfo;
    }
    for (PresenceDiff::Arrival &a : diff.arrivals) {
        if (a.kind == PresenceDiff::ArrivalKind::FromOffline) {
            m_conversations.SetPagePresence(a.id, true);
            presenceSound();
            presencePopup(a.node->text(), a.id, true);
            continue;
        }
        const QString name = m_lookup.BuddyNameFromInfo(a.id, info);
        // An arrival whose name is not in the info gets no name and no page presence here.
        if (name.isEmpty())
            continue;
        a.name = UnescapeUnicode(name);
        m_conversations.SetPagePresence(a.id, true);
        // Only moved into the buddy's real list: no sound, no pop-up.
        if (a.kind == PresenceDiff::ArrivalKind::New) {
            presenceSound();
            presencePopup(a.name, a.id, true);
        }
    }
    // The list changes only now, after every alert, with the stamps that decide the order when it
    // is not sorted by name.
    m_model.Apply(diff, sortStamps());

    BuddyNode *online = m_model.OnlineGroup();
    BuddyNode *offline = m_model.OfflineGroup();
    BuddyNode *select = nullptr;
    // Group captions are matched by prefix, since a group's text may differ from the caption kept
    // before the update. Any other caption is looked for under the Online group.
    if (selectedCaption.startsWith(UiText("OnlineCaption")))
        select = online;
    else if (selectedCaption.startsWith(UiText("OfflineCaption")))
        select = offline;
    else if (!selectedCaption.isEmpty())
        select = FindNodeByCaption(online, selectedCaption);
    // A selection that is already the one to restore stays as it is: clearing it would make
    // the view lay out every row at once to find what to repaint.
    const QModelIndexList selectedNow = m_tree->selectionModel()->selectedIndexes();
    if (select && CurrentNode() == select && selectedNow.size() == 1 &&
        NodeOf(selectedNow.first()) == select)
        return;
    // Otherwise the selection is cleared. When nothing is found to restore, no node stays
    // current-selected.
    m_tree->clearSelection();
    if (select)
        SetCurrentNode(select);
}

void BuddyTree::SetBuddyPresence(const QString &id, bool online)
{
    syncSettings();
    m_model.EnsureGroups();
    // Found before the change: its alerts go out as it moves.
    BuddyNode *node = online ? FindBuddyNode(m_model.OfflineGroup(), id)
                             : FindBuddyNode(m_model.OnlineGroup(), id);
    if (!node || (!online && node->isGroup()))
        return;  // already where it belongs: nothing changes, counts and order included
    const QString caption = node->text();
    if (online)
        m_lookup.MarkSignOn(QStringList{caption});
    m_conversations.SetPagePresence(id, online);
    // Deselected before the model moves the node, while its index still points at its old row.
    SelectNode(node, false);  // a moved buddy is not selected in its new place
    // The alerts follow the move. The caption was read beforehand, as the node may change during
    // the move.
    m_model.SetPresence(id, online, sortStamps());
    presenceSound();
    presencePopup(caption, id, online);
}

void BuddyTree::FreeBuddyTreeData()
{
    // Nodes belong to the model: nothing to release before Clear().
}

void BuddyTree::Clear()
{
    // The sign-on stamps go with the list, so a new build does not sort by old times.
    m_model.Clear();
    m_signOn.Clear();
}

void BuddyTree::OnExpanded(const QModelIndex &index)
{
    BuddyNode *node = NodeOf(index);
    // With HideOffline on, the Offline group may not stay open: the expansion is undone and the
    // group shows the grey triangle.
    if (Options.HideOffline && node && node == offlineGroup()) {
        SetNodeImage(node, 4);
        m_tree->collapse(index);
        return;
    }
    SetNodeImage(node, 3);
}

void BuddyTree::OnCollapsed(const QModelIndex &index)
{
    BuddyNode *node = NodeOf(index);
    // Picture 2 is the black right-pointing triangle, and picture 4 the grey one for the hidden
    // Offline group.
    SetNodeImage(node, Options.HideOffline && node && node == offlineGroup() ? 4 : 2);
}

void BuddyTree::ApplyHideOffline()
{
    syncSettings();
    BuddyNode *offline = offlineGroup();
    if (!offline)
        return;
    if (Options.HideOffline) {
        // Collapsing calls OnCollapsed only if the group was open. Setting 4 here covers a group
        // that was already closed.
        SetExpanded(offline, false);
        SetNodeImage(offline, 4);
    } else {
        // Expanding calls OnExpanded, which now gives picture 3, because HideOffline is off.
        SetExpanded(offline, true);
    }
    // The delegate picks the Offline caption's colour and font from Options.HideOffline, which the
    // model does not signal, so the whole viewport is repainted.
    m_tree->viewport()->update();
}

bool BuddyTree::IsOpenableBuddy(const BuddyNode *node) const
{
    // Top-level groups and friend-list groups never open a conversation; neither do buddies under
    // the Offline group.
    if (!node || !node->parent() || node->isGroup())
        return false;
    return node->parent() != offlineGroup();
}

void BuddyTree::OpenConversationFromNode(BuddyNode *node)
{
    if (!node)
        return;
    m_tree->clearSelection();
    SetCurrentNode(node);
    const QString id = NodeId(node);
    const QString caption = node->text();
    // The page's status line is the caption, a space, and the online-notify text.
    const QString status = caption + QLatin1Char(' ') + UiText("msgOnlinenotify");
    // If no page could be opened, the caption and the window are left as they are.
    if (!m_conversations.OpenConversationPage(id, status))
        return;
    m_conversations.SetPageCaption(id, caption);
    m_conversations.ShowWindow(false);
    m_conversations.ActivatePage(id);
    m_conversations.SetWindowCaption(QStringLiteral("Parloo for Facebook - ") +
                                     m_conversations.ActivePageCaption());
    m_conversations.ShowWindow(true);
}

bool BuddyTree::LinksEnabledFor(const BuddyNode *node) const
{
    if (!node || !node->parent())
        return false;
    // With groups shown, pictures above 1 are the group triangles, so only rows with a presence
    // dot (0 or 1) enable the links.
    if (Options.GroupsShown && NodeImage(node) > 1)
        return false;
    return true;
}

BuddyMenuState BuddyTree::MenuStateFor(const BuddyNode *node) const
{
    BuddyMenuState s;
    // Actions for one buddy only need at most one selected row. For example, with two online
    // buddies selected, writeWall, sendMail and links are on, while sendMessage, recommend and
    // showHistory stay off.
    const int selected = int(SelectedNodes().size());
    switch (ClassifyBuddyNode(node)) {
    case BuddyNodeKind::OfflineBuddy:
        s.writeWall = s.sendMail = s.links = true;
        s.showHistory = selected <= 1;
        break;
    case BuddyNodeKind::OnlineBuddy:
        s.writeWall = s.sendMail = s.links = true;
        if (selected <= 1)
            s.sendMessage = s.recommend = s.showHistory = true;
        break;
    case BuddyNodeKind::FriendListGroup:
        s.editGroup = true;
        break;
    default:
        break;
    }
    return s;
}

void BuddyTree::Sendmessage1Click()
{
    const QList<BuddyNode *> sel = SelectedNodes();
    // Acts only when exactly one online buddy is selected.
    if (sel.size() == 1 && ClassifyBuddyNode(sel.first()) == BuddyNodeKind::OnlineBuddy)
        OpenConversationFromNode(sel.first());
}

void BuddyTree::ShowChatHistory1Click()
{
    const QList<BuddyNode *> sel = SelectedNodes();
    if (sel.size() != 1)
        return;
    const BuddyNodeKind kind = ClassifyBuddyNode(sel.first());
    // A chat history belongs to a buddy, online or offline; groups have none.
    if (kind != BuddyNodeKind::OnlineBuddy && kind != BuddyNodeKind::OfflineBuddy)
        return;
    m_conversations.ShowChatHistory(
        NodeId(sel.first()), FormatText(UiText("msgChatHistoryCaption"), sel.first()->text()));
}

}  // namespace parloo
