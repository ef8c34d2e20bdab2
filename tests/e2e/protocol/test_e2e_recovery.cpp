// Every message once: the channel falls behind its window, is replaced, or answers nothing at
// once for ever; what the client shows is counted message by message.
#include "SessionFixture.h"

#include "protocol/Channel.h"
#include "protocol/History.h"
#include "session/Http.h"

#include <QRegularExpression>

#include <map>

using namespace parloo;
using namespace parloo::test;
using sim::FaultKind;

namespace {

const QString kChloe = QStringLiteral("573920001");
const QString kAnna = QStringLiteral("100000111111111");
constexpr int kFlood = 150;  // more than the channel's window of 100 events

QString numbered(const QString &tag, int i) { return QStringLiteral("%1 %2").arg(tag).arg(i); }

// What the front-end was handed of the numbered messages "<tag> N": N in the order shown.
std::vector<int> shownNumbers(Recorder &rec, const QString &tag)
{
    const QRegularExpression re(QStringLiteral("^%1 (\\d+)$").arg(QRegularExpression::escape(tag)));
    std::vector<int> out;
    std::lock_guard lock(rec.m);
    for (const TMSg &m : rec.messages) {
        const auto match = re.match(m.Text);
        if (match.hasMatch())
            out.push_back(match.captured(1).toInt());
    }
    return out;
}

// Each of 0 .. count-1 shown once, in order (nothing else of the tag).
void expectEachOnceInOrder(Recorder &rec, const QString &tag, int count)
{
    ASSERT_TRUE(rec.waitFor(
        [&] {
            int n = 0;
            for (const TMSg &m : rec.messages)
                n += m.Text.startsWith(tag + QLatin1Char(' '));
            return n >= count;
        },
        30s))
        << "shown: " << shownNumbers(rec, tag).size() << " of " << count;
    std::vector<int> want(count);
    for (int i = 0; i < count; ++i)
        want[i] = i;
    EXPECT_EQ(shownNumbers(rec, tag), want);
}

}  // namespace

// ---------------------------------------------------------------- the channel skips events

struct GapRow {
    const char *name;
    // The message whose arrival (the front-end still busy with it) lets the flood come.
    QString trigger;
    QString triggerFrom;
    QString floodFrom;
    bool duringSignInReplay = false;
};

class GapRecovery : public SessionFixture, public ::testing::WithParamInterface<GapRow> {};

TEST_P(GapRecovery, EveryMessageOnceAndInOrder)
{
    const GapRow &row = GetParam();
    const QString tag = QStringLiteral("flood");
    // While the front-end shows the trigger, the worker that delivers it waits: the flood
    // overflows the channel's window meanwhile.
    rec.onMessage = [&, fired = false](const TMSg &m) mutable {
        if (fired || m.Text != row.trigger)
            return;
        fired = true;
        for (int i = 0; i < kFlood; ++i)
            sim.injectMessage(row.floodFrom, me.id, numbered(tag, i));
    };
    if (row.duringSignInReplay) {
        // The replay after sign-in shows the unread message; the channel starts after it.
        rec.dispatch = false;
        sim.injectMessage(row.triggerFrom, me.id, row.trigger);
        ASSERT_EQ(signIn(me.email, me.password), Notify::SignedIn);
        StartBuddyListWorker();
        ASSERT_TRUE(rec.waitForPost(Notify::BuddyListReady));
        QString home;
        {
            std::lock_guard lock(Session.DataLock);
            home = Session.HomePage;
        }
        FetchRecentConversations(home);
        StartChannelWorker();
    } else {
        signInFully();
        sim.injectMessage(row.triggerFrom, me.id, row.trigger);
    }
    expectEachOnceInOrder(rec, tag, kFlood);
    // What the channel still held after the jump came again live: shown once all the same.
    sim.injectMessage(row.floodFrom, me.id, QStringLiteral("after"));
    ASSERT_TRUE(rec.waitFor([&] {
        return std::any_of(rec.messages.begin(), rec.messages.end(),
                           [](const TMSg &m) { return m.Text == QLatin1String("after"); });
    }));
    std::vector<int> want(kFlood);
    for (int i = 0; i < kFlood; ++i)
        want[i] = i;
    EXPECT_EQ(shownNumbers(rec, tag), want);
    std::lock_guard lock(rec.m);
    EXPECT_EQ(rec.count(Notify::SessionLost), 0);
    EXPECT_EQ(rec.count(Notify::MessagesMissed), 0);  // nothing to tell: all came back
    // Read back as messages that arrived: shown and logged, not as replayed history.
    for (const TMSg &m : rec.messages)
        if (m.Text.startsWith(tag))
            EXPECT_FALSE(m.IsHistory) << m.Text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, GapRecovery,
    ::testing::Values(
        // The flood's conversation is open: its first message was shown before.
        GapRow{"JumpWhileThePageIsOpen", QStringLiteral("page opened"), kChloe, kChloe},
        // Another buddy's message holds the worker; the flood's sender was never shown.
        GapRow{"JumpWithTheConversationClosed", QStringLiteral("hello"), kAnna, kChloe},
        GapRow{"JumpDuringTheSignInReplay", QStringLiteral("while you were away"), kAnna, kChloe,
               true}),
    [](const auto &info) { return std::string(info.param.name); });

// What the channel skipped cannot be read back (the home page's list of unread conversations,
// or the histories, answer errors for as long as it tries): the front-end is told that messages
// may be missing, rather than only stderr.
class UnrecoverableGap : public SessionFixture,
                         public ::testing::WithParamInterface<const char *> {};

TEST_P(UnrecoverableGap, TellsTheFrontEnd)
{
    signInFully();
    rec.onMessage = [&, fired = false](const TMSg &m) mutable {
        if (fired || m.Text != QLatin1String("hold"))
            return;
        fired = true;
        sim.addFault({FaultKind::ServerError, QStringLiteral("www"),
                      QString::fromLatin1(GetParam())});  // for ever
        for (int i = 0; i < kFlood; ++i)
            sim.injectMessage(kChloe, me.id, numbered(QStringLiteral("lost"), i));
    };
    sim.injectMessage(kAnna, me.id, QStringLiteral("hold"));
    ASSERT_TRUE(rec.waitForPost(Notify::MessagesMissed, 30s));
    std::lock_guard lock(rec.m);
    EXPECT_EQ(rec.count(Notify::SessionLost), 0);  // the session goes on
}

INSTANTIATE_TEST_SUITE_P(Unreadable, UnrecoverableGap,
                         ::testing::Values("/home.php", "/ajax/chat/history.php"),
                         [](const auto &info) {
                             return std::string(info.index == 0 ? "UnreadList" : "Histories");
                         });

TEST_F(SessionFixture, MessageSeenLiveAndAgainInItsHistoryShowsOnce)
{
    signInFully();
    sim.injectMessage(kChloe, me.id, QStringLiteral("once"));
    ASSERT_TRUE(rec.waitFor([&] { return !rec.messages.empty(); }));
    // A replay of the home page (as after a sign-in) and the history itself bring it again.
    const QString home = SessionGet(ServiceUrl(QStringLiteral("/home.php")));
    FetchRecentConversations(home);
    ShowHistoryMessages(
        SessionGet(ServiceUrl(QStringLiteral("/ajax/chat/history.php?id=%1&__a=1").arg(kChloe))));
    EXPECT_GE(requestsTo(QStringLiteral("/ajax/chat/history.php")).size(), 2);
    std::lock_guard lock(rec.m);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_TRUE(rec.messages[0].IsLive);
}

TEST_F(SessionFixture, MovedChannelReadsBackWhatTheOldOneHeld)
{
    signInFully();
    waitForLaterPoll();
    // The events wait in the channel when it is moved; the new one starts after them.
    rec.onMessage = [&, fired = false](const TMSg &m) mutable {
        if (fired || m.Text != QLatin1String("hold"))
            return;
        fired = true;
        for (int i = 0; i < 5; ++i)
            sim.injectMessage(kChloe, me.id, numbered(QStringLiteral("moved"), i));
        sim.moveChannel(me.id);
    };
    sim.injectMessage(kAnna, me.id, QStringLiteral("hold"));
    expectEachOnceInOrder(rec, QStringLiteral("moved"), 5);
}

// ---------------------------------------------------------------- answers at once with nothing

struct InstantRow {
    const char *name;
    FaultKind kind;
};

class InstantAnswers : public SessionFixture, public ::testing::WithParamInterface<InstantRow> {};

TEST_P(InstantAnswers, NoBusyLoopAndNoPileOfNotices)
{
    signInFully();
    waitForLaterPoll();
    sim.clearRecords();
    sim.addFault({GetParam().kind, QStringLiteral("channel")});  // for ever
    const auto channelPolls = [](const QList<sim::RecordedRequest> &reqs) {
        return std::count_if(reqs.begin(), reqs.end(), [](const sim::RecordedRequest &r) {
            return r.hostRole == QLatin1String("channel");
        });
    };
    // Asked again at once, for ever, these would be hundreds in three seconds.
    EXPECT_FALSE(sim.waitFor([&](const QList<sim::RecordedRequest> &reqs,
                                 const QList<sim::Action> &) { return channelPolls(reqs) >= 15; },
                             3s))
        << channelPolls(sim.requests()) << " polls";
    {
        std::lock_guard lock(rec.m);
        EXPECT_LT(rec.typing.size(), 15u);
    }
    sim.clearFaults();
    sim.injectMessage(kChloe, me.id, QStringLiteral("still here"));
    EXPECT_TRUE(rec.waitFor([&] {
        return std::any_of(rec.messages.begin(), rec.messages.end(),
                           [](const TMSg &m) { return m.Text == QLatin1String("still here"); });
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstantAnswers,
    ::testing::Values(InstantRow{"SequenceNumberBeyondAnyInteger", FaultKind::SeqOverflow},
                      InstantRow{"MessageWithoutText", FaultKind::ChannelEmptyMessage},
                      InstantRow{"TypingWithoutSender", FaultKind::ChannelAnonymousTyping}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- back on the network

TEST_F(SessionFixture, NetworkBackAsksAHeldPollAgainAtOnce)
{
    // A poll held for long, as after a sleep on a connection that may be dead.
    sim.setHoldTime(30s);
    signInFully();
    const auto polls = [](const QList<sim::RecordedRequest> &reqs) {
        return std::count_if(reqs.begin(), reqs.end(), [](const sim::RecordedRequest &r) {
            return r.hostRole == QLatin1String("channel");
        });
    };
    const qsizetype before = polls(sim.requests());
    NetworkBack();
    EXPECT_TRUE(sim.waitFor([&](const QList<sim::RecordedRequest> &reqs,
                                const QList<sim::Action> &) { return polls(reqs) > before; },
                            5s));
    sim.injectMessage(kChloe, me.id, QStringLiteral("after the wake-up"));
    EXPECT_TRUE(rec.waitFor([&] { return !rec.messages.empty(); }));
    std::lock_guard lock(rec.m);
    EXPECT_EQ(rec.count(Notify::SessionLost), 0);
}
