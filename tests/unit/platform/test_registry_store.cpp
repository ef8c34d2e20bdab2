/*
 * Tests the registry store behind the program's settings: an in-memory store that exports and
 * imports registry-editor text, a key object that reads and writes typed values, the date
 * encoding, and a store kept in a file. MemoryRegistryStore holds keys and values with names
 * compared without regard to case, and its text form must survive a round trip and skip broken
 * lines. RegistryKey opens a key, writes through it and commits to the store when it closes.
 * FileRegistryStore, passed where a MemoryRegistryStore& is expected, touches the disk only on
 * commit. Its saves must leave the file private, skip unchanged data, see outside edits, and never
 * leave a half-written file.
 */
#include "platform/RegistryKey.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace parloo;

namespace {

// Keys are given without their hive; the export adds the HKEY_CURRENT_USER prefix, as the check on
// the subkey header shows.
const QString kKey = QStringLiteral("Software\\Facebook Chat Client");

// A file that cannot be opened reads as an empty array rather than failing, so comparing a missing
// file just gives a mismatch.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The ASSERT inside this void helper only returns from the helper, so a caller whose write failed
// goes on and fails at its own later checks.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

}  // namespace

// Covers each kind of value and the awkward ones: the largest dword, non-ASCII text, quotes and
// backslashes in a name and a value, line breaks, an empty string, the nameless value, binary with
// and without bytes, and a subkey.
TEST(RegistryText, EveryTypeSurvivesExportAndImport)
{
    MemoryRegistryStore a;
    const QString sub = kKey + QStringLiteral("\\someone@example.com");
    a.setValue(kKey, QStringLiteral("isSoundMessage"), RegistryValue::fromDword(1));
    // The highest dword must come back as an unsigned value, not a negative one or a parse
    // failure.
    a.setValue(kKey, QStringLiteral("ProxyType"), RegistryValue::fromDword(0xFFFFFFFF));
    a.setValue(kKey, QStringLiteral("CurrentLang"),
               RegistryValue::fromString(QStringLiteral("Français.lang")));
    a.setValue(kKey, QStringLiteral("Quoted \"name\" \\ here"),
               RegistryValue::fromString(QStringLiteral("C:\\a \"b\"")));
    a.setValue(kKey, QStringLiteral("MultiLine"),
               RegistryValue::fromString(QStringLiteral("one\n\rtwo")));
    a.setValue(kKey, QStringLiteral("Empty"), RegistryValue::fromString(QString()));
    // An empty name stands for the key's nameless value, which must round-trip like any other.
    a.setValue(kKey, QString(), RegistryValue::fromString(QStringLiteral("default value")));
    a.setValue(kKey, QStringLiteral("Lastdayx@y"),
               RegistryValue::fromBinary(QByteArray::fromHex("0000000000a0e340")));
    a.setValue(kKey, QStringLiteral("NoBytes"), RegistryValue::fromBinary(QByteArray()));
    a.setValue(sub, QStringLiteral("SortList"), RegistryValue::fromDword(0));

    const QString text = a.exportText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Windows Registry Editor Version 5.00\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"isSoundMessage\"=dword:00000001")));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "[HKEY_CURRENT_USER\\Software\\Facebook Chat Client\\someone@example.com]")));

    MemoryRegistryStore b;
    // The second store starts empty, so everything it holds afterwards came from the text.
    b.importText(text);
    for (const QString &key : {kKey, sub}) {
        ASSERT_EQ(a.valueNames(key), b.valueNames(key)) << key.toStdString();
        for (const QString &name : a.valueNames(key))
            EXPECT_EQ(a.value(key, name), b.value(key, name)) << name.toStdString();
    }
    // Exporting what was imported gives the same text, so the value order and formatting stay the
    // same across a round trip.
    EXPECT_EQ(b.exportText(), text);
}

// Each bad line is dropped on its own and the lines after it still load: a value before any
// header, an unclosed name, bad or nine-digit dwords, no '=', a bad hex digit, an unsupported hex
// type, trailing junk, garbage, and a comment. A key outside HKEY_CURRENT_USER and a header
// missing its ']' drop their whole section.
TEST(RegistryText, BadLinesAreSkippedAndEverythingElseLoads)
{
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n"
                                        "\r\n"
                                        "\"Orphan\"=dword:00000001\r\n"  // before any key
                                        "[HKEY_CURRENT_USER\\Software\\Facebook Chat Client]\r\n"
                                        "\"First\"=dword:00000002\r\n"
                                        "\"Unterminated=dword:00000001\r\n"
                                        "\"BadDword\"=dword:xyz\r\n"
                                        "\"TooLong\"=dword:123456789\r\n"
                                        "\"NoEquals\" dword:00000001\r\n"
                                        "\"BadHex\"=hex:0g,11\r\n"
                                        "\"UnknownType\"=hex(7):41,00,00,00\r\n"
                                        "\"Trailing\"=\"text\" junk\r\n"
                                        "garbage line\r\n"
                                        "; a comment\r\n"
                                        "\"Second\"=\"two\"\r\n"
                                        "\"Wrapped\"=hex:01,02,\\\r\n"
                                        "  03,04\r\n"
                                        "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                                        "\"Foreign\"=dword:00000001\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Broken\r\n"
                                        "\"UnderBrokenHeader\"=dword:00000001\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Facebook Chat Client]\r\n"
                                        "\"Third\"=dword:00000003\r\n");
    MemoryRegistryStore s;
    s.importText(text);
    // The names keep their order of first appearance, and the key's second section adds to the
    // first rather than replacing it.
    EXPECT_EQ(s.valueNames(kKey),
              (QStringList{QStringLiteral("First"), QStringLiteral("Second"),
                           QStringLiteral("Wrapped"), QStringLiteral("Third")}));
    // A hex line ending in a backslash continues on the next line, so 01,02 and 03,04 join into
    // four bytes.
    EXPECT_EQ(s.value(kKey, QStringLiteral("Wrapped"))->bytes, QByteArray::fromHex("01020304"));
    EXPECT_FALSE(s.keyExists(QStringLiteral("Software\\Other")));
    EXPECT_FALSE(s.keyExists(QStringLiteral("Software\\Broken")));
}

TEST(RegistryStoreNames, ValueNamesAndKeysIgnoreCase)
{
    MemoryRegistryStore s;
    s.setValue(kKey, QStringLiteral("RememberwindowSize"), RegistryValue::fromDword(0));
    // The same key and value in another case address the same entry: the dword is overwritten, not
    // added beside it.
    s.setValue(QStringLiteral("software\\FACEBOOK chat client"),
               QStringLiteral("REMEMBERWINDOWSIZE"), RegistryValue::fromDword(1));
    EXPECT_EQ(s.valueNames(kKey),
              QStringList{QStringLiteral("RememberwindowSize")});  // first spelling kept
    EXPECT_EQ(s.value(kKey, QStringLiteral("RememberWindowSize"))->dword, 1u);
    // Both spellings lead to one key, so only the two levels of the path are listed.
    EXPECT_EQ(s.keys().size(), 2);  // "Software" and its child
    // Deleting matches the name without regard to case and reports whether something was removed;
    // a second delete finds nothing.
    EXPECT_TRUE(s.deleteValue(kKey, QStringLiteral("rememberWINDOWsize")));
    EXPECT_FALSE(s.value(kKey, QStringLiteral("RememberWindowSize")));
    EXPECT_FALSE(s.deleteValue(kKey, QStringLiteral("RememberWindowSize")));
}

TEST(RegistryKeyAccess, OpeningAndTypedReads)
{
    MemoryRegistryStore s;
    RegistryKey key(s);
    // Opening a missing key without permission to create it fails, creates nothing and commits
    // nothing.
    EXPECT_FALSE(key.openKeyReadOnly(kKey));
    EXPECT_FALSE(key.openKey(kKey, false));
    EXPECT_FALSE(s.keyExists(kKey));
    EXPECT_EQ(s.commitCount(), 0);

    ASSERT_TRUE(key.openKey(kKey, true));
    key.writeBool(QStringLiteral("Flag"), true);
    key.writeInteger(QStringLiteral("Number"), -5);
    key.writeString(QStringLiteral("Text"), QStringLiteral("x"));
    key.writeDate(QStringLiteral("Day"), QDate(2010, 6, 1));
    // Closing a key opened for writing commits the store once, whatever the number of writes.
    EXPECT_TRUE(key.closeKey());
    EXPECT_EQ(s.commitCount(), 1);

    ASSERT_TRUE(key.openKeyReadOnly(kKey));
    EXPECT_EQ(key.readBool(QStringLiteral("Flag")), true);
    EXPECT_EQ(key.readInteger(QStringLiteral("Number")), -5);
    EXPECT_EQ(key.readString(QStringLiteral("Text")), QStringLiteral("x"));
    EXPECT_EQ(key.readDate(QStringLiteral("Day")), QDate(2010, 6, 1));
    // Another type than asked for gives nothing.
    EXPECT_FALSE(key.readBool(QStringLiteral("Text")));
    EXPECT_FALSE(key.readString(QStringLiteral("Flag")));
    EXPECT_FALSE(key.readDate(QStringLiteral("Number")));
    EXPECT_FALSE(key.readInteger(QStringLiteral("Day")));
    // A read-only key writes nothing.
    key.writeBool(QStringLiteral("Flag"), false);
    EXPECT_EQ(s.value(kKey, QStringLiteral("Flag"))->dword, 1u);
    key.closeKey();
    EXPECT_EQ(s.commitCount(), 1);
}

// A date is stored as eight bytes holding a double counting days from 30 December 1899. For
// example, 31 December 1899 is day 1 and 1 January 1900 is day 2, and earlier dates are negative.
TEST(RegistryDate, DaysSince30December1899)
{
    struct Row {
        QDate date;
        double days;
    };
    const Row rows[] = {{QDate(1899, 12, 30), 0},
                        {QDate(1900, 1, 1), 2},
                        {QDate(2010, 1, 1), 40179},
                        {QDate(1899, 12, 29), -1}};
    for (const Row &r : rows) {
        const QByteArray bytes = EncodeRegistryDate(r.date);
        ASSERT_EQ(bytes.size(), 8);
        double d;
        // Reading the double straight from the bytes assumes a little-endian host, matching the
        // stored layout.
        memcpy(&d, bytes.constData(), 8);  // little-endian machine
        EXPECT_EQ(d, r.days) << r.date.toString().toStdString();
        EXPECT_EQ(DecodeRegistryDate(bytes), r.date);
    }
    // A time of day in the stored value is ignored.
    double withTime = 40179.75;
    EXPECT_EQ(DecodeRegistryDate(QByteArray(reinterpret_cast<const char *>(&withTime), 8)),
              QDate(2010, 1, 1));
    // Any length other than eight bytes decodes to nothing.
    EXPECT_FALSE(DecodeRegistryDate(QByteArray(4, '\0')));
}

// Each test gets a fresh temporary directory, removed afterwards. The store's file sits in a
// subdirectory that does not exist yet, so a first commit must create that directory.
class FileRegistryTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString path() const
    {
        return m_dir.filePath(QStringLiteral("Parloo for Facebook/registry.reg"));
    }
};

TEST_F(FileRegistryTest, CommitWritesTheFileAndANewStoreReadsIt)
{
    {
        FileRegistryStore s(path());
        EXPECT_TRUE(s.keys().isEmpty());
        s.setValue(kKey, QStringLiteral("isSoundMessage"), RegistryValue::fromDword(1));
        // Setting a value leaves the disk alone; only the commit below writes.
        EXPECT_FALSE(QFile::exists(path()));  // nothing until the commit
        ASSERT_TRUE(s.commit());
    }
    const QByteArray text = readFile(path());
    EXPECT_TRUE(text.contains("\"isSoundMessage\"=dword:00000001"));
    // After a commit, no group or other read bit is set on the file.
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::ReadOther), 0);
    FileRegistryStore again(path());
    // A second store reads the file when it is built, and still finds the value under a name in
    // another case.
    EXPECT_EQ(again.value(kKey, QStringLiteral("issoundmessage"))->dword, 1u);
}

// The store names the user's account (once it held a password): every save leaves it readable
// by the user alone, a file made wider by an older version or by hand included.
TEST_F(FileRegistryTest, EverySaveLeavesTheFileToTheUserAlone)
{
    // Read and write for the owner only, the 0600 mode every save must leave.
    constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const struct {
        const char *what;
        QFileDevice::Permissions before;  // none: no file yet
    } rows[] = {
        {"new file", {}},
        {"0644", kPrivate | QFileDevice::ReadGroup | QFileDevice::ReadOther},
        {"0666", kPrivate | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                     QFileDevice::ReadOther | QFileDevice::WriteOther},
    };
    // Each row starts over: a missing file, or a file first given the wider mode of the row; a
    // single commit must then narrow it.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        QFile::remove(path());
        if (r.before) {
            QDir().mkpath(QFileInfo(path()).absolutePath());
            writeFile(path(), "Windows Registry Editor Version 5.00\r\n\r\n");
            ASSERT_TRUE(QFile::setPermissions(path(), r.before));
        }
        FileRegistryStore s(path());
        s.setValue(kKey, QStringLiteral("Email"), RegistryValue::fromString(QStringLiteral("a@b")));
        ASSERT_TRUE(s.commit());
        // The User flags are masked off because Qt reports them for whoever runs the test, apart
        // from the Owner flags this checks.
        EXPECT_EQ(QFile::permissions(path()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  kPrivate);
    }
}

// A window writes its size at every step of a resize: the same values again do not rewrite the
// file (each rewrite is a new file put in place of the old one), a changed one does.
TEST_F(FileRegistryTest, OnlyAChangedValueRewritesTheFile)
{
    // The inode number shows whether the file was replaced: a save that puts a new file in place
    // of the old gives it a new inode. A failed stat gives 0.
    const auto fileId = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    FileRegistryStore s(path());
    s.setValue(kKey, QStringLiteral("mwidth"), RegistryValue::fromDword(400));
    s.setValue(kKey, QStringLiteral("mHeight"), RegistryValue::fromDword(984));
    ASSERT_TRUE(s.commit());
    const ino_t first = fileId();
    ASSERT_NE(first, ino_t(0));

    s.setValue(kKey, QStringLiteral("mwidth"), RegistryValue::fromDword(400));
    // The same values, one under a name in another case, are no change, so this commit leaves the
    // file as it was.
    s.setValue(kKey, QStringLiteral("MHEIGHT"), RegistryValue::fromDword(984));
    ASSERT_TRUE(s.commit());
    EXPECT_EQ(fileId(), first);

    // The same digits stored as a string instead of a dword change the type, so this commit does
    // rewrite.
    s.setValue(kKey, QStringLiteral("mwidth"), RegistryValue::fromString(QStringLiteral("400")));
    ASSERT_TRUE(s.commit());
    EXPECT_NE(fileId(), first) << "a value of another type is a change";
    EXPECT_TRUE(readFile(path()).contains("\"mwidth\"=\"400\""));
}

// The file is written as UTF-16 with a byte order mark instead of the store's own output, and the
// accented text must come through intact.
TEST_F(FileRegistryTest, ReadsAHandEditedUtf16File)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Facebook Chat Client]\r\n"
                                        "\"WMPSong\"=\"Célia - Ça va\"\r\n");
    // The bytes FF FE mark little-endian UTF-16; the text's code units follow in host order, which
    // assumes a little-endian host.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    writeFile(path(), bytes);
    FileRegistryStore s(path());
    EXPECT_EQ(s.value(kKey, QStringLiteral("WMPSong"))->text, QStringLiteral("Célia - Ça va"));
}

TEST_F(FileRegistryTest, ChangesMadeByAnotherProgramAreSeen)
{
    FileRegistryStore s(path());
    s.setValue(kKey, QStringLiteral("WMPSong"), RegistryValue::fromString(QStringLiteral("first")));
    ASSERT_TRUE(s.commit());
    QByteArray text = readFile(path());
    text.replace("\"first\"", "\"second song\"");
    writeFile(path(), text);
    // No reopen or commit comes between the outside edit and this read, so value() must pick up
    // the file's new content by itself.
    EXPECT_EQ(s.value(kKey, QStringLiteral("WMPSong"))->text, QStringLiteral("second song"));
}

// A commit that cannot finish must report failure, keep the old file as it was, leave no stray
// file, and keep the change for a later commit.
TEST_F(FileRegistryTest, AFailedWriteLeavesTheOldFileWhole)
{
    FileRegistryStore s(path());
    s.setValue(kKey, QStringLiteral("Old"), RegistryValue::fromString(QStringLiteral("kept")));
    ASSERT_TRUE(s.commit());
    const QByteArray before = readFile(path());

    s.setValue(kKey, QStringLiteral("Big"), RegistryValue::fromString(QString(20000, u'x')));
    // The disk "fills up" half way through the new file.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the size limit raises SIGXFSZ, which would kill the process; ignoring it makes
    // the write fail with an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 4096 bytes is well under the 20000 characters of the new value, so the write stops part way.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool committed = s.commit();
    // The limit and handler are restored before any check, so a failing check cannot leave them in
    // place for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(committed);
    EXPECT_EQ(readFile(path()), before);
    // Only the store's own file is left in the directory; the partial file from the failed save
    // does not remain.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("registry.reg")});
    // Once there is room again, the next commit saves everything.
    ASSERT_TRUE(s.commit());
    FileRegistryStore again(path());
    EXPECT_EQ(again.value(kKey, QStringLiteral("Big"))->text.size(), 20000);
}

// fill takes a MemoryRegistryStore& and is given a FileRegistryStore, so the file store derives
// from the memory store. Two hundred values of 500 characters make each save large, widening the
// window in which a kill can land mid-write.
TEST_F(FileRegistryTest, AProcessKilledWhileSavingLeavesAWholeFile)
{
    // Two versions of a large store; a child saves them in turn until it is killed.
    auto fill = [](MemoryRegistryStore &s, char c) {
        for (int i = 0; i < 200; ++i)
            s.setValue(kKey, QStringLiteral("Value%1").arg(i),
                       RegistryValue::fromString(QString(500, QChar(c))));
    };
    {
        FileRegistryStore s(path());
        fill(s, 'a');
        ASSERT_TRUE(s.commit());
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        FileRegistryStore s(path());
        for (int round = 0;; ++round) {
            // Round 0 writes 'b' over the parent's 'a', and each later round flips the letter, so
            // every commit is a real change and rewrites the file.
            fill(s, round % 2 ? 'a' : 'b');
            s.commit();
            // The child signals after its fourth commit and then keeps saving forever; it ends
            // only when killed, never returning into the test.
            if (round == 3) {
                char c = 1;
                (void)!write(ready[1], &c, 1);
            }
        }
    }
    close(ready[1]);
    char c;
    // The read blocks until the child's byte arrives, so the kill lands while saves are still
    // under way.
    ASSERT_EQ(read(ready[0], &c, 1), 1);  // the child has saved a few times and goes on
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);

    FileRegistryStore after(path());
    const QStringList names = after.valueNames(kKey);
    ASSERT_EQ(names.size(), 200);
    // The letter comes from the first value, and every value must repeat it 500 times, so a file
    // mixing two saves fails.
    const QChar first = after.value(kKey, names.first())->text.at(0);
    for (const QString &n : names)
        EXPECT_EQ(after.value(kKey, n)->text, QString(500, first)) << n.toStdString();
}
