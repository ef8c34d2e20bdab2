// The credential store against a real Secret Service: gnome-keyring in a D-Bus session of
// its own, with its keyrings in a temporary folder, so the developer's keyring is never used.
#include "platform/CredentialStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace parloo;

namespace {

// start sets the XDG folders and HOME of this process to the temporary folder, starts dbus-daemon,
// points DBUS_SESSION_BUS_ADDRESS at it, then starts gnome-keyring-daemon with that environment.
// The variables are left set, so the credential store in the tests and dbus-send in serviceOnBus
// use the private bus. The destructor stops both processes.
class PrivateSecretService {
public:
    // Empty when it runs; otherwise why it could not be started.
    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyring =
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (dbusDaemon.isEmpty() || keyring.isEmpty())
            return QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed");

        for (const char *sub : {"config", "data", "runtime", "home"})
            QDir().mkpath(m_dir.filePath(QLatin1String(sub)));
        // The XDG base directory rules want the runtime folder readable only by its owner.
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("XDG_CONFIG_HOME", qPrintable(m_dir.filePath(QStringLiteral("config"))), 1);
        setenv("XDG_DATA_HOME", qPrintable(m_dir.filePath(QStringLiteral("data"))), 1);
        setenv("XDG_RUNTIME_DIR", qPrintable(m_dir.filePath(QStringLiteral("runtime"))), 1);
        setenv("HOME", qPrintable(m_dir.filePath(QStringLiteral("home"))), 1);

        // --print-address=1 writes the bus address to standard output, which is read below.
        m_bus.start(dbusDaemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(10000))
            return QStringLiteral("dbus-daemon did not start");
        QDeadlineTimer deadline(15000);
        QByteArray address;
        // Reads until one full line arrives, the deadline passes or the daemon ends; the same
        // deadline also bounds the keyring wait below.
        while (!address.contains('\n') && !deadline.hasExpired() &&
               m_bus.state() == QProcess::Running) {
            m_bus.waitForReadyRead(500);
            address += m_bus.readAllStandardOutput();
        }
        address = address.trimmed();
        if (address.isEmpty())
            return QStringLiteral("dbus-daemon gave no address");
        // Set in this process before systemEnvironment is taken, so the keyring daemon joins the
        // private bus and not the session's own.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
        m_keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());

        // A password on standard input creates and unlocks the login keyring (an empty one
        // creates nothing). It only guards this throw-away keyring in the temporary folder.
        m_keyring.start(keyring, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                  QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(10000))
            return QStringLiteral("gnome-keyring-daemon did not start");
        // Closing standard input after the password tells the daemon the input is complete.
        m_keyring.write("parloo-test-keyring");
        m_keyring.closeWriteChannel();
        const QString loginKeyring = m_dir.filePath(QStringLiteral("data/keyrings/login.keyring"));
        while (!deadline.hasExpired()) {
            if (m_keyring.state() != QProcess::Running)
                return QStringLiteral("gnome-keyring-daemon ended: ") +
                       QString::fromLocal8Bit(m_keyring.readAllStandardError()).trimmed();
            // Ready only when the login keyring exists on disk and the secrets name has an owner
            // on the bus.
            if (QFile::exists(loginKeyring) && serviceOnBus())
                return {};
            // Waits at most 200 ms and returns early if the daemon ends; that end is reported on
            // the next pass.
            m_keyring.waitForFinished(200);  // a bounded wait for the service to appear
        }
        return QStringLiteral(
            "the Secret Service and its login keyring did not appear on the private bus");
    }

    ~PrivateSecretService()
    {
        // The keyring daemon is stopped before the bus it uses; each gets 5 s after terminate
        // before it is killed.
        for (QProcess *p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

private:
    // dbus-send takes the bus address from the environment set in start, so it asks the private
    // bus whether org.freedesktop.secrets has an owner.
    static bool serviceOnBus()
    {
        QProcess q;
        q.start(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.DBus"),
                 QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("string:org.freedesktop.secrets")});
        return q.waitForFinished(5000) && q.readAllStandardOutput().contains("boolean true");
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
};

class SecretServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, because QCoreApplication keeps references to argc and argv for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "test_keychain";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        s_service = new PrivateSecretService;
        // Started once for the suite; the reason for a failure is kept so each test can skip with
        // it.
        s_why = s_service->start();
    }
    static void TearDownTestSuite()
    {
        // The credential store's thread goes with the application object, before its bus:
        // a GLib connection whose session bus closes ends its process.
        delete QCoreApplication::instance();
        // Deleted after the application object, in the order the comment above requires.
        delete s_service;
        s_service = nullptr;
    }
    void SetUp() override
    {
        if (!s_why.isEmpty())
            GTEST_SKIP() << "no private Secret Service on this machine: " << s_why.toStdString();
    }

    static inline PrivateSecretService *s_service = nullptr;
    static inline QString s_why;
};

}  // namespace

TEST_F(SecretServiceTest, SecretsAreWrittenReadAndRemoved)
{
    KeychainCredentialStore store(QStringLiteral("Parloo for Facebook test"));
    const QString key = QStringLiteral("account:someone@example.com");
    // A missing key reads as no value, not as an empty string.
    EXPECT_FALSE(store.read(key).has_value());
    ASSERT_TRUE(store.write(key, QStringLiteral("pässwörd with spaces")))
        << store.lastError().toStdString();
    EXPECT_EQ(store.read(key), QStringLiteral("pässwörd with spaces"));
    // A second write replaces the first value.
    ASSERT_TRUE(store.write(key, QStringLiteral("second")));
    EXPECT_EQ(store.read(key), QStringLiteral("second"));
    EXPECT_TRUE(store.remove(key));
    EXPECT_FALSE(store.read(key).has_value());
    // Removing a key that is not there still returns true.
    EXPECT_TRUE(store.remove(key));  // already gone
}

TEST_F(SecretServiceTest, ServicesAreKeptApart)
{
    // The store's name keeps entries apart: B cannot read what A wrote under the same key.
    KeychainCredentialStore a(QStringLiteral("Parloo test A"));
    KeychainCredentialStore b(QStringLiteral("Parloo test B"));
    ASSERT_TRUE(a.write(QStringLiteral("proxy"), QStringLiteral("one")));
    EXPECT_FALSE(b.read(QStringLiteral("proxy")).has_value());
    // Removes the entry so it does not remain in the keyring for later tests.
    a.remove(QStringLiteral("proxy"));
}
