// The search across the chat logs, over a small set of logs written as the renderer writes
// them.
#include "conversation/LogSearch.h"

#include "LogFixture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "PrintQString.h"

using namespace parloo;
using namespace parloo::test;

namespace {

// Each test gets a fresh temporary folder holding the three fixture logs. SetUp fails the test if
// writing them fails.
class LogSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteLogFixture(m_dir.path())); }

    // Lists the account's logs and runs the search synchronously, joining every batch into one
    // list. The default account is "100", and an empty account covers every account, as the rows
    // below show. ownName gives the user's name as the logs spell it. A false return is reported,
    // but the hits gathered are still returned.
    QList<LogHit> Search(const QString &query, const QString &account = QStringLiteral("100"))
    {
        LogSearchRequest request;
        request.files = ChatLogFiles(m_dir.path(), account);
        request.query = query;
        request.ownName = QStringLiteral("Me");
        QList<LogHit> hits;
        std::atomic<bool> cancel{false};
        EXPECT_TRUE(SearchLogs(request, cancel, [&](QList<LogHit> batch) { hits += batch; }));
        return hits;
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(LogSearchTest, QueriesFindTheirLinesWhateverCaseAccentsAndBreaks)
{
    struct Row {
        const char16_t *query;
        const char *account;
        // "file:line" of each hit, in order
        std::vector<std::string> hits;
    };
    // A line number is the zero-based index within the log, so 100200:1 is Jean's second line.
    // "hello world" and "hello\tworld" match "hello\n\rworld", but "helloworld" does not, so a
    // break acts as whitespace and is not dropped. A query of spaces alone finds nothing.
    const Row rows[] = {
        {u"cafe", "100", {"100200:1", "100300:0"}},  // accents and case
        {u"CAFÉ", "100", {"100200:1", "100300:0"}},
        {u"Prêt, ON", "100", {"100200:1"}},
        {u"hello world", "100", {"100200:2"}},  // a line break in the message
        {u"hello\tworld", "100", {"100200:2"}},
        {u"helloworld", "100", {}},
        {u"dupont", "100", {"100200:1", "100200:3"}},  // the sender's name
        {u"a < b & c", "100", {"100200:3"}},  // the text as shown, not its markup
        {u"font", "100", {}},  // nor the tags
        {u"zzz", "100", {}},
        {u"   ", "100", {}},
        {u"cafe", "", {"100200:1", "100300:0", "999200:0"}},  // every account
        {u"cafe", "999", {"999200:0"}},
    };
    for (const Row &r : rows) {
        const QString query = QString::fromUtf16(r.query);
        std::vector<std::string> got;
        for (const LogHit &h : Search(query, QString::fromLatin1(r.account)))
            got.push_back(QFileInfo(h.file.path).completeBaseName().toStdString() + ":" +
                          std::to_string(h.line));
        EXPECT_EQ(got, r.hits) << query.toStdString() << " in " << r.account;
    }
}

TEST_F(LogSearchTest, AHitNamesTheBuddyTheDateAndTheLineAroundIt)
{
    const QList<LogHit> hits = Search(QStringLiteral("voit a MIDI"));
    ASSERT_EQ(hits.size(), 1);
    const LogHit &h = hits[0];
    EXPECT_EQ(h.file.buddyId, QStringLiteral("200"));
    EXPECT_EQ(h.file.accountId, QStringLiteral("100"));
    EXPECT_EQ(h.buddyName, QStringLiteral("Jean Dupont"));
    EXPECT_EQ(h.date, kMonday);
    // The query has no accents and different case. contextStart and contextLength still mark the
    // accented original inside the context.
    EXPECT_EQ(h.context.mid(h.contextStart, h.contextLength), QStringLiteral("voit à midi"));
    EXPECT_TRUE(h.context.contains(QStringLiteral("Le café est prêt, on se voit à midi ?")));
    // The buddy is named even where the user spoke first, and in a log where only the buddy did.
    EXPECT_EQ(Search(QStringLiteral("salut"))[0].buddyName, QStringLiteral("Jean Dupont"));
    EXPECT_EQ(Search(QStringLiteral("hello there"))[0].buddyName, QStringLiteral("Bob Smith"));
    // Which match of its log a hit is: the viewer opens the log there.
    const QList<LogHit> spread = Search(QStringLiteral("e"));
    ASSERT_GE(spread.size(), 3);
    EXPECT_EQ(spread[0].occurrence, 0);
    EXPECT_GT(spread[1].occurrence, spread[0].occurrence);
    // And how many come after it in its log, counted to the log's end.
    const QList<LogHit> cafe = Search(QStringLiteral("cafe"));
    ASSERT_EQ(cafe.size(), 2);
    EXPECT_EQ(cafe[0].occurrencesAfter, 0);  // the only one in Jean's log
    EXPECT_EQ(cafe[1].occurrencesAfter, 0);
    const QList<LogHit> hello = Search(QStringLiteral("hello"));
    ASSERT_EQ(hello.size(), 2);
    EXPECT_EQ(hello[0].file.buddyId, QStringLiteral("200"));
    EXPECT_EQ(hello[0].occurrencesAfter, 0);
    // For every hit in one log, occurrence + 1 + occurrencesAfter must equal that log's match
    // count. The first loop takes the value from the log's last hit, and the second checks each
    // hit against it.
    int total = 0;
    for (const LogHit &h : spread)
        if (h.file.path == spread[0].file.path)
            total = h.occurrence + 1 + h.occurrencesAfter;
    for (const LogHit &h : spread)
        if (h.file.path == spread[0].file.path)
            EXPECT_EQ(h.occurrence + 1 + h.occurrencesAfter, total) << h.line;
}

TEST_F(LogSearchTest, ALongLineShowsOnlyThePartAroundTheHit)
{
    const QString path = m_dir.filePath(QStringLiteral("100400.htm"));
    ASSERT_TRUE(WriteLog(
        path, {LoggedLine(QStringLiteral("Ann"), kMonday,
                          QString(200, u'x') + QStringLiteral(" needle ") + QString(200, u'y'))}));
    const QList<LogHit> hits = Search(QStringLiteral("needle"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_LT(hits[0].context.size(), 140);
    EXPECT_EQ(hits[0].context.mid(hits[0].contextStart, 6), QStringLiteral("needle"));
    // The context is cut to fewer than 140 characters and opens with U+2026 to mark the cut.
    // contextStart indexes the cut text.
    EXPECT_TRUE(hits[0].context.startsWith(QChar(0x2026)));
}

TEST_F(LogSearchTest, HitsArriveInBatchesAndACancelStopsTheSearch)
{
    // Five logs of 1,000 matching lines: a log's hits go out once the log is read.
    for (int buddy = 0; buddy < 5; ++buddy) {
        QStringList lines;
        for (int i = 0; i < 1000; ++i)
            lines << LoggedLine(QStringLiteral("Ann"), kMonday, QStringLiteral("match %1").arg(i));
        ASSERT_TRUE(WriteLog(m_dir.filePath(QStringLiteral("10050%1.htm").arg(buddy)), lines));
    }
    LogSearchRequest request;
    request.files = ChatLogFiles(m_dir.path(), QStringLiteral("100"));
    request.query = QStringLiteral("match");
    std::atomic<bool> cancel{false};
    int batches = 0;
    qsizetype total = 0;
    EXPECT_TRUE(SearchLogs(
        request, cancel,
        [&](QList<LogHit> batch) {
            ++batches;
            total += batch.size();
        },
        0));
    EXPECT_EQ(total, 5000);
    EXPECT_GT(batches, 1);

    total = 0;
    EXPECT_FALSE(SearchLogs(
        request, cancel,
        [&](QList<LogHit> batch) {
            total += batch.size();
            // The callback sets cancel on the first batch, so the search returns false before
            // every hit has arrived. cancel is still false here because the first run never set
            // it.
            cancel = true;
        },
        0));
    EXPECT_LT(total, 5000);
}

TEST(LogSearch, OnlyLogFilesOfTheAccountAreRead)
{
    QTemporaryDir dir;
    // Only names made of the account's digits, then buddy digits, then .htm count. 100.htm has no
    // buddy part, notes and 100abc are not all digits, and 1002.txt has the wrong extension.
    for (const char *name : {"100200.htm", "100.htm", "notes.htm", "100abc.htm", "1002.txt"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QList<LogFile> files = ChatLogFiles(dir.path(), QStringLiteral("100"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].buddyId, QStringLiteral("200"));
    // With an empty account, every name of digits with .htm is taken, including 100.htm. An
    // account of "../1" gives nothing.
    EXPECT_EQ(ChatLogFiles(dir.path(), QString()).size(), 2);  // 100.htm and 100200.htm
    EXPECT_TRUE(ChatLogFiles(dir.path(), QStringLiteral("../1")).isEmpty());
}

TEST(LogSearch, FoldingKeepsPositionsOfTheOriginalText)
{
    const QString text = QStringLiteral("Re\u0301sume\u0301  CAFÉ\n\rbar");
    const auto found =
        SearchFolding::FindAll(text, SearchFolding::Fold(QStringLiteral("résumé café")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(text.mid(found[0].first, found[0].second),
              QStringLiteral("Re\u0301sume\u0301  CAFÉ"));
}
