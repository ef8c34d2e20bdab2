// The moments to reconnect at once: reachability regained (a stand-in for
// QNetworkInformation) and waking from sleep (a stand-in for logind on a private bus).
#include "platform/NetworkWatch.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace parloo;
using Reach = QNetworkInformation::Reachability;

namespace {

// Says what QNetworkInformation says, when the test tells it to.
class FakeReachability : public QObject {
    Q_OBJECT
public:
    // The signal reaches the watch's slot at once, since both live on this thread, so calls can be
    // checked right after set.
    void set(Reach r) { Q_EMIT reachabilityChanged(r); }
Q_SIGNALS:
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
};

// Handles events in slices of at most 20 ms until pred holds or ms pass, then returns pred as it
// stands.
bool processUntil(const std::function<bool()> &pred, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!pred() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

}  // namespace

TEST(NetworkWatch, ReachabilityRegainedOnlyAfterItWasLost)
{
    struct Row {
        const char *name;
        std::vector<Reach> changes;
        int calls;
    };
    // A call is made only on the change from Disconnected to Online, Site or Local. In "twice":
    // Disconnected then Online gives 1, a second Online gives nothing, Disconnected then Site
    // gives 2.
    const Row rows[] = {
        {"online, nothing lost", {Reach::Online, Reach::Site}, 0},
        {"lost and back", {Reach::Disconnected, Reach::Online}, 1},
        {"back to the local network only", {Reach::Disconnected, Reach::Local}, 1},
        {"unknown is no return", {Reach::Disconnected, Reach::Unknown}, 0},
        {"twice",
         {Reach::Disconnected, Reach::Online, Reach::Online, Reach::Disconnected, Reach::Site},
         2},
    };
    for (const Row &r : rows) {
        FakeReachability fake;
        int calls = 0;
        // The connection is named by an empty string, naming no open connection, so only the
        // reachability signals can bring calls.
        NetworkWatch watch([&] { ++calls; }, &fake, QDBusConnection(QString()));
        for (Reach c : r.changes)
            fake.set(c);
        EXPECT_EQ(calls, r.calls) << r.name;
    }
}

TEST(NetworkWatch, WakingUpFromSleepOnTheLoginManagersSignal)
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000))
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    // The first line the daemon prints is its address.
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    int calls = 0;
    {
        // Two connections, so the signal comes from a sender other than the watching connection.
        QDBusConnection watched = QDBusConnection::connectToBus(address, QStringLiteral("watch"));
        QDBusConnection logind = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
        ASSERT_TRUE(watched.isConnected());
        // The sending connection owns the name the login manager uses, org.freedesktop.login1.
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        // A null reachability source leaves the sleep signal as the only way to a call.
        NetworkWatch watch([&] { ++calls; }, static_cast<FakeReachability *>(nullptr), watched);
        const auto announce = [&](bool sleeping) {
            QDBusMessage m =
                QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("PrepareForSleep"));
            m << sleeping;
            ASSERT_TRUE(logind.send(m));
        };
        announce(true);
        announce(false);
        // true means going to sleep and false waking, so the pair gives exactly one call.
        EXPECT_TRUE(processUntil([&] { return calls == 1; }));
        // Going to sleep is no reason to reconnect; only the wake-up counted.
        announce(true);
        // The predicate never holds, so this just handles events for 300 ms, long enough for a
        // wrong call to arrive.
        processUntil([] { return false; }, 300);
        EXPECT_EQ(calls, 1);
    }
    // The watch has been destroyed at the end of the block above before the named connections are
    // closed and the daemon stopped.
    QDBusConnection::disconnectFromBus(QStringLiteral("watch"));
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

int main(int argc, char **argv)
{
    // The application object exists before any test, since D-Bus connections and processEvents
    // need it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "test_network_watch.moc"
