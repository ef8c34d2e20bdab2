/*
 * Runs single HTTP requests through a libcurl easy handle driven by a multi handle, so that
 * another thread can wake and abort a waiting request. perform encodes the address and form, then
 * calls performOnce once per hop, following redirects up to maxRedirects and turning a post into a
 * GET after the first hop. performOnce resets the handle, sets TLS, limits, proxy and headers, and
 * polls until the transfer finishes or m_abort is set. It then stores the status, the last
 * answer's header lines, Content-Type and Location, and passes the cookies to the jar. Every
 * client registers in g_clients, so closeEveryConnection can abort them all, and records the close
 * epoch to refuse later requests.
 */
#include "session/HttpClient.h"

#include "session/AnswerText.h"

#include "session/CurlLibrary.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace parloo {

namespace {

// The longest single sleep of a request waiting for its answer.
constexpr int kLongestPollMs = 10 * 60 * 1000;

// Every client that exists, so that sign-out and exit can end any request in progress.
std::mutex g_clientsLock;
// Holds raw pointers: the constructor inserts and the destructor erases under g_clientsLock before
// the handles are freed, so closeEveryConnection never walks a destroyed client.
std::set<HttpClient *> g_clients;
// Counts closeEveryConnection() calls. It changes only under g_clientsLock, and a client reads
// it there when it registers: a client that misses a close in the set was made after it.
std::atomic<quint64> g_closeEpoch{0};

// Collects header lines for one performOnce; bytes counts every answer's headers, interim ones
// included, against kMaxHeaderBytes.
struct HeaderSink {
    QList<QByteArray> *lines;
    qint64 bytes = 0;
    bool overLimit = false;
};

struct BodySink {
    QByteArray *body;
    qint64 limit;
    bool overLimit = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<BodySink *>(user);
    const size_t n = size * count;
    // Example: limit 1,048,576 with 1,048,000 bytes held and a 1,000-byte chunk gives 1,049,000 >
    // limit, so nothing is appended, overLimit is set and libcurl aborts the transfer.
    if (sink->body->size() + qint64(n) > sink->limit) {
        sink->overLimit = true;
        return 0;  // makes the transfer fail
    }
    sink->body->append(data, qsizetype(n));
    return n;
}

size_t writeHeader(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<HeaderSink *>(user);
    QList<QByteArray> *lines = sink->lines;
    const size_t n = size * count;
    sink->bytes += qint64(n);
    if (sink->bytes > kMaxHeaderBytes) {
        sink->overLimit = true;
        return 0;  // makes the transfer fail
    }
    QByteArray line(data, qsizetype(n));
    // Dropping CR and LF leaves the blank line that ends a header block empty, so the check below
    // never stores it.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // A new status line starts another answer (a proxy's CONNECT reply, "100 Continue"):
    // only the last answer's lines are kept.
    if (line.startsWith("HTTP/"))
        lines->clear();
    if (!line.isEmpty())
        lines->append(line);
    return n;
}

// Name match ignores case and surrounding spaces; the first matching line wins, and a header
// absent from the lines gives an empty value.
QByteArray headerValue(const QList<QByteArray> &lines, const char *name)
{
    const QByteArray wanted = QByteArray(name).toLower();
    for (const QByteArray &l : lines) {
        const qsizetype colon = l.indexOf(':');
        if (colon > 0 && l.left(colon).trimmed().toLower() == wanted)
            return l.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

bool isWebScheme(const QUrl &url)
{
    const QString s = url.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https");
}

}  // namespace

// One easy handle, reused across requests and reset before each, inside one multi handle that
// multi_poll sleeps on and multi_wakeup interrupts.
struct HttpClient::Impl {
    const CurlLibrary *curl = nullptr;
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
};

QByteArray EncodeRequestUrl(const QString &url)
{
    const QByteArray utf8 = url.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        // Percent-encodes each UTF-8 byte that is a control character, space, DEL or non-ASCII, so
        // "a b" becomes "a%20b" and "é" becomes "%C3%A9"; '%' and the other printable bytes pass
        // unchanged.
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

QByteArray EncodeForm(const FormFieldList &fields)
{
    QByteArray out;
    for (const FormField &f : fields) {
        if (!out.isEmpty())
            out += '&';
        // Space is left out of percent-encoding and then turned into '+', so name "a b" with value
        // "x&y" gives "a+b=x%26y", and a literal '+' is sent as "%2B".
        out += QUrl::toPercentEncoding(f.name, " ").replace(' ', '+');
        out += '=';
        out += QUrl::toPercentEncoding(f.value, " ").replace(' ', '+');
    }
    return out;
}

HttpClient::HttpClient(const HttpClientConfig &config, std::shared_ptr<CookieJar> jar)
    : m_config(config),
      m_jar(std::move(jar)),
      m_impl(std::make_unique<Impl>()),
      m_accept(config.accept),
      m_contentType(config.contentType)
{
    // A jar passed in is shared with its other owners; otherwise one is made only when
    // config.cookies is set, and with neither the client sends and stores no cookies.
    if (!m_jar && m_config.cookies)
        m_jar = std::make_shared<CookieJar>();
    // Without libcurl the client exists and every request fails.
    m_impl->curl = Curl();
    if (m_impl->curl) {
        m_impl->easy = m_impl->curl->easy_init();
        m_impl->multi = m_impl->curl->multi_init();
    }
    std::lock_guard lock(g_clientsLock);
    g_clients.insert(this);
    // Read under g_clientsLock, where closeEveryConnection advances it, so a client either is in
    // the set for a close or was made after it.
    m_closeEpoch = g_closeEpoch.load();
}

HttpClient::~HttpClient()
{
    {
        std::lock_guard lock(g_clientsLock);
        // Leaves the set before the handles are freed, so a concurrent closeEveryConnection cannot
        // wake a freed multi handle.
        g_clients.erase(this);
    }
    if (m_impl->multi)
        m_impl->curl->multi_cleanup(m_impl->multi);
    if (m_impl->easy)
        m_impl->curl->easy_cleanup(m_impl->easy);
}

void HttpClient::setReferer(const QString &referer) { m_referer = EncodeRequestUrl(referer); }
void HttpClient::setAccept(const QByteArray &accept) { m_accept = accept; }
void HttpClient::setContentType(const QByteArray &contentType) { m_contentType = contentType; }
void HttpClient::setProxy(const ProxySettings &proxy) { m_proxy = proxy; }

void HttpClient::addFormField(const QString &name, const QString &value)
{
    m_fields.append(FormField{name, value});
}

bool HttpClient::get(const QString &url) { return perform(url, false); }
bool HttpClient::post(const QString &url) { return perform(url, true); }

QString HttpClient::pageText() const
{
    return PageTextOf(DecodeAnswerBody(m_body, m_contentTypeHeader));
}

QString HttpClient::rawText() const { return DecodeAnswerBody(m_body, m_contentTypeHeader); }

void HttpClient::closeConnection(bool refuseLater)
{
    // A refused client stays refused: perform resets m_abort to m_refused at the start of each
    // request.
    if (refuseLater)
        m_refused.store(true);
    m_abort.store(true);
    if (m_impl->multi)
        m_impl->curl->multi_wakeup(m_impl->multi);
}

void HttpClient::closeEveryConnection()
{
    std::lock_guard lock(g_clientsLock);
    ++g_closeEpoch;
    for (HttpClient *client : g_clients)
        client->closeConnection(false);
}

bool HttpClient::perform(const QString &url, bool isPost)
{
    // A plain close from before this call is forgotten here, while a refusal carries over and
    // fails the request in performOnce.
    m_abort.store(m_refused.load());
    m_status = 0;
    m_body.clear();
    m_headerLines.clear();
    m_contentTypeHeader.clear();
    m_location.clear();
    m_lastAborted = false;
    // Looked at after the reset above: a close that comes later either shows here or sets
    // m_abort again, so no close is lost between the two.
    if (!m_config.survivesClose && g_closeEpoch.load() != m_closeEpoch) {
        m_lastAborted = true;
        return false;
    }

    QByteArray target = EncodeRequestUrl(url);
    // The body is encoded once. After a redirect post is false, so the GET hops do not send it.
    const QByteArray body = isPost ? EncodeForm(m_fields) : QByteArray();
    bool post = isPost;
    for (int hop = 0;; ++hop) {
        const bool done = performOnce(target, post, body);
        if (!done)
            return false;
        const bool redirect = m_status >= 300 && m_status < 400 && !m_location.isEmpty();
        // When the hops run out on a redirect, the loop breaks with a 3xx status, so the call
        // fails and m_location is left for the caller to follow.
        if (!redirect || hop >= m_config.maxRedirects)
            break;
        const QUrl current(QString::fromLatin1(target));
        const QUrl next = current.resolved(QUrl(m_location));
        if (!isWebScheme(next))
            return false;
        // What came over https never goes on over http, where anyone on the way reads it.
        if (current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
            return false;
        target = EncodeRequestUrl(next.toString(QUrl::FullyEncoded));
        post = false;
    }
    // Any status outside 200–299, including 0 when no answer came, counts as failure.
    return m_status >= 200 && m_status < 300;
}

bool HttpClient::performOnce(const QByteArray &target, bool isPost, const QByteArray &body)
{
    m_status = 0;
    m_body.clear();
    m_headerLines.clear();
    m_contentTypeHeader.clear();
    m_location.clear();

    const QUrl url(QString::fromLatin1(target));
    m_lastUrl = url;
    // Relative, hostless or non-web addresses fail before libcurl is touched, with m_lastUrl still
    // recording what was tried.
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty())
        return false;
    CURL *easy = m_impl->easy;
    CURLM *multi = m_impl->multi;
    if (!easy || !multi || m_abort.load()) {
        m_lastAborted = m_abort.load();
        return false;
    }
    const CurlLibrary &curl = *m_impl->curl;

    // Clears the options left by the previous request, so each request sets its whole option set
    // again.
    curl.easy_reset(easy);
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_URL, target.constData());
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl never follows redirects itself; perform does, so it can check each hop's scheme.
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!m_config.caFile.isEmpty())
        curl.easy_setopt(easy, CURLOPT_CAINFO, m_config.caFile.constData());
    // A server that sends a byte now and then keeps a transfer above any speed limit: the
    // whole request has its time.
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(m_timeoutMs));
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeoutMs));
    // libcurl refuses an answer whose announced size exceeds the limit, and writeBody catches one
    // that arrives without a size.
    curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_bodyLimit));

    BodySink sink{&m_body, m_bodyLimit};
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    HeaderSink headerSink{&m_headerLines};
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, writeHeader);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &headerSink);

    // An empty proxy and no-proxy list keep the environment's proxy variables out.
    const QByteArray proxyHost = m_proxy.host.toUtf8();
    const QByteArray proxyUser = m_proxy.userName.toUtf8();
    const QByteArray proxyPass = m_proxy.password.toUtf8();
    // An empty no-proxy list and an empty CURLOPT_PROXY keep libcurl from taking a proxy out of
    // the environment.
    curl.easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (m_proxy.kind == ProxyKind::None || proxyHost.isEmpty()) {
        curl.easy_setopt(easy, CURLOPT_PROXY, "");
    } else {
        curl.easy_setopt(easy, CURLOPT_PROXY, proxyHost.constData());
        curl.easy_setopt(easy, CURLOPT_PROXYPORT, long(m_proxy.port));
        long type = CURLPROXY_HTTP;
        if (m_proxy.kind == ProxyKind::Socks4)
            type = CURLPROXY_SOCKS4;
        else if (m_proxy.kind == ProxyKind::Socks5)
            type = CURLPROXY_SOCKS5;
        curl.easy_setopt(easy, CURLOPT_PROXYTYPE, type);
        if (!proxyUser.isEmpty())
            curl.easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        if (!proxyPass.isEmpty())
            curl.easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPass.constData());
    }

    if (!m_config.userAgent.isEmpty())
        curl.easy_setopt(easy, CURLOPT_USERAGENT, m_config.userAgent.constData());

    QList<QByteArray> headers;
    if (!m_accept.isEmpty())
        headers << "Accept: " + m_accept;
    else
        headers << QByteArray("Accept:");  // libcurl's own "Accept: */*" left out as well
    if (!m_config.acceptLanguage.isEmpty())
        headers << "Accept-Language: " + m_config.acceptLanguage;
    if (!m_config.acceptCharset.isEmpty())
        headers << "Accept-Charset: " + m_config.acceptCharset;
    headers << m_config.extraHeaders;
    if (!m_config.connection.isEmpty())
        headers << "Connection: " + m_config.connection;
    if (!m_config.cacheControl.isEmpty())
        headers << "Cache-Control: " + m_config.cacheControl;
    if (!m_config.cachingAllowed)
        headers << QByteArray("Pragma: no-cache");
    if (!m_referer.isEmpty())
        headers << "Referer: " + m_referer;
    if (!m_contentType.isEmpty())
        headers << "Content-Type: " + m_contentType;
    if (m_jar) {
        const QByteArray cookie = m_jar->cookieHeader(url);
        if (!cookie.isEmpty())
            headers << "Cookie: " + cookie;
    }
    // An empty "Expect:" stops libcurl from sending "Expect: 100-continue" and waiting before it
    // sends the body.
    if (isPost)
        headers << QByteArray("Expect:");
    curl_slist *list = nullptr;
    for (const QByteArray &h : headers)
        list = curl.slist_append(list, h.constData());
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    if (isPost) {
        curl.easy_setopt(easy, CURLOPT_POST, 1L);
        curl.easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData());
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    } else {
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    CURLcode result = CURLE_FAILED_INIT;
    bool aborted = false;
    if (curl.multi_add_handle(multi, easy) == CURLM_OK) {
        int running = 1;
        while (true) {
            // Checked each turn, so an abort set before the first perform, or between polls, stops
            // the transfer before further work.
            if (m_abort.load()) {
                aborted = true;
                break;
            }
            if (curl.multi_perform(multi, &running) != CURLM_OK)
                break;
            int queued = 0;
            if (CURLMsg *msg = curl.multi_info_read(multi, &queued);
                msg && msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                break;
            }
            if (!running)
                break;
            // Sleeps until there is traffic, curl's own timer is due (the time-out among
            // them), or closeConnection() wakes it: a held long-poll sleeps for its whole
            // hold. The limit only bounds a wait should curl keep no timer at all.
            if (curl.multi_poll(multi, nullptr, 0, kLongestPollMs, nullptr) != CURLM_OK)
                break;
        }
        // Removing an unfinished transfer closes its connection.
        curl.multi_remove_handle(multi, easy);
    }
    // The header list is unset from the handle before it is freed, so the handle holds no dangling
    // pointer.
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl.slist_free_all(list);

    m_lastAborted = aborted;
    long status = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    m_status = status;
    m_contentTypeHeader = headerValue(m_headerLines, "Content-Type");
    m_location = QString::fromLatin1(headerValue(m_headerLines, "Location"));
    // An answer whose headers overflowed keeps no header, Location or cookie.
    if (headerSink.overLimit) {
        m_headerLines.clear();
        m_contentTypeHeader.clear();
        m_location.clear();
    }
    // Cookies are stored even when the request then fails, for example on a non-2xx status or a
    // body overflow.
    if (m_jar && !m_headerLines.isEmpty())
        m_jar->storeFromAnswer(m_headerLines, url);
    if (aborted || sink.overLimit || headerSink.overLimit || result != CURLE_OK) {
        m_body.clear();
        // An aborted or oversized answer gives no Location, so no caller follows it; after other
        // libcurl errors the Location stays.
        if (aborted || sink.overLimit)
            m_location.clear();
        return false;
    }
    return true;
}

}  // namespace parloo
