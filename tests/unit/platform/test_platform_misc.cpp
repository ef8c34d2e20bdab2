/*
 * Tests the desktop helpers: the XDG folders, finding the program's data folder, autostart desktop
 * entries and their Exec line, quoting for Exec, locale to language and geo ids, the
 * single-instance lock, opening outside web addresses and naming the keys of global hotkeys.
 * TempXdgHome points XDG_CONFIG_HOME and XDG_DATA_HOME at a temporary folder in SetUp, and
 * InstallTree builds install layouts under it, so lookups run on files the test controls. The
 * variables are set for each test and not put back afterwards.
 */
#include "platform/Autostart.h"
#include "platform/GlobalHotkeys.h"
#include "platform/PortalShortcuts.h"
#include "platform/LocaleIds.h"
#include "platform/ShellOpen.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace parloo;

namespace {

// Points the XDG folders at a temporary directory for the length of a test.
class TempXdgHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Set in SetUp, before the functions under test read them; the test below shows the
        // folders follow them when called.
        setenv("XDG_CONFIG_HOME", qPrintable(m_dir.filePath(QStringLiteral("config"))), 1);
        setenv("XDG_DATA_HOME", qPrintable(m_dir.filePath(QStringLiteral("data"))), 1);
    }
    QString path(const QString &rel) const { return m_dir.filePath(rel); }
    QTemporaryDir m_dir;
};

QString readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty string.
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

}  // namespace

using SpecialFoldersTest = TempXdgHome;

TEST_F(SpecialFoldersTest, FoldersFollowTheXdgVariables)
{
    EXPECT_EQ(ConfigFolder(), path(QStringLiteral("config/Parloo for Facebook/")));
    // The configuration and data folder names differ in capitals; both end in a slash.
    EXPECT_EQ(DataFolder(), path(QStringLiteral("data/Parloo For FaceBook/")));
    EXPECT_EQ(AutostartEntry::defaultPath(),
              path(QStringLiteral("config/autostart/parloo.desktop")));
    // ConfigFolder only names the folder, it does not create it.
    EXPECT_FALSE(QFileInfo::exists(ConfigFolder()));  // named, not created
}

TEST(SpecialFolders, ProgramFolderIsBesideTheExecutableWhenItHoldsLangs)
{
    // Test programs sit in bin/ beside links to the data folders.
    const QString folder = ProgramFolder();
    EXPECT_TRUE(folder.endsWith(u'/'));
    // ProgramFolder is the executable's folder when a Langs folder sits there.
    EXPECT_EQ(folder, QFileInfo(ExecutablePath()).absolutePath() + u'/');
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("Langs")).isDir());
}

// Lays out files under a temporary folder: an executable, data folders, desktop entries.
class InstallTree : public TempXdgHome {
protected:
    // Creates parent folders and sets the owner's execute bit, so the file counts as an
    // executable; the same helper writes desktop entries with other text.
    QString makeFile(const QString &rel, const QByteArray &text = "#!/bin/sh\n")
    {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return p;
    }
    QString makeDir(const QString &rel)
    {
        QDir().mkpath(path(rel));
        return path(rel);
    }
};

using ProgramFolderTest = InstallTree;

TEST_F(ProgramFolderTest, BuildTreeThenInstalledPrefixThenConfiguredPrefix)
{
    // The build tree: data beside the executable wins, even with an installed tree around it.
    const QString built = makeFile(QStringLiteral("build/bin/parloo"));
    makeDir(QStringLiteral("build/bin/Langs"));
    makeDir(QStringLiteral("build/share/parloo/Langs"));
    // Langs beside the executable wins over share/parloo/Langs in the parent tree.
    EXPECT_EQ(ProgramFolderFor(built), path(QStringLiteral("build/bin/")));

    // Installed into a prefix: <prefix>/share/parloo, wherever the prefix is.
    const QString installed = makeFile(QStringLiteral("prefix/bin/parloo"));
    makeDir(QStringLiteral("prefix/share/parloo/Langs"));
    // With no Langs beside it, <prefix>/share/parloo is used, where prefix is the folder above
    // bin.
    EXPECT_EQ(ProgramFolderFor(installed), path(QStringLiteral("prefix/share/parloo/")));

    // Neither (a data folder without Langs does not count): the configured prefix.
    const QString stray = makeFile(QStringLiteral("stray/bin/parloo"));
    // A data folder that holds only Sounds is not enough.
    makeDir(QStringLiteral("stray/share/parloo/Sounds"));
    EXPECT_EQ(ProgramFolderFor(stray), QStringLiteral(PARLOO_DATA_INSTALL_DIR "/"));
    // An empty path also falls back to the configured data folder, with a slash added.
    EXPECT_EQ(ProgramFolderFor(QString()), QStringLiteral(PARLOO_DATA_INSTALL_DIR "/"));
}

using AutostartExecTest = InstallTree;

TEST_F(AutostartExecTest, TheInstalledEntrysExecWhenItStartsThisExecutable)
{
    const QString exe = makeFile(QStringLiteral("usr/bin/parloo"));
    const QString other = makeFile(QStringLiteral("elsewhere/bin/parloo"));
    const QString entry = makeFile(QStringLiteral("usr/share/applications/parloo.desktop"), {});
    // The entry is found in share/applications under the executable's prefix; another prefix
    // without one gives an empty string.
    EXPECT_EQ(InstalledDesktopEntry(exe), entry);
    EXPECT_EQ(InstalledDesktopEntry(other), QString());  // no entry beside it: the build tree

    const QByteArray savedPath = qgetenv("PATH");
    struct Row {
        QByteArray exec;  // Exec line of the installed entry
        QString path;  // PATH of the session
        QString expected;  // Exec of the autostart entry
    };
    // The absolute path of the running executable, used whenever the installed Exec cannot be
    // shown to start it.
    const QString own = exe;
    // Exec=parloo is used only when PATH leads to this executable; a field code such as %U is
    // dropped. A quoted absolute path is kept as written even with an empty PATH. Broken quoting,
    // an empty Exec or an Exec found only in an action group give the executable's own path.
    const Row rows[] = {
        {"Exec=parloo\n", path(QStringLiteral("usr/bin")), QStringLiteral("parloo")},
        {"Exec=parloo %U\n", path(QStringLiteral("usr/bin")), QStringLiteral("parloo")},
        // The name on PATH is another program (an older copy): the running one is named.
        {"Exec=parloo\n", path(QStringLiteral("elsewhere/bin")), own},
        {"Exec=parloo\n", path(QStringLiteral("nowhere")), own},
        {"Exec=\"" + exe.toUtf8() + "\"\n", QString(), u'"' + exe + u'"'},  // kept as written
        {"Exec=\"parloo\n", path(QStringLiteral("usr/bin")), own},  // broken quoting
        {"Exec=\n", path(QStringLiteral("usr/bin")), own},
        {"[Desktop Action New]\nExec=parloo\n", path(QStringLiteral("usr/bin")), own},
    };
    for (const Row &row : rows) {
        makeFile(QStringLiteral("usr/share/applications/parloo.desktop"),
                 QByteArray("[Desktop Entry]\nType=Application\n") + row.exec);
        // PATH is changed for each row and put back from savedPath after the loop.
        qputenv("PATH", row.path.toUtf8());
        EXPECT_EQ(AutostartExec(exe, entry), row.expected) << row.exec.constData();
    }
    qputenv("PATH", savedPath);
    // Without an installed entry the executable's own path is used.
    EXPECT_EQ(AutostartExec(exe, QString()), own);
}

TEST_F(AutostartExecTest, TheWrittenEntryUsesTheInstalledExec)
{
    const QString exe = makeFile(QStringLiteral("usr/bin/parloo"));
    makeFile(QStringLiteral("usr/share/applications/parloo.desktop"),
             "[Desktop Entry]\nType=Application\nExec=parloo\n");
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", path(QStringLiteral("usr/bin")).toUtf8());
    // The written entry takes its Exec from the installed one, so with PATH leading to usr/bin it
    // is "parloo".
    AutostartEntry entry(AutostartEntry::defaultPath(), exe);
    ASSERT_TRUE(entry.set(true));
    // PATH is put back before the checks so a failing check cannot leave it changed.
    qputenv("PATH", savedPath);
    EXPECT_TRUE(readAll(entry.path()).contains(QStringLiteral("\nExec=parloo\n")));
    ASSERT_TRUE(entry.set(false));
    EXPECT_FALSE(QFile::exists(entry.path()));
}

using AutostartTest = TempXdgHome;

TEST_F(AutostartTest, SetWritesAnEntryForTheExecutableAndClearRemovesIt)
{
    // The executable's path is written as Exec as it is, since it needs no quoting.
    AutostartEntry entry(AutostartEntry::defaultPath(), QStringLiteral("/opt/parloo/bin/parloo"));
    EXPECT_FALSE(entry.isSet());
    ASSERT_TRUE(entry.set(true));
    EXPECT_TRUE(entry.isSet());
    const QString text = readAll(entry.path());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/opt/parloo/bin/parloo\n")));
    ASSERT_TRUE(entry.set(false));
    EXPECT_FALSE(QFile::exists(entry.path()));
    EXPECT_FALSE(entry.isSet());
    // set(false) with no file to remove still succeeds.
    EXPECT_TRUE(entry.set(false));  // nothing to remove is fine
}

TEST_F(AutostartTest, AHiddenOrEmptyEntryDoesNotCount)
{
    // isSet reads the file: Hidden=true, or an empty Exec, means the entry does not count even
    // though the file exists.
    AutostartEntry entry(path(QStringLiteral("parloo.desktop")), QStringLiteral("/usr/bin/parloo"));
    ASSERT_TRUE(entry.set(true));
    QFile f(entry.path());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Hidden=true\n");
    f.close();
    EXPECT_FALSE(entry.isSet());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Desktop Entry]\nExec=\n");
    f.close();
    EXPECT_FALSE(entry.isSet());
}

TEST(DesktopExec, PathsAreQuotedWhenTheyNeedIt)
{
    // A plain path is unchanged. A space needs double quotes; inside them a double quote and $ get
    // a backslash; % is doubled whether or not quotes are needed.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("/usr/bin/parloo"), QStringLiteral("/usr/bin/parloo")},
        {QStringLiteral("/home/a b/parloo"), QStringLiteral("\"/home/a b/parloo\"")},
        {QStringLiteral("/x/\"q\"/p"), QStringLiteral("\"/x/\\\"q\\\"/p\"")},
        {QStringLiteral("/x/$HOME/p"), QStringLiteral("\"/x/\\$HOME/p\"")},
        {QStringLiteral("/x/100%/p"), QStringLiteral("\"/x/100%%/p\"")},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(DesktopExecQuote(in), out) << in.toStdString();
}

TEST(LocaleIdsTest, LocalesGiveTheWindowsIds)
{
    struct Row {
        const char *locale;
        uint16_t langId;
        int32_t geoId;
    };
    // pt_TL gives 7299303, the same geo id as Timor-Leste in the language tests; the C locale
    // gives 0 for both ids.
    const Row rows[] = {
        {"en_US", 0x0409, 0xF4},
        {"en_GB", 0x0809, 0xF2},
        {"fr_FR", 0x040C, 0x54},
        {"fr_CA", 0x0C0C, 0x27},
        {"hr_HR", 0x041A, 0x6C},
        {"sr_RS", 0x081A, 0x10F},
        {"it_IT", 0x0410, 0x76},
        {"pt_BR", 0x0416, 0x20},
        {"de_AT", 0x0C07, 0x0E},
        {"pt_TL", 0x0416, 7299303},
        {"C", 0, 0},
    };
    for (const Row &r : rows) {
        const QLocale l(QLatin1String(r.locale));
        EXPECT_EQ(WindowsLanguageId(l), r.langId) << r.locale;
        EXPECT_EQ(WindowsGeoId(l), r.geoId) << r.locale;
    }
    // A lower-case code is accepted; "-" and an empty code give 0.
    EXPECT_EQ(GeoIdForIsoCode(QStringLiteral("us")), 0xF4);
    EXPECT_EQ(GeoIdForIsoCode(QStringLiteral("-")), 0);
    EXPECT_EQ(GeoIdForIsoCode(QString()), 0);
}

TEST(LocaleIdsTest, TheNationTableRunsFrom2ToTimorLeste)
{
    const auto nations = GeoNations();
    // The table holds at least 260 nations, each geo id appears only once, and it runs from "2" to
    // "6F60E7".
    ASSERT_GE(nations.size(), 260u);
    EXPECT_STREQ(nations.front().geoHex, "2");
    EXPECT_EQ(QString::fromUtf16(nations.front().name), QStringLiteral("Antigua and Barbuda"));
    QSet<QString> seen;
    for (const GeoNation &n : nations) {
        const QString geo = QLatin1String(n.geoHex);
        EXPECT_FALSE(seen.contains(geo)) << n.geoHex;
        seen.insert(geo);
    }
    EXPECT_STREQ(nations.back().geoHex, "6F60E7");
}

TEST(SingleInstanceTest, ASecondCopyIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    // The run folder does not exist yet, so acquire must create it.
    const QString lock = dir.filePath(QStringLiteral("run/PRLFB_instance"));
    auto first = std::make_unique<SingleInstance>(lock);
    ASSERT_TRUE(first->acquire());
    // Asking again while holding the lock succeeds and keeps it.
    EXPECT_TRUE(first->acquire());  // asking again keeps it
    // Another process's view of the same lock.
    QLockFile other(lock);
    // A separate QLockFile on the same path stands for another process: it cannot take the lock
    // while the first holds it.
    EXPECT_FALSE(other.tryLock(0));
    // Destroying the first SingleInstance frees the lock for the next one.
    first.reset();
    SingleInstance second(lock);
    EXPECT_TRUE(second.acquire());
}

TEST(SingleInstanceTest, ALockLeftByADeadProcessIsTakenOver)
{
    QTemporaryDir dir;
    const QString lock = dir.filePath(QStringLiteral("PRLFB_instance"));
    // The lock file format: pid, application name, host name.
    QFile f(lock);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The pid is written with this program's name and this host's name, so the lock looks as if a
    // copy of this program on this machine had left it; acquire takes it over.
    f.write(QByteArray::number(0x7ffffffe) + "\n" +
            QFileInfo(ExecutablePath()).fileName().toUtf8() + "\n" +
            QSysInfo::machineHostName().toUtf8() + "\n");
    f.close();
    SingleInstance instance(lock);
    EXPECT_TRUE(instance.acquire());
}

TEST(ShellOpenTest, OnlyWebAddressesFromOutsideAreOpened)
{
    // Only http and https addresses with a host are accepted, the scheme in any case; file,
    // javascript, ftp, a bare path, an address without a host and an empty address are not.
    const std::pair<const char *, bool> rows[] = {
        {"http://www.parloo.example/download", true},
        {"HTTPS://example.com/a?b=c", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"/usr/bin/xterm", false},
        {"http://", false},
        {"", false},
    };
    for (const auto &[address, ok] : rows)
        EXPECT_EQ(IsSafeOutsideUrl(QUrl(QLatin1String(address))), ok) << address;
    // OpenOutsideUrl refuses the same addresses IsSafeOutsideUrl does, so the file address is
    // never opened.
    EXPECT_FALSE(OpenOutsideUrl(QStringLiteral("file:///etc/passwd")));
}

// The key of a combination as the X server and the desktop portal name it.
TEST(GlobalHotkeyKeys, X11KeysymAndPortalTrigger)
{
    using K = QKeyCombination;
    // Letters give the lower-case keysym and trigger. Modifiers come in the order CTRL, ALT,
    // SHIFT. The keypad modifier changes the keysym (0xffb7) but not the trigger, which stays "7".
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // combination, keysym, portal trigger
    const std::tuple<K, uint32_t, const char *> rows[] = {
        {K(Qt::AltModifier, Qt::Key_C), 0x63, "ALT+c"},
        {K(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_C), 0x63, "ALT+SHIFT+c"},
        {K(Qt::ControlModifier | Qt::AltModifier, Qt::Key_5), 0x35, "CTRL+ALT+5"},
        {K(none, Qt::Key_F6), 0xffc3, "F6"},
        {K(Qt::ShiftModifier, Qt::Key_F24), 0xffd5, "SHIFT+F24"},
        {K(Qt::ControlModifier, Qt::Key_Home), 0xff50, "CTRL+Home"},
        {K(none, Qt::Key_Escape), 0xff1b, "Esc"},
        {K(Qt::ControlModifier, Qt::Key_Comma), 0x2c, "CTRL+,"},
        {K(Qt::KeypadModifier, Qt::Key_7), 0xffb7, "7"},
        {K(none, Qt::Key_VolumeUp), 0x1008ff13, "Volume Up"},
    };
    for (const auto &[keys, keysym, trigger] : rows) {
        EXPECT_EQ(X11Keysym(keys), keysym) << trigger;
        EXPECT_EQ(PortalTrigger(keys).toStdString(), trigger);
    }
    // An unknown key gives keysym 0 and an empty trigger.
    EXPECT_EQ(X11Keysym(K(Qt::Key_unknown)), 0u);
    EXPECT_TRUE(PortalTrigger(K(Qt::Key_unknown)).isEmpty());
}
