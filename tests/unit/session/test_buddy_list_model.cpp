// The buddy list without widgets: the presence diff of a poll and both sort orders, as tables;
// and that an observer is told of every change before and after it.
#include "session/BuddyListModel.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

using namespace parloo;

namespace {

// "caption[id]" of each child, in order.
QStringList Children(const BuddyNode *node)
{
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i)
        out << node->child(i)->text() + QLatin1Char('[') + node->child(i)->id() + QLatin1Char(']');
    return out;
}

// The diff as text: "-id" for everyone gone, then "+id" (from Offline), "*id" (new) or
// "~id" (into the real list), each with "@list" when the line names one.
QString DiffText(const PresenceDiff &d)
{
    QStringList out;
    for (const auto &g : d.wentOffline)
        out << QLatin1Char('-') + g.node->id();
    for (const auto &a : d.arrivals) {
        const char *mark = a.kind == PresenceDiff::ArrivalKind::FromOffline ? "+"
                           : a.kind == PresenceDiff::ArrivalKind::New       ? "*"
                                                                            : "~";
        out << QLatin1String(mark) + a.id + QLatin1Char('@') + a.listId;
    }
    return out.join(QLatin1Char(' '));
}

QStringList Split(const char *lines)
{
    return QString::fromUtf8(lines).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct DiffRow {
    const char *name;
    bool groups;
    const char *built;  // BuddyList of the first poll, blank-separated
    const char *poll;  // the incremental poll's lines
    const char *diff;  // DiffText
    const char *online;  // Children of Online (groups: of the group named by `group`) after Apply
    const char *group;  // null: Online itself
    const char *offline;  // Children of Offline after Apply
};

void PrintTo(const DiffRow &row, std::ostream *os) { *os << row.name; }

class PresenceDiffs : public ::testing::TestWithParam<DiffRow> {};

}  // namespace

TEST_P(PresenceDiffs, SayWhoCameWentAndMoved)
{
    const DiffRow row = GetParam();
    BuddyListModel model;
    BuddyListModel::Settings s;
    s.groupsShown = row.groups;
    s.sortByName = true;
    model.SetSettings(s);
    model.Build(Split(row.built));
    QStringList poll = Split(row.poll);
    model.ApplyFriendLists(poll);
    PresenceDiff diff = model.Diff(poll);
    EXPECT_EQ(DiffText(diff), QString::fromUtf8(row.diff));
    for (auto &a : diff.arrivals)
        if (a.kind != PresenceDiff::ArrivalKind::FromOffline && a.id != QLatin1String("9"))
            a.name = QStringLiteral("New") + a.id;  // id 9 has no name in the answer
    model.Apply(diff, {});
    const BuddyNode *online =
        row.group ? model.FindNodeByCaption(model.OnlineGroup(), QString::fromUtf8(row.group))
                  : model.OnlineGroup();
    EXPECT_EQ(Children(online).join(QLatin1Char(' ')), QString::fromUtf8(row.online));
    EXPECT_EQ(Children(model.OfflineGroup()).join(QLatin1Char(' ')),
              QString::fromUtf8(row.offline));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresenceDiffs,
    ::testing::Values(
        DiffRow{"nothing_changes", false, "O1:Ann X2:Bob", "1:-1", "", "Ann[1]", nullptr,
                "Bob[2]"},
        DiffRow{"one_goes_one_comes", false, "O1:Ann X2:Bob", "2:-1", "-1 +2@-1", "Bob[2]",
                nullptr, "Ann[1]"},
        // 1234 is a prefix of 12345: only the longer id stays online.
        DiffRow{"prefix_id_goes_alone", false, "O1234:Short O12345:Long", "12345:-1", "-1234",
                "Long[12345]", nullptr, "Short[1234]"},
        DiffRow{"new_from_the_answer", false, "O1:Ann", "1:-1 5:-1", "*5@-1",
                "Ann[1] New5[5]", nullptr, ""},
        DiffRow{"unknown_name_adds_nothing", false, "O1:Ann", "1:-1 9:-1", "*9@-1", "Ann[1]",
                nullptr, ""},
        DiffRow{"a_repeated_line_counts_once", false, "X2:Bob", "2:-1 2:-1", "+2@-1", "Bob[2]",
                nullptr, ""},
        DiffRow{"into_the_real_list_is_a_move", true, "G-1:Others G7:Work O1:Ann", "G7:Work 1:7",
                "~1@7", "New1[1]", "Work", ""},
        DiffRow{"catch_all_buddy_stays", true, "G-1:Others G7:Work O1:Ann", "1:-1", "",
                "Ann[1]", "Others", ""},
        DiffRow{"offline_buddy_joins_the_list", true, "G-1:Others G7:Work X2:Bob", "2:7",
                "+2@7", "Bob[2]", "Work", ""},
        DiffRow{"list_without_group_goes_to_catch_all", true, "G-1:Others X2:Bob", "2:99",
                "+2@99", "Bob[2]", "Others", ""},
        DiffRow{"group_buddies_going_offline", true, "G-1:Others G7:Work O1:Ann:7 O2:Bob",
                "2:-1", "-1", "", "Work", "Ann[1]"}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

struct SortRow {
    const char *name;
    bool byName;
    const char *stamps;  // caption=stamp, blank-separated
    const char *expected;
};

void PrintTo(const SortRow &row, std::ostream *os) { *os << row.name; }

class SortOrders : public ::testing::TestWithParam<SortRow> {};

}  // namespace

TEST_P(SortOrders, OrderEveryGroup)
{
    const SortRow row = GetParam();
    BuddyListModel model;
    BuddyListModel::Settings s;
    s.sortByName = row.byName;
    model.SetSettings(s);
    model.Build(Split("Obob:bob OZed:Zed OAmy:Amy Oann:ann XX1:Zoe XX2:Al"));
    SignOnOrder stamps;
    for (const QString &pair : Split(row.stamps))
        stamps.insert(TextKey{pair.section(QLatin1Char('='), 0, 0)},
                      pair.section(QLatin1Char('='), 1).toLongLong());
    model.RefreshGroups(stamps);
    QStringList captions;
    for (const BuddyNode *g : {model.OnlineGroup(), model.OfflineGroup()})
        for (int i = 0; i < g->childCount(); ++i)
            captions << g->child(i)->text();
    EXPECT_EQ(captions.join(QLatin1Char(' ')), QString::fromUtf8(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SortOrders,
    ::testing::Values(
        // Capitals before small letters: code unit order.
        SortRow{"by_name", true, "", "Amy Zed ann bob Al Zoe"},
        // Most recent sign-on first; no stamp sorts last; equal keys keep their order.
        SortRow{"by_sign_on", false, "Amy=5 Zed=90 bob=5 Al=1", "Zed bob Amy ann Al Zoe"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BuddyListModel, CountsClassifyAndPresence)
{
    BuddyListModel model;
    BuddyListModel::Settings s;
    s.groupsShown = true;
    s.sortByName = true;
    model.SetSettings(s);
    model.Build(Split("G-1:Others G7:Work O1:Ann:7 O2:Bob O3:Cy:99 X4:Dee"));
    EXPECT_EQ(model.OnlineGroup()->text(), QStringLiteral("Online (3)"));
    EXPECT_EQ(model.OfflineGroup()->text(), QStringLiteral("Offline (1)"));
    BuddyNode *work = model.FindBuddyNode(model.OnlineGroup(), QStringLiteral("7"));
    EXPECT_EQ(model.Classify(work), BuddyNodeKind::FriendListGroup);
    EXPECT_EQ(model.Classify(model.FindBuddyNode(model.OnlineGroup(), QStringLiteral("-1"))),
              BuddyNodeKind::CatchAllGroup);
    EXPECT_EQ(model.Classify(work->child(0)), BuddyNodeKind::OnlineBuddy);
    EXPECT_EQ(model.Classify(model.OfflineGroup()->child(0)), BuddyNodeKind::OfflineBuddy);
    EXPECT_EQ(model.Classify(model.OfflineGroup()), BuddyNodeKind::OfflineGroup);

    // A message from Dee: she comes online into the catch-all group; a second one moves nothing.
    ASSERT_NE(model.SetPresence(QStringLiteral("4"), true, {}), nullptr);
    EXPECT_EQ(model.SetPresence(QStringLiteral("4"), true, {}), nullptr);
    EXPECT_EQ(Children(model.FindNodeByCaption(model.OnlineGroup(), QStringLiteral("Others"))),
              (QStringList{QStringLiteral("Bob[2]"), QStringLiteral("Cy[3]"),
                           QStringLiteral("Dee[4]")}));
    EXPECT_EQ(model.OnlineGroup()->text(), QStringLiteral("Online (4)"));
    // A group is never taken for a buddy going offline.
    EXPECT_EQ(model.SetPresence(QStringLiteral("7"), false, {}), nullptr);
    ASSERT_NE(model.SetPresence(QStringLiteral("1"), false, {}), nullptr);
    EXPECT_EQ(model.OfflineGroup()->text(), QStringLiteral("Offline (1)"));
}

namespace {

// Records what the observer hears, and checks that the list is consistent each time.
struct Recorder : BuddyListObserver {
    QStringList heard;
    void aboutToReset() override { heard << QStringLiteral("reset<"); }
    void resetDone() override { heard << QStringLiteral("reset>"); }
    void aboutToRearrange() override { heard << QStringLiteral("change<"); }
    void rearranged() override { heard << QStringLiteral("change>"); }
    void nodeChanged(BuddyNode *node) override { heard << QStringLiteral("data:") + node->text(); }
};

}  // namespace

TEST(BuddyListModel, ObserverHearsEveryChangeOnceAndRemovedNodesStayReadable)
{
    BuddyListModel model;
    Recorder r;
    model.SetObserver(&r);
    BuddyListModel::Settings s;
    s.groupsShown = true;
    model.SetSettings(s);
    model.Build(Split("G-1:Others G7:Work O1:Ann"));
    EXPECT_EQ(r.heard, (QStringList{QStringLiteral("reset<"), QStringLiteral("reset>")}));
    r.heard.clear();
    BuddyNode *old = model.FindBuddyNode(model.OnlineGroup(), QStringLiteral("1"));
    QStringList poll = Split("G7:Work 1:7");
    model.ApplyFriendLists(poll);
    r.heard.clear();
    PresenceDiff diff = model.Diff(poll);
    diff.arrivals[0].name = QStringLiteral("Ann");
    // Checked while the change is announced as done: the old node is gone but readable.
    struct Check : Recorder {
        BuddyNode *old = nullptr;
        bool removedSeen = false;
        void rearranged() override
        {
            Recorder::rearranged();
            removedSeen = old->IsRemoved() && old->text() == QLatin1String("Ann");
        }
    } check;
    check.old = old;
    model.SetObserver(&check);
    model.Apply(diff, {});
    EXPECT_EQ(check.heard, (QStringList{QStringLiteral("change<"), QStringLiteral("change>")}));
    EXPECT_TRUE(check.removedSeen);
    check.heard.clear();
    model.SetImage(model.OnlineGroup(), 3);
    EXPECT_EQ(check.heard, QStringList{QStringLiteral("data:Online (1)")});
}

namespace {

// Checks one group after a poll: each child knows its parent and its row, and the children are
// in the order of the keys of the moment.
void ExpectGroupInOrder(const BuddyNode *group, bool byName, const SignOnOrder &stamps)
{
    for (int i = 0; i < group->childCount(); ++i) {
        const BuddyNode *c = group->child(i);
        ASSERT_EQ(c->parent(), group);
        ASSERT_EQ(c->row(), i) << c->text().toStdString();
        if (i == 0)
            continue;
        const BuddyNode *before = group->child(i - 1);
        if (byName)
            EXPECT_LE(before->text(), c->text()) << "row " << i;
        else
            EXPECT_GE(stamps.value(TextKey{before->text()}, -1), stamps.value(TextKey{c->text()}, -1)) << "row " << i;
    }
}

// The search as the list reads: each child of the parent in order, its own children first.
BuddyNode *WalkFor(BuddyNode *parent, const QString &id)
{
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        BuddyNode *child = parent->child(i);
        for (int j = 0; j < child->childCount(); ++j)
            if (child->child(j)->id() == id)
                return child->child(j);
        if (child->id() == id)
            return child;
    }
    return nullptr;
}

}  // namespace

// Poll after poll over a larger list, with sign-on stamps that change for buddies who stay where
// they are too (two friends with one name share a stamp): every group stays in order, every
// node's row is its place, and Online holds exactly the buddies of the last poll.
TEST(BuddyListModel, PollAfterPollEveryGroupStaysInOrder)
{
    quint32 seed = 12345;
    const auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    constexpr int kFriends = 80;
    const auto listOf = [](int id) {
        return id % 3 == 0 ? QStringLiteral("7") : QStringLiteral("-1");
    };
    const auto nameOf = [](int id) {
        return QStringLiteral("Name%1").arg(id % 50, 2, 10, QLatin1Char('0'));
    };
    for (const bool groups : {false, true}) {
        for (const bool byName : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "groups " << groups << ", by name " << byName);
            BuddyListModel model;
            BuddyListModel::Settings s;
            s.groupsShown = groups;
            s.sortByName = byName;
            model.SetSettings(s);
            QStringList built{QStringLiteral("G-1:Others"), QStringLiteral("G7:Work")};
            for (int id = 1; id <= kFriends; ++id)
                built << (id % 2 ? QStringLiteral("O%1:%2:%3").arg(id).arg(nameOf(id), listOf(id))
                                 : QStringLiteral("X%1:%2").arg(id).arg(nameOf(id)));
            model.Build(built);
            SignOnOrder stamps;
            QSet<QString> extras;
            for (int round = 0; round < 25; ++round) {
                for (int k = 0; k < 10; ++k)
                    stamps.insert(TextKey{nameOf(int(next(kFriends)) + 1)}, qint64(next(6)) - 1);
                QStringList poll;
                QSet<QString> online;
                // Ids past the list come from the answer alone.
                for (int id = 1; id <= kFriends + 5; ++id) {
                    if (next(3) == 0)
                        continue;
                    poll << QStringLiteral("%1:%2").arg(id).arg(listOf(id));
                    online.insert(QString::number(id));
                }
                PresenceDiff diff = model.Diff(poll);
                for (auto &a : diff.arrivals)
                    if (a.kind != PresenceDiff::ArrivalKind::FromOffline)
                        a.name = nameOf(a.id.toInt());
                model.Apply(diff, stamps);

                QSet<QString> shown;
                const BuddyNode *on = model.OnlineGroup();
                ExpectGroupInOrder(model.OfflineGroup(), byName, stamps);
                for (int i = 0; i < on->childCount(); ++i) {
                    const BuddyNode *c = on->child(i);
                    ASSERT_EQ(c->row(), i);
                    if (groups && c->isGroup()) {
                        ExpectGroupInOrder(c, byName, stamps);
                        for (int j = 0; j < c->childCount(); ++j)
                            shown.insert(c->child(j)->id());
                    } else {
                        shown.insert(c->id());
                    }
                }
                if (!groups)
                    ExpectGroupInOrder(on, byName, stamps);
                EXPECT_EQ(shown, online) << "round " << round;
                for (const QString &id : online)
                    if (id.toInt() > kFriends)
                        extras.insert(id);
                EXPECT_EQ(model.OnlineCount(), online.size()) << "round " << round;
                EXPECT_EQ(model.OnlineCount() + model.OfflineCount(), kFriends + extras.size())
                    << "round " << round;
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// The order by sign-on looks a caption's stamp up again only when the line it came from
// changed: whatever changed in SignOnTimes between two refreshes (a stamp rewritten in place, a
// name's first line rewritten, renamed or taken by an earlier line, lines added, a caption
// renamed), every group is in the order that stamps read afresh give.
TEST(BuddyListModel, KeptStampsOrderAsFreshOnes)
{
    BuddyListModel model;
    model.SetSettings({});  // most recent sign-on first
    model.Build(Split("O1:Ann O2:Bob O3:Cy O4:Dee O7:Gus X5:Eve X6:Fay"));
    QStringList lines = Split("Ann:1 Bob:2 Cy:3 Dee:4 Eve:5 Fay:6 Ann:9 Gus:8");
    struct Edit {
        const char *name;
        std::function<void(QStringList &)> apply;
    };
    const Edit edits[] = {
        {"as_read", [](QStringList &) {}},
        {"stamp_rewritten", [](QStringList &l) { l[1] = QStringLiteral("Bob:40"); }},
        {"first_line_rewritten", [](QStringList &l) { l[0] = QStringLiteral("Ann:50"); }},
        {"second_line_of_a_name", [](QStringList &l) { l[6] = QStringLiteral("Ann:70"); }},
        {"first_line_renamed", [](QStringList &l) { l[0] = QStringLiteral("Ida:1"); }},
        {"earlier_line_takes_a_name", [](QStringList &l) { l[2] = QStringLiteral("Gus:80"); }},
        {"new_name_in_place", [](QStringList &l) { l[3] = QStringLiteral("Cy:90"); }},
        {"lines_added", [](QStringList &l) { l << QStringLiteral("Dee:60"); }},
        {"stamp_rewritten_again", [](QStringList &l) { l[1] = QStringLiteral("Bob:0"); }},
    };
    SignOnStamps kept;
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.name);
        e.apply(lines);  // detaches from what was read: only the edited lines differ
        kept.Read(lines);
        model.RefreshGroups(kept);
        const SignOnOrder fresh = SignOnStamps().Read(lines);
        ExpectGroupInOrder(model.OnlineGroup(), false, fresh);
        ExpectGroupInOrder(model.OfflineGroup(), false, fresh);
    }
    // A renamed buddy is ordered by the stamp of the new caption.
    model.SetCaption(model.FindBuddyNode(model.OnlineGroup(), QStringLiteral("7")),
                     QStringLiteral("Fay"));
    model.RefreshGroups(kept);
    EXPECT_EQ(Children(model.OnlineGroup()).join(QLatin1Char(' ')),
              QStringLiteral("Cy[3] Ann[1] Dee[4] Fay[7] Bob[2]"));
}

// Lookups by id go through an index kept across additions, removals, moves, regrouping and new
// lists; whatever the list went through, they find what a walk of the list finds. Id 7 is both
// a friend list and a buddy, and a buddy in the catch-all group and in a real list for a moment.
TEST(BuddyListModel, LookupsByIdFindWhatAWalkFinds)
{
    BuddyListModel model;
    BuddyListModel::Settings s;
    s.groupsShown = true;
    model.SetSettings(s);
    const QStringList ids = Split("-1 7 8 1 2 3 4 5 6 9 77");
    const auto agree = [&](const char *step) {
        QList<BuddyNode *> parents = model.Nodes();
        parents << nullptr;
        for (BuddyNode *parent : parents)
            for (const QString &id : ids)
                EXPECT_EQ(model.FindBuddyNode(parent, id), WalkFor(parent, id))
                    << step << ": " << (parent ? parent->text().toStdString() : "none") << " / "
                    << id.toStdString();
    };
    model.Build(Split("G-1:Others G7:Work O1:Ann:7 O2:Bob O7:Seven O3:Cy:7 X4:Dee X5:Eve"));
    agree("built");
    // 2 into Work (its catch-all node goes), 5 back online, 6 new, 1 offline.
    QStringList poll = Split("G7:Work G8:Home 2:7 3:7 5:-1 6:8 7:-1");
    model.ApplyFriendLists(poll);
    agree("friend lists");
    PresenceDiff diff = model.Diff(poll);
    for (auto &a : diff.arrivals)
        if (a.kind != PresenceDiff::ArrivalKind::FromOffline)
            a.name = QStringLiteral("New") + a.id;
    model.Apply(diff, {});
    agree("poll");
    model.SetPresence(QStringLiteral("4"), true, {});
    model.SetPresence(QStringLiteral("3"), false, {});
    agree("presence");
    model.RegroupList(QStringLiteral("7"), QStringLiteral("Work"), Split("1 5 6"));
    agree("regrouped");
    model.Clear();
    agree("cleared");
    model.EnsureGroups();
    model.SetPresence(QStringLiteral("9"), true, {});
    agree("empty groups");
    model.Build(Split("O9:Nine X77:Old"));
    agree("built again");
}
