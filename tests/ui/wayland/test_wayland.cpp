// The program object on a Wayland compositor: it signs in, shows the buddy list, opens a
// conversation and flashes it, shows a presence pop-up and keeps its tray state, and Qt reports
// no warning on the way: what Wayland does not allow (placing windows, raising them, a tray
// without a status notifier host) is left out quietly.
#include "ui/ProgramOnScreen.h"

#include "ui/common/AlertCenter.h"

#include <QApplication>
#include <QGuiApplication>
#include <mutex>

namespace parloo::test {
namespace {

// Every warning Qt reports while installed: the terminal's view of the run.
class WarningLog {
public:
    WarningLog()
    {
        s_log = this;
        m_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // A test machine has no sound server; that is no matter of the display.
        const bool sound =
            QByteArray(context.category ? context.category : "").startsWith("qt.multimedia") ||
            text.contains(QLatin1String("PulseAudio")) ||
            text.contains(QLatin1String("audio device"));
        if (type != QtDebugMsg && type != QtInfoMsg && !sound && s_log) {
            std::lock_guard lock(s_log->m_mutex);
            s_log->m_lines << QStringLiteral("%1: %2").arg(
                QLatin1String(context.category ? context.category : "default"), text);
        }
        if (s_log && s_log->m_previous)
            s_log->m_previous(type, context, text);
    }

    static inline WarningLog *s_log = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

using WaylandSession = ProgramOnScreen;

TEST_F(WaylandSession, RunsNativelyAndDegradesQuietly)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    WarningLog log;
    startProgram();
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_EQ(program->tray().image(), 1);

    // A message opens the conversation window, which is flashed.
    form().activateWindow();
    ASSERT_NE(receiveMessage(QStringLiteral("Still on for tonight?")), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat()));
    EXPECT_EQ(program->alerts().lastFlashed(), &chat());

    // A presence pop-up shows although the compositor decides where.
    QWidget *popup = newWindow([&] {
        program->alerts().ShowPresencePopup(QStringLiteral("Jürgen Groß"),
                                            QStringLiteral("1000555"), true);
    });
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // The compositor answers in order: once a window shown after the pop-up is on screen,
    // whatever it had to report about the pop-up has arrived.
    QWidget later;
    later.resize(40, 40);
    later.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));

    const QStringList warnings = log.lines();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

}  // namespace
}  // namespace parloo::test
