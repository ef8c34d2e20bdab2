#pragma once
// A small HTTP/1.1 server on plain sockets: one thread runs a poll() loop over the listening
// socket, the connections, a wake-up pipe, timers and held (long-poll) requests. Handlers run
// on that thread; other threads call wake() after changing state a held request waits for.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace parloo::sim {

using Clock = std::chrono::steady_clock;

struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query
    QByteArray path;  // without the query
    QByteArray query;  // without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;  // first one, name without case
    QString hostName() const;  // Host header, lower case, no port
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool drop = false;  // close the connection without answering
    int trickleMs = 0;  // > 0: the body goes out one byte at a time, this far apart

    static HttpResponse text(const QByteArray &body,
                             const QByteArray &type = "text/html; charset=utf-8");
    static HttpResponse redirect(const QByteArray &location, int status = 302);
    HttpResponse &add(const QByteArray &name, const QByteArray &value);
};

// What a handler decides for a request.
struct Outcome {
    Outcome() = default;
    Outcome(HttpResponse r) : response(std::move(r)) {}  // NOLINT: an answer is an outcome
    HttpResponse response;
    std::chrono::milliseconds delay{0};  // send `response` after this time
    // A held request: `poll` is asked on every wake-up; it answers once it has an answer, or
    // is given expired=true at the deadline and must answer then.
    std::function<std::optional<HttpResponse>(bool expired)> poll;
    Clock::time_point deadline{};
    // Called when a held request ends without an answer (connection gone, server stopped).
    std::function<void()> abandoned;
};

class HttpServer {
public:
    using Handler = std::function<Outcome(const HttpRequest &)>;
    explicit HttpServer(Handler handler);
    ~HttpServer();

    // Binds 127.0.0.1:port (0 = any) and starts the thread. `acceptPort` may reject a port
    // (for example one whose digits start with 443); another one is tried.
    bool start(quint16 port, const std::function<bool(quint16)> &acceptPort = {});
    void stop();
    quint16 port() const { return m_port; }
    void wake();
    // Runs `fn` on the server thread after `after`.
    void schedule(std::chrono::milliseconds after, std::function<void()> fn);

private:
    struct Connection;
    void run();
    void readFrom(Connection &c);
    void processBuffered(Connection &c);
    void finish(Connection &c, const HttpResponse &r);
    void flush(Connection &c);
    void closeConnection(Connection &c);
    void trickle(quint64 serial);

    Handler m_handler;
    int m_listenFd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::unique_ptr<Connection>> m_connections;
    quint64 m_nextSerial = 0;
    std::mutex m_timerMutex;
    struct Timer {
        Clock::time_point at;
        std::function<void()> fn;
    };
    std::vector<Timer> m_timers;
};

}  // namespace parloo::sim
