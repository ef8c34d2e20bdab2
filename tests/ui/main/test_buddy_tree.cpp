// The buddy tree built and updated from BuddyList lines, and the main window's tree under the
// mouse.
#include "Fakes.h"

#include "ui/main/BuddyTree.h"
#include "ui/main/BuddyTreeDelegate.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace parloo;
using namespace parloo::test;

namespace {

// A bare tree view with its BuddyTree and fakes, without a main window. The model tester watches
// the view's model for the whole of each test.
struct TreeFixture : ::testing::Test {
    QTreeView widget;
    FakeConversations conversations;
    FakeAlerts alerts;
    FakeLookup lookup;
    std::unique_ptr<BuddyTree> tree;
    std::unique_ptr<CheckedModel> checks;
    QString soundFile;

    void SetUp() override
    {
        ResetGlobals();
        // Extended selection lets SelectNode add to the selection; the menu and history tests use
        // this to get two selected buddies.
        widget.setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree = std::make_unique<BuddyTree>(&widget, conversations, alerts, lookup);
        // The sign-on sound needs a path that names an existing file, so any file in the source
        // tree will do. With IsSoundSignin on, tests can count sounds.
        soundFile = QStringLiteral(PARLOO_SOURCE_DIR) + QStringLiteral("/CMakeLists.txt");
        Options.IsSoundSignin = true;
        Options.SoundSignin = soundFile;  // any existing file
        checks = std::make_unique<CheckedModel>(widget.model());
    }
    void TearDown() override
    {
        EXPECT_EQ(checks->findings(), QStringList());
        checks.reset();
    }
    // Captions of the node's direct children, in order; a null node gives an empty list.
    QStringList children(BuddyNode *node) const
    {
        QStringList out;
        for (int i = 0; node && i < node->childCount(); ++i)
            out << node->child(i)->text();
        return out;
    }
    // Looked up from the Online group, under which the friend-list groups sit.
    BuddyNode *group(const char *name) const
    {
        return tree->FindNodeByCaption(tree->onlineGroup(), QString::fromUtf8(name));
    }
};

}  // namespace

TEST_F(TreeFixture, BuildsBothGroupsInListOrderWithCounts)
{
    tree->BuildBuddyTree({QStringLiteral("G7:Work"), QStringLiteral("Oz1:zed"),
                          QStringLiteral("O2: Ann\\u00e9"), QStringLiteral("X3:Bob"),
                          QStringLiteral("bad line"), QStringLiteral(":nothing")});
    EXPECT_EQ(tree->onlineGroup()->text(), QStringLiteral("Online (2)"));
    EXPECT_EQ(tree->offlineGroup()->text(), QStringLiteral("Offline (1)"));
    EXPECT_EQ(children(tree->onlineGroup()),
              (QStringList{QStringLiteral("zed"), QStringLiteral("Ann\u00e9")}));
    // The images asserted are the tree's own numbers for an online buddy, an offline buddy and an
    // expanded group.
    EXPECT_EQ(BuddyTree::NodeImage(tree->onlineGroup()->child(0)), 0);
    EXPECT_EQ(BuddyTree::NodeImage(tree->offlineGroup()->child(0)), 1);
    EXPECT_EQ(BuddyTree::NodeImage(tree->onlineGroup()), 3);  // expanded
    EXPECT_TRUE(tree->IsSelected(tree->onlineGroup()));
}

TEST_F(TreeFixture, GroupModeCountsBuddiesNotGroups)
{
    Options.GroupsShown = true;
    // Ann, with list 7, goes under Work. Bob has no list id and Cy names list 99, which has no G
    // line, so both land in the catch-all group made from G-1. Online (3) counts those three
    // buddies, not the two groups.
    tree->BuildBuddyTree({QStringLiteral("G-1:Other friends"), QStringLiteral("G7:Work"),
                          QStringLiteral("O1:Ann:7"), QStringLiteral("O2:Bob"),
                          QStringLiteral("O3:Cy:99"), QStringLiteral("X4:Dee")});
    EXPECT_EQ(tree->onlineGroup()->text(), QStringLiteral("Online (3)"));
    EXPECT_EQ(children(group("Work")), QStringList{QStringLiteral("Ann")});
    // No list id, and a list without a group: both in the catch-all group.
    EXPECT_EQ(children(group("Other friends")),
              (QStringList{QStringLiteral("Bob"), QStringLiteral("Cy")}));
    EXPECT_EQ(tree->ClassifyBuddyNode(group("Work")), BuddyNodeKind::FriendListGroup);
    EXPECT_EQ(tree->ClassifyBuddyNode(group("Other friends")), BuddyNodeKind::CatchAllGroup);
    EXPECT_EQ(tree->ClassifyBuddyNode(group("Work")->child(0)), BuddyNodeKind::OnlineBuddy);
    EXPECT_EQ(tree->ClassifyBuddyNode(tree->offlineGroup()->child(0)), BuddyNodeKind::OfflineBuddy);
    EXPECT_EQ(tree->ClassifyBuddyNode(tree->onlineGroup()), BuddyNodeKind::OnlineGroup);
    EXPECT_EQ(tree->ClassifyBuddyNode(tree->offlineGroup()), BuddyNodeKind::OfflineGroup);
}

TEST_F(TreeFixture, WithoutCatchAllGroupBuddiesStayUnderOnline)
{
    Options.GroupsShown = true;
    // Without a G-1 line there is no catch-all group. Ann's list 8 has no group either, so she is
    // placed directly under Online, after Work; there are still only the two top rows.
    tree->BuildBuddyTree({QStringLiteral("G7:Work"), QStringLiteral("O1:Ann:8")});
    ASSERT_EQ(tree->onlineGroup()->childCount(), 2);
    EXPECT_EQ(tree->onlineGroup()->child(1)->text(), QStringLiteral("Ann"));
    EXPECT_EQ(tree->ClassifyBuddyNode(tree->onlineGroup()->child(1)), BuddyNodeKind::OnlineBuddy);
    EXPECT_EQ(tree->onlineGroup()->text(), QStringLiteral("Online (1)"));
    EXPECT_EQ(tree->model().TopCount(), 2);
}

TEST_F(TreeFixture, PrefixIdGoesOfflineAlone)
{
    // An update names the buddies that are online, and anyone not named goes offline. Id 1234 is a
    // prefix of 12345 but must not match it, so only Short leaves, with one pop-up, one sound and
    // one presence change on its page.
    tree->BuildBuddyTree({QStringLiteral("O1234:Short"), QStringLiteral("O12345:Long")});
    QStringList update{QStringLiteral("12345:-1")};
    tree->UpdateBuddyTree(update);
    EXPECT_EQ(children(tree->onlineGroup()), QStringList{QStringLiteral("Long")});
    EXPECT_EQ(children(tree->offlineGroup()), QStringList{QStringLiteral("Short")});
    EXPECT_EQ(alerts.popups, QStringList{QStringLiteral("Short|1234|off")});
    EXPECT_EQ(alerts.sounds, 1);
    EXPECT_EQ(conversations.presence, QStringList{QStringLiteral("1234-")});
}

TEST_F(TreeFixture, ComingOnlineFromOfflineAndFromTheAnswer)
{
    // TurnOffNotify silences the pop-ups but not the sounds.
    Options.TurnOffNotify = true;
    tree->BuildBuddyTree({QStringLiteral("X1:Ann")});
    // Id 2 is not in the tree, so its name comes from the lookup, with its escape decoded. Id 3
    // has no name there and is not added, so Online counts 2.
    lookup.names[QStringLiteral("2")] = QStringLiteral("New\\u0020Pal");
    QStringList update{QStringLiteral("1:-1"), QStringLiteral("2:-1"), QStringLiteral("3:-1")};
    tree->UpdateBuddyTree(update);
    EXPECT_EQ(children(tree->onlineGroup()),
              (QStringList{QStringLiteral("Ann"), QStringLiteral("New Pal")}));
    EXPECT_EQ(tree->onlineGroup()->text(), QStringLiteral("Online (2)"));
    EXPECT_EQ(tree->offlineGroup()->text(), QStringLiteral("Offline (0)"));
    EXPECT_EQ(lookup.marked, QStringList{QStringLiteral("Ann")});
    EXPECT_TRUE(alerts.popups.isEmpty());  // TurnOffNotify
    EXPECT_EQ(alerts.sounds, 2);
}

TEST_F(TreeFixture, MovingFromCatchAllToItsListIsSilent)
{
    Options.GroupsShown = true;
    tree->BuildBuddyTree(
        {QStringLiteral("G-1:Others"), QStringLiteral("G7:Work"), QStringLiteral("O1:Ann")});
    lookup.names[QStringLiteral("1")] = QStringLiteral("Ann");
    // The group line is taken out of the caller's list. Ann was already online, so moving her from
    // the catch-all group into Work plays no sound and shows no pop-up.
    QStringList update{QStringLiteral("G7:Work"), QStringLiteral("1:7")};
    tree->UpdateBuddyTree(update);
    EXPECT_EQ(children(group("Work")), QStringList{QStringLiteral("Ann")});
    EXPECT_TRUE(children(group("Others")).isEmpty());
    EXPECT_TRUE(alerts.popups.isEmpty());
    EXPECT_EQ(alerts.sounds, 0);
    EXPECT_EQ(update, QStringList{QStringLiteral("1:7")});  // the list line was taken
}

TEST_F(TreeFixture, SortOrders)
{
    // Sorting by caption puts capitals first: "Amy", "Zed", then "bob".
    Options.SortList = true;
    tree->BuildBuddyTree(
        {QStringLiteral("O1:bob"), QStringLiteral("O2:Zed"), QStringLiteral("O3:Amy")});
    tree->RefreshGroups();
    EXPECT_EQ(children(tree->onlineGroup()),
              (QStringList{QStringLiteral("Amy"), QStringLiteral("Zed"), QStringLiteral("bob")}));
    Options.SortList = false;
    {
        std::lock_guard l(Session.DataLock);
        // Without sorting, buddies are ordered by the stamp after the colon, highest first: Zed
        // (90), then Amy (5; her later line with 500 is ignored), then bob, who has no line, last.
        Session.SignOnTimes = {QStringLiteral("Amy:5"), QStringLiteral("Zed:90"),
                               QStringLiteral("Amy:500")};
    }
    tree->RefreshGroups();
    // Most recent first, Amy keeps her first line's stamp, bob has none and goes last.
    EXPECT_EQ(children(tree->onlineGroup()),
              (QStringList{QStringLiteral("Zed"), QStringLiteral("Amy"), QStringLiteral("bob")}));
}

TEST_F(TreeFixture, HideOfflineKeepsTheGroupClosedAndCounted)
{
    // With offline buddies hidden, the Offline group stays closed even when the view asks to
    // expand it, and it still counts its buddies.
    Options.HideOffline = true;
    tree->BuildBuddyTree({QStringLiteral("X1:Ann"), QStringLiteral("X2:Bob")});
    EXPECT_FALSE(tree->IsExpanded(tree->offlineGroup()));
    EXPECT_EQ(BuddyTree::NodeImage(tree->offlineGroup()), 4);
    widget.expand(tree->IndexOf(tree->offlineGroup()));
    EXPECT_FALSE(tree->IsExpanded(tree->offlineGroup()));
    EXPECT_EQ(tree->offlineGroup()->text(), QStringLiteral("Offline (2)"));
}

namespace {
struct MenuRow {
    const char *node;  // caption of the node under the mouse, or null
    int selected;  // how many buddies are selected (the node first)
    BuddyMenuState expected;
};
// TreeFixture run once for each MenuRow of the table below.
class MenuStates : public TreeFixture, public ::testing::WithParamInterface<MenuRow> {};
}  // namespace

TEST_P(MenuStates, FollowTheNodeKindAndSelection)
{
    Options.GroupsShown = true;
    tree->BuildBuddyTree({QStringLiteral("G-1:Others"), QStringLiteral("G7:Work"),
                          QStringLiteral("O1:Ann:7"), QStringLiteral("O2:Bob:7"),
                          QStringLiteral("X3:Cy"), QStringLiteral("X4:Dee")});
    const MenuRow row = GetParam();
    // The selection is cleared first, so the row alone decides what is selected.
    widget.clearSelection();
    BuddyNode *node = nullptr;
    if (row.node) {
        const QString caption = QString::fromUtf8(row.node);
        // The caption is looked for under Online, then under Offline, then among the top groups.
        node = tree->FindNodeByCaption(tree->onlineGroup(), caption);
        if (!node)
            node = tree->FindNodeByCaption(tree->offlineGroup(), caption);
        if (!node)
            node = tree->FindTopGroup(caption);
        ASSERT_NE(node, nullptr);
        tree->SelectNode(node);
        // The second selected node is child 1 of the node's parent: Dee for Cy, Bob for Ann. If
        // there is no such child, nothing more is selected.
        if (row.selected > 1)
            tree->SelectNode(node->parent() && node->parent()->childCount() > 1
                                 ? node->parent()->child(1)
                                 : nullptr);
    }
    EXPECT_EQ(tree->MenuStateFor(node), row.expected);
}

// No node, the catch-all group and the two top groups give the empty state. A second selected
// buddy switches off three of the flags Ann has alone, and one of Cy's.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuStates,
    ::testing::Values(MenuRow{nullptr, 0, {}},
                      MenuRow{"Cy", 1, {false, false, true, true, true, false, true}},
                      MenuRow{"Cy", 2, {false, false, true, true, false, false, true}},
                      MenuRow{"Ann", 1, {true, true, true, true, true, false, true}},
                      MenuRow{"Ann", 2, {false, false, true, true, false, false, true}},
                      MenuRow{"Work", 1, {false, false, false, false, false, true, false}},
                      MenuRow{"Others", 1, {}}, MenuRow{"Online", 1, {}},
                      MenuRow{"Offline", 1, {}}));

TEST_F(TreeFixture, OnlyBuddiesOpenConversations)
{
    Options.GroupsShown = true;
    tree->BuildBuddyTree(
        {QStringLiteral("G7:Work"), QStringLiteral("O1:Ann:7"), QStringLiteral("X3:Cy")});
    // Only an online buddy opens a conversation; friend-list groups, offline buddies and top
    // groups do not.
    EXPECT_TRUE(tree->IsOpenableBuddy(group("Work")->child(0)));
    EXPECT_FALSE(tree->IsOpenableBuddy(group("Work")));
    EXPECT_FALSE(tree->IsOpenableBuddy(tree->offlineGroup()->child(0)));
    EXPECT_FALSE(tree->IsOpenableBuddy(tree->onlineGroup()));
    tree->OpenConversationFromNode(group("Work")->child(0));
    ASSERT_TRUE(conversations.pages.contains(QStringLiteral("1")));
    // The page status is the caption, two spaces and the presence words, as on a pop-up.
    EXPECT_EQ(conversations.pages[QStringLiteral("1")].status, QStringLiteral("Ann  is online."));
    EXPECT_EQ(conversations.windowCaption, QStringLiteral("Parloo for Facebook - Ann"));
}

TEST_F(TreeFixture, ChatHistoryForOneSelectedBuddy)
{
    tree->BuildBuddyTree({QStringLiteral("O1:Ann"), QStringLiteral("O2:Bob")});
    widget.clearSelection();
    tree->SelectNode(tree->onlineGroup()->child(0));
    // With one buddy selected, the history page is asked for, captioned with the name followed by
    // " 's chat history".
    tree->ShowChatHistory1Click();
    EXPECT_EQ(conversations.history, QStringList{QStringLiteral("1|Ann 's chat history")});
    // SelectNode adds Bob to the selection, and with two buddies selected the click asks for no
    // history.
    tree->SelectNode(tree->onlineGroup()->child(1));
    tree->ShowChatHistory1Click();
    EXPECT_EQ(conversations.history.size(), 1);
}

TEST_F(TreeFixture, ManyFriendsUpdateInPlace)
{
    QStringList lines;
    // Ids 0 to 1999 start online and ids 2000 to 4999 start offline.
    for (int i = 0; i < 5000; ++i)
        lines << (i < 2000 ? QStringLiteral("O%1:Friend %1").arg(i)
                           : QStringLiteral("X%1:Friend %1").arg(i));
    tree->BuildBuddyTree(lines);
    QStringList update;
    // The update names ids 200 to 2199. Ids 0 to 199 go offline and ids 2000 to 2199 come online,
    // which leaves 2000 online and 3000 offline.
    for (int i = 200; i < 2200; ++i)
        update << QStringLiteral("%1:-1").arg(i);
    tree->UpdateBuddyTree(update);
    EXPECT_EQ(tree->onlineGroup()->text(), QStringLiteral("Online (2000)"));
    EXPECT_EQ(tree->offlineGroup()->text(), QStringLiteral("Offline (3000)"));
}

// Rows copied from the pictures the delegate keeps look exactly as rows drawn anew, before and
// after an update that changes captions, images, looks and places of rows on the screen.
TEST_F(TreeFixture, KeptRowsLookAsRowsDrawnAnew)
{
    Options.GroupsShown = true;
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Base, QColor(255, 249, 189));  // the pictures start from it
    widget.setPalette(palette);
    widget.resize(240, 320);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    tree->BuildBuddyTree({QStringLiteral("G-1:Others"), QStringLiteral("G7:Work"),
                          QStringLiteral("O1:Ann:7"), QStringLiteral("O2:Bob"),
                          QStringLiteral("O3:Cy:7"), QStringLiteral("X4:Dee"),
                          QStringLiteral("X5:Eve with a name far too long for the row")});
    auto *delegate = dynamic_cast<BuddyTreeDelegate *>(widget.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Turns row keeping on or off, lets the view repaint, and grabs the viewport.
    const auto drawn = [&](bool keep) {
        delegate->SetKeepRows(keep);
        QCoreApplication::processEvents();
        return widget.viewport()->grab().toImage();
    };
    const QImage before = drawn(false);
    // The first grab with keeping on draws the rows and stores their pictures; the plain grab
    // after it is copied from those pictures.
    EXPECT_EQ(drawn(true), before) << "first drawn into the pictures";
    EXPECT_GT(delegate->KeptRows(), 4) << "the plain rows are kept";
    EXPECT_EQ(widget.viewport()->grab().toImage(), before) << "copied from the pictures";

    // Ann and Cy leave Work for Offline (italic, another image), Dee comes into Work, and the
    // Offline group's row shows another count in the same look.
    QStringList update{QStringLiteral("G7:Work"), QStringLiteral("2:"), QStringLiteral("4:7")};
    // Bob is named without a list and Dee with list 7. Ann and Cy are not named, so they go
    // offline.
    tree->UpdateBuddyTree(update);
    tree->SetExpanded(group("Others"), false);  // its triangle turns, nothing else of its row
    QCoreApplication::processEvents();
    const QImage kept = widget.viewport()->grab().toImage();
    // The update must change the picture; otherwise matching the fresh drawing would prove
    // nothing.
    EXPECT_NE(kept, before);
    EXPECT_EQ(kept, drawn(false)) << "after the update";
}

// The delegate gives the last size again while the row and the option are the same: whatever
// row is asked, in whatever font, the size is the one a delegate asked for the first time gives.
TEST_F(TreeFixture, RowSizesFollowTheRowAndTheFont)
{
    tree->BuildBuddyTree({QStringLiteral("O1:Ann"), QStringLiteral("O2:Cyrano de Bergerac"),
                          QStringLiteral("X3:Bob")});
    auto *delegate = dynamic_cast<BuddyTreeDelegate *>(widget.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    BuddyNode *online = tree->onlineGroup();
    struct Ask {
        BuddyNode *node;
        int pixels;
    };
    // One after the other, rows that only the font, or only the caption, tells apart.
    const Ask asks[] = {{online->child(0), 12}, {online->child(0), 30},
                        {online->child(1), 30}, {tree->offlineGroup()->child(0), 30},
                        {online, 30},           {online, 12},
                        {online->child(1), 12}, {online->child(0), 12}};
    // A fresh delegate has no remembered size, so its answer is what a first request gives. The
    // kept delegate is asked in a sequence where a cache keyed on the row alone, or on the font
    // alone, would return a stale size.
    for (const Ask &ask : asks) {
        QStyleOptionViewItem option;
        option.initFrom(&widget);
        option.font.setPixelSize(ask.pixels);
        option.fontMetrics = QFontMetrics(option.font);
        option.decorationSize = widget.iconSize();
        const QModelIndex row = tree->IndexOf(ask.node);
        BuddyTreeDelegate fresh;
        EXPECT_EQ(delegate->sizeHint(option, row), fresh.sizeHint(option, row))
            << ask.pixels << " px, row " << ask.node->text().toStdString();
    }
}

// --- the main window's tree under the mouse -------------------------------------------------

namespace {

// The main window on its buddy page, shown so that the tree has its geometry.
struct TreeMouse : MainWindowFixture {
    QTreeView *view() const { return w->TreeView1; }
    QWidget *viewport() const { return w->TreeView1->viewport(); }
    // The window is shown and exposed so that rows have geometry for clicks and grabs.
    void showBuddies(const QStringList &lines)
    {
        signInWithBuddies(lines);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    // Searches the top groups first, then the buddies and friend lists under Online, then Offline.
    BuddyNode *node(const char *caption) const
    {
        BuddyTree *t = w->buddyTree();
        const QString c = QString::fromUtf8(caption);
        if (BuddyNode *top = t->FindTopGroup(c))
            return top;
        if (BuddyNode *n = t->FindNodeByCaption(t->onlineGroup(), c))
            return n;
        return t->FindNodeByCaption(t->offlineGroup(), c);
    }
    QPoint centreOf(BuddyNode *item) const { return w->buddyTree()->VisualRect(item).center(); }
    // A double click as the system delivers it: press, release, press, double click, release.
    void doubleClick(QPoint at) const
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    }
    // The group's triangle, drawn at the left of its row.
    QPoint markOf(BuddyNode *item) const
    {
        const QRect r = w->buddyTree()->VisualRect(item);
        // The triangle's centre is 2 px in from the row's left edge plus half the icon width; with
        // 16 px icons, for example, that is 10 px in.
        return {r.left() + 2 + view()->iconSize().width() / 2, r.center().y()};
    }
};

enum class Gesture { DoubleClick, MarkClick };

struct ToggleRow {
    const char *name;
    const char *group;
    Gesture gesture;
    bool hideOffline;
    bool opens;  // whether the gesture can open the group at all
};

// Makes gtest print only the row's name for a parameter.
void PrintTo(const ToggleRow &row, std::ostream *os) { *os << row.name; }

class GroupToggles : public TreeMouse, public ::testing::WithParamInterface<ToggleRow> {};

}  // namespace

TEST_P(GroupToggles, CloseAndOpenByMouse)
{
    const ToggleRow row = GetParam();
    Options.ShowGroup = true;  // friend lists shown for the session
    Options.HideOffline = row.hideOffline;
    showBuddies({QStringLiteral("G7:Work"), QStringLiteral("O1:Ann:7"), QStringLiteral("O2:Bob"),
                 QStringLiteral("X3:Cy")});
    BuddyNode *group = node(row.group);
    ASSERT_NE(group, nullptr);
    // A group starts open exactly when the gesture can open it; with offline buddies hidden, the
    // Offline group starts closed.
    ASSERT_EQ(w->buddyTree()->IsExpanded(group), row.opens) << "as built";
    auto gesture = [&] {
        if (row.gesture == Gesture::DoubleClick)
            doubleClick(centreOf(group));
        else
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, markOf(group));
    };
    // An open group is first closed and then opened again by the same gesture. A group that cannot
    // open is tried once and must stay closed.
    if (row.opens) {
        gesture();
        EXPECT_FALSE(w->buddyTree()->IsExpanded(group)) << "closed";
        EXPECT_EQ(BuddyTree::NodeImage(group), 2);
    }
    gesture();
    EXPECT_EQ(w->buddyTree()->IsExpanded(group), row.opens) << "opened";
    EXPECT_EQ(BuddyTree::NodeImage(group), row.opens ? 3 : 4);
    EXPECT_TRUE(conversations.pages.isEmpty()) << "a group opens no conversation";
}

// The last argument names each case after its row.
INSTANTIATE_TEST_SUITE_P(
    Rows, GroupToggles,
    ::testing::Values(
        ToggleRow{"online_double_click", "Online", Gesture::DoubleClick, false, true},
        ToggleRow{"online_mark", "Online", Gesture::MarkClick, false, true},
        ToggleRow{"offline_double_click", "Offline", Gesture::DoubleClick, false, true},
        ToggleRow{"offline_mark", "Offline", Gesture::MarkClick, false, true},
        ToggleRow{"friend_list_double_click", "Work", Gesture::DoubleClick, false, true},
        ToggleRow{"friend_list_mark", "Work", Gesture::MarkClick, false, true},
        ToggleRow{"hidden_offline_double_click", "Offline", Gesture::DoubleClick, true, false},
        ToggleRow{"hidden_offline_mark", "Offline", Gesture::MarkClick, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A group shows one expand mark, its own triangle: nothing is drawn left of it (Qt's branch
// arrow is not drawn beside it, for the top groups nor for the friend lists under Online).
TEST_F(TreeMouse, EachGroupShowsOneExpandMark)
{
    Options.ShowGroup = true;
    showBuddies({QStringLiteral("G7:Work"), QStringLiteral("O1:Ann:7"), QStringLiteral("O2:Bob"),
                 QStringLiteral("X3:Cy")});
    // Work is closed first, so a closed friend list is checked alongside the open top groups.
    w->buddyTree()->SetExpanded(node("Work"), false);
    view()->clearSelection();  // no highlight across a row
    view()->setCurrentIndex(QModelIndex());
    const QImage shot = viewport()->grab().toImage();
    // The grab is in device pixels, so logical coordinates are scaled by the ratio before a pixel
    // is read.
    const qreal ratio = shot.devicePixelRatio();
    const QRgb background = viewport()->palette().color(QPalette::Base).rgb();
    for (const char *group : {"Online", "Offline", "Work"}) {
        const QRect row = w->buddyTree()->VisualRect(node(group));
        ASSERT_TRUE(row.isValid()) << group;
        int marks = 0;
        // Every pixel to the left of the row's start must be the base colour.
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = 0; x < row.left(); ++x)
                marks += shot.pixel(int(x * ratio), int(y * ratio)) != background;
        EXPECT_EQ(marks, 0) << group << ": something is drawn left of the group's triangle";
        // The triangle is there.
        int drawn = 0;
        // Across the row's first 2 px plus one icon width, at least one pixel must differ from the
        // background: the triangle.
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x < row.left() + 2 + view()->iconSize().width(); ++x)
                drawn += shot.pixel(int(x * ratio), int(y * ratio)) != background;
        EXPECT_GT(drawn, 0) << group;
    }
}

TEST_F(TreeMouse, DoubleClickOnABuddyOpensTheConversation)
{
    showBuddies({QStringLiteral("O1:Ann"), QStringLiteral("X3:Cy")});
    // An offline buddy opens nothing. The online one opens page 1 and makes it active, and the
    // double click leaves Online expanded.
    doubleClick(centreOf(node("Cy")));
    EXPECT_TRUE(conversations.pages.isEmpty()) << "not with an offline buddy";
    doubleClick(centreOf(node("Ann")));
    ASSERT_TRUE(conversations.pages.contains(QStringLiteral("1")));
    EXPECT_EQ(conversations.active, QStringLiteral("1"));
    EXPECT_TRUE(w->buddyTree()->IsExpanded(node("Online")));
}

TEST_F(TreeMouse, ClickOnEmptySpaceSelectsNothingAndDisablesTheLinks)
{
    showBuddies({QStringLiteral("O1:Ann"), QStringLiteral("O2:Bob"), QStringLiteral("X3:Cy")});
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf(node("Ann")));
    // Ctrl adds Bob to Ann, so two buddies are selected and the mail and wall links are enabled.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(node("Bob")));
    ASSERT_EQ(w->buddyTree()->SelectedNodes().size(), 2);
    ASSERT_TRUE(w->lbSendMail->isEnabled());
    ASSERT_TRUE(w->lbSendWall->isEnabled());

    // A point three pixels above the viewport's bottom, below the last row, as the next assertion
    // confirms.
    const QPoint empty(viewport()->width() / 2, viewport()->height() - 3);
    ASSERT_EQ(w->buddyTree()->NodeAt(empty), nullptr);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(w->buddyTree()->SelectedNodes().isEmpty());
    EXPECT_FALSE(w->lbSendMail->isEnabled());
    EXPECT_FALSE(w->lbSendWall->isEnabled());

    // A buddy clicked afterwards enables them again.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf(node("Cy")));
    EXPECT_TRUE(w->lbSendMail->isEnabled());
}

// The buddy menu from the keyboard, on the current node: the Menu key and Shift+F10, each
// starting on the menu's first command; Escape closes it.
TEST_F(TreeMouse, TheBuddyMenuOpensFromTheKeyboardOnTheCurrentNode)
{
    showBuddies({QStringLiteral("O1:Ann"), QStringLiteral("X3:Cy")});
    const struct {
        const char *keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } ways[] = {{"Menu", Qt::Key_Menu, Qt::NoModifier},
                {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.keys);
        // Focus and the current index are set again on each pass, so both key combinations start
        // from Ann.
        view()->setFocus();
        view()->setCurrentIndex(view()->indexAt(centreOf(node("Ann"))));
        QTest::keyClick(view(), way.key, way.modifiers);
        // The test waits for the menu to appear rather than expecting it as soon as the key event
        // returns; it waits for the menu to close in the same way below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->PopupMenu1->isVisible(); }));
        EXPECT_EQ(w->PopupMenu1->activeAction(), w->Sendmessage1);
        EXPECT_TRUE(w->Sendmessage1->isEnabled()) << "Ann is online";
        QTest::keyClick(w->PopupMenu1, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PopupMenu1->isVisible(); }));
    }
}

TEST_F(TreeFixture, DescriptionSaysPresenceAndAWaitingPage)
{
    // Bob's id 12 starts with Ann's id 1; the unread checks below must keep the two apart.
    tree->BuildBuddyTree(
        {QStringLiteral("O1:Ann"), QStringLiteral("O12:Bob"), QStringLiteral("X2:Cy")});
    BuddyNode *ann = tree->onlineGroup()->child(0);
    BuddyNode *bob = tree->onlineGroup()->child(1);
    BuddyNode *cy = tree->offlineGroup()->child(0);
    auto description = [&](BuddyNode *node) {
        return tree->IndexOf(node).data(Qt::AccessibleDescriptionRole).toString();
    };
    EXPECT_EQ(description(ann), QStringLiteral("online"));
    EXPECT_EQ(description(cy), QStringLiteral("offline"));
    EXPECT_EQ(description(tree->onlineGroup()), QString());

    // Pages of Ann and Cy wait unread (the conversation window's unread tab image).
    conversations.pages[QStringLiteral("1")].icon = 1;
    // Icon 1 is what FakeConversations::HasUnreadPage reads as unread.
    conversations.pages[QStringLiteral("2")].icon = 1;
    // Records each dataChanged; every UnreadChanged call must emit exactly one, for the buddy's
    // own node.
    QSignalSpy changed(tree->itemModel(), &QAbstractItemModel::dataChanged);
    tree->UnreadChanged(QStringLiteral("1"));
    tree->UnreadChanged(QStringLiteral("2"));
    ASSERT_EQ(changed.size(), 2);  // each buddy's own node; Bob (id 12) is not Ann (id 1)
    EXPECT_EQ(changed[0][0].toModelIndex(), tree->IndexOf(ann));
    EXPECT_EQ(changed[1][0].toModelIndex(), tree->IndexOf(cy));
    EXPECT_EQ(description(ann), QStringLiteral("online, unread message"));
    EXPECT_EQ(description(bob), QStringLiteral("online"));
    EXPECT_EQ(description(cy), QStringLiteral("offline, unread message"));

    // Icon 0 no longer counts as unread, so the next UnreadChanged removes the unread words from
    // Ann's description.
    conversations.pages[QStringLiteral("1")].icon = 0;  // read
    tree->UnreadChanged(QStringLiteral("1"));
    EXPECT_EQ(description(ann), QStringLiteral("online"));
}
