// The program object that `parloo` runs, against an in-process parloo-sim with 5,000 friends
// (2,000 online), offscreen: the time from the login post to the online buddies on screen, and
// the interface thread's CPU time per incoming message on an open page. Prints one JSON object
// per figure on standard output ({"name":..,"value":..,"unit":..}).
//
//   bench_program [--friends N] [--messages N]
#include "Simulator.h"

#include "app/Program.h"
#include "app/TSplashScreen.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "platform/SingleInstance.h"
#include "protocol/BuddyList.h"
#include "session/Session.h"
#include "ui/conversation/ChatWindow.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationInterfaces.h"
#include "ui/conversation/ConversationPage.h"
#include "ui/main/BuddyTree.h"
#include "ui/main/TForm1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace parloo;
using namespace std::chrono_literals;

namespace {

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double NowMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Figure(const char *name, double value, const char *unit)
{
    std::printf("{\"name\":\"%s\",\"value\":%.4f,\"unit\":\"%s\"}\n", name, value, unit);
    std::fflush(stdout);
}

struct Boxes : MessageBoxes {
    bool askYesNo(const QString &, const QString &, bool) override { return false; }
    void inform(const QString &, const QString &) override {}
};

struct Prompts : ConversationPrompts {
    bool AskYesNo(QWidget *, const QString &) override { return true; }
    QString AskSavePath(QWidget *) override { return {}; }
    void Inform(QWidget *, const QString &) override {}
};

int ArgValue(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

// Waits in an event loop, as the program's own runs, checking the condition every 10 ms.
// QTest::qWaitFor sleeps 10 ms between its rounds of events: a worker waiting for the
// interface thread (every incoming message) would wait out those sleeps, and the service's
// window would overflow because of the measurement.
template <typename Predicate>
bool WaitFor(Predicate done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    bool met = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            met = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(10);
    loop.exec();
    return met;
}

int LogLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    // UTF-16LE: every line ends with CR LF.
    return int(bytes.count(QByteArray("\r\0\n\0", 4)));
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int friends = ArgValue(args, QStringLiteral("--friends"), 5000);
    const int messages = ArgValue(args, QStringLiteral("--messages"), 1000);

    sim::Simulator sim(sim::World::large(friends, 40));
    sim.setHoldTime(120s);
    if (!sim.start())
        return 1;
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    sim.writeEndpoints(config + QStringLiteral("/endpoints.ini"));
    SetBuddyPollTiming({50ms, 180000ms});
    MemoryRegistryStore registry;
    const QString key = QStringLiteral("Software\\Facebook Chat Client");
    registry.setValue(key, QStringLiteral("Version"),
                      RegistryValue::fromString(QStringLiteral("1.42")));
    registry.setValue(key, QStringLiteral("ShowLastMsg"), RegistryValue::fromDword(0));
    sim.setLatestVersion(QStringLiteral("1.42"), false, false);
    MemoryCredentialStore credentials;
    AutostartEntry autostart(dir.filePath(QStringLiteral("autostart/parloo.desktop")),
                             QStringLiteral("/usr/bin/parloo"));
    Boxes boxes;
    Prompts prompts;
    const sim::Account me = sim.demoAccount();
    SingleInstance instance(dir.filePath(QStringLiteral("PRLFB_instance")));
    StartPictures pictures;

    auto program = std::make_unique<Program>(ProgramEnvironment{
        registry, credentials, autostart, boxes, prompts, config,
        dir.filePath(QStringLiteral("data")),
        DetectedLocale{QStringLiteral("English"), QStringLiteral("United States")}, QString(),
        instance, pictures});
    program->start();
    TForm1 &form = program->mainWindow();
    if (!QTest::qWaitFor([&] { return form.isVisible(); }, 30000))
        return 2;

    // The login post, stamped by the simulator's own thread as it arrives.
    std::atomic<double> loginPostAt{0};
    std::thread watcher([&] {
        sim.waitFor(
            [&](const QList<sim::RecordedRequest> &requests, const QList<sim::Action> &) {
                for (const auto &r : requests)
                    if (r.method == "POST" && r.path.startsWith(QStringLiteral("/login.php"))) {
                        if (loginPostAt.load() == 0)
                            loginPostAt = NowMs();
                        return true;
                    }
                return false;
            },
            60s);
    });
    form.txtEmail->setText(me.email);
    form.txtPassword->setText(me.password);
    QTest::mouseClick(form.btnSignin, Qt::LeftButton);
    double shownAt = 0;
    const bool shown = QTest::qWaitFor(
        [&] {
            if (form.PageControl1->currentWidget() != form.TabSheet2 ||
                form.buddyTree()->OnlineCount() == 0)
                return false;
            QCoreApplication::processEvents();  // painted
            shownAt = NowMs();
            return true;
        },
        60000);
    watcher.join();
    if (!shown)
        return 3;
    Figure("login_to_buddy_list", (shownAt - loginPostAt.load()) / 1000.0, "s");
    if (!sim.waitForHeldPoll(me.id, 30s))
        return 4;

    // One page open: the first message opens it, the rest are measured.
    const QString buddy = me.friends.value(1);
    TChatDlg &chat = program->chatWindow();
    sim.injectMessage(buddy, me.id, QStringLiteral("first"));
    if (!WaitFor([&] { return chat.FindPage(buddy) != nullptr; }, 30000))
        return 5;
    QTest::qWait(200);
    const QString log = chat.ChatLogPathOf(buddy);
    const int before = LogLines(log);

    // Paced so that the service's window never overflows: the figure is the cost per message.
    std::atomic<bool> injecting{true};
    std::thread injector([&] {
        for (int i = 0; i < messages; ++i) {
            sim.injectMessage(buddy, me.id, QStringLiteral("message %1 :) *bold* text").arg(i));
            std::this_thread::sleep_for(2ms);
        }
        injecting = false;
    });
    const double cpu0 = ThreadCpuMs();
    const double t0 = NowMs();
    // Checked on the page (the log is counted once at the end): the check itself runs on the
    // interface thread and must not be what is measured.
    const auto pageShows = [&](const QString &text) {
        TConversationPage *page = chat.FindPage(buddy);
        // The last message is at the end: the check costs the same on a long page.
        return page && QStringView(page->WebBrowser1->GetDisplayBody()).right(1000).contains(text);
    };
    const QString lastPaced = QStringLiteral("message %1 ").arg(messages - 1);
    WaitFor([&] { return !injecting && pageShows(lastPaced); }, 120000);
    const double cpu = ThreadCpuMs() - cpu0;
    const double wall = NowMs() - t0;
    injector.join();
    const int got = LogLines(log) - before;
    Figure("ui_ms_per_message", cpu / std::max(got, 1), "ms");
    Figure("paced_messages_logged", got, "messages");
    Figure("paced_wall_s", wall / 1000.0, "s");

    // A burst as fast as the simulator takes it.
    const int before2 = LogLines(log);
    std::thread burst([&] {
        for (int i = 0; i < messages; ++i)
            sim.injectMessage(buddy, me.id, QStringLiteral("burst %1").arg(i));
    });
    const double b0 = NowMs();
    burst.join();
    const QString lastBurst = QStringLiteral("burst %1<").arg(messages - 1);
    WaitFor([&] { return pageShows(lastBurst); }, 20000);
    const int got2 = LogLines(log) - before2;
    Figure("inprocess_burst_lost", messages - got2, "messages");
    Figure("inprocess_burst_rate", got2 / ((NowMs() - b0) / 1000.0), "messages/s");

    program->host().FormClose();
    program.reset();
    sim.stop();
    return 0;
}
