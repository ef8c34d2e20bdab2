// The buddy tree at scale: the first build for 5,000 friends with 2,000 online, and the update
// after a poll in which 10 percent of the friends changed presence (250 went offline, 250 came
// online). Both run on the interface thread; the figure that matters is that thread's CPU time
// per build or update ("ui_cpu_ms", also the CPU column): 5 ms for the build, 1 ms for the
// update. The
// tree is shown (offscreen) and the events are processed after each step, so layout and
// painting count too. Argument: 0 without friend-list groups, 1 with them.
#include "protocol/BuddyList.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/main/BuddyTree.h"
#include "ui/main/MainServices.h"

#include <QApplication>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace parloo;

namespace {

constexpr int kFriends = 5000;
constexpr int kOnline = 2000;
constexpr int kChanging = kFriends / 10;  // half go offline, half come online
constexpr int kLists = 6;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Pop-ups and sounds are the alert centre's cost, not the tree's: counted only.
struct CountingAlerts : Alerts {
    int popups = 0;
    void ShowPresencePopup(const QString &, const QString &, bool) override { ++popups; }
    void PlaySoundFile(const QString &) override {}
    void FlashConversation(QWidget *) override {}
    void SetTrayIcon(int) override {}
    void SetTraySignOutEnabled(bool) override {}
    bool TrayShown() override { return true; }
    void ResetPopupStack() override {}
};

// No conversation is open while the tree is built and updated.
struct NoConversations : ConversationView {
    bool OpenConversationPage(const QString &, const QString &) override { return false; }
    void SetPagePresence(const QString &, bool) override {}
    void SetPageCaption(const QString &, const QString &) override {}
    void EnableSaveConversation(const QString &) override {}
    bool HasDisplay(const QString &) override { return false; }
    QString DisplayBody(const QString &) override { return {}; }
    void AppendMessage(const QString &, const QString &, const QString &, const QString &, bool,
                       bool) override
    {}
    void LogWithoutPage(const QString &, const QString &, const QString &, const QString &) override
    {}
    bool IsActivePage(const QString &) override { return false; }
    void ActivatePage(const QString &) override {}
    void SetPageIcon(const QString &, int) override {}
    void SetFormattingEnabled(bool, const QString &) override {}
    QString ActivePageCaption() override { return {}; }
    void SetWindowCaption(const QString &) override {}
    void ShowWindow(bool) override {}
    bool IsShowingNotMinimized() override { return false; }
    bool HasFocus() override { return false; }
    QWidget *window() override { return nullptr; }
    void ClearStatusText() override {}
    void ClearChattingStatusPosted() override {}
    void CloseAllPages() override {}
    void TypingNotice(uint32_t, uint32_t) override {}
    bool HasUnreadPage(const QString &) override { return false; }
    void FocusInput() override {}
    void ShowChatHistory(const QString &, const QString &) override {}
    void Minimize() override {}
};

// The protocol's own helpers, as the program wires them.
struct ProtocolLookup : BuddyLookup {
    QString BuddyNameFromInfo(const QString &id, const QString &info) override
    {
        return parloo::BuddyNameFromInfo(id, info);
    }
    void MarkSignOn(const QStringList &names) override { parloo::MarkSignOn(names); }
};

QString FriendId(int i) { return QString::number(100000 + i); }
QString FriendName(int i)
{
    return QStringLiteral("Friend %1 Example").arg(i, 4, 10, QLatin1Char('0'));
}
QString ListOf(int i)
{
    return i % 4 == 3 ? QStringLiteral("-1") : QString::number(900 + i % kLists);
}

// A full poll's lines ("G", then "O" and "X" in directory order) and the stamps beside them.
void FullPoll(QStringList &lines, QStringList &stamps)
{
    lines.clear();
    stamps.clear();
    for (int g = kLists - 1; g >= 0; --g) {
        lines << QStringLiteral("G%1:List %2").arg(900 + g).arg(g);
        stamps << QStringLiteral("List %1:-1").arg(g);
    }
    for (int i = 0; i < kFriends; ++i) {
        const bool online = i < kOnline;
        lines << (online ? QStringLiteral("O%1:%2:%3").arg(FriendId(i), FriendName(i), ListOf(i))
                         : QStringLiteral("X%1:%2").arg(FriendId(i), FriendName(i)));
        stamps << FriendName(i) + (online ? QStringLiteral(":1") : QStringLiteral(":0"));
    }
}

// An incremental poll: "G" lines, then "id:list" for everyone online. With `shifted`, the
// first kChanging/2 of the online friends have left and as many offline ones have come.
QStringList IncrementalPoll(bool shifted)
{
    QStringList lines;
    for (int g = kLists - 1; g >= 0; --g)
        lines << QStringLiteral("G%1:List %2").arg(900 + g).arg(g);
    const int first = shifted ? kChanging / 2 : 0;
    for (int i = first; i < kOnline + first; ++i)
        lines << FriendId(i) + QLatin1Char(':') + ListOf(i);
    return lines;
}

struct TreeRig {
    QTreeView widget;
    CountingAlerts alerts;
    ProtocolLookup lookup;
    NoConversations conversations;
    std::unique_ptr<BuddyTree> tree;

    explicit TreeRig(bool groups)
    {
        Options = TOption();
        Options.GroupsShown = groups;
        Options.SortList = false;  // by sign-on: the order that reads the stamps
        Options.HideOffline = false;
        Options.IsSoundSignin = false;
        widget.resize(260, 700);
        widget.show();
        tree = std::make_unique<BuddyTree>(&widget, conversations, alerts, lookup);
        QStringList lines, stamps;
        FullPoll(lines, stamps);
        std::lock_guard lock(Session.DataLock);
        Session.BuddyList = lines;
        Session.SignOnTimes = stamps;
        Session.BuddyInfo.clear();
    }
};

void BM_BuildBuddyTree(benchmark::State &state)
{
    TreeRig rig(state.range(0) != 0);
    QStringList lines;
    {
        std::lock_guard lock(Session.DataLock);
        lines = Session.BuddyList;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuMs();
        rig.tree->FreeBuddyTreeData();
        rig.tree->Clear();
        rig.tree->BuildBuddyTree(lines);
        QCoreApplication::processEvents();
        cpu += ThreadCpuMs() - t0;
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpu / double(state.iterations()));
    int buddies = 0;
    for (BuddyNode *n : rig.tree->model().Nodes())
        buddies += n->parent() && !n->isGroup();
    state.counters["buddies"] = buddies;
}
BENCHMARK(BM_BuildBuddyTree)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_UpdateBuddyTree(benchmark::State &state)
{
    TreeRig rig(state.range(0) != 0);
    {
        QStringList lines;
        {
            std::lock_guard lock(Session.DataLock);
            lines = Session.BuddyList;
        }
        rig.tree->BuildBuddyTree(lines);
        QCoreApplication::processEvents();
    }
    const QStringList polls[2] = {IncrementalPoll(false), IncrementalPoll(true)};
    int next = 1;
    double cpu = 0;
    const int popupsBefore = rig.alerts.popups;
    for (auto _ : state) {
        QStringList lines = polls[next];  // the update takes the "G" lines off its argument
        next ^= 1;
        const double t0 = ThreadCpuMs();
        rig.tree->UpdateBuddyTree(lines);
        QCoreApplication::processEvents();
        cpu += ThreadCpuMs() - t0;
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpu / double(state.iterations()));
    state.counters["changes"] =
        benchmark::Counter(double(rig.alerts.popups - popupsBefore) / double(state.iterations()));
    state.counters["online"] = rig.tree->OnlineCount();
}
BENCHMARK(BM_UpdateBuddyTree)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
