// The cost of showing and logging one more message in a conversation that already holds 10,
// 1,000 or 10,000 messages: the renderer (appending to the display and to the log file) next
// to the whole-document method (rewrite the display document and the whole log file for each
// message) measured the same way. Printed at the end as the ratio of the longest conversation
// to the shortest; the goal for the renderer is below 2. The ratio is taken on the process's
// CPU time (user + system, so file writing counts): on a shared machine wall time mostly
// measures the neighbours. Wall time is printed beside it.
#include "conversation/ChatLog.h"
#include "conversation/DisplayDocument.h"
#include "conversation/Renderer.h"
#include "session/Session.h"
#include "settings/Options.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace parloo;

namespace {

constexpr int kMeasured = 100;  // messages appended per measurement
const QString kText = QStringLiteral("Are we still on for *lunch* tomorrow at noon? :) see you");

RenderEnvironment Environment(const QString &folder)
{
    RenderEnvironment env;
    env.dataFolder = folder;
    env.emoticonFolderUrl = QStringLiteral("file:///opt/parloo/Emoticons");
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    env.today = [] { return QDate(2010, 3, 1); };
    return env;
}

struct Conversation {
    QTemporaryDir dir;
    TOption options;
    TSession session;
    ChatLogWriter log;

    Conversation()
    {
        session.UserId = QStringLiteral("1000");
        session.UserName = QStringLiteral("Alice");
        options.IsSoundMessage = false;
    }
    QString LogPath() const { return dir.filePath(QStringLiteral("10002000.htm")); }
};

// The renderer as the program uses it.
void BM_AppendMessage(benchmark::State &state)
{
    Conversation c;
    MessageRenderer renderer(c.options, c.session, Environment(c.dir.path()), c.log);
    MemoryDisplay display;
    const QString time = QStringLiteral("1267455900000");
    for (int i = 0; i < state.range(0); ++i)
        renderer.AppendMessage(display, QStringLiteral("2000"), QStringLiteral("Bob"), kText, time,
                               true, false);
    for (auto _ : state) {
        const auto outcome = renderer.AppendMessage(
            display, QStringLiteral("2000"), QStringLiteral("Bob"), kText, time, true, false);
        benchmark::DoNotOptimize(outcome);
    }
}

// Read every line, add one, write the whole file back in place (no atomic replacement and its
// flush to disk, which RewriteLogLine adds and which would only make the baseline slower).
bool PlainRewrite(const QString &path, const QString &line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QStringList lines = SplitLogLines(DecodeLogBytes(file.readAll()));
    lines << line;
    const QByteArray bytes = EncodeLogLines(lines);
    file.seek(0);
    file.resize(0);
    return file.write(bytes) == bytes.size();
}

// The whole-document method: the same blocks, but the display document is rebuilt from its
// body and the log file read and written whole for every message.
void BM_RewriteBaseline(benchmark::State &state)
{
    Conversation c;
    MessageRenderer renderer(c.options, c.session, Environment(c.dir.path()), c.log);
    const QString prepared =
        PrepareMessageText(kText, false, true, QStringLiteral("file:///opt/parloo/Emoticons"));
    const QString time = QStringLiteral("1267455900000");
    const auto titles = renderer.MakeTitles(QStringLiteral("Bob"), time, c.options.RcvTitleFont);
    const QString textRun = FontRun(c.options.RcvFont, prepared);
    const QString displayBlock = FontRun(c.options.RcvTitleFont, titles->display) + textRun;
    const QString logBlock = FontRun(c.options.RcvTitleFont, titles->log) + textRun;

    MemoryDisplay display;
    QString body;
    QStringList lines;
    for (int i = 0; i < state.range(0); ++i) {
        body += displayBlock;
        lines << logBlock;
    }
    display.WriteDisplay(QString(kDisplayHead) + body + QString(kDisplayTail));
    {
        QFile f(c.LogPath());
        f.open(QIODevice::WriteOnly);
        f.write(EncodeLogLines(lines));
    }
    for (auto _ : state) {
        const QString block =
            FontRun(c.options.RcvTitleFont, titles->display) +
            FontRun(c.options.RcvFont,
                    PrepareMessageText(kText, false, true,
                                       QStringLiteral("file:///opt/parloo/Emoticons")));
        display.WriteDisplay(QString(kDisplayHead) + display.GetDisplayBody() + block +
                             QString(kDisplayTail));
        benchmark::DoNotOptimize(PlainRewrite(c.LogPath(), logBlock));
    }
}

BENCHMARK(BM_AppendMessage)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(kMeasured)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RewriteBaseline)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(kMeasured)
    ->Unit(benchmark::kMicrosecond);

// Keeps the time per message of every run to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            const std::string family = name.substr(0, slash);
            const long length = std::stol(name.substr(slash + 1));
            m_cpu[family][length] = run.GetAdjustedCPUTime();
            m_real[family][length] = run.GetAdjustedRealTime();
        }
    }

    void PrintRatios() const
    {
        std::printf("\nCost of message N+1 relative to a conversation of 10 messages:\n");
        for (const auto &[family, byLength] : m_cpu) {
            const double first = byLength.begin()->second;
            const double last = byLength.rbegin()->second;
            std::printf("  %-20s", family.c_str());
            for (const auto &[length, t] : byLength)
                std::printf("  N=%-6ld %8.1f us (wall %8.1f)", length, t,
                            m_real.at(family).at(length));
            std::printf("   ratio %ld/%ld = %.2f%s\n", byLength.rbegin()->first,
                        byLength.begin()->first, last / first,
                        family == "BM_AppendMessage"
                            ? (last / first < 2 ? "  (goal < 2: met)" : "  (goal < 2: MISSED)")
                            : "  (whole-document baseline)");
        }
    }

private:
    std::map<std::string, std::map<long, double>> m_cpu;
    std::map<std::string, std::map<long, double>> m_real;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
