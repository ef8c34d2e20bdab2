// parloo-sim [--port N] [--world demo|large:N] [--hold SECONDS] [--endpoints-out FILE]
//            [--offer-version VERSION]
//            [--chaos SEED:PER_MINUTE]
// parloo-sim --help | --version
#include "Simulator.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// g_stop is never notified; the main loop wakes on its 200 ms timeout and checks g_signalled.
std::mutex g_mutex;
std::condition_variable g_stop;
// A signal handler may only set a flag of this type, so the handler cannot notify g_stop itself.
volatile std::sig_atomic_t g_signalled = 0;

void onSignal(int) { g_signalled = 1; }

// To standard output when asked for with --help, else to standard error.
void usage(FILE *to)
{
    std::fputs("usage: parloo-sim [--port N] [--world demo|large:N] [--hold SECONDS] "
               "[--endpoints-out FILE]\n"
               "                  [--offer-version VERSION]\n"
               "                  [--chaos SEED:PER_MINUTE]\n"
               "       parloo-sim --help | --version\n",
               to);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);  // for the image plug-ins that encode pictures
    const QStringList args = app.arguments();
    quint16 port = 0;
    QString endpointsOut;
    // demo is used unless --world picks another world.
    parloo::sim::World world = parloo::sim::World::demo();
    int holdSeconds = 25;
    QString offeredVersion;  // empty: the version parloo-sim was built with
    quint64 chaosSeed = 0;
    int chaosPerMinute = 0;
    // Options that take a value read next and skip it with ++i. A missing value makes next empty,
    // which fails the conversion or the emptiness check and ends in usage.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option given twice is taken at its last value.
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        // --help and --version exit 0 at once, but an argument before them that fails still exits
        // 2 first.
        if (a == u"--help") {
            usage(stdout);
            return 0;
        }
        if (a == u"--version") {
            std::fputs("parloo-sim " PARLOO_VERSION "\n", stdout);
            return 0;
        }
        bool ok = true;
        if (a == u"--port") {
            port = quint16(next.toUInt(&ok));
            ++i;
        } else if (a == u"--endpoints-out") {
            endpointsOut = next;
            ok = !next.isEmpty();
            ++i;
        } else if (a == u"--offer-version") {
            offeredVersion = next.trimmed();
            ok = !offeredVersion.isEmpty();
            ++i;
        } else if (a == u"--hold") {
            holdSeconds = next.toInt(&ok);
            ++i;
        } else if (a == u"--chaos") {
            // SEED:PER_MINUTE, both whole numbers.
            const QStringList parts = next.split(u':');
            bool seedOk = false, rateOk = false;
            if (parts.size() == 2) {
                chaosSeed = parts[0].toULongLong(&seedOk);
                chaosPerMinute = parts[1].toInt(&rateOk);
            }
            // A rate of 0 is accepted and leaves chaos off (see below); anything above 6000 is
            // rejected.
            ok = seedOk && rateOk && chaosPerMinute >= 0 && chaosPerMinute <= 6000;
            ++i;
        } else if (a == u"--world") {
            if (next == u"demo")
                world = parloo::sim::World::demo();
            else if (next.startsWith(u"large:"))
                world = parloo::sim::World::large(next.mid(6).toInt(&ok));
            else
                ok = false;
            ++i;
        } else {
            ok = false;
        }
        // An unknown option or a bad value prints usage to standard error and exits with 2.
        if (!ok) {
            usage(stderr);
            return 2;
        }
    }

    // Built from the world left after every option is parsed.
    parloo::sim::Simulator sim(world);
    sim.setHoldTime(std::chrono::seconds(holdSeconds));
    // The version is offered only when --offer-version was given.
    if (!offeredVersion.isEmpty())
        sim.setLatestVersion(offeredVersion, false, true);
    if (!sim.start(port)) {
        std::fprintf(stderr, "parloo-sim: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    QTextStream out(stdout);
    out << "parloo-sim listening on 127.0.0.1:" << sim.port() << "\n"
        << "service: http://" << sim.webHost() << "/\n"
        << "accounts:\n";
    // Only accounts with an email are listed, and those are the ones one can sign in as.
    for (const auto &a : sim.world().accounts)
        if (!a.email.isEmpty())
            out << "  " << a.email << "  password: " << a.password << "  (" << a.name << ", id "
                << a.id << ")\n";
    // Chaos is set only after the server is listening, and only for a positive rate.
    if (chaosPerMinute > 0) {
        sim.setChaos(chaosSeed, chaosPerMinute);
        out << "chaos: seed " << chaosSeed << ", " << chaosPerMinute
            << " faults a minute (listed at /_sim/chaos)\n";
    }
    out << "control: http://" << sim.webHost() << "/_sim/...\n";
    out.flush();
    // The endpoints file is written only after start succeeded and the listing was printed.
    if (!endpointsOut.isEmpty() && !sim.writeEndpoints(endpointsOut)) {
        std::fprintf(stderr, "parloo-sim: cannot write %s\n", qPrintable(endpointsOut));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The main thread does nothing but wait here until SIGINT or SIGTERM sets the flag; it sees it
    // at most about 200 ms late, then stops the simulator and exits 0.
    std::unique_lock lock(g_mutex);
    while (!g_signalled)
        g_stop.wait_for(lock, std::chrono::milliseconds(200));
    sim.stop();
    return 0;
}
