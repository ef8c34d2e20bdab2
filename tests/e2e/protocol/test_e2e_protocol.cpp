/*
 * Runs the session code end to end against the in-process simulator. Each test arranges faults,
 * injected events or world settings through sim, then calls the sign-in, send, sign-out or request
 * functions and checks two things: the notifications the Recorder collected and the requests and
 * actions the simulator recorded. The parameterized suites SignInOutcome, SessionEnd and
 * HostileService turn a table of rows into one test per row, named by the row's name. Order
 * matters throughout: signInFully comes before channel work, waitForLaterPoll before faults meant
 * for the channel loop, and JoinAllWorkers before any count of terminal notices, so that late
 * posts are counted too.
 */
#include "SessionFixture.h"

#include "protocol/Channel.h"
#include "protocol/Friends.h"
#include "protocol/History.h"
#include "protocol/Requests.h"
#include "protocol/Sending.h"
#include "session/Http.h"
#include "productweb/ErrorReport.h"
#include "productweb/PublicAddress.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>
#include <optional>

using namespace parloo;
using namespace parloo::test;
using sim::FaultKind;

// ---------------------------------------------------------------- sign-in outcomes

struct SignInRow {
    // Becomes the test's name through the lambda at the end of the instantiation, so it must be
    // unique among the rows and usable as a gtest name.
    const char *name;
    // Added to the simulator before anything is requested; nullopt leaves the service unfaulted.
    std::optional<sim::Fault> fault;
    // Compared with signIn's result, except in rows with cancelAtPath, which wait for
    // SignInCancelled directly and never read this field.
    Notification expected;
    // When set, the password sent is replaced with "not-it".
    bool wrongPassword = false;
    // When set, both public-address echo services (1 and 2) are switched off before sign-in.
    bool noIpEcho = false;
    // Matched exactly against a recorded request path. When it is set, wrongPassword and expected
    // are not consulted.
    const char *cancelAtPath = nullptr;  // delayed, and cancelled while it waits
};

// Each row gets a fresh simulator and Recorder, because SessionFixture's SetUp and TearDown run
// once per row.
class SignInOutcome : public SessionFixture, public ::testing::WithParamInterface<SignInRow> {};

// Whatever the outcome, the sign-in worker must post exactly one notification in GroupSignIn.
TEST_P(SignInOutcome, PostsExactlyOneNotification)
{
    const SignInRow &row = GetParam();
    // Added before BeginSignIn, so the fault is in place from the first page of the sign-in.
    if (row.fault)
        sim.addFault(*row.fault);
    // With neither echo service answering, sign-in cannot learn a public address; the row expects
    // NoConnection.
    if (row.noIpEcho) {
        sim.setIpEchoEnabled(1, false);
        sim.setIpEchoEnabled(2, false);
    }
    // Turning dispatch off stops the Recorder from starting the buddy-list and channel workers on
    // SignedIn, so the count at the end measures the sign-in worker alone.
    rec.dispatch = false;
    if (row.cancelAtPath) {
        // Delays the first www request to that path, which keeps the sign-in worker waiting on it
        // while the cancel flag is set.
        sim.addFault(
            {FaultKind::Delay, QStringLiteral("www"), QLatin1String(row.cancelAtPath), 1, 800});
        BeginSignIn(me.email, me.password);
        // The request must already be recorded before cancelling: set any earlier, the flag would
        // be seen at another step of the sign-in.
        ASSERT_TRUE(sim.waitFor(
            [&](const QList<sim::RecordedRequest> &reqs, const QList<sim::Action> &) {
                for (const auto &r : reqs)
                    if (r.path == QLatin1String(row.cancelAtPath))
                        return true;
                return false;
            },
            10s));
        // Set directly on Session while the worker waits on the delayed request; the worker is
        // expected to notice it and post SignInCancelled.
        Session.CancelSignIn = true;
        ASSERT_TRUE(rec.waitForPost(Notify::SignInCancelled));
    } else {
        // If no GroupSignIn post arrives within signIn's 10 s wait, signIn returns {-1, -1}, which
        // matches no expected value and fails here.
        EXPECT_EQ(signIn(me.email, row.wrongPassword ? QStringLiteral("not-it") : me.password),
                  row.expected);
    }
    // Joining first means that a second post, sent after signIn already returned, still shows up
    // in the snapshot.
    JoinAllWorkers();
    // Counts every GroupSignIn post, whatever its event, so a SignedIn followed by a SessionLost
    // would count 2.
    int signInPosts = 0;
    for (Notification n : rec.snapshot())
        signInPosts += n.group == GroupSignIn;
    EXPECT_EQ(signInPosts, 1);
}

// Row fields are positional. For example, NoPublicAddress passes false, then true, to reach
// noIpEcho, and the Cancel rows pass a sixth value to reach cancelAtPath.
INSTANTIATE_TEST_SUITE_P(
    Table, SignInOutcome,
    ::testing::Values(
        SignInRow{"Success", std::nullopt, Notify::SignedIn},
        SignInRow{"WrongPassword", std::nullopt, Notify::WrongPassword, true},
        SignInRow{"WrongPasswordPage", sim::Fault{FaultKind::WrongPassword}, Notify::WrongPassword},
        SignInRow{"ConfirmComputer", sim::Fault{FaultKind::ConfirmComputer},
                  Notify::ConfirmComputer},
        SignInRow{"NoLoginForm", sim::Fault{FaultKind::NoLoginForm}, Notify::SignInFailed},
        SignInRow{
            "EmptyLoginAnswer",
            sim::Fault{FaultKind::EmptyAnswer, QStringLiteral("www"), QStringLiteral("/login.php")},
            Notify::SignInFailed},
        SignInRow{
            "EmptyHomeAnswer",
            sim::Fault{FaultKind::EmptyAnswer, QStringLiteral("www"), QStringLiteral("/home.php")},
            Notify::SignInFailed},
        SignInRow{"NoChannel", sim::Fault{FaultKind::NoChannel}, Notify::SessionLost},
        SignInRow{"NoPublicAddress", std::nullopt, Notify::NoConnection, false, true},
        SignInRow{"Redirect443", sim::Fault{FaultKind::LoginRedirect443}, Notify::SignedIn},
        SignInRow{"LogoutForm", sim::Fault{FaultKind::LogoutForm}, Notify::SignedIn},
        SignInRow{"PhotosRedirect", sim::Fault{FaultKind::PhotosScriptRedirect}, Notify::SignedIn},
        SignInRow{"CancelAtHome", std::nullopt, Notify::SignInCancelled, false, false, "/"},
        SignInRow{"CancelAtLogin", std::nullopt, Notify::SignInCancelled, false, false,
                  "/login.php"},
        SignInRow{"CancelAtReconnect", std::nullopt, Notify::SignInCancelled, false, false,
                  "/ajax/presence/reconnect.php"}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty email with a valid password must end in SignInFailed.
TEST_F(SessionFixture, EmptyCredentialsFail)
{
    rec.dispatch = false;
    // dispatch is off, as in the table test, so only the sign-in worker runs.
    EXPECT_EQ(signIn(QString(), me.password), Notify::SignInFailed);
}

// Runs three rounds on one simulator. Each round signs in, checks the login post and then signs
// out, so the next round starts from a signed-out session.
TEST_F(SessionFixture, LoginPostFieldsRefererAndSignOut)
{
    // placeholder says whether the login post must carry pass_placeholder; handheld says whether
    // Referer must differ from "0".
    struct Row {
        std::optional<sim::Fault> fault;
        bool placeholder;
        bool handheld;
    };
    for (const Row &row :
         {Row{std::nullopt, false, true}, Row{sim::Fault{FaultKind::PassPlaceholder}, true, true},
          Row{sim::Fault{FaultKind::NoHandheldLink}, false, false}}) {
        // Clearing the faults keeps the previous round's fault from carrying over; clearing the
        // records makes requestsTo see only this round's login posts.
        sim.clearFaults();
        sim.clearRecords();
        if (row.fault)
            sim.addFault(*row.fault);
        // Set inside the loop, before each sign-in, so that no buddy-list or channel worker is
        // started.
        rec.dispatch = false;
        ASSERT_EQ(signIn(me.email, me.password), Notify::SignedIn);
        const auto posts = requestsTo(QStringLiteral("/login.php"));
        ASSERT_FALSE(posts.isEmpty());
        // The last post to /login.php in this round is the one checked.
        const sim::RecordedRequest &login = posts.last();
        const QStringList names = fieldNames(login.form);
        // The form must carry charset_test twice.
        EXPECT_EQ(names.count(QStringLiteral("charset_test")), 2);
        // Reverse document order: the page has lsd before email before pass.
        EXPECT_LT(names.indexOf(QStringLiteral("pass")), names.indexOf(QStringLiteral("email")));
        EXPECT_LT(names.indexOf(QStringLiteral("email")), names.indexOf(QStringLiteral("lsd")));
        // Checks the values of email and of pass_placeholder wherever they appear in the form.
        for (const auto &f : login.form) {
            if (f.first == QLatin1String("email")) {
                EXPECT_EQ(f.second, me.email);
            }
            if (f.first == QLatin1String("pass_placeholder")) {
                EXPECT_EQ(f.second, QStringLiteral("password"));
            }
        }
        EXPECT_EQ(names.contains(QStringLiteral("pass_placeholder")), row.placeholder);
        // The header is looked up case-insensitively. If it is absent, referer stays empty, which
        // passes the handheld check that it is not "0".
        QByteArray referer;
        for (const auto &h : login.headers)
            if (h.first.compare("Referer", Qt::CaseInsensitive) == 0)
                referer = h.second;
        // With the NoHandheldLink fault, the Referer must be exactly "0"; otherwise it must be
        // anything else.
        if (row.handheld)
            EXPECT_NE(referer, QByteArray("0"));
        else
            EXPECT_EQ(referer, QByteArray("0"));

        // Sign-out must clear the credentials and the buddy list, and the simulator must no longer
        // count the account as signed in.
        SignOutFromInterface();
        EXPECT_TRUE(Session.Email.isEmpty());
        EXPECT_TRUE(Session.Password.isEmpty());
        EXPECT_TRUE(Session.BuddyList.isEmpty());
        EXPECT_FALSE(sim.isSignedIn(me.id));
    }
}

// ---------------------------------------------------------------- channel

TEST_F(SessionFixture, MessagesBothWaysWithTyping)
{
    // With the buddy list read and a poll held, injected events travel over the channel to the
    // Recorder.
    signInFully();
    const QString friendId = QStringLiteral("4294967301");  // the bot, id above 2^32
    // The Recorder stores (high << 32) | low. 4294967301 is 2^32 + 5, so high is 1 and low is 5,
    // and the check proves that both halves arrive.
    sim.injectTyping(friendId, me.id);
    ASSERT_TRUE(rec.waitFor([&] { return !rec.typing.empty(); }));
    EXPECT_EQ(rec.typing.front(), 4294967301ull);

    // The text has a non-ASCII letter and double quotes; only its prefix is checked.
    sim.injectMessage(friendId, me.id, QStringLiteral("caf\u00e9 \"quoted\""));
    ASSERT_TRUE(rec.waitFor([&] { return !rec.messages.empty(); }));
    {
        // rec.m is held because the channel worker may still append to messages.
        std::lock_guard lock(rec.m);
        const TMSg &m = rec.messages.front();
        EXPECT_EQ(m.FromId, friendId);
        EXPECT_TRUE(m.IsLive);
        EXPECT_FALSE(m.IsHistory);
        EXPECT_TRUE(m.Text.startsWith(QStringLiteral("caf\u00e9")));
        EXPECT_FALSE(m.Time.isEmpty());
    }

    // Outgoing: the service echoes it on the own channel; that echo is not shown.
    EXPECT_EQ(SendChatMessage(friendId, QStringLiteral("hello bot")), SendOk);
    // The simulator records the sent message as an action named "message"; its text field must
    // match what was sent.
    ASSERT_TRUE(sim.waitForAction(QStringLiteral("message"), 5s));
    const auto sent = sim.actions(QStringLiteral("message"));
    EXPECT_EQ(sent.last().field(QStringLiteral("text")), QStringLiteral("hello bot"));
    // Two messages: the injected one and the bot's reply, which comes after the bot delay of
    // 50–100 ms set in SetUp.
    ASSERT_TRUE(rec.waitFor([&] { return rec.messages.size() >= 2; }));  // the bot's answer
    // No delivered message may come from the own id; this is how the test checks that the echo of
    // the outgoing message is not shown.
    std::lock_guard lock(rec.m);
    for (const TMSg &m : rec.messages)
        EXPECT_NE(m.FromId, me.id);
}

// Checks that the client reconnects after a refresh and after a channel move, and that the session
// carries on.
TEST_F(SessionFixture, RefreshAndMovedChannelReconnect)
{
    signInFully();
    // Without this wait, the refresh would meet the first poll, whose answer is only read for
    // events.
    waitForLaterPoll();
    const QString friendId = QStringLiteral("573920001");
    // The client answers the refresh with a reconnect whose query carries reason=3, which the
    // waitFor below looks for.
    sim.forceRefresh(me.id);
    ASSERT_TRUE(sim.waitFor(
        [](const QList<sim::RecordedRequest> &reqs, const QList<sim::Action> &) {
            for (const auto &r : reqs)
                if (r.path == QLatin1String("/ajax/presence/reconnect.php") &&
                    r.query.contains(QLatin1String("reason=3")))
                    return true;
            return false;
        },
        10s));
    // A reconnect counts as a failed one until an event arrives on the channel: two refreshes
    // in a row with nothing between them give the session up.
    sim.injectMessage(friendId, me.id, QStringLiteral("before the move"));
    // Waiting for the message makes the reconnect count as successful, so the later move is not a
    // second failed reconnect in a row.
    ASSERT_TRUE(rec.waitFor([&] { return !rec.messages.empty(); }));
    // The poll held on the old host counts as held until the move has answered it: wait for the
    // reconnect the move causes, then for a poll held on the new host.
    const auto reconnects = [](const QList<sim::RecordedRequest> &reqs) {
        // Counts reconnect requests among all recorded requests.
        return std::count_if(reqs.begin(), reqs.end(), [](const sim::RecordedRequest &r) {
            return r.path == QLatin1String("/ajax/presence/reconnect.php");
        });
    };
    // Starts at -1; it is overwritten below with the current count.
    qsizetype before = -1;
    // The predicate always returns true, so this returns at once. It serves only to read the
    // current reconnect count from the simulator's records.
    sim.waitFor(
        [&](const QList<sim::RecordedRequest> &reqs, const QList<sim::Action> &) {
            before = reconnects(reqs);
            return true;
        },
        1s);
    // The move has to cause a new reconnect, so the count must rise above the value taken just
    // before it.
    sim.moveChannel(me.id);
    ASSERT_TRUE(sim.waitFor([&](const QList<sim::RecordedRequest> &reqs,
                                const QList<sim::Action> &) { return reconnects(reqs) > before; },
                            10s));
    // Only now is a poll held on the new host, so the message injected next travels over it.
    ASSERT_TRUE(sim.waitForHeldPoll(me.id, 10s));
    sim.injectMessage(friendId, me.id, QStringLiteral("after the move"));
    ASSERT_TRUE(rec.waitFor([&] { return rec.messages.size() >= 2; }));
    // SessionLost is a GroupSignIn notice (the NoChannel sign-in row gets it through signIn), so a
    // SignedIn-only group proves the session was not ended.
    for (Notification n : rec.snapshot())
        EXPECT_TRUE(n.group != GroupSignIn || n == Notify::SignedIn) << NotificationName(n);
}

// Describes one way a running session ends: an optional fault, and either expireSession (expire
// true) or forceRefresh to set it off.
struct EndRow {
    const char *name;
    std::optional<sim::Fault> fault;
    bool expire;
    Notification expected;
};
class SessionEnd : public SessionFixture, public ::testing::WithParamInterface<EndRow> {};

// After the end notice, the workers must have stopped, the HTTP clients must be released, and
// exactly one end notice must have been posted.
TEST_P(SessionEnd, WorkersStopClientsReleasedNotifiedOnce)
{
    signInFully();
    // The fault and the refresh must meet a poll that the channel loop reads, not the first one.
    waitForLaterPoll();
    const EndRow &row = GetParam();
    if (row.fault)
        sim.addFault(*row.fault);
    if (row.expire)
        sim.expireSession(me.id);
    else
        sim.forceRefresh(me.id);
    // Waits up to 15 s for the expected end notice.
    ASSERT_TRUE(rec.waitForPost(row.expected, 15s));
    // Checked right after the notice: the buddy poll has stopped and both clients are empty. They
    // are read under DataLock because the workers may still be finishing.
    EXPECT_FALSE(Session.BuddyPollRunning);
    {
        std::lock_guard lock(Session.DataLock);
        EXPECT_FALSE(Session.SessionHttp);
        EXPECT_FALSE(Session.ChannelHttp);
    }
    // Joining first lets any late second end notice be counted.
    JoinAllWorkers();
    int ends = 0;
    // SessionLost and SessionExpired are counted together, so one end must not post both.
    for (Notification n : rec.snapshot())
        ends += n == Notify::SessionLost || n == Notify::SessionExpired;
    EXPECT_EQ(ends, 1);
}

// ReconnectsFail empties every reconnect answer, ReconnectErrorPage and EmptyBuddyLists fault the
// reconnect path. Each is expected to end in SessionLost after the refresh.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionEnd,
    ::testing::Values(EndRow{"Expired", std::nullopt, true, Notify::SessionExpired},
                      EndRow{"ReconnectsFail",
                             sim::Fault{FaultKind::EmptyAnswer, QStringLiteral("www"),
                                        QStringLiteral("/ajax/presence/reconnect.php")},
                             false, Notify::SessionLost},
                      EndRow{"ReconnectErrorPage", sim::Fault{FaultKind::ReconnectErrorPage}, false,
                             Notify::SessionLost},
                      EndRow{"EmptyBuddyLists", sim::Fault{FaultKind::EmptyBuddyList}, false,
                             Notify::SessionLost}),
    [](const auto &info) { return std::string(info.param.name); });

// Garbage on the channel (count 3) and one home redirect on reconnect must leave the channel
// running, and a message sent afterwards must still arrive.
TEST_F(SessionFixture, GarbageAndHomeRedirectKeepTheSessionGoing)
{
    signInFully();
    waitForLaterPoll();
    sim.addFault({FaultKind::ChannelGarbage, QStringLiteral("channel"), QString(), 3});
    sim.addFault({FaultKind::ReconnectHomeRedirect, QString(), QString(), 1});
    // The refresh forces the reconnect that meets the redirect fault.
    sim.forceRefresh(me.id);
    // Injected at once; the 15 s wait below leaves room for the garbage answers and the reconnect
    // to pass first.
    sim.injectMessage(QStringLiteral("573920001"), me.id, QStringLiteral("still here"));
    ASSERT_TRUE(rec.waitFor([&] { return !rec.messages.empty(); }, 15s));
    EXPECT_TRUE(Session.ChannelRunning);
}

// A reconnect answer whose host is no host label names no channel: the polls stay on the
// channel in use, and the second such answer in a row ends the session.
TEST_F(SessionFixture, AHostThatIsNoHostLabelKeepsTheChannelThenEndsTheSession)
{
    signInFully();
    waitForLaterPoll();
    // The channel name before the fault, read under DataLock, so it can be compared after the
    // reconnect.
    QString before;
    {
        std::lock_guard lock(Session.DataLock);
        before = Session.ChannelName;
    }
    ASSERT_FALSE(before.isEmpty());
    // No host or path is given, so the fault applies wherever the simulator places it.
    sim.addFault({FaultKind::ChannelHostNotALabel});
    // Clearing the records first makes the waitFor below react only to the reconnect this refresh
    // causes.
    sim.clearRecords();
    sim.forceRefresh(me.id);
    ASSERT_TRUE(sim.waitFor(
        [](const QList<sim::RecordedRequest> &requests, const QList<sim::Action> &) {
            for (const sim::RecordedRequest &r : requests)
                if (r.path == QLatin1String("/ajax/presence/reconnect.php"))
                    return true;
            return false;
        },
        15s));
    // Polling again, on the channel it had.
    ASSERT_TRUE(sim.waitForHeldPoll(me.id, 15s));
    {
        std::lock_guard lock(Session.DataLock);
        EXPECT_EQ(Session.ChannelName, before);
    }
    {
        // rec.m is held, as count requires of its caller.
        std::lock_guard lock(rec.m);
        EXPECT_EQ(rec.count(Notify::SessionLost), 0);
    }
    // The fault is still in place, so this second answer in a row that names no channel must end
    // the session.
    sim.forceRefresh(me.id);
    ASSERT_TRUE(rec.waitForPost(Notify::SessionLost, 15s));
    // Joined before counting, so a duplicate SessionLost posted late would make the count 2.
    JoinAllWorkers();
    std::lock_guard lock(rec.m);
    EXPECT_EQ(rec.count(Notify::SessionLost), 1);
}

// A 30 s hold keeps the channel worker blocked in a poll when sign-out starts.
TEST_F(SessionFixture, SignOutDuringLongPollIsPromptAndSilent)
{
    sim.setHoldTime(30s);
    signInFully();
    const size_t before = rec.snapshot().size();
    // Runs sign-out on another thread so that a slow sign-out fails the 5 s wait instead of
    // blocking the test outright.
    auto done = std::async(std::launch::async, [] { SignOutFromInterface(); });
    // Far below the hold time: the closed connection ends the poll at once.
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(Session.ChannelRunning);
    EXPECT_FALSE(Session.BuddyPollRunning);
    // Sign-out must post no notification: the snapshot size stays where it was before sign-out.
    EXPECT_EQ(rec.snapshot().size(), before);
    JoinAllWorkers();
    EXPECT_FALSE(AnyWorkerRunning());
}

// With the channel worker held in a 30 s poll, JoinAllWorkers must still return within 5 s.
TEST_F(SessionFixture, QuitWithEveryWorkerRunningLeavesNoThread)
{
    sim.setHoldTime(30s);
    signInFully();
    auto done = std::async(std::launch::async, [] { JoinAllWorkers(); });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(AnyWorkerRunning());
}

// ---------------------------------------------------------------- buddy list

TEST_F(SessionFixture, BuddyListLinesAndIncrementalPolls)
{
    // Checks the buddy-list lines after sign-in, then the changes an incremental poll brings.
    signInFully();
    QStringList lines;
    {
        std::lock_guard lock(Session.DataLock);
        lines = Session.BuddyList;
    }
    // Expects at least one line starting with G and digits, the bot's O line with its id and name,
    // and at least one line starting with X.
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^G\\d+:"))).size() >= 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("O4294967301:Parloo Bot:1003")));
    EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^X\\d+:"))).isEmpty());

    // Going online in the simulator should come back through an incremental poll as
    // BuddyListChanged and a line starting "1000321:".
    sim.setOnline(QStringLiteral("1000321"), true);
    ASSERT_TRUE(rec.waitFor([&] {
        // count runs inside the waitFor predicate, which wait_for evaluates with rec.m held.
        // DataLock is then taken inside it, so the lock order here is rec.m, then DataLock.
        if (rec.count(Notify::BuddyListChanged) == 0)
            return false;
        std::lock_guard lock(Session.DataLock);
        return !Session.BuddyList.filter(QRegularExpression(QStringLiteral("^1000321:"))).isEmpty();
    }));
    std::lock_guard lock(Session.DataLock);
    // After the incremental poll, no line starting with X or O remains.
    EXPECT_TRUE(Session.BuddyList.filter(QRegularExpression(QStringLiteral("^[XO]"))).isEmpty());
}

// dispatch stays on here, so the buddy-list worker runs; with every directory page empty it gives
// up after four fetches.
TEST_F(SessionFixture, NoContactsAfterFourEmptyDirectories)
{
    sim.addFault({FaultKind::DirectoryEmpty});
    ASSERT_EQ(signIn(me.email, me.password), Notify::SignedIn);
    ASSERT_TRUE(rec.waitForPost(Notify::NoContacts));
    // Exactly four directory fetches, no BuddyListReady, and a NoContacts notice.
    EXPECT_EQ(requestsTo(QStringLiteral("/ajax/social_graph/fetch.php")).size(), 4);
    EXPECT_EQ(rec.count(Notify::BuddyListReady), 0);
}

// Runs the fixture on a world of 250 accounts instead of the demo world.
class LargeDirectory : public SessionFixture {
protected:
    LargeDirectory() : SessionFixture(sim::World::large(250)) {}
};

TEST_F(LargeDirectory, TwoHundredFiftyFriendsTakeFourRequests)
{
    ASSERT_EQ(signIn(me.email, me.password), Notify::SignedIn);
    ASSERT_TRUE(rec.waitForPost(Notify::BuddyListReady));
    const auto pages = requestsTo(QStringLiteral("/ajax/social_graph/fetch.php"));
    // 250 friends arrive in four directory pages; the fields of each page come in a fixed order.
    ASSERT_EQ(pages.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fieldNames(pages[i].form),
                  (QStringList{"edge_type", "page", "limit", "class", "node_id", "post_form_id",
                               "fb_dtsg", "post_form_id_source", "__a"}));
        // The second field, "page", must count up 0, 1, 2, 3 across the four requests.
        EXPECT_EQ(pages[i].form[1].second, QString::number(i));
    }
    std::lock_guard lock(Session.DataLock);
    // Both FriendNames and FriendIds must hold 250 entries. FriendIds is called here with DataLock
    // held.
    EXPECT_EQ(Session.FriendNames.size(), 250);
    EXPECT_EQ(FriendIds().size(), 250);
}

// ---------------------------------------------------------------- sending and requests

TEST_F(SessionFixture, SendResults)
{
    // Each row gets its fault alone; a dropped connection on send.php must turn into SendFailed
    // rather than a hang.
    signInFully();
    struct Row {
        std::optional<sim::Fault> fault;
        int expected;
    };
    for (const Row &row :
         {Row{std::nullopt, SendOk}, Row{sim::Fault{FaultKind::NotOnline}, SendNotOnline},
          Row{sim::Fault{FaultKind::DropConnection, QStringLiteral("www"),
                         QStringLiteral("/ajax/chat/send.php")},
              SendFailed}}) {
        // Cleared per row so that only that row's fault applies.
        sim.clearFaults();
        if (row.fault)
            sim.addFault(*row.fault);
        EXPECT_EQ(SendChatMessage(QStringLiteral("4294967301"), QStringLiteral("ping")),
                  row.expected);
    }
    // Cleared again so that the later ClearHistory call runs unfaulted.
    sim.clearFaults();
    const auto sends = requestsTo(QStringLiteral("/ajax/chat/send.php"));
    ASSERT_FALSE(sends.isEmpty());
    // The fields of the first, unfaulted send, in exact order.
    EXPECT_EQ(fieldNames(sends.first().form),
              (QStringList{"msg_text", "msg_id", "client_time", "to", "popped_out", "num_tabs",
                           "post_form_id", "fb_dtsg", "post_form_id_source", "__a"}));
    // ClearHistory must report success and post exactly three fields to settings.php.
    EXPECT_TRUE(ClearHistory(QStringLiteral("4294967301")));
    EXPECT_EQ(fieldNames(requestsTo(QStringLiteral("/ajax/chat/settings.php")).last().form),
              (QStringList{"clear_history_id", "post_form_id", "post_form_id_source"}));
}

// Covers the status, wall and private-message requests and the friend-list fetch and save, each
// checked by the form and headers the simulator recorded.
TEST_F(SessionFixture, StatusWallPrivateMessageAndFriendListRequests)
{
    signInFully();
    EXPECT_TRUE(SetStatus(QStringLiteral("is testing"), QStringLiteral("80")));
    EXPECT_TRUE(PostToWall(QStringLiteral("1000321"), QStringLiteral("on your wall")));
    EXPECT_TRUE(SendPrivateMessage(QStringLiteral("1000321"), QStringLiteral("body"), QString()));
    const auto updates = requestsTo(QStringLiteral("/ajax/updatestatus.php"));
    // Two posts to updatestatus.php: the first from SetStatus, with the longer field list, and the
    // second from PostToWall.
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(fieldNames(updates[0].form), (QStringList{"action",
                                                        "home_tab_id",
                                                        "profile_id",
                                                        "status",
                                                        "target_id",
                                                        "app_id",
                                                        "privacy_data[value]",
                                                        "privacy_data[friends]",
                                                        "privacy_data[list_anon]",
                                                        "privacy_data[list_x_anon]",
                                                        "composer_id",
                                                        "hey_kid_im_a_composer",
                                                        "display_context",
                                                        "mentions_suggest",
                                                        "post_form_id",
                                                        "fb_dtsg",
                                                        "_log_display_context",
                                                        "ajax_log",
                                                        "post_form_id_source",
                                                        "__a"}));
    EXPECT_EQ(fieldNames(updates[1].form),
              (QStringList{"action", "profile_id", "status", "target_id", "app_id", "composer_id",
                           "display_context", "mentions_suggest", "post_form_id", "fb_dtsg",
                           "_log_display_context", "ajax_log", "post_form_id_source", "__a"}));
    // The status post carries the Accept headers, the wall post none of them.
    auto headerNames = [](const sim::RecordedRequest &r) {
        QStringList names;
        for (const auto &h : r.headers)
            names << QString::fromLatin1(h.first).toLower();
        return names;
    };
    for (const char *accept : {"accept", "accept-charset", "accept-language"}) {
        EXPECT_TRUE(headerNames(updates[0]).contains(QLatin1String(accept))) << accept;
        EXPECT_FALSE(headerNames(updates[1]).contains(QLatin1String(accept))) << accept;
    }
    // Each composer page comes on its request's own one-shot client (its "Keep-Alive: 300"),
    // not on the session's client ("Keep-Alive: 115").
    QStringList composerPages;
    // Collects "path keep-alive-value" for each GET of /home.php or /profile.php, leaving out the
    // photos view.
    for (const sim::RecordedRequest &r : sim.requests()) {
        if (r.method != "GET" || (r.path != u"/home.php" && r.path != u"/profile.php") ||
            r.query.contains(u"v=photos"))
            continue;
        for (const auto &h : r.headers)
            if (h.first.toLower() == "keep-alive")
                composerPages << r.path + QLatin1Char(' ') + QString::fromLatin1(h.second);
    }
    // /home.php must be fetched at least once with 300, and /profile.php exactly twice with 300.
    EXPECT_TRUE(composerPages.contains(QStringLiteral("/home.php 300")));
    EXPECT_EQ(composerPages.count(QStringLiteral("/profile.php 300")), 2);
    // The private message makes exactly one post. Its second field is an empty subject and its
    // third field's name starts with "ids_".
    const auto pm =
        requestsTo(QStringLiteral("/ajax/gigaboxx/endpoint/MessageComposerEndpoint.php"));
    ASSERT_EQ(pm.size(), 1);
    EXPECT_EQ(pm[0].form[1], (QPair<QString, QString>{QStringLiteral("subject"), QString()}));
    EXPECT_TRUE(pm[0].form[2].first.startsWith(QStringLiteral("ids_")));
    // The simulator must also record exactly one private_message action.
    EXPECT_EQ(sim.actions(QStringLiteral("private_message")).size(), 1);

    // A friend list saved with eleven members: the eleventh goes under "members[A]".
    const sim::World world = sim.world();
    ASSERT_FALSE(world.lists.isEmpty());
    const sim::FriendList list = world.lists.first();
    // FetchFriendList returns "error" on failure; every member of the list must then be found by
    // MembersContain.
    const QString members = FetchFriendList(list.id);
    EXPECT_NE(members, QStringLiteral("error"));
    for (const QString &id : list.members)
        EXPECT_TRUE(MembersContain(members, id)) << id.toStdString();
    // Takes the first eleven account ids; if the world has fewer, the first id is repeated until
    // there are eleven.
    QStringList eleven;
    for (const sim::Account &a : world.accounts)
        if (eleven.size() < 11)
            eleven.append(a.id);
    while (eleven.size() < 11)
        eleven.append(world.accounts.first().id);
    EXPECT_TRUE(SaveFriendList(list.id, QStringLiteral("Renamed"), eleven));
    const auto saves = requestsTo(QStringLiteral("/friends/ajax/superfriends_add.php"));
    ASSERT_EQ(saves.size(), 1);
    const QStringList names = fieldNames(saves[0].form);
    // The form must start with action, then have members[A] at index 11, followed by list_id.
    EXPECT_EQ(names.first(), QStringLiteral("action"));
    EXPECT_EQ(names.at(11), QStringLiteral("members[A]"));
    EXPECT_EQ(names.at(12), QStringLiteral("list_id"));
}

// The message is injected before sign-in, so it waits as unread history. signIn alone is used,
// without waiting for the buddy list.
TEST_F(SessionFixture, HistoryReplayWithUnreadCounts)
{
    const QString friendId = QStringLiteral("573920001");
    sim.injectMessage(friendId, me.id, QStringLiteral("while you were away"));
    ASSERT_EQ(signIn(me.email, me.password), Notify::SignedIn);
    QString home;
    {
        std::lock_guard lock(Session.DataLock);
        home = Session.HomePage;
    }
    // Called directly, with the home page read under DataLock.
    FetchRecentConversations(home);
    // The call has finished when it returns, so HistoryLoading must already be false.
    EXPECT_FALSE(Session.HistoryLoading);
    const auto fetches = requestsTo(QStringLiteral("/ajax/chat/history.php"));
    ASSERT_EQ(fetches.size(), 1);
    // Exactly one history fetch, and its query names the friend.
    EXPECT_TRUE(fetches[0].query.contains(QStringLiteral("id=") + friendId));
    std::lock_guard lock(rec.m);
    ASSERT_FALSE(rec.messages.empty());
    // The last message delivered must be the replayed one, marked IsHistory.
    EXPECT_TRUE(rec.messages.back().IsHistory);
    EXPECT_EQ(rec.messages.back().Text, QStringLiteral("while you were away"));
}

// The error report must reach the simulator as a report action carrying the expected field value.
TEST_F(SessionFixture, ErrorReportAndPublicAddress)
{
    PostErrorReport(QLatin1String(kReportSessionLost), QStringLiteral("English.lang"));
    ASSERT_TRUE(sim.waitForAction(QStringLiteral("report"), 5s));
    const auto reports = sim.actions(QStringLiteral("report"));
    bool found = false;
    for (const auto &f : reports.first().fields)
        found |= f.second == QLatin1String("English.lang#0002");
    EXPECT_TRUE(found);
    // With echo service 1 off, the lookup must still get an address from the second service.
    sim.setIpEchoEnabled(1, false);
    EXPECT_FALSE(LookUpPublicAddress().isEmpty());  // the second service answers
}

// ---------------------------------------------------------------- a hostile service or path

// Each row: faults before sign-in, the sign-in outcome, faults once the session runs; then a
// message must still arrive (nothing lost), nothing may hang, and the session must not end.
struct HostileRow {
    // Rows are written positionally, so this field order decides which values the table's rows
    // set.
    const char *name;
    std::vector<sim::Fault> beforeSignIn;
    Notification signInOutcome = Notify::SignedIn;
    std::vector<sim::Fault> whileSignedIn;
    // Runs after sign-in and the whileSignedIn faults. It runs even when sign-in fails, so rows
    // can check that case too.
    std::function<void(SessionFixture &, sim::Simulator &, Recorder &)> check = {};
    // A group of -1 means the row expects the session to survive.
    Notification endsWith = {-1, -1};  // the notice of a session the row ends
    bool unreadBeforeSignIn = false;  // a conversation with an unread message waits
};

// Shortens request limits for this suite only; they are put back after the base TearDown.
class HostileService : public SessionFixture, public ::testing::WithParamInterface<HostileRow> {
protected:
    // Limits are set before the base SetUp signs nothing in yet, so every request in the test uses
    // them; the body limit of each kind is kept.
    void SetUp() override
    {
        // Short time-outs keep a trickling answer from taking real minutes.
        for (const RequestKind kind : {RequestKind::SessionPage, RequestKind::Channel,
                                       RequestKind::Ajax, RequestKind::Page, RequestKind::Image})
            SetRequestLimits(kind, {2000, RequestLimits(kind).BodyLimit});
        SessionFixture::SetUp();
    }
    // The base TearDown joins the workers before ResetRequestLimits runs, so the defaults come
    // back with no request in flight.
    void TearDown() override
    {
        SessionFixture::TearDown();
        ResetRequestLimits();
    }
};

namespace {
// The same bot id used by the other tests.
const QString kBot = QStringLiteral("4294967301");

// True if any recorded request carried a Cookie header containing name as a substring.
bool anyCookieHeaderHas(const sim::Simulator &sim, const char *name)
{
    for (const sim::RecordedRequest &r : sim.requests())
        for (const auto &h : r.headers)
            if (h.first.compare("Cookie", Qt::CaseInsensitive) == 0 && h.second.contains(name))
                return true;
    return false;
}
}  // namespace

// Each row must reach its expected sign-in outcome and then either end with exactly one notice or
// keep delivering messages, all within a 60 s bound.
TEST_P(HostileService, NothingLostNothingHangsTheUserIsTold)
{
    const HostileRow &row = GetParam();
    // Faults set before sign-in, so the sign-in and the first buddy-list and directory requests
    // meet them.
    for (const sim::Fault &f : row.beforeSignIn)
        sim.addFault(f);
    if (row.unreadBeforeSignIn)
        sim.injectMessage(kBot, me.id, QStringLiteral("while you were away"));
    // Timed from before sign-in, so the bound at the end covers the whole row.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(signIn(me.email, me.password), row.signInOutcome);
    // Only after the buddy list, a held poll and a later poll are in place are the whileSignedIn
    // faults added, so they hit the channel loop rather than the first poll.
    if (row.signInOutcome == Notify::SignedIn) {
        ASSERT_TRUE(rec.waitForPost(Notify::BuddyListReady, 20s));
        ASSERT_TRUE(sim.waitForHeldPoll(me.id, 20s));
        waitForLaterPoll();
        for (const sim::Fault &f : row.whileSignedIn)
            sim.addFault(f);
    }
    // Runs even after a failed sign-in; the LoginFormPostsElsewhere row relies on this.
    if (row.check)
        row.check(*this, sim, rec);
    // When the row ends the session, exactly one notice of that kind must have been posted.
    if (row.endsWith.group >= 0) {
        ASSERT_TRUE(rec.waitForPost(row.endsWith, 20s));
        std::lock_guard lock(rec.m);
        EXPECT_EQ(rec.count(row.endsWith), 1);
    } else if (row.signInOutcome == Notify::SignedIn) {
        // Faults are cleared before the final message, so a surviving session must deliver it and
        // post no end notice.
        sim.clearFaults();
        sim.injectMessage(kBot, me.id, QStringLiteral("still here"));
        ASSERT_TRUE(rec.waitFor(
            [&] {
                return std::any_of(rec.messages.begin(), rec.messages.end(), [](const TMSg &m) {
                    return m.Text == QLatin1String("still here");
                });
            },
            20s));
        std::lock_guard lock(rec.m);
        EXPECT_EQ(rec.count(Notify::SessionLost), 0);
        EXPECT_EQ(rec.count(Notify::SessionExpired), 0);
    }
    // Generous: only a hang would pass it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

// The last row passes {-1, -1} for endsWith only to reach unreadBeforeSignIn.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileService,
    ::testing::Values(
        HostileRow{"TrickleBuddyList",
                   {{FaultKind::Trickle, QStringLiteral("www"),
                     QStringLiteral("/ajax/chat/buddy_list.php"), 1, 1000}}},
        HostileRow{"TricklePictures", {{FaultKind::Trickle, QStringLiteral("pics"), {}, -1, 1000}}},
        HostileRow{"TrickleChannel",
                   {},
                   Notify::SignedIn,
                   {{FaultKind::Trickle, QStringLiteral("channel"), {}, 1, 1000}}},
        HostileRow{"OversizedBuddyList",
                   {{FaultKind::OversizedBody, QStringLiteral("www"),
                     QStringLiteral("/ajax/chat/buddy_list.php"), 1}}},
        HostileRow{"OversizedPictures", {{FaultKind::OversizedBody, QStringLiteral("pics")}}},
        HostileRow{"OversizedChannel",
                   {},
                   Notify::SignedIn,
                   {{FaultKind::OversizedBody, QStringLiteral("channel"), {}, 1}}},
        HostileRow{"OversizedSend",
                   {},
                   Notify::SignedIn,
                   {{FaultKind::OversizedBody, QStringLiteral("www"),
                     QStringLiteral("/ajax/chat/send.php"), 1}},
                   [](SessionFixture &, sim::Simulator &, Recorder &) {
                       // An oversized answer to send.php must give SendFailed, and the session
                       // must still deliver "still here" afterwards.
                       EXPECT_EQ(SendChatMessage(kBot, QStringLiteral("x")), SendFailed);
                   }},
        HostileRow{"HeaderFloodDirectory",
                   {{FaultKind::HeaderFlood, QStringLiteral("www"),
                     QStringLiteral("/ajax/social_graph/fetch.php"), 1}}},
        HostileRow{"HeaderFloodChannel",
                   {},
                   Notify::SignedIn,
                   {{FaultKind::HeaderFlood, QStringLiteral("channel"), {}, 1}}},
        HostileRow{"ForeignSuffixAndSecureCookies",
                   {{FaultKind::ForeignCookies, QStringLiteral("www")}},
                   Notify::SignedIn,
                   {},
                   [](SessionFixture &, sim::Simulator &s, Recorder &) {
                       // The send succeeds, and no recorded Cookie header carries foreign, suffix
                       // or secret, while c_user is sent.
                       EXPECT_EQ(SendChatMessage(kBot, QStringLiteral("x")), SendOk);
                       EXPECT_FALSE(anyCookieHeaderHas(s, "foreign="));
                       EXPECT_FALSE(anyCookieHeaderHas(s, "suffix="));
                       EXPECT_FALSE(anyCookieHeaderHas(s, "secret="));  // http only here
                       EXPECT_TRUE(anyCookieHeaderHas(s, "c_user="));
                   }},
        HostileRow{"LoginFormPostsElsewhere",
                   {{FaultKind::LoginFormElsewhere}},
                   Notify::SignInFailed,
                   {},
                   [](SessionFixture &, sim::Simulator &s, Recorder &) {
                       // The login form posts elsewhere, so the test expects SignInFailed and no
                       // POST to any host at all.
                       for (const sim::RecordedRequest &r : s.requests())
                           EXPECT_NE(r.method, QByteArray("POST")) << r.host.toStdString();
                   }},
        HostileRow{"QuotedTypingId",
                   {},
                   Notify::SignedIn,
                   {{FaultKind::QuotedTypingId, {}, {}, 1}},
                   [](SessionFixture &, sim::Simulator &s, Recorder &r) {
                       // A typing notice whose id is quoted must still decode to the bot's id.
                       const QString me = s.demoAccount().id;
                       s.injectTyping(kBot, me);
                       ASSERT_TRUE(r.waitFor([&] { return !r.typing.empty(); }));
                       EXPECT_EQ(r.typing.front(), 4294967301ull);
                   }},
        HostileRow{"MessagesWithoutASenderIdOrTextAreDropped",
                   {},
                   Notify::SignedIn,
                   {},
                   [](SessionFixture &, sim::Simulator &s, Recorder &r) {
                       // Sender ids "12ab" and "0x1F" are not decimal, and the third message has
                       // no text; all three must be dropped.
                       const QString me = s.demoAccount().id;
                       s.injectMessage(QStringLiteral("12ab"), me, QStringLiteral("from no id"));
                       s.injectMessage(QStringLiteral("0x1F"), me, QStringLiteral("from hex"));
                       s.injectMessage(kBot, me, QString());
                       // Injected last and waited for, so the three bad messages come before it
                       // and can be checked below.
                       s.injectMessage(kBot, me, QStringLiteral("after them"));
                       ASSERT_TRUE(r.waitFor([&] {
                           return std::any_of(r.messages.begin(), r.messages.end(),
                                              [](const TMSg &m) {
                                                  return m.Text == QLatin1String("after them");
                                              });
                       }));
                       std::lock_guard lock(r.m);
                       for (const TMSg &m : r.messages) {
                           EXPECT_FALSE(m.Text.isEmpty());
                           EXPECT_NE(m.Text, QStringLiteral("from no id"));
                           EXPECT_NE(m.Text, QStringLiteral("from hex"));
                       }
                   }},
        HostileRow{"SequenceNumberOverflows",
                   {},
                   Notify::SignedIn,
                   {{FaultKind::SeqOverflow, QStringLiteral("channel"), {}, 1}}},
        HostileRow{"ChannelAnswersNoEventAgainAndAgain",
                   {},
                   Notify::SignedIn,
                   {{FaultKind::ChannelNoEvent, QStringLiteral("channel")}},
                   [](SessionFixture &, sim::Simulator &s, Recorder &) {
                       // Records are cleared and then counted over 3 s: fewer than 12 channel
                       // polls shows that the loop does not re-poll at once after each answer with
                       // no event.
                       s.clearRecords();
                       std::this_thread::sleep_for(3s);
                       int polls = 0;
                       for (const sim::RecordedRequest &r : s.requests())
                           polls += r.hostRole == QLatin1String("channel");
                       // At once, forever, would be thousands.
                       EXPECT_LT(polls, 12);
                   }},
        HostileRow{"SessionExpiresDuringASend",
                   {},
                   Notify::SignedIn,
                   {},
                   [](SessionFixture &, sim::Simulator &s, Recorder &) {
                       // The send fails once the session has expired, and the row expects exactly
                       // one SessionExpired notice.
                       s.expireSession(s.demoAccount().id);
                       EXPECT_EQ(SendChatMessage(kBot, QStringLiteral("x")), SendFailed);
                   },
                   Notify::SessionExpired},
        HostileRow{"SessionExpiresDuringTheHistoryFetch",
                   {},
                   Notify::SignedIn,
                   {{FaultKind::LoggedOut, QStringLiteral("www"),
                     QStringLiteral("/ajax/chat/history.php")}},
                   [](SessionFixture &, sim::Simulator &s, Recorder &r) {
                       // unreadBeforeSignIn gives this row a conversation to fetch; the history
                       // path then answers as logged out.
                       QString home;
                       {
                           std::lock_guard lock(Session.DataLock);
                           home = Session.HomePage;
                       }
                       // The message count before the fetch must not change: the logged-out answer
                       // adds no message.
                       const size_t before = r.messages.size();
                       FetchRecentConversations(home);
                       EXPECT_FALSE(Session.HistoryLoading);
                       // Shows the history fetch was really made, so the unchanged count is not
                       // just a skipped request.
                       bool asked = false;
                       for (const sim::RecordedRequest &q : s.requests())
                           asked = asked || q.path == QLatin1String("/ajax/chat/history.php");
                       EXPECT_TRUE(asked);
                       std::lock_guard lock(r.m);
                       EXPECT_EQ(r.messages.size(), before);
                   },
                   {-1, -1},
                   true}),
    [](const auto &info) { return std::string(info.param.name); });
