/*
 * Tests the history replay, which reads a page of past messages and hands them to the front-end
 * through Session.MainWindow. Buddy messages go to MessageArrived and the user's own go to
 * showOwnHistoryMessage, whose result can end the replay. RecordingFront keeps both kinds. The
 * fixture fills the shared Session under DataLock with a user id, a buddy list that supplies
 * sender names and an empty Shown record, and TearDown detaches the front again. Two further tests
 * cover reading unread conversations from the chat display script and decoding the user's own
 * texts.
 */
#include "protocol/History.h"
#include "session/Session.h"

#include <gtest/gtest.h>
#include <vector>

using namespace parloo;

namespace {
// Records what the history replay hands to the front-end.
class RecordingFront : public SessionEvents {
public:
    // The other callbacks do nothing; these tests check only the two message paths.
    void post(int, int) override {}
    void MessageArrived(std::unique_ptr<TMSg> msg) override { received.push_back(std::move(msg)); }
    void typingNotice(uint32_t, uint32_t) override {}
    void ownPictureLoaded(const QImage &) override {}
    void bannerWorkerDue() override {}
    // Keeps the own message and answers with openPages; false makes the replay stop, as
    // NoPageForOwnMessageStopsTheReplay checks.
    bool showOwnHistoryMessage(std::unique_ptr<TMSg> msg) override
    {
        own.push_back(std::move(msg));
        return openPages;
    }
    // Messages in the order they were handed over: received for buddies, own for the user's.
    std::vector<std::unique_ptr<TMSg>> received, own;
    bool openPages = true;
};

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Session is shared and guarded by DataLock, so its fields are written under the lock.
        std::lock_guard lock(Session.DataLock);
        Session.UserId = QStringLiteral("100");
        // The sender's name comes from the buddy list, here as an offline friend.
        Session.BuddyList = {QStringLiteral("X300:Someone Else"), QStringLiteral("X200:Zo\\u0161")};
        Session.MainWindow = &front;
        Session.Shown.clear();
    }
    void TearDown() override
    {
        // Cleared first, so nothing still holding the session can call into a fixture that is
        // going away.
        Session.MainWindow = nullptr;
        std::lock_guard lock(Session.DataLock);
        Session.BuddyList.clear();
    }
    RecordingFront front;
};

// Three entries: a buddy text, the user's own text (from 100, the UserId) and an empty buddy text.
// The empty one is not handed over, so the replay counts 2 and received holds one.
const char *kPlain =
    R"({"history":[{"msg":{"text":"hello\nthere"},"from":200,"to":100,"time":1292000000000,"s":1},)"
    R"({"msg":{"text":"mine http:\\\/\\\/x \u00e9"},"from":100,"to":200,"time":1292000001000,"s":1},)"
    R"({"msg":{"text":""},"from":200,"to":100,"time":1292000002000,"s":1}]})";
}  // namespace

TEST_F(HistoryTest, PlainAndEscapedMarkersReadTheSame)
{
    QString escaped = QString::fromUtf8(kPlain);
    // Puts a backslash before every quote, the form the markers take inside a script string; both
    // forms must give the same messages.
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    for (const QString &text : {QString::fromUtf8(kPlain), escaped}) {
        SCOPED_TRACE(text.toStdString());
        front.received.clear();
        front.own.clear();
        // HistoryShow::All hands over every non-empty entry without consulting Shown.
        EXPECT_EQ(ShowHistoryMessages(text, HistoryShow::All), 2);
        ASSERT_EQ(front.received.size(), 1u);
        EXPECT_EQ(front.received[0]->FromId, QStringLiteral("200"));
        EXPECT_EQ(front.received[0]->ToId, QStringLiteral("100"));
        EXPECT_EQ(front.received[0]->Time, QStringLiteral("1292000000000"));
        // The "\n" in the entry becomes an LF CR pair, as in ChatTextLines.
        EXPECT_EQ(front.received[0]->Text, QStringLiteral("hello\n\rthere"));
        EXPECT_EQ(front.received[0]->FromName, QStringLiteral("Zo\\u0161"));
        EXPECT_TRUE(front.received[0]->IsHistory);
        EXPECT_FALSE(front.received[0]->IsLive);
        ASSERT_EQ(front.own.size(), 1u);
        EXPECT_EQ(front.own[0]->ToId, QStringLiteral("200"));
        EXPECT_TRUE(front.own[0]->Text.startsWith(QStringLiteral("mine http:")));
        EXPECT_TRUE(front.own[0]->Text.endsWith(QStringLiteral(" \u00e9")));
    }
}

TEST_F(HistoryTest, EscapedQuotesAndSlashesInTexts)
{
    // The escaped quote and the "}" inside the text must end neither the text nor the entry, and
    // "\/" decodes to "/".
    const QString plain = QStringLiteral(
        R"({"history":[{"msg":{"text":"she said \"yes\"}, then \/left"},"from":200,"to":100,"time":5,"s":1}]})");
    QString escaped = plain;
    // Backslashes are doubled before quotes are escaped, so each existing escape survives one more
    // level of quoting.
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    for (const QString &text : {plain, escaped}) {
        SCOPED_TRACE(text.toStdString());
        front.received.clear();
        EXPECT_EQ(ShowHistoryMessages(text, HistoryShow::All), 1);
        ASSERT_EQ(front.received.size(), 1u);
        EXPECT_EQ(front.received[0]->Text, QStringLiteral(R"(she said "yes"}, then /left)"));
        EXPECT_EQ(front.received[0]->Time, QStringLiteral("5"));
    }
}

TEST_F(HistoryTest, NoPageForOwnMessageStopsTheReplay)
{
    front.openPages = false;
    QString text = QString::fromUtf8(kPlain);
    text.append(
        QString::fromUtf8(R"({"msg":{"text":"later"},"from":200,"to":100,"time":1,"s":1})"));
    ShowHistoryMessages(text, HistoryShow::All);
    // The own message got no page, so the replay stopped there and only the buddy message before
    // it was handed over.
    EXPECT_EQ(front.received.size(), 1u);
    EXPECT_EQ(front.own.size(), 1u);
}

// The replay tells apart what was read before (history) from what came while the client was
// away in a conversation this run had shown (arrived: shown and logged); a buddy, the user, then
// the buddy again, each a second apart.
TEST_F(HistoryTest, ReplayMarksOnlyWhatCameWhileAway)
{
    // Entries at 1000, 2000 and 3000; the middle one is the user's, so at most two buddy messages
    // reach received.
    const QString replay = QStringLiteral(
        R"({"history":[{"msg":{"text":"first"},"from":200,"to":100,"time":1000,"s":1},)"
        R"({"msg":{"text":"answer"},"from":100,"to":200,"time":2000,"s":1},)"
        R"({"msg":{"text":"later"},"from":200,"to":100,"time":3000,"s":1}]})");
    struct Row {
        const char *name;
        qint64 shownBefore;  // time of a buddy message shown before the replay; 0: none
        std::vector<bool> arrived;  // per buddy message handed over
    };
    // With nothing shown before, both buddy messages are history. After "first" at 1000 was shown,
    // it is not handed over again and "later" at 3000 counts as arrived. With a message shown at
    // 500, both are newer and both arrived.
    for (const Row &row : {Row{"FirstSignIn", 0, {false, false}},
                           Row{"ResumedAfterTheFirst", 1000, {true}},
                           Row{"ResumedBeforeAll", 500, {true, true}}}) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty Shown record begun for user 100.
        Session.Shown.clear();
        Session.Shown.beginSession(QStringLiteral("100"));
        if (row.shownBefore > 0)
            Session.Shown.markShown(QStringLiteral("200"), QStringLiteral("200"), row.shownBefore,
                                    row.shownBefore == 1000 ? QStringLiteral("first")
                                                            : QStringLiteral("older"));
        front.received.clear();
        // No HistoryShow argument, unlike the tests above.
        ShowHistoryMessages(replay);
        std::vector<bool> arrived;
        for (const auto &m : front.received) {
            // A handed-over message is always either live or history, never both.
            EXPECT_EQ(m->IsLive, !m->IsHistory);
            arrived.push_back(m->IsLive);
        }
        EXPECT_EQ(arrived, row.arrived);
    }
}

// ChatDisplayText cuts the chat display argument so that it ends at "}" before "</script>", and
// gives an empty text when the script is absent. UnreadConversationIds keeps the ids whose "m" is
// above 0, in page order: 200 (m 2) and 400 (m 1), but not 300 (m 0) or 500 (no m).
TEST(HistoryDisplay, UnreadConversations)
{
    const QString page =
        QStringLiteral("<script>window.chatDisplay = new ChatDisplay({\\\"state\\\":1, "
                       "{\\\"200\\\":{\\\"m\\\":2}, {\\\"300\\\":{\\\"m\\\":0}"
                       ",\\\"400\\\":{\\\"m\\\":1},\\\"500\\\":{\\\"x\\\":1}}});</script>");
    const QString display = ChatDisplayText(page);
    EXPECT_TRUE(display.endsWith(QLatin1Char('}')));
    EXPECT_FALSE(display.contains(QLatin1String("</script>")));
    EXPECT_EQ(UnreadConversationIds(display),
              (QStringList{QStringLiteral("200"), QStringLiteral("400")}));
    EXPECT_TRUE(ChatDisplayText(QStringLiteral("<html>no chat</html>")).isEmpty());
}

TEST(HistoryDisplay, OwnTextDecoding)
{
    EXPECT_EQ(OwnHistoryText(QStringLiteral("a\\/b\\nc\\td \\\"q\\\" \\u00e9t\\u00e9")),
              QStringLiteral("a/b\n\rc\td \"q\" \u00e9t\u00e9"));
}
