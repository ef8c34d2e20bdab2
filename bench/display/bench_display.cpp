// The conversation display widget at length: the interface thread's CPU time to show one more
// message (the renderer's block appended and laid out) in a display that already holds 10,
// 1,000 or 10,000 messages. Shown (offscreen) at a chat window's size; painting counts.
#include "conversation/ChatLog.h"
#include "conversation/Renderer.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/conversation/ConversationDisplay.h"

#include <QApplication>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <ctime>

using namespace parloo;

namespace {

constexpr int kMeasured = 100;
const QString kText = QStringLiteral("Are we still on for *lunch* tomorrow at noon? :) see you");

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
        state.SetIterationTime(ThreadCpuSeconds() - cpu0);
    }
    state.counters["blocks"] = display.document()->blockCount();
}

BENCHMARK(BM_ShowMessage)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(kMeasured)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
