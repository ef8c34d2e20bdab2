// The search across the chat logs over a generated set of 200 MB of logs (UTF-16, as the
// program writes them): the time of a whole search, and the longest the interface thread waits
// between two of its turns while the hits come in (the search runs on a thread of its own).
#include "conversation/ChatLog.h"
#include "conversation/LogSearch.h"
#include "conversation/Renderer.h"
#include "settings/Options.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <random>
#include <thread>

using namespace parloo;

namespace {

// Generation stops after the first file that reaches this, so the set is a little over 200 MiB.
constexpr qint64 kTargetBytes = 200LL * 1024 * 1024;

// Accented words put non-ASCII characters into the UTF-16 logs.
const char *const kWords[] = {"hello",    "ça",     "va",   "the",     "meeting", "café",
                              "tomorrow", "at",     "noon", "déjà",    "vu",      "could",
                              "you",      "send",   "me",   "photos",  "from",    "été",
                              "party",    "thanks", "à",    "bientôt", "see",     "later"};

struct LogSet {
    QTemporaryDir dir;
    QList<LogFile> files;
    qint64 bytes = 0;
};

LogSet &Logs()
{
    // Built once, on the first call from either benchmark; the pointer is never deleted, so the
    // directory and its files stay for the whole process and both benchmarks search the same set.
    static LogSet *set = [] {
        auto *s = new LogSet;
        // A fixed seed gives the same logs, and so the same hits, on every run.
        std::mt19937 rng(7);
        const TFontType title{QStringLiteral("Arial"), 0, 10, true, false};
        const TFontType body{QStringLiteral("Arial"), 16711680, 10, false, false};
        int buddy = 1000;
        while (s->bytes < kTargetBytes) {
            QStringList lines;
            for (int i = 0; i < 2000; ++i) {
                QString text;
                // Each message has 6 to 19 words (6 plus 0 to 13).
                for (int w = 0, n = 6 + int(rng() % 14); w < n; ++w)
                    text += QString::fromUtf8(kWords[rng() % std::size(kWords)]) + QLatin1Char(' ');
                // About one line in 50,000 gets the rare word that BM_SearchLogs looks for; its
                // hits counter shows how many matched.
                if (rng() % 50000 == 0)
                    text += QStringLiteral("Zanzibar");
                // Odd lines are the user's own, under the name given as ownName in the requests.
                const QString who =
                    i % 2 ? QStringLiteral("Me") : QStringLiteral("Buddy %1").arg(buddy);
                lines << FontRun(title,
                                 QStringLiteral("<B>") + who +
                                     QStringLiteral(" (Monday, March 01, 2010 9:15 am):</B>")) +
                             FontRun(body, PrepareMessageText(text, false, false, QString()));
            }
            const QByteArray bytes = EncodeLogLines(lines);
            // One file per buddy, named "100" plus the buddy number: buddy 1000 gives 1001000.htm,
            // found by the "100" prefix below.
            QFile f(s->dir.filePath(QStringLiteral("100%1.htm").arg(buddy++)));
            // A short set would make every figure meaningless, so any failed write ends the
            // process.
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                std::abort();
            s->bytes += bytes.size();
        }
        s->files = ChatLogFiles(s->dir.path(), QStringLiteral("100"));
        return s;
    }();
    return *set;
}

void BM_SearchLogs(benchmark::State &state)
{
    LogSet &logs = Logs();
    LogSearchRequest request;
    request.files = logs.files;
    request.query = QStringLiteral("zanzibar");
    request.ownName = QStringLiteral("Me");
    qsizetype hits = 0;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        hits = 0;
        // The flag is never set, so each search runs through all files; hits is reset each
        // iteration and reports the last search.
        SearchLogs(request, cancel, [&](QList<LogHit> batch) { hits += batch.size(); });
    }
    state.counters["MB"] = double(logs.bytes) / (1024 * 1024);
    state.counters["files"] = double(logs.files.size());
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_SearchLogs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The interface thread's longest wait between two turns of its event loop while a search with
// many hits runs on another thread and hands its batches over.
void BM_InterfaceStallDuringSearch(benchmark::State &state)
{
    LogSet &logs = Logs();
    LogSearchRequest request;
    request.files = logs.files;
    request.query = QStringLiteral("déjà vu");  // a hit on many lines
    request.ownName = QStringLiteral("Me");
    double worstMs = 0;
    qsizetype hits = 0;
    for (auto _ : state) {
        // Created on this thread, so the queued calls below run here, inside processEvents, and
        // hits is only touched by this thread.
        QObject receiver;
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            SearchLogs(request, cancel, [&](QList<LogHit> batch) {
                QMetaObject::invokeMethod(
                    &receiver, [&hits, batch = std::move(batch)] { hits += batch.size(); },
                    Qt::QueuedConnection);
            });
            // Set after SearchLogs returns; batches queued before it are drained by the
            // processEvents after join.
            done = true;
        });
        QElapsedTimer turn;
        turn.start();
        while (!done) {
            // Each turn may process events for up to 5 ms; the time since the previous restart,
            // the turn plus the check, is the wait recorded, and worstMs keeps the largest.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            worstMs = std::max(worstMs, turn.nsecsElapsed() / 1e6);
            turn.restart();
        }
        worker.join();
        QCoreApplication::processEvents();
    }
    state.counters["worst_turn_ms"] = worstMs;
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_InterfaceStallDuringSearch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    // No widgets are used; the application object supplies the event loop that the queued calls
    // need.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
