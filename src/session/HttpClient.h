#pragma once
// One HTTP client on one libcurl handle: a fixed header set chosen at creation, request headers
// that persist between requests (Referer, Accept, content type), an ordered list of form
// fields, a cookie jar, and the last answer (status, raw header lines, Location, body).
//
// A client is used by one thread at a time. closeConnection() is the exception: any thread may
// call it to end the request in progress at once.
#include "session/CookieJar.h"
#include "session/Http.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>

namespace parloo {

enum class ProxyKind { None, Http, Socks4, Socks5 };

struct ProxySettings {
    ProxyKind kind = ProxyKind::None;
    QString host;
    int port = 0;
    QString userName;
    QString password;
};

struct HttpClientConfig {
    QByteArray userAgent;  // empty: no User-Agent header
    QByteArray accept;  // initial Accept
    QByteArray acceptCharset;  // empty: not sent
    QByteArray acceptLanguage;  // empty: not sent
    bool cachingAllowed = true;  // false: "Pragma: no-cache" on every request
    QByteArray connection;  // empty: not sent
    QByteArray cacheControl;  // empty: not sent
    QList<QByteArray> extraHeaders;  // raw lines, e.g. "Keep-Alive: 115"
    QByteArray contentType;  // initial request content type; empty: not sent
    int maxRedirects = 0;  // redirects the client follows by itself (never https to http)
    bool cookies = true;  // keep a jar, fill it from answers and send from it
    // false: once closeEveryConnection() has run, every request of this client fails at once
    // (a one-shot client made before an exit must not start its request after it). The
    // session's long-lived clients keep going: sign-out still speaks on the session client.
    bool survivesClose = false;
    // PEM file of the certificate authorities to trust, in place of the system's bundle; empty:
    // the system's.
    QByteArray caFile;
};

constexpr qint64 kDefaultBodyLimit = 32 * 1024 * 1024;
constexpr int kDefaultTimeoutMs = 60000;
// Header lines of one answer beyond this many bytes fail the request.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

class HttpClient {
public:
    // jar: the jar to use; null gives the client a jar of its own (when config.cookies).
    explicit HttpClient(const HttpClientConfig &config, std::shared_ptr<CookieJar> jar = nullptr);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Request headers: each stays until set again.
    void setReferer(const QString &referer);
    void setAccept(const QByteArray &accept);
    void setContentType(const QByteArray &contentType);
    void setProxy(const ProxySettings &proxy);
    ProxySettings proxy() const { return m_proxy; }
    // An answer larger than this fails (default 32 MiB).
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }
    // The whole request, connecting included, fails after this long.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    void addFormField(const QString &name, const QString &value);
    void clearFormFields() { m_fields.clear(); }
    const FormFieldList &formFields() const { return m_fields; }

    // true when the answer came with a 2xx status (after the client's own redirects).
    bool get(const QString &url);
    bool post(const QString &url);  // the form fields, URL-encoded as UTF-8

    // The last answer (of the last hop when the client followed redirects).
    long lastStatus() const { return m_status; }
    const QByteArray &lastBody() const { return m_body; }
    const QList<QByteArray> &lastHeaderLines() const { return m_headerLines; }
    const QByteArray &lastContentType() const { return m_contentTypeHeader; }
    QString lastLocation() const { return m_location; }  // raw value, empty when none
    QUrl lastUrl() const { return m_lastUrl; }
    bool lastAborted() const { return m_lastAborted; }
    QString pageText() const;  // decoded, every line ended by CR LF
    QString rawText() const;  // decoded, unchanged otherwise

    CookieJar *cookieJar() const { return m_jar.get(); }
    std::shared_ptr<CookieJar> sharedCookieJar() const { return m_jar; }

    // Any thread: ends the request in progress, if any, with a failure and drops its
    // connection. With refuseLater, every later request fails at once as well.
    void closeConnection(bool refuseLater = false);
    // Any thread: ends the request in progress on every client that exists now; later requests
    // of those clients fail at once unless their config says survivesClose.
    static void closeEveryConnection();

private:
    struct Impl;
    bool perform(const QString &url, bool isPost);
    bool performOnce(const QByteArray &url, bool isPost, const QByteArray &body);

    HttpClientConfig m_config;
    std::shared_ptr<CookieJar> m_jar;
    std::unique_ptr<Impl> m_impl;
    QByteArray m_accept;
    QByteArray m_contentType;
    QByteArray m_referer;
    ProxySettings m_proxy;
    FormFieldList m_fields;
    qint64 m_bodyLimit = kDefaultBodyLimit;
    int m_timeoutMs = kDefaultTimeoutMs;

    long m_status = 0;
    QByteArray m_body;
    QList<QByteArray> m_headerLines;
    QByteArray m_contentTypeHeader;
    QString m_location;
    QUrl m_lastUrl;
    bool m_lastAborted = false;

    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_refused{false};
    quint64 m_closeEpoch = 0;  // closeEveryConnection() calls before this client was made
};

// The request line's form of a URL: blanks, control characters and non-ASCII characters
// percent-encoded (UTF-8), everything else as given.
QByteArray EncodeRequestUrl(const QString &url);
// name=value pairs in order, joined by "&", URL-encoded as UTF-8 (blank as "+").
QByteArray EncodeForm(const FormFieldList &fields);

}  // namespace parloo
