/*
 * Implements the loopback HTTP/1.1 server: start() binds a listening socket and a wake pipe, then
 * run() loops on poll() in its own thread. Bytes go through readFrom() into a Connection's input
 * buffer, processBuffered() parses complete requests and calls the handler, finish() builds the
 * response into the output buffer and flush() drains it. An Outcome can answer at once, after a
 * delay, or by being held until a poll callback answers; a response can also trickle its body out
 * one byte per scheduled timer. The timer list is the one structure shared with other threads,
 * guarded by m_timerMutex.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace parloo::sim {

namespace {

// Statuses not listed get the phrase "Unknown"; the numeric status is still sent as given.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

// Adds O_NONBLOCK to the existing flags instead of replacing them; fcntl errors are ignored.
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

// A header block over 64 KiB without its blank line, or a Content-Length over 32 MiB, makes
// processBuffered close the connection without answering.
constexpr qsizetype MaxHeaderBytes = 64 * 1024;
constexpr qsizetype MaxBodyBytes = 32 * 1024 * 1024;

}  // namespace

// Scans in arrival order, so the first of repeated headers wins; a missing header gives an empty
// array, the same as an empty value.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QString HttpRequest::hostName() const
{
    QString host = QString::fromLatin1(header("Host")).trimmed().toLower();
    // Cuts at the last colon to drop a port: "Web.LOCALHOST:8080" gives "web.localhost".
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon >= 0)
        host.truncate(colon);
    return host;
}

// Sets only Content-Type; Content-Length and Connection are added later by finish().
HttpResponse HttpResponse::text(const QByteArray &body, const QByteArray &type)
{
    HttpResponse r;
    r.body = body;
    r.headers.append({"Content-Type", type});
    return r;
}

// Built on text() with an empty body, so a redirect also carries the default HTML Content-Type.
HttpResponse HttpResponse::redirect(const QByteArray &location, int status)
{
    HttpResponse r = text({});
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

// Returns the response itself so calls can be chained.
HttpResponse &HttpResponse::add(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

// Per-socket state, used from the server thread. busy keeps processBuffered from starting another
// request while one is held, delayed or trickling; holding/held, delayed/sendAt/pending and
// trickled/trickleMs carry those three kinds of deferred answer.
struct HttpServer::Connection {
    int fd = -1;
    QByteArray in;
    QByteArray out;
    bool busy = false;  // a request is being answered (held or delayed)
    bool keepAlive = true;
    // Set by finish when keep-alive is off; flush closes the socket once out is empty.
    bool closeAfterWrite = false;
    // Limits the interim "100 Continue" to once per request; cleared when the body is complete.
    bool sentContinue = false;
    bool closed = false;
    Outcome held;  // valid while holding
    bool holding = false;
    bool delayed = false;
    Clock::time_point sendAt{};
    HttpResponse pending;
    // Identifies the connection to timers, which cannot keep a pointer because closed connections
    // are erased.
    quint64 serial = 0;
    QByteArray trickled;  // body bytes still to go out one by one
    int trickleMs = 0;
};

HttpServer::HttpServer(Handler handler) : m_handler(std::move(handler)) {}

// Stopping first joins the thread before the members it uses are destroyed.
HttpServer::~HttpServer() { stop(); }

// Returns true without doing anything if the thread already runs. A failing socket, bind or listen
// ends start() at once with false; only a port rejected by acceptPort leads to another try.
bool HttpServer::start(quint16 port, const std::function<bool(quint16)> &acceptPort)
{
    if (m_thread.joinable())
        return true;
    // Up to 20 binds; with port 0 each one gets a fresh port from the kernel.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        int one = 1;
        // Lets a restarted server bind a port whose old sockets still linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            listen(fd, 64) != 0) {
            ::close(fd);
            return false;
        }
        socklen_t len = sizeof addr;
        // Reads back the port actually bound, which is needed when 0 was asked for.
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        const quint16 bound = ntohs(addr.sin_port);
        // acceptPort is consulted only for kernel-chosen ports; an explicit port is taken as is.
        if (port == 0 && acceptPort && !acceptPort(bound)) {
            ::close(fd);
            continue;
        }
        m_listenFd = fd;
        m_port = bound;
        break;
    }
    // Still -1 when all 20 chosen ports were rejected.
    if (m_listenFd < 0)
        return false;
    // Non-blocking, so the accept4 loop in run() ends on EAGAIN instead of blocking.
    setNonBlocking(m_listenFd);
    int pipeFds[2];
    // The pipe lets wake() and schedule() interrupt poll() from any thread; both ends are
    // non-blocking, so a write never stalls and run() can drain the pipe fully.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    // Reset before the thread starts, so a restart after stop() does not exit at once.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// Sets the flag, wakes poll() and joins; the descriptors are closed only after the join, so the
// thread never polls a closed descriptor. Pending timers are dropped without running.
void HttpServer::stop()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    wake();
    m_thread.join();
    ::close(m_listenFd);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
    m_listenFd = m_wakeRead = m_wakeWrite = -1;
    std::lock_guard lock(m_timerMutex);
    m_timers.clear();
}

void HttpServer::wake()
{
    // A failed write is ignored: a full pipe means a wake-up is already pending.
    if (m_wakeWrite >= 0) {
        const char c = 1;
        [[maybe_unused]] auto n = ::write(m_wakeWrite, &c, 1);
    }
}

// The timer is added under the lock, then wake() makes run() recompute its poll timeout so the new
// due time is included.
void HttpServer::schedule(std::chrono::milliseconds after, std::function<void()> fn)
{
    {
        std::lock_guard lock(m_timerMutex);
        m_timers.push_back({Clock::now() + after, std::move(fn)});
    }
    wake();
}

// Each pass builds the poll set (listener at index 0, wake pipe at 1, connections from 2), sleeps
// until the earliest timer, held deadline or delayed send, then drains the pipe, accepts, does
// socket I/O, fires due timers, re-polls held requests and retries buffered input. Closed
// connections are erased only at the end, so Connection references stay valid during a pass.
void HttpServer::run()
{
    std::vector<pollfd> fds;
    while (!m_stop) {
        fds.clear();
        fds.push_back({m_listenFd, POLLIN, 0});
        fds.push_back({m_wakeRead, POLLIN, 0});
        // Caps the sleep at 60 seconds when nothing is due sooner.
        Clock::time_point next = Clock::now() + std::chrono::seconds(60);
        {
            std::lock_guard lock(m_timerMutex);
            for (const auto &t : m_timers)
                next = std::min(next, t.at);
        }
        for (const auto &c : m_connections) {
            // POLLOUT is asked only while output is pending; otherwise poll would return at once
            // for every writable socket.
            short events = POLLIN;
            if (!c->out.isEmpty())
                events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
            if (c->holding)
                next = std::min(next, c->held.deadline);
            if (c->delayed)
                next = std::min(next, c->sendAt);
        }
        // The cast truncates, so 1 ms is added to avoid waking just before a deadline; the clamp
        // turns a past deadline into 0 instead of a negative, endless timeout. Example: a deadline
        // 2.6 ms away gives wait 2 and a 3 ms timeout.
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        ::poll(fds.data(), fds.size(), int(std::clamp<long long>(wait + 1, 0, 60000)));
        if (m_stop)
            break;

        // All wake bytes are drained; their number does not matter, only that the loop ran again.
        if (fds[1].revents & POLLIN) {
            char buf[256];
            while (::read(m_wakeRead, buf, sizeof buf) > 0) {}
        }
        if (fds[0].revents & POLLIN) {
            // Accepts until EAGAIN, since several connections may be queued behind one POLLIN.
            for (;;) {
                const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                int one = 1;
                // Disables Nagle's algorithm so small writes, such as single trickled bytes, go
                // out at once.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                auto c = std::make_unique<Connection>();
                c->fd = fd;
                // Serials start at 1 and grow, so one is never reused within a server's life.
                c->serial = ++m_nextSerial;
                m_connections.push_back(std::move(c));
            }
        }
        // Connections accepted in this pass are not in fds yet and wait for the next pass; each
        // entry is matched to its connection by descriptor, and ones already closed in this pass
        // are skipped.
        for (size_t i = 2; i < fds.size(); ++i) {
            Connection *c = nullptr;
            for (auto &cc : m_connections)
                if (cc->fd == fds[i].fd)
                    c = cc.get();
            if (!c || c->closed)
                continue;
            // POLLHUP and POLLERR also go through readFrom, where recv reports the close or error
            // and the connection is closed.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                readFrom(*c);
            // Pending output is flushed only when poll reported the socket writable.
            if (!c->closed && (fds[i].revents & POLLOUT))
                flush(*c);
        }

        // Due timers are moved out under the lock and run after it is released, so a timer can
        // call schedule(), as trickle does, without deadlocking.
        std::vector<Timer> due;
        {
            std::lock_guard lock(m_timerMutex);
            const auto now = Clock::now();
            // Partition keeps timers not yet due at the front; the rest are moved out and erased.
            auto it = std::partition(m_timers.begin(), m_timers.end(),
                                     [&](const Timer &t) { return t.at > now; });
            std::move(it, m_timers.end(), std::back_inserter(due));
            m_timers.erase(it, m_timers.end());
        }
        for (auto &t : due)
            t.fn();

        const auto now = Clock::now();
        for (size_t i = 0; i < m_connections.size(); ++i) {
            Connection &c = *m_connections[i];
            if (c.closed)
                continue;
            if (c.holding) {
                // Every pass asks held.poll, passing true once the deadline has been reached; the
                // request stays held as long as it returns no response.
                if (auto r = c.held.poll(now >= c.held.deadline)) {
                    c.holding = false;
                    // Cleared before finish so this Outcome's callbacks, abandoned among them, are
                    // released and cannot fire on a later close.
                    c.held = {};
                    finish(c, *r);
                }
            } else if (c.delayed && now >= c.sendAt) {
                c.delayed = false;
                finish(c, c.pending);
            }
            // A connection freed by finish may already have its next pipelined request buffered;
            // this handles it without waiting for more bytes.
            if (!c.closed && !c.busy)
                processBuffered(c);
        }
        // Closed connections leave the list here, which also frees their Connection objects.
        std::erase_if(m_connections, [](const auto &c) { return c->closed; });
    }
    // On stop, held requests get abandoned() before their sockets close; delayed and trickling
    // answers are dropped unsent.
    for (auto &c : m_connections) {
        if (c->holding && c->held.abandoned)
            c->held.abandoned();
        ::close(c->fd);
    }
    m_connections.clear();
}

// Reads until EAGAIN because the socket is non-blocking; recv returning 0, or any error other than
// EAGAIN or EINTR, closes the connection. Parsing is left to processBuffered.
void HttpServer::readFrom(Connection &c)
{
    char buf[16384];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.in.append(buf, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && errno == EINTR)
            continue;
        closeConnection(c);  // peer closed or failed
        return;
    }
}

// Loops so that every complete pipelined request in the buffer is handled; it stops when input is
// incomplete or a request leaves the connection busy.
void HttpServer::processBuffered(Connection &c)
{
    while (!c.closed && !c.busy) {
        const qsizetype end = c.in.indexOf("\r\n\r\n");
        if (end < 0) {
            // An oversized header block with no end in sight closes the connection without an
            // answer.
            if (c.in.size() > MaxHeaderBytes)
                closeConnection(c);
            return;
        }
        HttpRequest req;
        // Each line is split on '\n' and trimmed, so the '\r' of CRLF endings is removed; the
        // block's end is still found only by "\r\n\r\n".
        const QList<QByteArray> lines = c.in.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        // A request line lacking method, target or version closes the connection without a
        // response.
        if (first.size() < 3) {
            closeConnection(c);
            return;
        }
        req.method = first[0];
        req.target = first[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or beginning with one, are ignored; continuation lines are not
            // joined.
            if (colon > 0)
                req.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        if (req.target.startsWith("http://")) {  // absolute form, as sent to a proxy
            const qsizetype slash = req.target.indexOf('/', 7);
            if (req.header("Host").isEmpty())
                req.headers.append({"Host", req.target.mid(7, slash < 0 ? -1 : slash - 7)});
            req.target = slash < 0 ? QByteArray("/") : req.target.mid(slash);
        }
        const qsizetype q = req.target.indexOf('?');
        req.path = q < 0 ? req.target : req.target.left(q);
        req.query = q < 0 ? QByteArray() : req.target.mid(q + 1);
        bool ok = true;
        // A missing or non-numeric Content-Length counts as 0, so the request has no body;
        // Transfer-Encoding is not looked at.
        const qsizetype length = req.header("Content-Length").toLongLong(&ok);
        const qsizetype bodyLength = ok ? length : 0;
        if (bodyLength < 0 || bodyLength > MaxBodyBytes) {
            closeConnection(c);
            return;
        }
        // Waits until the whole body has arrived; for "Expect: 100-continue" an interim 100
        // response is sent once so the client starts sending it.
        if (c.in.size() < end + 4 + bodyLength) {
            if (!c.sentContinue &&
                req.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
                c.sentContinue = true;
                c.out += "HTTP/1.1 100 Continue\r\n\r\n";
                flush(c);
            }
            return;
        }
        req.body = c.in.mid(end + 4, bodyLength);
        // Removes exactly this request, leaving any following pipelined bytes in the buffer.
        c.in.remove(0, end + 4 + bodyLength);
        c.sentContinue = false;
        const QByteArray connection = req.header("Connection").toLower();
        // HTTP/1.1 keeps the connection unless "close" is asked; any other version closes it
        // unless "keep-alive" is asked.
        c.keepAlive = first[2] == "HTTP/1.1" ? !connection.contains("close")
                                             : connection.contains("keep-alive");

        // The handler runs synchronously on the server thread. A poll callback takes precedence,
        // so a held Outcome's response and delay are ignored.
        Outcome outcome = m_handler(req);
        if (outcome.poll) {
            c.busy = true;
            c.holding = true;
            c.held = std::move(outcome);
        } else if (outcome.delay.count() > 0) {
            c.busy = true;
            c.delayed = true;
            c.sendAt = Clock::now() + outcome.delay;
            c.pending = std::move(outcome.response);
        } else {
            finish(c, outcome.response);
        }
    }
}

// Clears busy first; a drop response closes the socket without writing anything. Otherwise it
// writes the status line, the handler's headers, then Content-Length from the body size and
// Connection from keepAlive.
void HttpServer::finish(Connection &c, const HttpResponse &r)
{
    c.busy = false;
    if (r.drop) {
        closeConnection(c);
        return;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    for (const auto &h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    head += c.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    c.out += head;
    // The headers are flushed now and the body goes out through trickle() timers; the serial, not
    // a pointer, is captured because the connection may be closed and erased before a timer fires.
    if (r.trickleMs > 0 && !r.body.isEmpty()) {
        c.busy = true;  // no next request on this connection before the body is out
        c.trickled = r.body;
        c.trickleMs = r.trickleMs;
        flush(c);
        if (!c.closed) {
            const quint64 serial = c.serial;
            schedule(std::chrono::milliseconds(c.trickleMs), [this, serial] { trickle(serial); });
        }
        return;
    }
    c.out += r.body;
    // Without keep-alive, flush closes the socket after the last byte is written.
    c.closeAfterWrite = !c.keepAlive;
    flush(c);
}

// Sends one byte per call and reschedules itself. Example: a 3-byte body with trickleMs 100 goes
// out at about 100, 200 and 300 ms after the headers. After the last byte busy is cleared, so
// run() takes the next buffered request.
void HttpServer::trickle(quint64 serial)
{
    Connection *c = nullptr;
    for (const auto &conn : m_connections)
        if (conn->serial == serial)
            c = conn.get();
    // No matching serial means the connection was closed and erased; the chain of timers stops
    // here.
    if (!c || c->closed)
        return;
    c->out += c->trickled.left(1);
    c->trickled.remove(0, 1);
    if (c->trickled.isEmpty()) {
        c->busy = false;
        c->closeAfterWrite = !c->keepAlive;
        flush(*c);
        return;
    }
    flush(*c);
    if (!c->closed)
        schedule(std::chrono::milliseconds(c->trickleMs), [this, serial] { trickle(serial); });
}

// Sends as much as the socket accepts; the rest stays in out and run() asks for POLLOUT until it
// is gone. MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE.
void HttpServer::flush(Connection &c)
{
    while (!c.out.isEmpty()) {
        const ssize_t n = ::send(c.fd, c.out.constData(), c.out.size(), MSG_NOSIGNAL);
        if (n > 0) {
            c.out.remove(0, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && errno == EINTR)
            continue;
        closeConnection(c);
        return;
    }
    // closeAfterWrite takes effect only once out has been fully sent.
    if (c.closeAfterWrite)
        closeConnection(c);
}

// Repeated calls do nothing after the first. A held request gets abandoned() so its owner can drop
// any waiting state; the Connection stays in the list, marked closed, until the end of run()'s
// pass.
void HttpServer::closeConnection(Connection &c)
{
    if (c.closed)
        return;
    if (c.holding && c.held.abandoned)
        c.held.abandoned();
    c.holding = false;
    c.held = {};
    c.delayed = false;
    c.closed = true;
    ::close(c.fd);
}

}  // namespace parloo::sim
