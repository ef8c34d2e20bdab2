// Presence notices through the desktop's notification service or our own pop-up.
#include "platform/DesktopNotifications.h"
#include "settings/Options.h"
#include "ui/common/AlertCenter.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <gtest/gtest.h>

using namespace parloo;

namespace {

// Records each body and, when fail is set, calls failed synchronously before returning, the way a
// notifier reports that the desktop service could not show the notice.
struct FakeNotifier : DesktopNotifier {
    QStringList bodies;
    bool fail = false;
    void Notify(const QString &, const QString &body, std::function<void()> failed) override
    {
        bodies << body;
        if (fail)
            failed();
    }
};

// Counts only the pop-ups that are visible; closed ones may still exist as top-level widgets.
int openPopups()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TNotifyDlg *>(w) && w->isVisible())
            ++n;
    return n;
}

void closePopups()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TNotifyDlg *>(w))
            p->close();
    // Gives the events queued by the close calls a turn to run, so the next row starts its count
    // with no pop-ups left over.
    QTest::qWait(0);
    QApplication::processEvents();
}

}  // namespace

TEST(DesktopNotify, TheChoiceDecidesWhoShowsTheNoticeAndOurPopUpStandsIn)
{
    const struct {
        bool desktop, fails;
        int notified, popups;
    } rows[] = {{false, false, 0, 1}, {true, false, 1, 0}, {true, true, 1, 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.desktop << r.fails);
        closePopups();
        Options = TOption{};
        Options.DesktopNotify = r.desktop;
        FakeNotifier notifier;
        notifier.fail = r.fails;
        AlertCenter alerts(
            nullptr, [](uint32_t, uint32_t) {}, notifier);
        // The body is escaped for markup and " is online." is appended, so "<b>Bob</b> & co"
        // becomes "&lt;b&gt;Bob&lt;/b&gt; &amp; co is online.".
        alerts.ShowPresencePopup(QStringLiteral("<b>Bob</b> & co"), QStringLiteral("42"), true);
        EXPECT_EQ(notifier.bodies.size(), r.notified);
        if (r.notified)
            EXPECT_EQ(notifier.bodies[0],
                      QStringLiteral("&lt;b&gt;Bob&lt;/b&gt; &amp; co is online."));
        EXPECT_EQ(openPopups(), r.popups);
        closePopups();  // while the alert centre that stacks them is still there
    }
    Options = TOption{};
}

TEST(DesktopNotify, AbsentServiceFallsBack)
{
    // No process owns this bus name, so the call ends in an error reply. That reply arrives
    // asynchronously, so qWaitFor spins the event loop for up to five seconds.
    FreedesktopNotifier notifier(QStringLiteral("org.parloo.test.NoSuchService"));
    bool failed = false;
    notifier.Notify(QStringLiteral("s"), QStringLiteral("b"), [&] { failed = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed; }, 5000));
}

namespace {

// A notification service of our own on the session bus, answering Notify.
class TestNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries, bodies;
public Q_SLOTS:
    // Exported through ExportAllSlots, so a bus method call named Notify with this argument list
    // reaches this slot. It returns a fixed id.
    uint Notify(const QString &appName, uint replacesId, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(appName)
        Q_UNUSED(replacesId)
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        summaries << summary;
        bodies << body;
        return 7;
    }
};

}  // namespace

TEST(DesktopNotify, NotifyCallReachesTheServiceOnTheSessionBus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is nothing to register on, so the test is skipped rather than
    // failed.
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    // Appending the process id keeps parallel test runs from competing for the same bus name.
    const QString name =
        QStringLiteral("org.parloo.test.Notifications%1").arg(QCoreApplication::applicationPid());
    TestNotificationService service;
    // Registered at the standard object path, which is the one the notifier built with only a
    // service name calls.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(name));
    // The service answers.
    FreedesktopNotifier notifier(name);
    bool failed = false;
    notifier.Notify(QStringLiteral("Parloo for Facebook"), QStringLiteral("Bob is online."),
                    [&] { failed = true; });
    // The service is there but the call fails (no such object): the error reply counts. The
    // service answers the calls in order, so once this error is in, the answer to the first
    // call has been handled too.
    FreedesktopNotifier refusing(name, QStringLiteral("/org/parloo/NoSuchObject"));
    bool refused = false;
    refusing.Notify(QStringLiteral("s"), QStringLiteral("b"), [&] { refused = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused; }, 5000));
    // Because replies arrive in order, failed still being false here shows the first call
    // succeeded.
    EXPECT_FALSE(failed);
    EXPECT_EQ(service.summaries, QStringList{QStringLiteral("Parloo for Facebook")});
    EXPECT_EQ(service.bodies, QStringList{QStringLiteral("Bob is online.")});
    // Unregistered before service goes out of scope, so the bus never dispatches to a destroyed
    // object.
    bus.unregisterService(name);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

#include "test_desktop_notify.moc"
