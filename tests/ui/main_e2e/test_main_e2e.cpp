// The program object that `parloo` runs, against parloo-sim: sign in with the demo account, see
// the buddy list, receive a message (a conversation page opens and the window is flashed),
// answer it, replay the recent conversations, sign out while a channel request is held, lose
// the session, and exit through the host form; every worker is joined at the end. Only the
// platform pieces (settings store, credential store, message boxes) are the test's.
#include "ProgramFixture.h"

#include "conversation/ChatLog.h"

#include <atomic>
#include <thread>

namespace parloo::test {

TEST_F(ProgramE2E, SignInChatAndSignOutDuringALongPoll)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_EQ(program->tray().image(), 1);
    EXPECT_TRUE(program->tray().Signout2->isEnabled());
    EXPECT_TRUE(form().Signout1->isEnabled());

    // Every friend is in the tree, the ones the service shows online under Online.
    const QStringList online = sim.onlineIds();
    for (const QString &id : me.friends) {
        BuddyNode *node = treeNode(id);
        ASSERT_NE(node, nullptr) << id.toStdString();
        EXPECT_EQ(BuddyTree::NodeImage(node), online.contains(id) ? 0 : 1) << id.toStdString();
    }

    // A friend writes: the page opens with the message and the window is flashed.
    const sim::Account buddy = quietOnlineFriend();
    ASSERT_FALSE(buddy.id.isEmpty());
    form().activateWindow();
    ASSERT_TRUE(sim.injectMessage(buddy.id, me.id, QStringLiteral("Are you there?")));
    ASSERT_TRUE(
        WaitUi([&] { return pageText(buddy.id).contains(QStringLiteral("Are you there?")); }));
    TConversationPage *page = chat().FindPage(buddy.id);
    EXPECT_TRUE(chat().isVisible());
    EXPECT_EQ(chat().PageCaption(page), buddy.name);
    EXPECT_EQ(program->alerts().lastFlashed(), &chat());

    // The answer typed in the page reaches the friend.
    QTest::keyClicks(page->RichEdit1, QStringLiteral("Yes, here"));
    QTest::keyClick(page->RichEdit1, Qt::Key_Return);
    ASSERT_TRUE(WaitUi([&] {
        for (const sim::Action &a : sim.actions(QStringLiteral("message")))
            if (a.userId == me.id && a.field(QStringLiteral("to")) == buddy.id &&
                a.field(QStringLiteral("text")).contains(QStringLiteral("Yes, here")))
                return true;
        return false;
    }));

    // Sign out while the channel request is held: it ends the request instead of waiting
    // out the two minutes the service would hold it.
    ASSERT_TRUE(WaitUi([&] { return sim.isPollHeld(me.id); }));
    form().Signout1->trigger();
    ASSERT_TRUE(
        WaitUi([&] { return !sim.isSignedIn(me.id) && form().btnSignin->isEnabled(); }, 60000));
    EXPECT_FALSE(Session.ChannelRunning);
    EXPECT_FALSE(Session.BuddyPollRunning);
    EXPECT_FALSE(sim.actions(QStringLiteral("signout")).isEmpty());
    EXPECT_EQ(form().PageControl1->currentWidget(), form().TabSheet1);
    EXPECT_TRUE(form().Panel1->isHidden());
    EXPECT_FALSE(form().Signout1->isEnabled());
    EXPECT_EQ(form().buddyTree()->model().TopCount(), 0);
    EXPECT_EQ(chat().PageCount(), 0);
    EXPECT_FALSE(chat().isVisible());
    EXPECT_EQ(program->tray().image(), 0);
    EXPECT_FALSE(program->tray().Signout2->isEnabled());
}

// A friend sends many messages at once. The channel worker hands each one over and waits for
// it to be shown, while the service keeps only its last 100 events: a client that falls behind
// loses the rest. Every message must be shown and logged, in the order sent.
TEST_F(ProgramE2E, ABurstOfMessagesIsShownAndLoggedInOrder)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const sim::Account buddy = quietOnlineFriend();
    ASSERT_FALSE(buddy.id.isEmpty());
    constexpr int kBurst = 300;
    const auto text = [](int i) { return QStringLiteral("burst %1 of %2").arg(i).arg(kBurst); };
    // One a millisecond, with up to 90 waiting on the service for the client: how fast the
    // client takes them is the benchmark's business; here the queue stays within the service's
    // window, so every message must come through.
    std::atomic<int> shown{0};
    std::atomic<bool> done{false};
    std::thread injector([&] {
        for (int i = 0; i < kBurst && !done; ++i) {
            while (i - shown.load() >= 90 && !done)
                std::this_thread::sleep_for(1ms);
            sim.injectMessage(buddy.id, me.id, text(i));
            std::this_thread::sleep_for(1ms);
        }
    });
    const bool last = WaitUi(
        [&] {
            const QString body = pageText(buddy.id);
            int n = shown.load();
            while (n < kBurst && body.contains(text(n) + QLatin1Char('<')))
                ++n;
            shown = n;
            return n == kBurst;
        },
        120000);
    done = true;
    injector.join();
    ASSERT_TRUE(last);

    const QString body = pageText(buddy.id);
    qsizetype at = 0;
    for (int i = 0; i < kBurst; ++i) {
        const qsizetype next = body.indexOf(text(i) + QLatin1Char('<'), at);
        ASSERT_GE(next, at) << "shown: " << i;
        at = next;
    }
    QFile log(chat().ChatLogPathOf(buddy.id));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = SplitLogLines(DecodeLogBytes(log.readAll()));
    ASSERT_EQ(lines.size(), kBurst);
    for (int i = 0; i < kBurst; ++i)
        EXPECT_TRUE(lines[i].contains(text(i) + QLatin1Char('<'))) << "logged: " << i;
}

TEST_F(ProgramE2E, SignOutClosesThePagesAndClearsTheirLogsWhenAutoClearIsOn)
{
    setting(QStringLiteral("AutoClearHistory"), 1);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const sim::Account buddy = quietOnlineFriend();
    ASSERT_TRUE(sim.injectMessage(buddy.id, me.id, QStringLiteral("keep this?")));
    ASSERT_TRUE(WaitUi([&] { return pageText(buddy.id).contains(QStringLiteral("keep this?")); }));
    const QString log = chat().ChatLogPathOf(buddy.id);
    ASSERT_TRUE(WaitUi([&] { return QFile::exists(log); })) << log.toStdString();

    form().Signout1->trigger();
    ASSERT_TRUE(
        WaitUi([&] { return !sim.isSignedIn(me.id) && form().btnSignin->isEnabled(); }, 60000));
    EXPECT_EQ(chat().PageCount(), 0);
    EXPECT_FALSE(chat().isVisible());
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(ProgramE2E, ReplayShowsTheBuddysMessagesAroundTheUsersOwn)
{
    // Before this sign-in: the friend wrote, the user answered, the friend wrote again.
    const sim::Account buddy = quietOnlineFriend();
    ASSERT_FALSE(buddy.id.isEmpty());
    sim.injectMessage(buddy.id, me.id, QStringLiteral("first from friend"));
    sim.injectMessage(me.id, buddy.id, QStringLiteral("my own answer"));
    sim.injectMessage(buddy.id, me.id, QStringLiteral("later from friend"));
    setting(QStringLiteral("ShowLastMsg"), 1);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());

    ASSERT_TRUE(WaitUi([&] {
        return pageText(buddy.id).contains(QStringLiteral("later from friend"));
    })) << pageText(buddy.id).toStdString();
    const QString shown = pageText(buddy.id);
    const qsizetype first = shown.indexOf(QStringLiteral("first from friend"));
    const qsizetype own = shown.indexOf(QStringLiteral("my own answer"));
    const qsizetype later = shown.indexOf(QStringLiteral("later from friend"));
    EXPECT_GE(first, 0);
    EXPECT_GT(own, first);
    EXPECT_GT(later, own);
    EXPECT_EQ(chat().PageCaption(chat().FindPage(buddy.id)), buddy.name);
    // Replayed lines are not written to the chat log again; a live one is.
    ASSERT_TRUE(sim.injectMessage(buddy.id, me.id, QStringLiteral("now live")));
    const QString path = chat().ChatLogPathOf(buddy.id);
    auto logged = [&] {
        QFile log(path);
        return log.open(QIODevice::ReadOnly) ? DecodeLogBytes(log.readAll()) : QString();
    };
    ASSERT_TRUE(WaitUi([&] { return logged().contains(QStringLiteral("now live")); }))
        << path.toStdString();
    EXPECT_FALSE(logged().contains(QStringLiteral("my own answer")));
    EXPECT_FALSE(logged().contains(QStringLiteral("first from friend")));
    EXPECT_FALSE(logged().contains(QStringLiteral("later from friend")));
}

// The system-wide hotkeys are held from the start, but before the main window is made (the
// splash, the start-up prompts) a press brings nothing up; the start goes on as usual.
TEST_F(ProgramE2E, AGlobalHotkeyBeforeTheMainWindowIsMadeBringsNothingUp)
{
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    ASSERT_FALSE(form().Created());
    for (const int id : {1, 2})
        program->GlobalHotkeyPressed(id);
    EXPECT_FALSE(form().isVisible());
    EXPECT_FALSE(chat().isVisible());
    EXPECT_TRUE(program->host().isVisible());
    ASSERT_TRUE(WaitUi([&] { return form().isVisible(); }));
    EXPECT_FALSE(program->host().isVisible());
}

// The network and sleep watch joins the system bus and loads Qt's network plug-ins (and GIO
// with them): the sign-in page does without it, a signed-in session has it.
TEST_F(ProgramE2E, TheNetworkIsWatchedFromTheFirstSignIn)
{
    const auto networkPluginsLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("networkinformation");
    };
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QTest::qWait(200);  // the start's work done
    EXPECT_FALSE(networkPluginsLoaded());
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_TRUE(networkPluginsLoaded());
}

TEST_F(ProgramE2E, TheAccountsViewDecidesWhetherFriendListsShow)
{
    for (const bool groups : {true, false}) {
        SCOPED_TRACE(groups);
        setting(QStringLiteral("ShowGroup"), groups ? 1 : 0);
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(signIn());
        EXPECT_EQ(Options.ShowGroup, groups);
        EXPECT_EQ(Options.GroupsShown, groups);
        BuddyNode *online = form().buddyTree()->onlineGroup();
        ASSERT_NE(online, nullptr);
        bool groupNode = false;
        for (int i = 0; i < online->childCount(); ++i)
            groupNode |= online->child(i)->isGroup();
        EXPECT_EQ(groupNode, groups);
        program->host().FormClose();
        program.reset();
        ASSERT_TRUE(WaitUi([&] { return !sim.isPollHeld(me.id); }));
    }
}

// However the session ends while signed in, the window is back at the sign-in page with
// "Sign out" off in the menu and the tray.
struct SessionEnding {
    const char *what;
    std::function<void(sim::Simulator &, const QString &)> end;
    const char *message;  // what the sign-in page says
};

class SessionEndings : public ProgramE2E, public ::testing::WithParamInterface<SessionEnding> {};

TEST_P(SessionEndings, SignOutIsOffAfterTheSessionEnds)
{
    const SessionEnding &c = GetParam();
    SetBuddyPollTiming({50ms, 300ms});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(form().Signout1->isEnabled());
    c.end(sim, me.id);
    ASSERT_TRUE(
        WaitUi([&] { return form().PageControl1->currentWidget() == form().TabSheet1; }, 60000))
        << c.what;
    EXPECT_EQ(form().lblLoginError->text().simplified(),
              DisplayLines(UiText(c.message)).simplified())
        << c.what;
    EXPECT_FALSE(form().Signout1->isEnabled()) << c.what;
    EXPECT_FALSE(program->tray().Signout2->isEnabled()) << c.what;
    EXPECT_TRUE(form().btnSignin->isEnabled()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Program, SessionEndings,
    ::testing::Values(
        SessionEnding{"cookies expire",
                      [](sim::Simulator &s, const QString &id) { s.expireSession(id); },
                      "msgLoginExpire"},
        SessionEnding{"the buddy list stops answering",
                      [](sim::Simulator &s, const QString &) {
                          s.addFault({sim::FaultKind::EmptyAnswer, QStringLiteral("www"),
                                      QStringLiteral("/ajax/chat/buddy_list.php")});
                      },
                      "msgConnectFail"}));

TEST_F(ProgramE2E, ExitThroughTheHostFormEndsEveryWorker)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(Session.ChannelRunning);
    form().Exit1->trigger();  // closes the host form, which stops and joins every worker
    EXPECT_TRUE(program->host().closed());
    EXPECT_FALSE(AnyWorkerRunning());
    EXPECT_FALSE(Session.ChannelRunning);
    EXPECT_FALSE(Session.BuddyPollRunning);
    EXPECT_EQ(Session.MainWindow, nullptr);
}

}  // namespace parloo::test
