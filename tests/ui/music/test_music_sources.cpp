// The song readers against real components started by the test: Xvfb with windows of the class
// "Winamp v1.x" made here through xcb, a private D-Bus session with MPRIS players served here,
// and the "WMPSong" value in the settings store; then the three together as the music status
// reads them, tick after tick.
#include "support/ChildProcess.h"

#include "app/SocialAdapters.h"
#include "platform/Autostart.h"
#include "platform/MusicPlayers.h"
#include "platform/RegistryStore.h"
#include "protocol/SettingsBinding.h"
#include "settings/OptionsStore.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <unistd.h>

using namespace parloo;
using namespace parloo::test;

namespace {

std::string g_display;  // ":N" of the test's Xvfb, empty when none runs
std::string g_bus;  // address of the private bus, empty when none runs
// Owned here and deleted at the end of main; they stay null when the server was not started.
ChildProcess *g_xvfb = nullptr;
ChildProcess *g_dbus = nullptr;

// ---- A window of the test on the Xvfb display ----------------------------------------------

class TestWindow {
public:
    // Creates a 100x40 window on the first screen, with WM_CLASS and WM_NAME as 8-bit STRING
    // properties and _NET_WM_NAME as UTF8_STRING only when a UTF-8 title is given. The closing
    // get-input-focus round trip makes the server process every request before the reader under
    // test looks.
    TestWindow(xcb_connection_t *c, const QByteArray &wmClass, const QByteArray &latin1Title,
               const QByteArray &utf8Title = {})
        : m_c(c), m_w(xcb_generate_id(c))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_w, screen->root, 0, 0, 100, 40, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(wmClass.size()), wmClass.constData());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(latin1Title.size()), latin1Title.constData());
        if (!utf8Title.isEmpty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_w, atom("_NET_WM_NAME"),
                                atom("UTF8_STRING"), 8, uint32_t(utf8Title.size()),
                                utf8Title.constData());
        xcb_map_window(c, m_w);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
    }
    // Destroys the window and waits the same way, so the next lookup no longer finds it.
    ~TestWindow()
    {
        xcb_destroy_window(m_c, m_w);
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    // Interns the atom, creating it when absent since only_if_exists is 0. Returns XCB_ATOM_NONE
    // when there is no reply; the reply xcb allocates is freed here.
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    }
    xcb_connection_t *m_c;
    xcb_window_t m_w;
};

// "Winamp v1.x" as the class part of WM_CLASS (instance "winamp").
const QByteArray kWinamp("winamp\0Winamp v1.x\0", 20);

class XFixture : public ::testing::Test {
protected:
    // Skips when no Xvfb was started. Each test gets its own connection, closed in TearDown.
    void SetUp() override
    {
        if (g_display.empty())
            GTEST_SKIP() << "Xvfb is not installed";
        c = xcb_connect(g_display.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
    }
    void TearDown() override
    {
        if (c)
            xcb_disconnect(c);
    }
    xcb_connection_t *c = nullptr;
};

TEST_F(XFixture, WinampTitleTable)
{
    const QString display = QString::fromStdString(g_display);
    // With no window, and with a window of another class, the reader returns an empty string.
    EXPECT_EQ(ReadWinampTitle(display), QString()) << "no window";
    {
        TestWindow other(c, QByteArray("xterm\0XTerm\0", 12), "1. Not a song - Winamp");
        EXPECT_EQ(ReadWinampTitle(display), QString()) << "another class";
    }
    {
        TestWindow w(c, kWinamp, "12. Artist - Song [Stopped] - Winamp");
        EXPECT_EQ(ReadWinampTitle(display), QStringLiteral("12. Artist - Song [Stopped] - Winamp"))
            << "the title unchanged, the player's decorations included";
    }
    {
        // A 300-character title comes back as its first 254 characters.
        TestWindow w(c, kWinamp, QByteArray(300, 'x'));
        EXPECT_EQ(ReadWinampTitle(display), QString(254, QLatin1Char('x'))) << "cut";
    }
    {
        // With both names set, the UTF-8 _NET_WM_NAME is read rather than the "?" in WM_NAME.
        TestWindow w(c, kWinamp, "?", QStringLiteral("Zoë – Nocturne").toUtf8());
        EXPECT_EQ(ReadWinampTitle(display), QStringLiteral("Zoë – Nocturne"));
    }
    // With no server on ":999", the reader returns an empty string.
    EXPECT_EQ(ReadWinampTitle(QStringLiteral(":999")), QString()) << "no X server";
}

// ---- MPRIS players served by the test -------------------------------------------------------

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
public:
    // Serves PlaybackStatus and Metadata on org.mpris.MediaPlayer2.Player, with values fixed at
    // construction; the adaptor is parented to the object it serves.
    PlayerAdaptor(QObject *parent, QString status, QVariantMap meta)
        : QDBusAbstractAdaptor(parent), m_status(std::move(status)), m_meta(std::move(meta))
    {}
    QString playbackStatus() const { return m_status; }
    QVariantMap metadata() const { return m_meta; }

private:
    QString m_status;
    QVariantMap m_meta;
};

// One player on a connection of its own, under "org.mpris.MediaPlayer2.<name>".
class Player {
public:
    // Each player opens its own named bus connection, so several can own different
    // org.mpris.MediaPlayer2 names at once. The destructor reuses the connection name
    // "player-<name>" to disconnect.
    Player(const QString &name, const QString &status, const QVariantMap &meta)
        : m_name(name),
          m_bus(QDBusConnection::connectToBus(QString::fromStdString(g_bus),
                                              QStringLiteral("player-") + name))
    {
        new PlayerAdaptor(&m_object, status, meta);
        m_bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &m_object);
        m_bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + name);
    }
    ~Player()
    {
        m_bus.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.") + m_name);
        m_bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        QDBusConnection::disconnectFromBus(QStringLiteral("player-") + m_name);
    }

private:
    QString m_name;
    QObject m_object;
    QDBusConnection m_bus;
};

// A null title or an empty artist list leaves its key out, so rows can test metadata missing a
// field; artists are stored as a string list.
QVariantMap meta(const QString &title, const QStringList &artists)
{
    QVariantMap m;
    if (!title.isNull())
        m.insert(QStringLiteral("xesam:title"), title);
    if (!artists.isEmpty())
        m.insert(QStringLiteral("xesam:artist"), artists);
    return m;
}

// Runs a blocking read on a thread while this thread serves the players.
template <class F>
auto OffThread(F f)
{
    // The read blocks on calls to players served on this thread, so it runs on another thread
    // while qWaitFor keeps this thread's event loop serving them. After 20 s the expectation
    // fails, but get() still waits for the read to return.
    auto result = std::async(std::launch::async, f);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        20000));
    return result.get();
}

class BusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (g_bus.empty())
            GTEST_SKIP() << "dbus-daemon is not installed";
    }
};

TEST_F(BusFixture, MprisTable)
{
    struct Row {
        const char *name;
        QList<std::tuple<QString, QString, QVariantMap>> players;
        QString expected;
    };
    // Artists are joined by ", ", then " - " and the title; a title alone stands alone. No title,
    // or a status other than Playing, gives nothing; with one player paused and one playing, the
    // playing one is read.
    const std::vector<Row> rows{
        {"no player", {}, {}},
        {"playing",
         {{QStringLiteral("vlc"), QStringLiteral("Playing"),
           meta(QStringLiteral("Nocturne"), {QStringLiteral("Chopin")})}},
         QStringLiteral("Chopin - Nocturne")},
        {"two artists, no title: nothing",
         {{QStringLiteral("vlc"), QStringLiteral("Playing"),
           meta(QString(), {QStringLiteral("A"), QStringLiteral("B")})}},
         {}},
        {"title alone",
         {{QStringLiteral("vlc"), QStringLiteral("Playing"), meta(QStringLiteral("Radio"), {})}},
         QStringLiteral("Radio")},
        {"paused",
         {{QStringLiteral("vlc"), QStringLiteral("Paused"),
           meta(QStringLiteral("Nocturne"), {QStringLiteral("Chopin")})}},
         {}},
        {"the one that plays",
         {{QStringLiteral("aaa"), QStringLiteral("Paused"), meta(QStringLiteral("Old"), {})},
          {QStringLiteral("zzz"), QStringLiteral("Playing"),
           meta(QStringLiteral("Gymnopédie"),
                {QStringLiteral("Satie"), QStringLiteral("Ciccolini")})}},
         QStringLiteral("Satie, Ciccolini - Gymnopédie")},
    };
    // The reader has its own connection, separate from every player's.
    const QDBusConnection reader =
        QDBusConnection::connectToBus(QString::fromStdString(g_bus), QStringLiteral("reader"));
    ASSERT_TRUE(reader.isConnected());
    for (const Row &r : rows) {
        // Players are made fresh for each row and destroyed at the end of its iteration, so no
        // name carries over into the next row.
        std::vector<std::unique_ptr<Player>> players;
        for (const auto &[name, status, m] : r.players)
            players.push_back(std::make_unique<Player>(name, status, m));
        EXPECT_EQ(OffThread([&] { return ReadMprisSong(reader); }), r.expected) << r.name;
    }
}

// ---- The three sources as the music status reads them ----------------------------------------

TEST(RealSources, TicksAlternateAndRepeatNothing)
{
    if (g_display.empty() || g_bus.empty())
        GTEST_SKIP() << "Xvfb or dbus-daemon is not installed";
    xcb_connection_t *c = xcb_connect(g_display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    // The settings live in a memory registry and a temporary autostart path.
    QTemporaryDir dir;
    MemoryRegistryStore registry;
    AutostartEntry autostart(dir.filePath(QStringLiteral("parloo.desktop")),
                             QStringLiteral("/usr/bin/parloo"));
    OptionsStore store(registry, nullptr, autostart, DetectedLocale{}, GlobalSettingsTargets());
    DesktopMusic music(store);
    // DesktopMusic reads this store value on each ReadSongs call.
    auto wmpSong = [&](const QString &song) {
        registry.setValue(kSettingsKey, QStringLiteral("WMPSong"), RegistryValue::fromString(song));
    };
    // One tick: what the status would publish (empty: nothing), LastSong kept as it does.
    QString last;
    // Mirrors the status timer: ReadSongs is given the last song, ChooseSong picks what to
    // publish, and last changes only when something was chosen.
    auto tick = [&] {
        const TSongSources songs = OffThread([&] { return music.ReadSongs(last); });
        const QString song = ChooseSong(last, songs);
        if (!song.isEmpty())
            last = song;
        return song;
    };

    EXPECT_EQ(tick(), QString()) << "no source";
    {
        auto winamp = std::make_unique<TestWindow>(c, kWinamp, "1. Song A - Winamp");
        EXPECT_EQ(tick(), QStringLiteral("1. Song A - Winamp"));
        EXPECT_EQ(tick(), QString()) << "the same song";
        wmpSong(QStringLiteral("Song B"));
        EXPECT_EQ(tick(), QStringLiteral("Song B"));
        // Both sources differ from the other's last value, so the one that is not last wins each
        // tick and they alternate.
        EXPECT_EQ(tick(), QStringLiteral("1. Song A - Winamp")) << "alternating";
        EXPECT_EQ(tick(), QStringLiteral("Song B"));
        winamp.reset();
        // With the window gone, the only source is Song B, which equals last, so nothing is
        // chosen.
        EXPECT_EQ(tick(), QString()) << "the plug-in's song was the last one";
        Player vlc(QStringLiteral("vlc"), QStringLiteral("Playing"),
                   meta(QStringLiteral("Song C"), {QStringLiteral("Band")}));
        // The plug-in's song equals last while the MPRIS song is new, so the player's song is
        // chosen.
        EXPECT_EQ(tick(), QStringLiteral("Band - Song C")) << "nothing new from the first two";
        // Now last is "Band - Song C", so Song B differs and is chosen.
        EXPECT_EQ(tick(), QStringLiteral("Song B")) << "the plug-in's differs from the last";
        wmpSong(QString());
        // With the plug-in value emptied, only the player's song is left.
        EXPECT_EQ(tick(), QStringLiteral("Band - Song C"));
        EXPECT_EQ(tick(), QString());
    }
    xcb_disconnect(c);
}

// Starts Xvfb on a free display and a private session bus, each when installed.
void StartServers()
{
    // Tries displays :91 to :139, skipping any with an X lock file, and keeps the first Xvfb that
    // accepts an xcb connection within 10 s. If a server exits or never answers, its process
    // object is deleted and the next number is tried.
    const std::string xvfb = FindProgram("Xvfb");
    if (!xvfb.empty()) {
        for (int n = 91; n < 140 && g_display.empty(); ++n) {
            if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
                continue;
            const std::string display = ":" + std::to_string(n);
            auto *p = new ChildProcess;
            if (!p->start({xvfb, display, "-nolisten", "tcp", "-screen", "0", "640x480x24"},
                          "/dev/null")) {
                delete p;
                continue;
            }
            const QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired() && p->running()) {
                xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
                const bool ok = !xcb_connection_has_error(c);
                xcb_disconnect(c);
                if (ok) {
                    g_display = display;
                    g_xvfb = p;
                    break;
                }
                QThread::msleep(50);  // polling the server's start, not a timed assertion
            }
            if (g_display.empty())
                delete p;
        }
    }
    const std::string daemon = FindProgram("dbus-daemon");
    if (!daemon.empty()) {
        // Static, so the address file outlives this function. With --print-address=1 the address
        // goes to stdout, which is written to that file, and its first line is kept as the bus
        // address.
        static QTemporaryDir dir;
        const std::string out = dir.filePath(QStringLiteral("bus.txt")).toStdString();
        auto *p = new ChildProcess;
        if (p->start({daemon, "--session", "--nofork", "--nopidfile", "--print-address=1"}, out) &&
            WaitForFileText(out, "\n")) {
            std::string address = ReadTextFile(out);
            address = address.substr(0, address.find('\n'));
            g_bus = address;
            g_dbus = p;
        } else {
            delete p;
        }
    }
    // The readers that take no display or bus use these: never the developer's own.
    setenv("DISPLAY", g_display.empty() ? ":999" : g_display.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", g_bus.empty() ? "unix:path=/nonexistent" : g_bus.c_str(), 1);
}

}  // namespace

int main(int argc, char **argv)
{
    bool listing = false;  // test discovery starts no servers
    for (int i = 1; i < argc; ++i)
        listing |= strcmp(argv[i], "--gtest_list_tests") == 0;
    if (!listing)
        StartServers();
    // Offscreen unless the caller already chose a platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        // The QApplication exists only around the run, so it is destroyed before the server
        // objects are deleted.
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Both pointers are null when their server was not started, and delete on null does nothing.
    delete g_xvfb;
    delete g_dbus;
    return result;
}

#include "test_music_sources.moc"
