// The dispatcher: received messages, the open-conversation notice, saved friend lists, and
// the delivery of the core's notifications onto the interface thread.
#include "Fakes.h"

#include "session/SessionEvents.h"
#include "ui/main/QtSessionEvents.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace parloo;
using namespace parloo::test;

namespace {

std::unique_ptr<TMSg> Msg(const QString &from, const QString &text,
                          const QString &name = QStringLiteral("Ann"))
{
    auto m = std::make_unique<TMSg>();
    m->FromId = from;
    m->FromName = name;
    m->Text = text;
    m->Time = QStringLiteral("1262304000000");
    m->IsLive = true;
    return m;
}

// Processes events until pred holds or the deadline passes.
bool ProcessUntil(const std::function<bool()> &pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// Waits until pred holds or the deadline passes, leaving this thread's events unprocessed.
bool WaitWithoutEvents(const std::function<bool()> &pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

// Joins a worker that has to return by itself in time. One that has not is let go by the
// events' shutdown; one still stuck after that ends the test program at once with the
// failure, rather than hanging it until the test runner's time-out.
void JoinWorker(std::thread &worker, const std::atomic<bool> &returned, QtSessionEvents &events)
{
    if (!ProcessUntil([&] { return returned.load(); })) {
        ADD_FAILURE() << "the worker did not return";
        events.shutdown();
        if (!WaitWithoutEvents([&] { return returned.load(); })) {
            std::fprintf(stderr, "FAILED: the worker is stuck for good\n");
            std::_Exit(1);
        }
    }
    worker.join();
}

// Whether another thread can take the conversation lock within the deadline.
bool OtherThreadTakesTheConversationLock()
{
    std::atomic<bool> taken{false};
    std::thread other([&] {
        const QDeadlineTimer deadline(5000);
        while (!taken && !deadline.hasExpired()) {
            if (ConversationLock.try_lock()) {
                ConversationLock.unlock();
                taken = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    other.join();
    return taken;
}

}  // namespace

TEST_F(MainWindowFixture, SameTextTwiceIsShownOnce)
{
    signInWithBuddies({QStringLiteral("O1:Ann")});
    w->MessageArrived(Msg(QStringLiteral("1"), QStringLiteral("hi")));
    w->MessageArrived(Msg(QStringLiteral("1"), QStringLiteral("hi")));
    // The core hands texts over decoded, line breaks as LF CR; they are shown as they are.
    w->MessageArrived(Msg(QStringLiteral("1"), QStringLiteral("line\n\rnext A \"q\" C:\\dir")));
    w->MessageArrived(Msg(QStringLiteral("1"), QStringLiteral("hi")));
    const auto &page = conversations.pages[QStringLiteral("1")];
    EXPECT_EQ(page.messages,
              (QStringList{QStringLiteral("hi"), QStringLiteral("line\n\rnext A \"q\" C:\\dir"),
                           QStringLiteral("hi")}));
    EXPECT_EQ(page.caption, QStringLiteral("Ann"));
    EXPECT_EQ(page.icon, 0);
    EXPECT_FALSE(page.formattingDisabled);
    EXPECT_EQ(alerts.flashes, 4);
    EXPECT_EQ(conversations.windowCaption, QStringLiteral("Parloo for Facebook - Ann"));
}

TEST_F(MainWindowFixture, RepeatedTextIsDroppedPerSender)
{
    signInWithBuddies({QStringLiteral("O1:Ann"), QStringLiteral("O2:Bob")});
    const QString ann = QStringLiteral("1"), bob = QStringLiteral("2");
    const QString bobName = QStringLiteral("Bob");
    w->MessageArrived(Msg(ann, QStringLiteral("hi")));
    w->MessageArrived(Msg(bob, QStringLiteral("hello"), bobName));
    w->MessageArrived(Msg(ann, QStringLiteral("same")));
    w->MessageArrived(Msg(bob, QStringLiteral("same"), bobName));  // Bob's first "same"
    w->MessageArrived(Msg(ann, QStringLiteral("same")));  // Ann's repeat, Bob in between
    w->MessageArrived(Msg(bob, QStringLiteral("same"), bobName));
    EXPECT_EQ(conversations.pages[ann].messages,
              (QStringList{QStringLiteral("hi"), QStringLiteral("same")}));
    EXPECT_EQ(conversations.pages[bob].messages,
              (QStringList{QStringLiteral("hello"), QStringLiteral("same")}));

    // A new sign-in forgets the last texts.
    signIn();
    w->MessageArrived(Msg(ann, QStringLiteral("same")));
    EXPECT_EQ(conversations.pages[ann].messages.size(), 3);
}

TEST_F(MainWindowFixture, MessageDuringReplayDoesNotMoveItsSender)
{
    Options.ShowLastMsg = true;
    {
        std::lock_guard l(Session.DataLock);
        Session.HomePage = QStringLiteral("<home>");
    }
    // The replay runs on a worker and delivers through the front-end as the core does.
    MainWindowSink sink(*w, conversations, session);
    QtSessionEvents events(&sink);
    QString replayedHome;
    session.replay = [&](const QString &home) {
        replayedHome = home;
        events.MessageArrived(Msg(QStringLiteral("1"), QStringLiteral("old")));
    };
    signInWithBuddies({QStringLiteral("X1:Ann")});
    ASSERT_EQ(session.count(QStringLiteral("history")), 1);
    EXPECT_EQ(replayedHome, QStringLiteral("<home>"));
    // The replayed message is shown, and its offline sender stays offline.
    const auto &page = conversations.pages[QStringLiteral("1")];
    EXPECT_EQ(page.messages, QStringList{QStringLiteral("old")});
    EXPECT_EQ(w->buddyTree()->offlineGroup()->childCount(), 1);
    EXPECT_EQ(page.icon, 2);
    EXPECT_TRUE(page.formattingDisabled);
    EXPECT_EQ(page.status, QStringLiteral("Ann  is offline."));
    // After the replay the home page is gone, and a live message brings its sender online.
    {
        std::lock_guard l(Session.DataLock);
        EXPECT_TRUE(Session.HomePage.isEmpty());
    }
    w->MessageArrived(Msg(QStringLiteral("1"), QStringLiteral("new")));
    EXPECT_EQ(w->buddyTree()->offlineGroup()->childCount(), 0);
    EXPECT_EQ(conversations.pages[QStringLiteral("1")].icon, 0);
}

TEST_F(MainWindowFixture, PopupClickAfterTheBuddyLeftDoesNothing)
{
    signInWithBuddies({QStringLiteral("O1:Ann"), QStringLiteral("O4294967297:Big")});
    w->WMOpenConversation(1, 1);  // 4294967297
    EXPECT_TRUE(conversations.pages.contains(QStringLiteral("4294967297")));
    EXPECT_EQ(conversations.active, QStringLiteral("4294967297"));
    QStringList update{QStringLiteral("4294967297:-1")};
    w->buddyTree()->UpdateBuddyTree(update);
    w->WMOpenConversation(1, 0);
    EXPECT_FALSE(conversations.pages.contains(QStringLiteral("1")));
    w->WMOpenConversation(0xffffffffu, 0xffffffffu);  // -1
    EXPECT_EQ(conversations.pages.size(), 1);
}

TEST_F(MainWindowFixture, FriendListWithoutMembersEmptiesIntoCatchAll)
{
    Options.ShowGroup = true;  // friend lists shown for the session
    signInWithBuddies({QStringLiteral("G-1:Others"), QStringLiteral("G7:Work"),
                       QStringLiteral("O1:Ann:7"), QStringLiteral("O2:Bob:7"),
                       QStringLiteral("O3:Cy")});
    BuddyTree *t = w->buddyTree();
    w->WMCopyData(QStringLiteral("7"), QStringLiteral("Trabajo \u00e9\u4e2d"), {});
    BuddyNode *work = t->FindBuddyNode(t->onlineGroup(), QStringLiteral("7"));
    BuddyNode *others = t->FindBuddyNode(t->onlineGroup(), QStringLiteral("-1"));
    EXPECT_EQ(work->text(), QStringLiteral("Trabajo \u00e9\u4e2d"));
    EXPECT_EQ(work->childCount(), 0);
    EXPECT_EQ(others->childCount(), 3);
    // and back: members move into the list
    w->WMCopyData(QStringLiteral("7"), QStringLiteral("Work"), {QStringLiteral("3")});
    ASSERT_EQ(work->childCount(), 1);
    EXPECT_EQ(work->child(0)->text(), QStringLiteral("Cy"));
    // unknown list: nothing changes
    w->WMCopyData(QStringLiteral("99"), QStringLiteral("X"), {QStringLiteral("1")});
    EXPECT_EQ(others->childCount(), 2);
}

namespace {
// Records what reaches the interface thread.
struct RecordingSink : SessionEventSink {
    std::vector<std::pair<int, int>> events;
    int messages = 0;
    bool throwing = false;
    void onSessionEvent(int g, int e, uint64_t) override { events.emplace_back(g, e); }
    void onMessageArrived(std::unique_ptr<TMSg>) override
    {
        ++messages;
        if (throwing)
            throw std::runtime_error("x");
    }
    void onTyping(uint32_t, uint32_t) override {}
    void onOwnPicture(const QImage &) override {}
    void onBannerWorkerDue() override {}
    bool onOwnHistoryMessage(std::unique_ptr<TMSg>) override { return true; }
};
}  // namespace

TEST(QtSessionEventsTest, PostsInOrderAndBlocksForMessagesFromWorkers)
{
    RecordingSink sink;
    QtSessionEvents events(&sink);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        events.post(Notify::SignedIn);
        events.post(Notify::BuddyListReady);
        events.MessageArrived(std::make_unique<TMSg>());
        returned = true;
    });
    JoinWorker(worker, returned, events);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0], std::make_pair(1, 1));
    EXPECT_EQ(sink.events[1], std::make_pair(2, 0));
    EXPECT_EQ(sink.messages, 1);
    // From the interface thread itself the call is direct.
    events.MessageArrived(std::make_unique<TMSg>());
    EXPECT_EQ(sink.messages, 2);
}

TEST(QtSessionEventsTest, ShutdownReleasesABlockedWorker)
{
    RecordingSink sink;
    QtSessionEvents events(&sink);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        events.MessageArrived(std::make_unique<TMSg>());
        returned = true;
    });
    // The interface never processes the call: once the worker waits inside it, shutting down
    // must still let it go.
    const bool blocked = WaitWithoutEvents([&] { return events.waitingWorkers() == 1; });
    events.shutdown();
    const bool released = WaitWithoutEvents([&] { return returned.load(); });
    // A worker still waiting is let go by running its call, so the thread can be joined.
    JoinWorker(worker, returned, events);
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(released);
    EXPECT_EQ(events.waitingWorkers(), 0);
    EXPECT_EQ(sink.messages, 0);  // the call run after shutdown delivers nothing
}

namespace {
enum class Path { StopRequested, NoPage, Throws, Shown };
class MessagePaths : public MainWindowFixture, public ::testing::WithParamInterface<Path> {};
}  // namespace

TEST_P(MessagePaths, WorkerReturnsOnEveryPath)
{
    signInWithBuddies({QStringLiteral("O1:Ann")});
    MainWindowSink sink(*w, conversations, session);
    QtSessionEvents events(&sink);
    switch (GetParam()) {
    case Path::StopRequested:
        Session.StopRequested = true;
        break;
    case Path::NoPage:
        conversations.refuse = true;
        break;
    case Path::Throws:
        conversations.throwOnAppend = true;
        break;
    case Path::Shown:
        break;
    }
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        events.MessageArrived(Msg(QStringLiteral("1"), QStringLiteral("hello")));
        returned = true;
    });
    JoinWorker(worker, returned, events);
    EXPECT_EQ(conversations.pages.value(QStringLiteral("1")).messages.size(),
              GetParam() == Path::Shown ? 1 : 0);
    // The conversation lock was released: another thread can take it.
    EXPECT_TRUE(OtherThreadTakesTheConversationLock());
}

INSTANTIATE_TEST_SUITE_P(All, MessagePaths,
                         ::testing::Values(Path::StopRequested, Path::NoPage, Path::Throws,
                                           Path::Shown));
