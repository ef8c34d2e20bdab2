// The program where the desktop offers little: no tray, a second start while it runs, and a
// keyring that is locked or missing. The program object runs in this process; the real
// `parloo` program runs beside it as the second copy, or as both copies.
#include "ui/ProgramOnScreen.h"

#include "platform/CredentialStore.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"
#include "ui/common/AccessiblePopups.h"
#include "ui/common/AlertCenter.h"
#include "ui/main/TForm1.h"
#include "ui/preferences/TOptionDlg.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <csignal>

namespace parloo::test {
namespace {

QString Output(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// A top-level window of the X server: its place in the stacking order (0 is the bottom one;
// without a window manager every top-level window is a child of the root, and xwininfo lists
// them from the top down) and its height.
struct TopWindow {
    qulonglong id = 0;
    int stack = -1;
    int height = 0;
};

QList<TopWindow> TopWindows()
{
    QList<TopWindow> out;
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) .*\\s(\\d+)x(\\d+)[+-]"));
    const QStringList lines =
        Output(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
            .split(u'\n');
    for (const QString &l : lines) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            out << TopWindow{m.captured(1).toULongLong(nullptr, 0), 0, m.captured(3).toInt()};
    }
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].stack = int(out.size() - 1 - i);
    return out;
}

TopWindow TopWindowById(qulonglong id)
{
    for (const TopWindow &w : TopWindows())
        if (w.id == id)
            return w;
    return {};
}

// The main window of a `parloo` process: its mapped window as tall as a main window is (the
// splash is 313 pixels high).
TopWindow MainWindowOf(qint64 pid)
{
    const QStringList ids = Output(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(pid)})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const TopWindow w = TopWindowById(id.toULongLong());
        if (w.height > 400)
            return w;
    }
    return {};
}

class DesktopTest : public ProgramOnScreen {
protected:
    void SetUp() override
    {
        ProgramOnScreen::SetUp();
        // The real program's folders: its settings, its endpoints and its lock are here, and so
        // is the lock of the program object that plays the running copy.
        for (const char *sub : {"xdg-config", "xdg-data", "runtime"})
            QDir().mkpath(m_dir.filePath(QLatin1String(sub)));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("xdg-config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("xdg-data")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("runtime")).toLocal8Bit());
        ASSERT_TRUE(WriteSimEndpoints(sim, ConfigFolder()));
        // The real program has no installed version in its settings: it is the version the
        // update server offers, and no prompt comes first.
        sim.setLatestVersion(QStringLiteral(PARLOO_VERSION), false, false);
        m_registry.setValue(kSettingsKey, QStringLiteral("Version"),
                            RegistryValue::fromString(QStringLiteral(PARLOO_VERSION)));
        m_guard = std::make_unique<SingleInstance>(SingleInstance::defaultLockPath());
    }

    void TearDown() override
    {
        for (QProcess *p : {&m_first, &m_second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        ProgramOnScreen::TearDown();
        stopSecretService();
    }

    // The locked keyring on the session bus; every call it gets goes to its log. Its prompts
    // wait until dismissPrompts(), or are dismissed at once.
    void startLockedSecretService(bool dismissAtOnce = false)
    {
        const QString python =
            QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        ASSERT_FALSE(python.isEmpty());
        m_keyringLog = m_dir.filePath(QStringLiteral("secret-service.log"));
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{
            QStringLiteral(PARLOO_SOURCE_DIR "/tests/ui/desktop/locked_secret_service.py")};
        if (dismissAtOnce)
            arguments << QStringLiteral("--dismiss");
        m_keyring.start(python, arguments << m_keyringLog);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return keyringCalls().contains(QStringLiteral("ready")); }, 15000))
            << "the fake Secret Service did not start (python3-dbus, python3-gi)";
    }
    // The user closes the keyring's open prompts: the requests waiting on them end.
    void dismissPrompts()
    {
        const qsizetype before = keyringCalls().count(QStringLiteral("Dismissed"));
        kill(pid_t(m_keyring.processId()), SIGUSR1);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return keyringCalls().count(QStringLiteral("Dismissed")) > before; }));
    }
    void stopSecretService()
    {
        if (m_keyring.state() != QProcess::NotRunning) {
            m_keyring.terminate();
            if (!m_keyring.waitForFinished(5000)) {
                m_keyring.kill();
                m_keyring.waitForFinished(5000);
            }
        }
    }
    QStringList keyringCalls() const
    {
        QFile f(m_keyringLog);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The program object with the desktop's real credential store (the Secret Service on this
    // test's bus), as `parloo` makes it.
    void startProgramWithKeyring()
    {
        m_keychain =
            std::make_unique<KeychainCredentialStore>(QStringLiteral("Parloo for Facebook"), 5000);
        m_autostart = std::make_unique<AutostartEntry>(
            m_dir.filePath(QStringLiteral("autostart/parloo.desktop")),
            QStringLiteral("/usr/bin/parloo"));
        program = std::make_unique<Program>(ProgramEnvironment{
            m_registry, *m_keychain, *m_autostart, boxes, prompts,
            m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("data")),
            DetectedLocale{QStringLiteral("English"), QStringLiteral("United States")}, QString(),
            *m_guard, m_pictures});
        program->start();
        waitForMainWindow();
    }

    void startRealProgram(QProcess &p)
    {
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(PARLOO_PROGRAM), {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    QString m_keyringLog;
    QProcess m_keyring, m_first, m_second;
    std::unique_ptr<KeychainCredentialStore> m_keychain;
    // The running copy's guard, at the real program's lock.
    std::unique_ptr<SingleInstance> m_guard;
    StartPictures m_pictures;
};

TEST_F(DesktopTest, WithoutATrayClosingTheMainWindowMinimizesIt)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    form().close();
    // Still on the task bar, where the user finds it again; hidden, nothing would lead back.
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(form().isMinimized());
    // What the tray's menu offers is in the window's own menu.
    EXPECT_TRUE(form().MessengerMenu->actions().contains(form().Signout1));
    EXPECT_TRUE(form().MessengerMenu->actions().contains(form().Exit1));
    form().showNormal();
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_TRUE(form().Signout1->isEnabled());
    form().Exit1->trigger();
    EXPECT_TRUE(program->host().closed());
}

TEST_F(DesktopTest, ASecondStartRaisesTheRunningCopyAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(startRealProgram(m_first));
    TopWindow main;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (main = MainWindowOf(m_first.processId())).id; }, 30000))
        << "the first copy showed no main window";
    // Another window comes over it, as any program's would.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.setGeometry(main.id ? QRect(800, 100, 400, 600) : QRect());
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return TopWindowById(other.winId()).stack > TopWindowById(main.id).stack;
    })) << Output(QStringLiteral("xwininfo"),
                  {QStringLiteral("-root"), QStringLiteral("-children")})
               .toStdString()
        << main.id << " " << other.winId();

    ASSERT_NO_FATAL_FAILURE(startRealProgram(m_second));
    ASSERT_TRUE(m_second.waitForFinished(15000));
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);
    // The running copy heard it: its main window is on top again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return TopWindowById(main.id).stack > TopWindowById(other.winId()).stack; }, 10000));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

TEST_F(DesktopTest, ASecondStartBringsBackTheWindowLastActive)
{
    // The program object is the running copy, where the real program's later start asks.
    ASSERT_TRUE(m_guard->acquire());
    m_autostart =
        std::make_unique<AutostartEntry>(m_dir.filePath(QStringLiteral("autostart/parloo.desktop")),
                                         QStringLiteral("/usr/bin/parloo"));
    program = std::make_unique<Program>(ProgramEnvironment{
        m_registry, m_credentials, *m_autostart, boxes, prompts,
        m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("data")),
        DetectedLocale{QStringLiteral("English"), QStringLiteral("United States")}, QString(),
        *m_guard, m_pictures});
    program->start();
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NE(receiveMessage(QStringLiteral("are you there?")), nullptr);

    const auto secondStart = [&] {
        ASSERT_NO_FATAL_FAILURE(startRealProgram(m_second));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_second.state() == QProcess::NotRunning; }, 15000));
        EXPECT_EQ(m_second.exitCode(), 0);
    };
    // The conversation window was the last active, and is minimized now; the main window is
    // minimized too.
    chat().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chat()));
    form().close();
    chat().showMinimized();
    ASSERT_NO_FATAL_FAILURE(secondStart());
    EXPECT_TRUE(QTest::qWaitFor([&] { return chat().isActiveWindow(); }, 10000));
    EXPECT_FALSE(chat().isMinimized());
    EXPECT_TRUE(form().isMinimized());

    // The main window was the last active, and the conversation window is closed.
    form().showNormal();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    chat().close();
    form().hide();
    ASSERT_NO_FATAL_FAILURE(secondStart());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form().isVisible() && !form().isMinimized(); }));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form()));
    EXPECT_FALSE(chat().isVisible());
}

TEST_F(DesktopTest, ExitWithALockedKeyringEndsSoonAndAStartMeanwhileWaitsForIt)
{
    ASSERT_NO_FATAL_FAILURE(startLockedSecretService());
    ASSERT_TRUE(m_guard->acquire());
    ASSERT_NO_FATAL_FAILURE(startProgramWithKeyring());
    // Nothing remembered yet: no word about the keyring.
    EXPECT_TRUE(form().lblRememberNote->isHidden());
    form().txtEmail->setText(me.email);
    form().txtPassword->setText(me.password);
    form().chkremember->click();

    // A start while the copy is exiting waits for it, then runs.
    ASSERT_NO_FATAL_FAILURE(startRealProgram(m_second));
    QElapsedTimer exiting;
    exiting.start();
    form().Exit1->trigger();  // the keyring is asked for the new password and never answers
    ASSERT_TRUE(program->host().closed());
    const qint64 exitMs = exiting.elapsed();
    EXPECT_TRUE(keyringCalls().contains(QStringLiteral("CreateItem")));
    EXPECT_TRUE(keyringCalls().contains(QStringLiteral("Prompt")));
    // The exit gives the keyring two seconds, not the tens of seconds a prompt can take.
    EXPECT_LT(exitMs, 8000);
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(u'|').toStdString();
    program.reset();
    m_guard.reset();  // this copy has ended
    ASSERT_NO_FATAL_FAILURE(dismissPrompts());  // the prompt of the ended copy goes away
    EXPECT_EQ(m_second.state(), QProcess::Running)
        << "ended with " << m_second.exitCode() << (m_second.exitStatus() ? " (crashed)" : "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return MainWindowOf(m_second.processId()).id != 0; }, 30000))
        << "the start made while the first copy exited did not follow it";
    m_second.kill();
    m_second.waitForFinished(5000);

    // The next start (a process of its own, its session empty) says where it happened that the
    // password was not remembered; the e-mail address is.
    {
        std::lock_guard lock(Session.DataLock);
        Session.Email.clear();
        Session.Password.clear();
    }
    m_guard = std::make_unique<SingleInstance>(SingleInstance::defaultLockPath());
    ASSERT_TRUE(m_guard->acquire());
    ASSERT_NO_FATAL_FAILURE(startProgramWithKeyring());
    EXPECT_EQ(form().txtEmail->text(), me.email);
    EXPECT_TRUE(form().txtPassword->text().isEmpty());
    ASSERT_FALSE(form().lblRememberNote->isHidden());
    EXPECT_EQ(form().lblRememberNote->text().toStdString(),
              "Your password will not be remembered: the desktop's keyring did not keep it.");
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(DesktopTest, TheKeyringIsAskedOnlyWhenThePasswordOrTheChoiceChanges)
{
    // Each time the keyring is asked, it asks for its password, and the user says no.
    ASSERT_NO_FATAL_FAILURE(startLockedSecretService(true));
    ASSERT_NO_FATAL_FAILURE(startProgramWithKeyring());
    const auto writes = [&] { return keyringCalls().count(QStringLiteral("CreateItem")); };
    form().chkremember->click();
    ASSERT_NO_FATAL_FAILURE(signIn());
    boxes.shown.clear();  // the first sign-in's promotion question
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes() == 1; }));
    const auto reads = [&] { return keyringCalls().count(QStringLiteral("SearchItems")); };
    const qsizetype readsBefore = reads();
    // Saving the settings again asks the keyring for nothing: the preferences' OK, the music
    // button, signing out and in again with the same password.
    form().Option1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->preferences().isVisible(); }));
    QTest::mouseClick(program->preferences().PreferencesOKBtn, Qt::LeftButton);
    QTest::mouseClick(form().btnMusicStatus, Qt::LeftButton);
    QTest::mouseClick(form().btnMusicStatus, Qt::LeftButton);
    form().Signout1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form().btnSignin->isEnabled(); }));
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(reads(), readsBefore);  // read only at the start
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(u'|').toStdString();
}

TEST_F(DesktopTest, WithoutAKeyringTheSignInPageSaysThePasswordIsNotRemembered)
{
    ASSERT_NO_FATAL_FAILURE(startProgramWithKeyring());
    form().chkremember->click();
    ASSERT_NO_FATAL_FAILURE(signIn());
    boxes.shown.clear();  // the first sign-in's promotion question
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_keychain->lastProblem() != CredentialProblem::None; }));
    form().Signout1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form().btnSignin->isEnabled(); }));
    // The refusal is told under the sign-in fields, in no dialog; the e-mail is remembered.
    ASSERT_FALSE(form().lblRememberNote->isHidden());
    EXPECT_EQ(form().lblRememberNote->text().toStdString(),
              "Your password will not be remembered: no keyring (Secret Service) runs on this "
              "desktop.");
    EXPECT_EQ(form().txtEmail->text(), me.email);
    EXPECT_EQ(m_registry.value(kSettingsKey, QStringLiteral("Email"))->text, me.email);
    // The exit does not wait for a keyring that is not there.
    QElapsedTimer exiting;
    exiting.start();
    form().Exit1->trigger();
    EXPECT_LT(exiting.elapsed(), 8000);
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(u'|').toStdString();
}

// On a real X server (the offscreen platform gives every window it shows the focus): a
// presence pop-up shows without taking the focus from the user's typing; F6 reaches it from any window
// of the program (the newest first, then the older ones in turn), it stays while it has the
// focus, Enter opens the conversation, Escape closes it, and the focus goes back to the window
// the user came from.
TEST(PresencePopups, TheKeyboardReachesThemWithoutThemTakingTheFocus)
{
    struct NoNotifier : DesktopNotifier {
        void Notify(const QString &, const QString &, std::function<void()>) override {}
    } notifier;
    Options = TOption();
    Options.DesktopNotify = false;
    Session.StopRequested = false;
    InstallAccessiblePopups();  // as the program does at its start
    std::vector<std::pair<uint32_t, uint32_t>> opened;
    AlertCenter alerts(
        nullptr, [&](uint32_t lo, uint32_t hi) { opened.emplace_back(lo, hi); }, notifier);
    QWidget typing;
    auto *edit = new QLineEdit(&typing);
    typing.show();
    typing.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&typing));
    edit->setFocus();

    auto popupNamed = [](const QString &name) -> TNotifyDlg * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TNotifyDlg *>(w);
                d && d->isVisible() && d->Label1->text().startsWith(name))
                return d;
        return nullptr;
    };
    alerts.ShowPresencePopup(QStringLiteral("Ann"), QStringLiteral("5"), true);
    alerts.ShowPresencePopup(QStringLiteral("Bob"), QStringLiteral("6"), false);
    QPointer<TNotifyDlg> ann = popupNamed(QStringLiteral("Ann"));
    QPointer<TNotifyDlg> bob = popupNamed(QStringLiteral("Bob"));
    ASSERT_TRUE(ann && bob);
    // On the accessibility bus: a notification named by its notice.
    QAccessibleInterface *onBus = QAccessible::queryAccessibleInterface(ann.data());
    ASSERT_TRUE(onBus);
    EXPECT_EQ(onBus->role(), QAccessible::Notification);
    EXPECT_EQ(onBus->text(QAccessible::Name), ann->Label1->text());
    QTest::qWait(50);
    EXPECT_TRUE(typing.isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), edit);

    QTest::keyClick(edit, TNotifyDlg::kReachKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->isActiveWindow(); }));
    EXPECT_FALSE(bob->Timer1->isActive());  // it stays while the user reads it
    QTest::keyClick(bob, TNotifyDlg::kReachKey);  // on to the older one
    ASSERT_TRUE(QTest::qWaitFor([&] { return ann->isActiveWindow(); }));
    EXPECT_TRUE(bob->Timer1->isActive());
    QTest::keyClick(ann, Qt::Key_Return);  // opens the conversation
    ASSERT_TRUE(QTest::qWaitFor([&] { return ann.isNull() || !ann->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.isActiveWindow(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0], std::make_pair(5u, 0u));

    QTest::keyClick(edit, TNotifyDlg::kReachKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->isActiveWindow(); }));
    QTest::keyClick(bob, Qt::Key_Return);  // an offline notice opens nothing
    QTest::keyClick(bob, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob.isNull() || !bob->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(opened.size(), 1u);
    // With no pop-up left the key does nothing.
    QTest::keyClick(edit, TNotifyDlg::kReachKey);
    EXPECT_TRUE(typing.isActiveWindow());
}

}  // namespace
}  // namespace parloo::test
