/*
 * Tests the chat-log storage layer. ChatLogPath builds a log's path from a folder and two decimal
 * ids. ChatLogWriter appends lines as UTF-16 LE with one byte-order mark and CRLF after each line,
 * and RewriteLogLine does the same by rewriting the whole file. ReadLogPage and LogViewerDocument
 * read logs back for the viewer. The append path is checked line for line against the rewrite
 * path, against /proc counters for reading the file or holding descriptors, and against files that
 * are replaced, cut short or deleted between writes. Files are built from raw bytes with Utf16 and
 * kBom so each test controls the exact encoding.
 */
#include "conversation/ChatLog.h"
#include "conversation/DisplayDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include "PrintQString.h"

using namespace parloo;

namespace {

// Writes each UTF-16 unit low byte first, with no mark; for example, u'é' gives E9 00. The loop
// stops at the first zero unit, so the input must be null-terminated and cannot hold an embedded
// NUL. Surrogate pairs pass through as two units.
QByteArray Utf16(const char16_t *text)
{
    QByteArray bytes;
    for (const char16_t *p = text; *p; ++p) {
        bytes += char(*p & 0xFF);
        bytes += char(*p >> 8);
    }
    return bytes;
}

// The UTF-16 LE byte-order mark that every log built by these tests starts with.
const QByteArray kBom("\xFF\xFE", 2);

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing ASSERT here returns only from this helper, not from the calling test.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(ChatLogPath, JoinsTheFolderAndBothDecimalIds)
{
    // The ids are joined with no separator, so "1000" and "2000" give 10002000.htm. The second
    // case shows that a folder with a trailing slash does not get a doubled separator.
    EXPECT_EQ(ChatLogPath(QStringLiteral("/data/Parloo For FaceBook"), QStringLiteral("1000"),
                          QStringLiteral("2000")),
              QStringLiteral("/data/Parloo For FaceBook/10002000.htm"));
    EXPECT_EQ(ChatLogPath(QStringLiteral("/data/"), QStringLiteral("1"), QStringLiteral("2")),
              QStringLiteral("/data/12.htm"));
}

TEST(ChatLogPath, RejectsIdsThatAreNotDecimal)
{
    // An id must be non-empty ASCII digits. Full-width digits count as digits in Unicode but are
    // still rejected. The 21-digit entry is refused too, so the length is bounded.
    const QString rejected[] = {
        QString(),
        QStringLiteral("12a"),
        QStringLiteral("../12"),
        QStringLiteral("-1"),
        QStringLiteral("1 2"),
        QStringLiteral("1/2"),
        QStringLiteral("1\\2"),
        QStringLiteral("\uFF11\uFF12"),  // full-width digits
        QStringLiteral("0x10"),
        QStringLiteral("123456789012345678901"),
    };
    for (const QString &id : rejected) {
        // Each bad id is tried in both positions; an empty path means the call refused.
        EXPECT_TRUE(ChatLogPath(QStringLiteral("/d"), QStringLiteral("1000"), id).isEmpty())
            << id.toStdString();
        EXPECT_TRUE(ChatLogPath(QStringLiteral("/d"), id, QStringLiteral("2000")).isEmpty())
            << id.toStdString();
    }
}

TEST(AppendLogLine, TwoLinesGiveBomUtf16LeAndCrLfAfterEach)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12.htm"));
    ChatLogWriter writer;
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("<b>A</b>")));
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("\u00e9\u4e2d")));
    // The mark appears once, at the start. Each line, including non-ASCII text, is followed by
    // CRLF, and the second append adds no second mark.
    EXPECT_EQ(ReadAll(path), kBom + Utf16(u"<b>A</b>\r\n\u00e9\u4e2d\r\n"));
}

TEST(AppendLogLine, FailsWithoutTheFolderAndLeavesNothing)
{
    QTemporaryDir dir;
    // The parent folder does not exist, and the writer must neither create it nor leave a file.
    const QString path = dir.filePath(QStringLiteral("missing/12.htm"));
    ChatLogWriter writer;
    EXPECT_FALSE(writer.AppendLogLine(path, QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(path));
}

// Chat logs are the user's alone: a new log is made 0600, and an older, wider one is tightened
// by the next write, whichever way the line is written.
TEST(AppendLogLine, LogsAreReadableByTheUserAlone)
{
    constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr QFileDevice::Permissions kWide =
        kPrivate | QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // existing decides whether a file with wide permissions is made first; rewrite picks
    // RewriteLogLine instead of the writer.
    struct Row {
        const char *what;
        bool existing;
        bool rewrite;
    };
    for (const Row &r :
         {Row{"a new log", false, false}, Row{"an older log", true, false},
          Row{"an older log, rewritten", true, true}, Row{"a new log, rewritten", false, true}}) {
        SCOPED_TRACE(r.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("12.htm"));
        if (r.existing) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(kBom + Utf16(u"old\r\n"));
            old.close();
            // kWide includes write access for others, so the check proves an existing file is
            // tightened and not just created with a narrow mode.
            ASSERT_TRUE(QFile::setPermissions(path, kWide));
        }
        ChatLogWriter writer;
        ASSERT_TRUE(r.rewrite ? RewriteLogLine(path, QStringLiteral("x"))
                              : writer.AppendLogLine(path, QStringLiteral("x")));
        // The current-user bits are masked off before comparing, so only the owner, group and
        // other bits are compared with owner read and write.
        EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  kPrivate);
    }
}

// Appending gives the lines the whole-file method gives, whatever the file held and whatever
// breaks the lines carry.
struct StartCase {
    // name labels the case, with spaces turned into underscores in the test name. bytes is written
    // before the first line only when exists is true.
    const char *name;
    bool exists;
    QByteArray bytes;
};

class AppendKeepsTheLinesOfTheRewrite : public ::testing::TestWithParam<StartCase> {};

// Reads a file as a reader sees it, decoded and then split, so the two writers are compared by
// lines and not by raw bytes.
QStringList LinesOf(const QString &path) { return SplitLogLines(DecodeLogBytes(ReadAll(path))); }

TEST_P(AppendKeepsTheLinesOfTheRewrite, ForEveryStartingFile)
{
    QTemporaryDir dir;
    const QString appended = dir.filePath(QStringLiteral("a.htm"));
    const QString rewritten = dir.filePath(QStringLiteral("b.htm"));
    if (GetParam().exists) {
        WriteAll(appended, GetParam().bytes);
        WriteAll(rewritten, GetParam().bytes);
    }
    // The lines cover an empty line, an embedded LF, a CR at the end, a lone CR, CRLF, and LF CR
    // with doubled CRs, so both paths must treat every kind of break the same way.
    const QString lines[] = {
        QStringLiteral("one"),           QString(),
        QStringLiteral("with\nbreak"),   QStringLiteral("four"),
        QStringLiteral("five\r"),        QStringLiteral("six"),
        QStringLiteral("lone\rCR"),      QStringLiteral("CR\r\nLF"),
        QStringLiteral("\n\rLF CR\r\r"), QStringLiteral("last"),
    };
    ChatLogWriter writer;
    for (const QString &line : lines) {
        ASSERT_TRUE(writer.AppendLogLine(appended, line));
        ASSERT_TRUE(RewriteLogLine(rewritten, line));
        // Comparing after each line makes a failure name the line that caused the files to
        // diverge.
        ASSERT_EQ(LinesOf(appended), LinesOf(rewritten))
            << GetParam().name << " after " << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AppendKeepsTheLinesOfTheRewrite,
    ::testing::Values(StartCase{"missing", false, {}}, StartCase{"empty", true, {}},
                      StartCase{"bom only", true, kBom},
                      StartCase{"two lines", true, kBom + Utf16(u"a\r\nb\r\n")},
                      StartCase{"final break missing", true, kBom + Utf16(u"a\r\nb")},
                      StartCase{"final lone CR", true, kBom + Utf16(u"a\r\nb\r")},
                      StartCase{"final lone LF", true, kBom + Utf16(u"a\r\nb\n")},
                      StartCase{"LF CR inside", true, kBom + Utf16(u"a\n\rb\r\n")},
                      StartCase{"no bom", true, Utf16(u"a\r\nb\r\n")},
                      StartCase{"odd length", true, kBom + Utf16(u"a\r\n") + "x"},
                      StartCase{"empty lines", true, kBom + Utf16(u"\r\n\r\n")}),
    [](const auto &info) {
        // gtest test names allow only letters, digits and underscores, so "bom only" becomes
        // "bom_only".
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

// Bytes this process has read so far, from any file.
qint64 BytesRead()
{
    // On Linux, rchar counts the bytes this process has read from any source. The function returns
    // -1 when /proc is missing or the line is absent.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Appending never reads the log, whatever it holds and whatever breaks a message or a sender's
// name carries: a lone CR made every later line read and rewrite the whole file.
TEST(AppendLogLine, NeverReadsTheLog)
{
    if (BytesRead() < 0)
        GTEST_SKIP() << "no /proc/self/io";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12.htm"));
    // The repeated line is 48 UTF-16 units, or 96 bytes, and 40000 copies make 3,840,000 bytes
    // after the mark.
    const QByteArray old =
        kBom +
        Utf16(u"<font>Bob: old line of a long log<br /></font>\r\n").repeated(40000);  // about 4 MB
    WriteAll(path, old);
    struct stat before {};
    // The inode is recorded so that replacing the log with a new file would show up as a changed
    // inode.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    ChatLogWriter writer;
    const qint64 read0 = BytesRead();
    for (const QString &line : {QStringLiteral("first"), QStringLiteral("Bob\rMallory: lone CR"),
                                QStringLiteral("after\nLF"), QStringLiteral("last")})
        ASSERT_TRUE(writer.AppendLogLine(path, line));
    // A budget of 4096 bytes read for four appends leaves room for small reads but not for a pass
    // over the 3.8 MB log.
    EXPECT_LT(BytesRead() - read0, 4096);

    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the log was rewritten";
    const QByteArray now = ReadAll(path);
    EXPECT_TRUE(now.startsWith(old));
    // Each break inside a line becomes a CRLF line end. "Bob\rMallory: lone CR" and "after\nLF"
    // each give two lines, so four calls add six lines.
    EXPECT_EQ(now.mid(old.size()),
              Utf16(u"first\r\nBob\r\nMallory: lone CR\r\nafter\r\nLF\r\nlast\r\n"));
}

TEST(AppendLogLine, RepairsAFileMissingItsFinalBreakLikeTheRewrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12.htm"));
    WriteAll(path, kBom + Utf16(u"first\r\ncut sh"));
    ChatLogWriter writer;
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("next")));
    // The cut line keeps its bytes and gets a CRLF before "next", rather than being joined to it.
    EXPECT_EQ(ReadAll(path), kBom + Utf16(u"first\r\ncut sh\r\nnext\r\n"));
}

TEST(AppendLogLine, NoticesAFileChangedOrDeletedBehindItsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12.htm"));
    ChatLogWriter writer;
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("a")));
    // The replacement ends without a break and holds a bare LF. The expected bytes keep it and add
    // CRLF before "b", so the writer goes by the file's current end, not by what it last wrote.
    WriteAll(path, kBom + Utf16(u"x\nyz"));  // someone else's content, same writer after it
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("b")));
    EXPECT_EQ(ReadAll(path), kBom + Utf16(u"x\nyz\r\nb\r\n"));
    ASSERT_TRUE(QFile::remove(path));  // the clear-history link deletes the log
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("c")));
    // After the file is deleted, the next append makes a new file that starts with the mark.
    EXPECT_EQ(ReadAll(path), kBom + Utf16(u"c\r\n"));
}

// The writer keeps a log open between lines: a file put in its place (saved whole by the log
// viewer, restored from a backup) gets the next line, not the file that went.
TEST(AppendLogLine, WritesToTheFileNowAtThePath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12.htm"));
    ChatLogWriter writer;
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("a")));
    const QString other = dir.filePath(QStringLiteral("other.htm"));
    WriteAll(other, kBom + Utf16(u"saved\r\n"));
    // rename swaps the directory entry for the other file. A writer that kept writing through its
    // old descriptor would put "b" into the unlinked file.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
              0);
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("b")));
    EXPECT_EQ(ReadAll(path), kBom + Utf16(u"saved\r\nb\r\n"));
    // After Close, the next append still lands after the existing content, with no second mark.
    writer.Close(path);
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("c")));
    EXPECT_EQ(ReadAll(path), kBom + Utf16(u"saved\r\nb\r\nc\r\n"));
}

// Messages from a crowd of buddies without pages are all logged, without a file left open for
// each of them.
TEST(AppendLogLine, ManyLogsDoNotHoldAFileEach)
{
    // Each entry under /proc/self/fd is one open descriptor. The listing's own descriptor is
    // counted in both measurements, so it cancels out.
    const auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    QTemporaryDir dir;
    ChatLogWriter writer;
    const qsizetype before = openFiles();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(writer.AppendLogLine(dir.filePath(QStringLiteral("1%1.htm").arg(i)),
                                             QStringLiteral("r%1").arg(round)));
    // Two hundred paths were written twice with at most 40 more descriptors left open, so the
    // writer cannot keep one per log. Each file must then hold one mark and both rounds in order.
    EXPECT_LE(openFiles() - before, 40);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("1%1.htm").arg(i))),
                  kBom + Utf16(u"r0\r\nr1\r\n"))
            << i;
}

TEST(LogViewerDocument, WrapsTheLinesInTheDisplayDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12.htm"));
    // A missing file gives no document.
    EXPECT_FALSE(LogViewerDocument(path).has_value());

    WriteAll(path, kBom + Utf16(u"<b>one</b>\r\ntwo\r\n"));
    // The document is kDisplayHead, then the lines joined by CRLF with no final break and no mark,
    // then kDisplayTail.
    EXPECT_EQ(LogViewerDocument(path).value(),
              QString(kDisplayHead) + QStringLiteral("<b>one</b>\r\ntwo") + QString(kDisplayTail));

    // A file with no mark is read as UTF-8 here, and its bare LF comes out as CRLF.
    WriteAll(path, QByteArray("caf\xC3\xA9\nend"));  // UTF-8 without a byte-order mark
    EXPECT_EQ(LogViewerDocument(path).value(),
              QString(kDisplayHead) + QStringLiteral("caf\u00e9\r\nend") + QString(kDisplayTail));
}

// The viewer reads a log a page at a time from its end: read back to the start, the pages give
// every line of the file once, in order, whatever the page size, the encoding and the breaks.
TEST(ReadLogPage, PagesBackToTheStartGiveEveryLineOnce)
{
    // The text mixes CRLF, lone CR, lone LF, empty lines and a character stored as a surrogate
    // pair. It splits into eight lines, which SplitLogLines must agree with.
    const QString text = QStringLiteral(
        "<b>one</b>\r\n\r\ntwo \u00e9\u4e2d\U0001F600\rthree\nfour\r\n\r\nsix\r\nseven");
    // The lambda writes the mark for the chosen byte order, then each UTF-16 unit in that order.
    const auto utf16 = [](const QString &t, bool le) {
        QByteArray b = le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (const QChar c : t) {
            const char16_t u = c.unicode();
            b += char(le ? u & 0xFF : u >> 8);
            b += char(le ? u >> 8 : u & 0xFF);
        }
        return b;
    };
    const struct {
        const char *what;
        QByteArray bytes;
    } files[] = {
        {"UTF-16 LE", utf16(text, true)},
        {"UTF-16 LE, final break", utf16(text + QStringLiteral("\r\n"), true)},
        {"UTF-16 BE", utf16(text, false)},
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8() + "\n"},
    };
    const QStringList expected = SplitLogLines(text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12.htm"));
    for (const auto &f : files) {
        WriteAll(path, f.bytes);
        for (const int lines : {1, 2, 3, 100}) {
            SCOPED_TRACE(std::string(f.what) + ", " + std::to_string(lines) + " lines a page");
            QStringList all;
            qint64 end = -1;
            for (int pages = 0; pages < 20; ++pages) {
                // An end of -1 starts at the file's end, and each later call passes the previous
                // page's begin, so the pages walk backwards. The line cap is checked below. The
                // byte cap of 1 << 20 is far above the file size, so only the line count bounds
                // these pages.
                const std::optional<LogPage> page = ReadLogPage(path, end, lines, 1 << 20);
                ASSERT_TRUE(page.has_value());
                EXPECT_LE(page->lines.size(), lines);
                // Pages arrive from the end backwards, so each one is put in front of those
                // already read.
                all = page->lines + all;
                if (!page->hasEarlier)
                    break;
                // begin must strictly fall, so the loop cannot repeat a page. The cap of 20 pages
                // is above the eight that a one-line page needs.
                ASSERT_LT(page->begin, end < 0 ? f.bytes.size() : end);
                end = page->begin;
            }
            EXPECT_EQ(all, expected);
        }
    }
}

// A page holds no line that starts more than its bytes before its end; a single longer line
// comes cut. Nothing is read when the file is missing.
TEST(ReadLogPage, APageIsBoundedInBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12.htm"));
    EXPECT_FALSE(ReadLogPage(path).has_value());
    EXPECT_FALSE(LogViewerDocument(path).has_value());
    // An empty file, a mark alone, and a mark followed by half a character each give a page with
    // no lines and nothing earlier.
    for (const QByteArray &empty : {QByteArray(), kBom, kBom + "x"}) {  // "x": half a character
        WriteAll(path, empty);
        const std::optional<LogPage> none = ReadLogPage(path);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->lines.isEmpty()) << empty.toHex().constData();
        EXPECT_FALSE(none->hasEarlier);
    }

    WriteAll(path, kBom + Utf16(u"aaaa\r\nbb\r\ncc\r\n"));
    // A cap of 18 bytes is 9 units. The file has 15 units after the mark, so the window is
    // "\nbb\r\ncc\r\n", and the lone LF ending "aaaa" gives no line. Bytes remain before the
    // window, so hasEarlier is true.
    std::optional<LogPage> page = ReadLogPage(path, -1, 100, 2 * 9);  // "\nbb\r\ncc\r\n"
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lines, (QStringList{QStringLiteral("bb"), QStringLiteral("cc")}));
    EXPECT_TRUE(page->hasEarlier);
    // This window of 3 units holds only the end of "aaaa". That part comes back cut as "a", and
    // hasEarlier stays true.
    page = ReadLogPage(path, page->begin, 100, 2 * 3);  // "a\r\n" of "aaaa\r\n"
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lines, QStringList{QStringLiteral("a")});  // cut: the line is longer
    EXPECT_TRUE(page->hasEarlier);

    // The file is 300000 units, or 600000 bytes, with no break. With default arguments it still
    // comes back whole, as one line.
    const QString big(300000, u'x');
    WriteAll(path, kBom + Utf16(reinterpret_cast<const char16_t *>(big.utf16())));
    page = ReadLogPage(path);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->lines.size(), 1);
    EXPECT_EQ(page->lines.first().size(), 300000);
}

}  // namespace
