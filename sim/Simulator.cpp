// The simulator's public face: starting and stopping it, its host names, and the calls that
// drive it and read back what the client did, each under the mutex. The service areas'
// handlers live in the files named for them (see SimulatorImpl.h).
#include "Simulator.h"

#include "SimulatorImpl.h"

#include <QSaveFile>

namespace parloo::sim {

// Returns the value of the first field with that name. An absent field and a field with an empty
// value both give an empty string.
QString Action::field(const QString &name) const
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

// The World is moved into Impl, whose server hands each request to Impl::handle.
Simulator::Simulator(World world) : m_impl(std::make_unique<Impl>(std::move(world))) {}

// Stops the server before m_impl and the state its handlers use are destroyed.
Simulator::~Simulator() { stop(); }

// The predicate refuses any port whose decimal form begins with "443", such as 4431 or 44300.
bool Simulator::start(quint16 port)
{
    // The client removes the first ":443" of a redirect's Location as text, so a port whose
    // digits start with 443 would be cut apart.
    return m_impl->server.start(port,
                                [](quint16 p) { return !QString::number(p).startsWith(u"443"); });
}

void Simulator::stop() { m_impl->server.stop(); }

quint16 Simulator::port() const { return m_impl->server.port(); }

QString Simulator::webHost() const { return m_impl->web(); }
// Carries no port, unlike the host names, because a cookie domain never has one; it matches the
// domain that cookie() writes.
QString Simulator::cookieDomain() const { return QStringLiteral(".service.localhost"); }
QString Simulator::channelDomain() const
{
    return m_impl->withPort(QStringLiteral("service.localhost"));
}
QString Simulator::pictureHost() const
{
    return m_impl->withPort(QStringLiteral("pics.service.localhost"));
}
QString Simulator::updateHost() const
{
    return m_impl->withPort(QStringLiteral("update.product.localhost"));
}
QString Simulator::announceHost() const
{
    return m_impl->withPort(QStringLiteral("announce.product.localhost"));
}
QString Simulator::webSite() const
{
    return m_impl->withPort(QStringLiteral("www.product.localhost"));
}
QString Simulator::ipEchoFirst() const
{
    return m_impl->withPort(QStringLiteral("ipecho1.localhost"));
}
QString Simulator::ipEchoSecond() const
{
    return m_impl->withPort(QStringLiteral("ipecho2.localhost"));
}

// The placeholders %1 to %8 are filled in order. Each host name includes whatever port the server
// reports when this is called.
QString Simulator::endpointsIni() const
{
    return QStringLiteral("[service]\nweb_host=%1\ncookie_domain=%2\nchannel_domain=%3\n"
                          "[product]\nupdate_host=%4\nannounce_host=%5\nweb_site=%6\n"
                          "[ipecho]\nfirst=%7\nsecond=%8\n")
        .arg(webHost(), cookieDomain(), channelDomain(), updateHost(), announceHost(), webSite(),
             ipEchoFirst(), ipEchoSecond());
}

bool Simulator::writeEndpoints(const QString &file) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(). A failed open
    // or write therefore leaves any earlier file as it was, and commit() returns false after a
    // write error.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(endpointsIni().toUtf8());
    return f.commit();
}

World Simulator::world() const
{
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy made under the mutex, so the caller can read it while the server goes on
    // editing the world.
    return m_impl->world;
}

QStringList Simulator::onlineIds() const
{
    std::lock_guard lock(m_impl->mutex);
    QStringList ids;
    // online() can rebuild the account index, so it needs the mutex held. An account counts as
    // online if setOnline says so; otherwise it counts if it is alwaysOnline or has a session.
    for (const Account &a : m_impl->world.accounts)
        if (m_impl->online(a.id))
            ids.append(a.id);
    return ids;
}

Account Simulator::demoAccount() const
{
    std::lock_guard lock(m_impl->mutex);
    // value(0) returns a default Account when the world has no accounts.
    return m_impl->world.accounts.value(0);
}

void Simulator::setHoldTime(std::chrono::milliseconds hold)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->hold = hold;
}

void Simulator::setBotDelays(std::chrono::milliseconds typing, std::chrono::milliseconds answer)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->botTyping = typing;
    m_impl->botAnswer = answer;
}

void Simulator::setLatestVersion(const QString &version, bool required, bool showAnnouncement)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->latestVersion = version;
    m_impl->updateRequired = required;
    m_impl->showAnnouncement = showAnnouncement;
}

void Simulator::setUpdateAnswerKind(UpdateAnswerKind kind)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->updateKind = kind;
}

void Simulator::setBanners(const QList<Banner> &banners)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->banners = banners;
}

QList<Banner> Simulator::demoBanners()
{
    QList<Banner> list;
    Banner b;
    b.image = QStringLiteral("banner1.jpg");
    b.rank = QStringLiteral("1");
    list << b;  // everybody
    b = Banner{};
    b.image = QStringLiteral("banner2.gif");
    b.duration = QStringLiteral("2");
    b.rank = QStringLiteral("2");
    b.language = QStringLiteral("english,deutsch");
    list << b;  // English and German interfaces, any country
    b = Banner{};
    b.image = QStringLiteral("banner3.png");
    b.duration = QStringLiteral("soon");
    b.rank = QStringLiteral("10");
    b.country = QStringLiteral("united states,germany,france");
    b.gender = QStringLiteral("female");
    list << b;  // women only: never with no stored gender
    b = Banner{};
    b.image = QStringLiteral("broken.jpg");
    b.rank = QStringLiteral("3");
    b.gender = QStringLiteral("male,female");
    b.age = QStringLiteral("&lt;18,18-24");
    b.education = QStringLiteral("high school,some college/assoc. degree");
    b.income = QStringLiteral("under $25,000");
    list << b;  // young, with little income; its picture is broken
    return list;
}

void Simulator::setIpEchoEnabled(int which, bool enabled)
{
    std::lock_guard lock(m_impl->mutex);
    // Any value of which other than 1 or 2 is ignored.
    if (which == 1 || which == 2)
        m_impl->ipEcho[which - 1] = enabled;
}

void Simulator::setPublicAddress(const QString &address)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->publicAddress = address;
}

bool Simulator::injectMessage(const QString &fromId, const QString &toId, const QString &text)
{
    std::lock_guard lock(m_impl->mutex);
    // deliver() is called with client time 0, and its result is returned as it is.
    return m_impl->deliver(fromId, toId, text, 0);
}

bool Simulator::injectTyping(const QString &fromId, const QString &toId)
{
    std::lock_guard lock(m_impl->mutex);
    // Typing needs the recipient's channel to exist; without one, nothing is queued.
    if (!m_impl->channels.contains(toId))
        return false;
    m_impl->typing(fromId, toId);
    return true;
}

void Simulator::setOnline(const QString &id, bool online)
{
    std::lock_guard lock(m_impl->mutex);
    // presence is looked up before the account's default. Setting false therefore hides even an
    // alwaysOnline account, and setting true shows one that has no session.
    m_impl->presence.insert(id, online);
}

void Simulator::setName(const QString &id, const QString &name)
{
    std::lock_guard lock(m_impl->mutex);
    // Renames every account with that id, not only the first one that account() would return.
    for (Account &a : m_impl->world.accounts)
        if (a.id == id)
            a.name = name;
}

void Simulator::forceRefresh(const QString &userId)
{
    {
        std::lock_guard lock(m_impl->mutex);
        auto it = m_impl->channels.find(userId);
        if (it != m_impl->channels.end())
            it->refresh = true;
    }
    m_impl->server.wake();
}

void Simulator::moveChannel(const QString &userId)
{
    {
        std::lock_guard lock(m_impl->mutex);
        auto it = m_impl->channels.find(userId);
        if (it != m_impl->channels.end())
            it->name =
                QStringLiteral("channel%1").arg(++m_impl->channelCounter, 2, 10, QLatin1Char('0'));
    }
    m_impl->server.wake();
}

void Simulator::expireSession(const QString &userId)
{
    {
        std::lock_guard lock(m_impl->mutex);
        // Removes every session of the user but leaves the channel; the wake lets a held poll
        // notice that it expired.
        m_impl->sessions.removeIf([&](const auto &it) { return it.value().userId == userId; });
    }
    m_impl->server.wake();
}

void Simulator::fallBehind(const QString &userId, int keep)
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->dropEvents(userId, keep);
    }
    m_impl->server.wake();
}

void Simulator::setChaos(quint64 seed, int perMinute)
{
    std::lock_guard lock(m_impl->mutex);
    // Reseeding makes the same seed give the same faults. The new generation ends the previous
    // chain, and resetting chaosStart makes the log's times count from this call.
    m_impl->chaosRng.seed(seed);
    m_impl->chaosPerMinute = perMinute;
    ++m_impl->chaosGeneration;
    m_impl->chaosLines.clear();
    m_impl->chaosStart = std::chrono::steady_clock::now();
    m_impl->scheduleChaos();
}

QStringList Simulator::chaosLog() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->chaosLines;
}

void Simulator::addFault(const Fault &fault)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.append(fault);
}

void Simulator::clearFaults()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

QList<RecordedRequest> Simulator::requests() const
{
    // A list of its own: were the server's list shared with the caller, the server's next
    // append would copy or move the elements while the caller reads them.
    std::lock_guard lock(m_impl->mutex);
    QList<RecordedRequest> out;
    out.reserve(m_impl->records.size());
    for (const RecordedRequest &r : m_impl->records)
        out.append(r);
    return out;
}

// An empty kind returns every action.
QList<Action> Simulator::actions(const QString &kind) const
{
    std::lock_guard lock(m_impl->mutex);
    QList<Action> out;
    for (const Action &a : m_impl->actionList)
        if (kind.isEmpty() || a.kind == kind)
            out.append(a);
    return out;
}

// Clears only what the client did; faults, sessions and channels are kept.
void Simulator::clearRecords()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->records.clear();
    m_impl->actionList.clear();
}

bool Simulator::isSignedIn(const QString &userId) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->signedIn(userId);
}

bool Simulator::isPollHeld(const QString &userId) const
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->channels.constFind(userId);
    return it != m_impl->channels.constEnd() && it->held > 0;
}

// pred runs with the mutex held, so it must not call Simulator methods that lock it; std::mutex
// does not allow a second lock on the same thread. On timeout, wait_for returns pred's last
// result.
bool Simulator::waitFor(
    const std::function<bool(const QList<RecordedRequest> &, const QList<Action> &)> &pred,
    std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout,
                                    [&] { return pred(m_impl->records, m_impl->actionList); });
}

// Counts every recorded action of that kind, including those from before the call. For example,
// with count 2 and one earlier "message", a single new message is enough.
bool Simulator::waitForAction(const QString &kind, std::chrono::milliseconds timeout,
                              int count) const
{
    return waitFor(
        [&](const QList<RecordedRequest> &, const QList<Action> &actions) {
            return std::count_if(actions.begin(), actions.end(),
                                 [&](const Action &a) { return a.kind == kind; }) >= count;
        },
        timeout);
}

// The same test as isPollHeld, re-checked each time changed is notified, until the timeout.
bool Simulator::waitForHeldPoll(const QString &userId, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] {
        auto it = m_impl->channels.constFind(userId);
        return it != m_impl->channels.constEnd() && it->held > 0;
    });
}

}  // namespace parloo::sim
