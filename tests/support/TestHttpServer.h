#pragma once
// A small HTTP/1.1 server for tests, on 127.0.0.1 and a free port, in its own threads. It
// records every request and answers with what the handler returns; an answer can be held open
// (a long-poll) until released, the server stops, or the client goes away. Given a certificate,
// it speaks https instead (OpenSSL).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace parloo::test {

struct TestHttpRequest {
    std::string method;
    std::string target;  // as on the request line
    std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
    std::string body;
    int peerPort = 0;
    int connectionId = 0;  // requests on one connection share it

    // Value of the first header of that name (any case); empty when absent.
    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
    // The path of target without the query.
    std::string path() const;
};

struct TestHttpResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunked = false;  // body sent chunked instead of with Content-Length
    bool hold = false;  // headers and body only after releaseHeld() (or never)
    bool holdMidBody = false;  // with hold: headers and half the body first, then hold
    bool closeAfter = false;
    int trickleMs = 0;  // > 0: the body goes out one byte at a time, this far apart

    static TestHttpResponse text(std::string body, std::string contentType = "text/html");
    static TestHttpResponse redirect(std::string location, int status = 302);
    TestHttpResponse &with(std::string name, std::string value);
};

// PEM files of the certificate chain an https server presents and of its private key.
struct TestTlsIdentity {
    std::string certificateFile;
    std::string keyFile;
};

// The test certificates of tests/support/tls: the authority a client must trust, and the
// identity of a server on 127.0.0.1 that it signed.
std::string TestCertificateAuthorityFile();
TestTlsIdentity TestServerIdentity();

class TestHttpServer {
public:
    using Handler = std::function<TestHttpResponse(const TestHttpRequest &)>;

    TestHttpServer();  // starts listening; answers 404 until a handler is set
    explicit TestHttpServer(const TestTlsIdentity &tls);  // the same over https
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path ("https://..." for an https server)
    std::string url(const std::string &path = "/") const;

    void setHandler(Handler handler);
    std::vector<TestHttpRequest> requests() const;
    void clearRequests();
    // Waits until at least count requests have arrived; false at the deadline.
    bool waitForRequests(size_t count,
                         std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Number of answers held open at this moment.
    int heldCount() const;
    bool waitForHeld(int count, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Lets every held answer go out.
    void releaseHeld();
    // Held answers whose client went away before release.
    int abandonedCount() const;
    bool waitForAbandoned(int count, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    void stop();

private:
    struct Connection;
    void listen();
    void acceptLoop();
    void serve(int fd, int connectionId, int peerPort);
    bool waitHeld(int fd);

    void *m_tls = nullptr;  // the OpenSSL context of an https server

    int m_listen = -1;
    int m_wake[2] = {-1, -1};  // written once by stop() to wake every poll
    int m_port = 0;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    Handler m_handler;
    std::vector<TestHttpRequest> m_requests;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
    int m_held = 0;
    int m_abandoned = 0;
    unsigned m_releaseGeneration = 0;
    bool m_stopping = false;
    int m_nextConnection = 0;
};

// A free TCP port on 127.0.0.1 at this moment (for servers the tests start as programs).
int FreeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForListening(int port, std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace parloo::test
