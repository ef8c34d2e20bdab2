// The conversation display widget at length: the interface thread's CPU time to show one more
// message (the renderer's block appended and laid out) in a display that already holds 10,
// 1,000 or 10,000 messages. Shown (offscreen) at a chat window's size; painting counts.
// And the log viewer opening a chat log of 100 MB: the wall time from ShowLog until its last
// page is shown.
#include "conversation/ChatLog.h"
#include "conversation/Renderer.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/conversation/ConversationDisplay.h"

#include "ui/conversation/ChatLogViewer.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

using namespace parloo;

namespace {

constexpr int kMeasured = 100;
const QString kText = QStringLiteral("Are we still on for *lunch* tomorrow at noon? :) see you");

// Counts only the calling thread's CPU time, in seconds, so waiting and work on other threads are
// left out; with UseManualTime the reported time per message is this thread's CPU, layout and
// painting included.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_ShowMessage(benchmark::State &state)
{
    TOption options;
    options.IsSoundMessage = false;
    options.DisableChatLog = true;  // the display alone
    TSession session;
    session.UserId = QStringLiteral("1000");
    session.UserName = QStringLiteral("Alice");
    ChatLogWriter log;
    RenderEnvironment env;
    env.emoticonFolderUrl = QStringLiteral("file:///opt/parloo/Emoticons");
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    MessageRenderer renderer(options, session, env, log);
    TConversationDisplay display;
    display.resize(420, 300);
    display.show();
    const QString time = QStringLiteral("1267455900000");
    const auto show = [&] {
        renderer.AppendMessage(display, QStringLiteral("2000"), QStringLiteral("Bob"), kText, time,
                               true, false);
    };
    // The preload calls ShowPendingNow after every hundredth message (i = 99, 199, ...) and once
    // more after the loop, so the measured loop starts with nothing pending from the preload.
    for (int i = 0; i < state.range(0); ++i) {
        show();
        if (i % 100 == 99)
            display.ShowPendingNow();
    }
    display.ShowPendingNow();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const double cpu0 = ThreadCpuSeconds();
        show();
        display.ShowPendingNow();
        QCoreApplication::processEvents();
        // The CPU time around show, ShowPendingNow and processEvents becomes the iteration's time:
        // appending, laying out and painting are all counted.
        state.SetIterationTime(ThreadCpuSeconds() - cpu0);
    }
    // The preloaded messages plus the measured ones, as the document counts them.
    state.counters["blocks"] = display.document()->blockCount();
}

BENCHMARK(BM_ShowMessage)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(kMeasured)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A log of 100 MB: about 600,000 messages as the renderer logs them.
void BM_OpenChatLog(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("10002000.htm"));
    {
        QStringList lines;
        for (int i = 0; i < 1000; ++i)
            lines
                << QStringLiteral(
                       "<font size=\"2\" face=\"Tahoma\" color=\"#000000\"><B>Bob (Monday, "
                       "March 01, 2010 3:05 pm):</B><br /></font><font size=\"2\" face=\"Tahoma\" "
                       "color=\"#000000\">Are we still on for lunch tomorrow? message %1<br />"
                       "</font>")
                       .arg(i);
        // mid(2) drops the two-byte mark at the start of the encoded lines; the mark is written
        // once by hand below, so the repeated chunks carry none.
        const QByteArray chunk = EncodeLogLines(lines).mid(2);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the log");
            return;
        }
        file.write("\xFF\xFE", 2);
        // Size is checked after each whole chunk, so the file ends at the first chunk that reaches
        // range(0) MiB: for 100, at least 104,857,600 bytes.
        while (file.size() < state.range(0) * 1024 * 1024)
            file.write(chunk);
    }
    // The size actually written, reported as log_MB.
    const double megabytes = double(QFile(path).size()) / (1024.0 * 1024.0);
    for (auto _ : state) {
        // A new viewer for each iteration, so nothing shown by an earlier open is reused.
        TchatlogDlg viewer;
        viewer.resize(731, 399);
        const auto start = std::chrono::steady_clock::now();
        viewer.ShowLog(path, QStringLiteral("Bob 's chat history"));
        // Lets the viewer's queued work run before the clock stops; the time is wall time from the
        // steady clock.
        QCoreApplication::processEvents();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Reading the shown body keeps the open from being optimised away.
        benchmark::DoNotOptimize(viewer.WebBrowser1->GetDisplayBody().size());
    }
    state.counters["log_MB"] = megabytes;
}

BENCHMARK(BM_OpenChatLog)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which picks the platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
