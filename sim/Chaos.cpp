// Chaos: faults of a fixed table injected at random times, drawn by a seeded generator.
#include "SimulatorImpl.h"

namespace parloo::sim {

void Simulator::Impl::scheduleChaos()
{
    if (chaosPerMinute <= 0)
        return;
    std::exponential_distribution<double> gap(chaosPerMinute / 60000.0);
    const auto after = std::chrono::milliseconds(qint64(gap(chaosRng)) + 1);
    server.schedule(after, [this, generation = chaosGeneration] {
        std::lock_guard lock(mutex);
        if (generation != chaosGeneration)
            return;
        injectChaos();
        scheduleChaos();
    });
}

// One fault of the chaos table. Faults on the web host go to its ajax endpoints only: a
// sign-in that fails is the user's to repeat, not the client's.
void Simulator::Impl::injectChaos()
{
    struct Row {
        const char *name;
        FaultKind kind;
        const char *host;
        int delayMs;
    };
    static const Row table[] = {
        {"DropConnection", FaultKind::DropConnection, "channel", 0},
        {"DropConnection", FaultKind::DropConnection, "www", 0},
        {"Delay", FaultKind::Delay, "channel", 3000},
        {"Delay", FaultKind::Delay, "www", 3000},
        {"ServerError", FaultKind::ServerError, "channel", 0},
        {"ServerError", FaultKind::ServerError, "www", 0},
        {"EmptyAnswer", FaultKind::EmptyAnswer, "channel", 0},
        {"EmptyAnswer", FaultKind::EmptyAnswer, "www", 0},
        {"Trickle", FaultKind::Trickle, "channel", 20},
        {"Refresh", FaultKind::Delay, nullptr, 0},
        {"FullReload", FaultKind::ChannelFullReload, "channel", 0},
        {"ExpireSession", FaultKind::Delay, nullptr, 0},
        {"FallBehind", FaultKind::Delay, nullptr, 0},
    };
    constexpr int rows = int(sizeof table / sizeof table[0]);
    const Row &row = table[std::uniform_int_distribution<int>(0, rows - 1)(chaosRng)];
    // The signed-in users in a fixed order, so that the seed decides whom it hits.
    QStringList users;
    for (const SessionRec &rec : sessions)
        if (!users.contains(rec.userId))
            users.append(rec.userId);
    users.sort();
    const int pick = std::uniform_int_distribution<int>(0, 1 << 20)(chaosRng);
    const QString who = users.isEmpty() ? QString() : users.at(pick % users.size());
    const QString name = QString::fromLatin1(row.name);
    QString target;
    if (row.host) {
        const QString host = QString::fromLatin1(row.host);
        faults.append({row.kind, host, host == u"www" ? QStringLiteral("/ajax/") : QString(), 1,
                       row.delayMs});
        target = host;
    } else if (who.isEmpty()) {
        target = QStringLiteral("nobody signed in");
    } else if (name == u"Refresh") {
        if (channels.contains(who))
            channels[who].refresh = true;
        target = who;
    } else if (name == u"ExpireSession") {
        sessions.removeIf([&](const auto &it) { return it.value().userId == who; });
        target = who;
    } else {  // FallBehind
        dropEvents(who, 0);
        target = who;
    }
    const double at =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - chaosStart).count();
    chaosLines.append(QStringLiteral("%1 %2 %3").arg(at, 0, 'f', 3).arg(name, target));
    server.wake();
}

void Simulator::Impl::dropEvents(const QString &userId, int keep)
{
    auto it = channels.find(userId);
    if (it == channels.end())
        return;
    while (it->events.size() > size_t(std::max(keep, 0)))
        it->events.pop_front();
    // A client that asks for a dropped event is sent on to the next one to come.
}

}  // namespace parloo::sim
