/*
 * Serves HTTP/1.1, plain or over TLS, on a loopback port the kernel picks, for tests that point a
 * client at it. listen() starts an accept thread, and each accepted connection gets its own thread
 * running serve(), which parses requests one after another on that connection, records each one
 * under m_lock, asks the handler for a response and writes it. A response may be held until
 * releaseHeld(), and stop() wakes every blocking poll through the m_wake pipe before it joins the
 * threads. m_changed is notified whenever the request, held or abandoned counts change, and the
 * waitFor methods wait on it.
 */
#include "support/TestHttpServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace parloo::test {

namespace {

// Folds header names so that the comparisons in header() and hasHeader() ignore case.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string &s)
{
    // Strips spaces and tabs at both ends; a value made only of blanks gives an empty string.
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

// One accepted connection, plain or TLS.
struct TestHttpServer::Connection {
    int fd = -1;
    SSL *ssl = nullptr;

    ~Connection()
    {
        if (ssl) {
            SSL_shutdown(ssl);  // our close_notify only; the client may be gone already
            SSL_free(ssl);
        }
        ::close(fd);
    }

    bool sendAll(const std::string &data)
    {
        size_t off = 0;
        while (off < data.size()) {
            // SSL_write takes an int length, so each TLS write is capped at 1 MiB. MSG_NOSIGNAL
            // makes a send to a closed peer return an error instead of raising SIGPIPE.
            const ssize_t n = ssl ? SSL_write(ssl, data.data() + off,
                                              int(std::min<size_t>(data.size() - off, 1 << 20)))
                                  : ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            // Partial writes loop until everything is sent; a result of 0 or less from either call
            // ends the send with false.
            if (n <= 0)
                return false;
            off += size_t(n);
        }
        return true;
    }

    // Bytes already decrypted and waiting: poll() on the socket would not see them.
    bool hasBuffered() const { return ssl && SSL_pending(ssl) > 0; }

    ssize_t receive(char *into, size_t size)
    {
        // Returns 0 or less on close or error; serve passes 64 KiB, which fits the int cast.
        return ssl ? SSL_read(ssl, into, int(size)) : ::recv(fd, into, size, 0);
    }
};

// The path is built by string-literal concatenation, so PARLOO_TEST_TLS_DIR must expand to a
// string literal.
std::string TestCertificateAuthorityFile() { return PARLOO_TEST_TLS_DIR "/ca.pem"; }

TestTlsIdentity TestServerIdentity()
{
    return {PARLOO_TEST_TLS_DIR "/server.pem", PARLOO_TEST_TLS_DIR "/server-key.pem"};
}

std::string TestHttpRequest::header(const std::string &name) const
{
    // The first matching name wins. An absent header and a blank one both give an empty string;
    // hasHeader tells them apart.
    const std::string wanted = lower(name);
    for (const auto &h : headers) {
        if (lower(h.first) == wanted)
            return h.second;
    }
    return std::string();
}

bool TestHttpRequest::hasHeader(const std::string &name) const
{
    const std::string wanted = lower(name);
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &h) { return lower(h.first) == wanted; });
}

std::string TestHttpRequest::path() const
{
    std::string p = target;
    // A proxy receives the absolute form.
    if (p.rfind("http://", 0) == 0) {
        const auto slash = p.find('/', 7);
        p = slash == std::string::npos ? "/" : p.substr(slash);
    }
    const auto q = p.find('?');
    return q == std::string::npos ? p : p.substr(0, q);
}

TestHttpResponse TestHttpResponse::text(std::string body, std::string contentType)
{
    TestHttpResponse r;
    r.body = std::move(body);
    // An empty contentType adds no Content-Type header at all.
    if (!contentType.empty())
        r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

TestHttpResponse TestHttpResponse::redirect(std::string location, int status)
{
    TestHttpResponse r;
    r.status = status;
    // The reason phrase is "Found" whatever status is passed.
    r.reason = "Found";
    r.headers.emplace_back("Location", std::move(location));
    r.body = "<html>moved</html>";
    return r;
}

TestHttpResponse &TestHttpResponse::with(std::string name, std::string value)
{
    // Appends, so a repeated name is sent as separate header lines; returning *this allows chained
    // calls.
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

TestHttpServer::TestHttpServer() { listen(); }

TestHttpServer::TestHttpServer(const TestTlsIdentity &tls)
{
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (!context)
        return;
    if (SSL_CTX_use_certificate_chain_file(context, tls.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        ERR_clear_error();
        SSL_CTX_free(context);
        return;  // no listener: every request fails to connect
    }
    // m_tls is set only after both the certificate chain and the key have loaded; url() chooses
    // https by it and serve() by it decides on a handshake.
    m_tls = context;
    listen();
}

void TestHttpServer::listen()
{
    // The wake pipe is created first; stop() writes a byte to it so that every poll watching
    // m_wake[0] returns.
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below reads the chosen port back into m_port.
    addr.sin_port = 0;
    // On failure m_listen becomes -1 and no accept thread is started.
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 64) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // The accept thread is started last, once m_port is known.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    // stop() joins every thread before the pipe and the TLS context they use are released; for a
    // plain server SSL_CTX_free receives null, which OpenSSL accepts.
    stop();
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
    SSL_CTX_free(static_cast<SSL_CTX *>(m_tls));
}

std::string TestHttpServer::url(const std::string &path) const
{
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

void TestHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> g(m_lock);
    // serve() copies the handler under the lock for each request, so a new handler applies from
    // the next request on, while a request already running keeps its copy.
    m_handler = std::move(handler);
}

std::vector<TestHttpRequest> TestHttpServer::requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

void TestHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_requests.clear();
}

bool TestHttpServer::waitForRequests(size_t count, std::chrono::milliseconds deadline)
{
    std::unique_lock<std::mutex> g(m_lock);
    // The predicate is checked again on each notify; the result is true if the count was reached
    // before the deadline, counting only requests recorded since the last clearRequests().
    return m_changed.wait_for(g, deadline, [&] { return m_requests.size() >= count; });
}

int TestHttpServer::heldCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_held;
}

bool TestHttpServer::waitForHeld(int count, std::chrono::milliseconds deadline)
{
    std::unique_lock<std::mutex> g(m_lock);
    return m_changed.wait_for(g, deadline, [&] { return m_held >= count; });
}

void TestHttpServer::releaseHeld()
{
    std::lock_guard<std::mutex> g(m_lock);
    // A generation counter rather than a flag: every request waiting at this moment sees a changed
    // value and proceeds, while a request held later records the new value and waits for the next
    // release.
    ++m_releaseGeneration;
    m_changed.notify_all();
}

int TestHttpServer::abandonedCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_abandoned;
}

bool TestHttpServer::waitForAbandoned(int count, std::chrono::milliseconds deadline)
{
    std::unique_lock<std::mutex> g(m_lock);
    return m_changed.wait_for(g, deadline, [&] { return m_abandoned >= count; });
}

void TestHttpServer::stop()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // A second call returns at once. Setting and notifying this first ends the waitHeld loops.
        if (m_stopping)
            return;
        m_stopping = true;
        m_changed.notify_all();
    }
    // Nothing ever reads the byte, so from now on m_wake[0] stays readable, and every later poll,
    // in the accept loop and in each connection's readMore, returns at once.
    if (m_wake[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    }
    // The accept thread is joined before m_listen is closed and before m_threads is swapped, so no
    // connection thread can be added after the swap.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(m_lock);
        threads.swap(m_threads);
    }
    for (auto &t : threads)
        t.join();
}

void TestHttpServer::acceptLoop()
{
    while (true) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // The wake pipe is checked before accept, so a stop wins over a pending connection.
        if (fds[1].revents)
            return;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The lock covers m_threads, which stop() swaps out under the same lock.
        std::lock_guard<std::mutex> g(m_lock);
        const int id = ++m_nextConnection;
        const int peerPort = ntohs(peer.sin_port);
        m_threads.emplace_back([this, fd, id, peerPort] { serve(fd, id, peerPort); });
    }
}

// Waits for release; false when the client went away or the server stops first.
bool TestHttpServer::waitHeld(int fd)
{
    std::unique_lock<std::mutex> g(m_lock);
    // The generation is read and m_held raised under one lock, so a release that comes after this
    // point is always seen.
    const unsigned generation = m_releaseGeneration;
    ++m_held;
    m_changed.notify_all();
    bool released = false;
    while (true) {
        if (m_releaseGeneration != generation) {
            released = true;
            break;
        }
        if (m_stopping)
            break;
        g.unlock();
        pollfd pfd{fd, POLLIN | POLLRDHUP, 0};
        // Every 20 ms the socket is checked without the lock held. It counts as gone only when it
        // is readable and a peek returns 0 or an error; bytes the client sends meanwhile peek as
        // more than 0 and do not count.
        const int r = ::poll(&pfd, 1, 20);
        bool gone = false;
        if (r > 0) {
            char c;
            gone = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
        }
        g.lock();
        if (gone) {
            ++m_abandoned;
            break;
        }
        // After a quiet poll, a 1 ms wait on m_changed lets another thread's release or stop take
        // the lock.
        if (r == 0)
            m_changed.wait_for(g, std::chrono::milliseconds(1));
    }
    // Every exit path passes here, so m_held always drops back by one.
    --m_held;
    m_changed.notify_all();
    return released;
}

void TestHttpServer::serve(int fd, int connectionId, int peerPort)
{
    Connection connection;
    connection.fd = fd;
    // TLS connections complete the handshake before anything is read; on failure the Connection
    // destructor still closes fd.
    if (m_tls) {
        // The handshake blocks; a client that never finishes it gives up the thread in time.
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        connection.ssl = SSL_new(static_cast<SSL_CTX *>(m_tls));
        if (!connection.ssl || SSL_set_fd(connection.ssl, fd) != 1 ||
            SSL_accept(connection.ssl) != 1) {
            ERR_clear_error();
            return;
        }
    }
    std::string buffer;
    char chunk[65536];
    // poll runs only when OpenSSL holds no decrypted bytes. It gives up after 30 s of silence, on
    // error, or on a stop wake, and false ends this connection's thread.
    auto readMore = [&]() -> bool {
        if (!connection.hasBuffered()) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, 30000) <= 0 || fds[1].revents)
                return false;
        }
        const ssize_t n = connection.receive(chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
        return true;
    };
    while (true) {
        size_t end;
        // Reads until a blank line ends the head; bytes past it stay in buffer for the body or the
        // next request on the connection.
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!readMore())
                return;
        }
        TestHttpRequest req;
        req.connectionId = connectionId;
        req.peerPort = peerPort;
        const std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        // The method runs up to the first space and the target lies between the first and last
        // spaces: "GET /a HTTP/1.1" gives "GET" and "/a", while a line with a single space gives
        // an empty target.
        const auto sp1 = requestLine.find(' ');
        const auto sp2 = requestLine.rfind(' ');
        req.method = requestLine.substr(0, sp1);
        req.target = (sp1 != std::string::npos && sp2 > sp1)
                         ? requestLine.substr(sp1 + 1, sp2 - sp1 - 1)
                         : std::string();
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos)
                e = head.size();
            const std::string line = head.substr(pos, e - pos);
            const auto colon = line.find(':');
            // A line without a colon is dropped; the value is trimmed of spaces and tabs.
            if (colon != std::string::npos)
                req.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
            pos = e + 2;
        }
        const std::string length = req.header("Content-Length");
        // Only Content-Length sizes the body; without it the body is empty and any bytes that
        // follow are parsed as the next request.
        const size_t bodyLength = length.empty() ? 0 : std::stoul(length);
        while (buffer.size() < bodyLength) {
            if (!readMore())
                return;
        }
        req.body = buffer.substr(0, bodyLength);
        buffer.erase(0, bodyLength);

        Handler handler;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // The request is recorded and waiters notified before the handler runs, so a test can
            // see it while its response is still pending.
            m_requests.push_back(req);
            handler = m_handler;
            m_changed.notify_all();
        }
        TestHttpResponse resp;
        if (handler) {
            resp = handler(req);
        } else {
            resp.status = 404;
            resp.reason = "Not Found";
        }
        std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + resp.reason + "\r\n";
        for (const auto &h : resp.headers)
            out += h.first + ": " + h.second + "\r\n";
        // A chunked response gets Transfer-Encoding instead of Content-Length, never both.
        if (resp.chunked)
            out += "Transfer-Encoding: chunked\r\n";
        else
            out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
        if (resp.closeAfter)
            out += "Connection: close\r\n";
        out += "\r\n";
        bool ok = true;
        // With holdMidBody the head and the first half of the body go out before the hold: a
        // 10-byte body sends 5 bytes, waits, then sends the other 5. This has no effect when the
        // response is chunked.
        if (resp.hold && resp.holdMidBody && !resp.chunked) {
            const size_t half = resp.body.size() / 2;
            ok = connection.sendAll(out + resp.body.substr(0, half));
            out.clear();
            resp.body.erase(0, half);
        }
        // A held response whose client leaves, or whose server stops, sends nothing more and
        // closes the connection.
        if (resp.hold && (!ok || !waitHeld(fd)))
            return;
        // After a mid-body send, out is empty here, so this writes nothing.
        ok = ok && connection.sendAll(out);
        if (ok && resp.chunked) {
            // The body goes out in 1 MiB chunks, each preceded by its hex length: a 3 MiB body
            // sends three "100000" chunks and then the zero-length terminator.
            const size_t piece = 1 << 20;
            for (size_t off = 0; ok && off < resp.body.size(); off += piece) {
                const std::string part = resp.body.substr(off, piece);
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                ok = connection.sendAll(size) && connection.sendAll(part) &&
                     connection.sendAll("\r\n");
            }
            ok = ok && connection.sendAll("0\r\n\r\n");
        } else if (ok && resp.trickleMs > 0) {
            // Trickling sends one byte per trickleMs after the head; a 4-byte body at 50 ms takes
            // about 200 ms.
            for (size_t i = 0; ok && i < resp.body.size(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(resp.trickleMs));
                ok = connection.sendAll(resp.body.substr(i, 1));
            }
        } else if (ok) {
            ok = connection.sendAll(resp.body);
        }
        // Otherwise the connection stays open and the loop parses the next request on it.
        if (!ok || resp.closeAfter)
            return;
    }
}

int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // Stays 0 when bind fails. The socket is closed before returning, so the caller binds the port
    // itself.
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

bool WaitForListening(int port, std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::mutex m;
    std::condition_variable cv;
    while (std::chrono::steady_clock::now() < until) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port));
        // Each attempt uses a fresh socket; a successful connect means something is accepting on
        // the port, and a refusal is retried every 20 ms until the deadline.
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace parloo::test
