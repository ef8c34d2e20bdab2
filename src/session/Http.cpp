/*
 * Builds and runs the program's HTTP requests over HttpClient, using five fixed header sets:
 * session, channel, one-shot AJAX, page and image. Each client gets the limits for its kind and
 * the current proxy when it is made. The long-lived session and channel clients sit in Session
 * under DataLock and are copied out as shared_ptr for each call, so a client outlives a concurrent
 * release. Session requests run under HttpLock, and before each one the session client's last
 * Set-Cookie lines are imported into the jars. The session and channel paths follow redirects
 * here, one recursive call per hop, while page and image clients leave them to HttpClient. Limits,
 * the CA file and the proxy are process-wide settings, each read under its own mutex.
 */
#include "session/Http.h"

#include "session/Endpoints.h"
#include "session/CookieJar.h"
#include "session/HttpClient.h"
#include "session/Session.h"

#include <QFile>
#include <QUrl>

#include <map>
#include <mutex>

namespace parloo {

namespace {

const QByteArray kHtmlAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const QByteArray kShortAgent = "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.7)";
const QByteArray kFullAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.7) Gecko/2009021910 Firefox/3.0.7";
const QByteArray kAcceptCharset = "ISO-8859-1,utf-8;q=0.7,*;q=0.7";
const QByteArray kAcceptLanguage = "en-us,en;q=0.5";
const QByteArray kFormContentType = "application/x-www-form-urlencoded";

// Redirects SessionGet and ChannelGet follow in a row before giving up.
constexpr int kMaxFollows = 5;

// Body limits below are multiples of this: 8 * kMiB is 8,388,608 bytes.
constexpr qint64 kMiB = 1024 * 1024;
// Pages of the service are the largest answers (the signed-in home page, a directory page);
// the channel and AJAX answers are small JSON texts, though one overlong message must still
// arrive to be shown cut rather than stall the channel; a profile or banner picture is a few
// hundred KiB at most.
TRequestLimits defaultLimits(RequestKind kind)
{
    switch (kind) {
    case RequestKind::SessionPage:
        return {30000, 8 * kMiB};
    case RequestKind::Channel:
        return {90000, 4 * kMiB};
    case RequestKind::Ajax:
        return {30000, 4 * kMiB};
    case RequestKind::Page:
        return {30000, 1 * kMiB};
    case RequestKind::Image:
        return {30000, 2 * kMiB};
    }
    // Reached only for a value outside the listed enumerators, which a cast can produce.
    return {30000, 1 * kMiB};
}

// Overrides set by SetRequestLimits; a kind absent from the map falls back to defaultLimits.
std::mutex g_limitsLock;
std::map<RequestKind, TRequestLimits> g_limits;

void applyLimits(HttpClient &client, RequestKind kind)
{
    // Read once, when the client is configured, so a later SetRequestLimits reaches only clients
    // made after it.
    const TRequestLimits l = RequestLimits(kind);
    client.setTimeoutMs(l.TimeoutMs);
    client.setBodyLimit(l.BodyLimit);
}

// Only https to a non-https scheme counts: http to http, or http to https, is not a downgrade.
bool isDowngrade(const QString &from, const QString &to)
{
    return QUrl(from).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           QUrl(to).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

// The answer to a post (the login form's, sent over https) may send the browser on to the
// service's own home page over http: what follows is a GET, the form and its password are not
// sent again, and a cookie marked secure never goes over http. Any other downgrade is refused.
bool postRedirectAllowed(const QString &from, const QString &to)
{
    return !isDowngrade(from, to) || IsServiceAddress(to);
}

// Empty means the system's bundle; HttpClient passes a non-empty path to libcurl as
// CURLOPT_CAINFO.
std::mutex g_caFileLock;
QByteArray g_caFile;

HttpClientConfig baseConfig()
{
    HttpClientConfig c;
    std::lock_guard lock(g_caFileLock);
    c.caFile = g_caFile;
    return c;
}

HttpClientConfig sessionConfig()
{
    HttpClientConfig c = baseConfig();
    c.survivesClose = true;
    c.userAgent = kShortAgent;
    c.accept = kHtmlAccept;
    c.acceptCharset = kAcceptCharset;
    c.acceptLanguage = kAcceptLanguage;
    c.cachingAllowed = true;
    c.extraHeaders = {"Keep-Alive: 115"};
    c.connection = "keep-alive";
    return c;
}

HttpClientConfig channelConfig()
{
    HttpClientConfig c = baseConfig();
    // closeConnection(true) refuses it for good instead.
    c.survivesClose = true;
    c.userAgent = kFullAgent;
    c.accept = kHtmlAccept;
    c.acceptCharset = kAcceptCharset;
    c.acceptLanguage = kAcceptLanguage;
    c.cachingAllowed = false;
    c.extraHeaders = {"Keep-Alive: 300"};
    c.contentType = kHtmlAccept;
    return c;
}

HttpClientConfig ajaxConfig(const QString &contentType, bool acceptHeaders)
{
    HttpClientConfig c = channelConfig();
    // Unlike the channel client this one does not survive CloseConnections: its first request
    // after a close is refused.
    c.survivesClose = false;
    c.contentType = contentType.toLatin1();
    // An empty Accept makes HttpClient send a bare "Accept:" line, which suppresses libcurl's
    // default header as well.
    if (!acceptHeaders) {
        c.accept.clear();
        c.acceptCharset.clear();
        c.acceptLanguage.clear();
    }
    return c;
}

HttpClientConfig pageConfig()
{
    HttpClientConfig c = baseConfig();
    c.userAgent = kFullAgent;
    c.accept = kHtmlAccept;
    c.acceptCharset = kAcceptCharset;
    c.acceptLanguage = kAcceptLanguage;
    c.connection = "keep-alive";
    c.cacheControl = "no-cache";
    c.contentType = "Text/html";
    c.maxRedirects = 5;
    return c;
}

HttpClientConfig imageConfig()
{
    HttpClientConfig c = baseConfig();
    c.accept = "image/png,image/*";
    c.contentType = "image/png,image/*;q=0.8,*/*;q=0.5";
    c.maxRedirects = 5;
    return c;
}

std::shared_ptr<HttpClient> sessionClient()
{
    // The shared_ptr is copied under the lock, so the caller keeps the client alive even if
    // ReleaseSessionClients empties Session.SessionHttp meanwhile.
    std::lock_guard<std::recursive_mutex> g(Session.DataLock);
    return Session.SessionHttp;
}

std::shared_ptr<HttpClient> channelClient()
{
    std::lock_guard<std::recursive_mutex> g(Session.DataLock);
    return Session.ChannelHttp;
}

// A Location is normally absolute; a relative one is taken against the request's address.
QString redirectTarget(const QString &requestUrl, const QString &location)
{
    const QUrl loc(location);
    if (!loc.isRelative())
        return location;
    return QUrl(requestUrl).resolved(loc).toString();
}

QString sessionGet(const QString &url, const QString &referer, int follows)
{
    std::unique_lock<std::recursive_mutex> lock(HttpLock);
    const std::shared_ptr<HttpClient> client = sessionClient();
    if (!client)
        return QString();
    client->setContentType(kHtmlAccept);
    client->setReferer(referer);
    // Both jars take the Set-Cookie lines of the session client's previous answer, since the
    // channel jar is fed no other way.
    if (CookieJar *jar = client->cookieJar())
        ImportCookies(*jar);
    if (const std::shared_ptr<HttpClient> channel = channelClient()) {
        if (CookieJar *jar = channel->cookieJar())
            ImportCookies(*jar);
    }
    if (client->get(url))
        return client->pageText();
    const QString location = client->lastLocation();
    // follows counts hops already taken: SessionGet starts at 0, so the call with follows 5 stops
    // and at most five redirects are followed.
    if (location.isEmpty() || follows >= kMaxFollows)
        return QString();
    const QString target = redirectTarget(url, WithoutPort443(location));
    if (isDowngrade(url, target))
        return QString();
    // Drops this call's hold while the next hop runs, since that hop takes HttpLock itself, and
    // takes it back so the unique_lock releases exactly what it holds.
    lock.unlock();
    QString result = sessionGet(target, referer, follows + 1);
    lock.lock();
    return result;
}

QString channelGet(const QString &url, const QString &referer, int follows)
{
    {
        // Waits until no other thread holds HttpLock, then lets go at once: a channel request does
        // not start in the middle of a session request, yet its long-poll never blocks session
        // requests.
        std::lock_guard<std::recursive_mutex> wait(HttpLock);
    }
    const std::shared_ptr<HttpClient> client = channelClient();
    if (!client)
        return QString();
    client->setAccept(kHtmlAccept);
    client->setContentType(kHtmlAccept);
    client->setReferer(referer);
    if (client->get(url))
        return client->pageText();
    const QString location = client->lastLocation();
    if (location.isEmpty() || follows >= kMaxFollows)
        return QString();
    const QString target = redirectTarget(url, WithoutPort443(location));
    if (isDowngrade(url, target))
        return QString();
    return channelGet(target, referer, follows + 1);
}

// Cookies are copied from the session jar once, at construction, keeping only name, value and
// secure, with the domain replaced by ServiceCookieDomain(). Cookies the session gets later are
// not seen.
class OneShotAjaxClient final : public AjaxClient {
public:
    OneShotAjaxClient(const QString &contentType, bool acceptHeaders)
        : m_client(ajaxConfig(contentType, acceptHeaders))
    {
        applyLimits(m_client, RequestKind::Ajax);
        ApplyProxy(m_client);
        const QString domain = ServiceCookieDomain();
        if (const std::shared_ptr<HttpClient> session = sessionClient()) {
            if (CookieJar *jar = session->cookieJar()) {
                for (const Cookie &c : jar->cookies()) {
                    Cookie copy;
                    copy.name = c.name;
                    copy.value = c.value;
                    copy.domain = domain;
                    copy.secure = c.secure;
                    m_client.cookieJar()->append(copy);
                }
            }
        }
    }

    void addField(const QString &name, const QString &value) override
    {
        m_client.addFormField(name, value);
    }

    QString post(const QString &url, const QString &referer) override
    {
        m_client.setReferer(referer);
        const bool ok = m_client.post(url);
        // Fields are cleared whatever the outcome, so each post sends only the fields added since
        // the previous one.
        m_client.clearFormFields();
        return ok ? m_client.rawText() : QString();
    }

    QString get(const QString &url) override
    {
        // A GET on this client carries no Referer, even after a post set one.
        m_client.setReferer(QString());
        return m_client.get(url) ? m_client.rawText() : QString();
    }

    HttpClient &client() { return m_client; }

private:
    HttpClient m_client;
};

}  // namespace

TRequestLimits RequestLimits(RequestKind kind)
{
    std::lock_guard lock(g_limitsLock);
    const auto it = g_limits.find(kind);
    return it != g_limits.end() ? it->second : defaultLimits(kind);
}

void SetRequestLimits(RequestKind kind, const TRequestLimits &limits)
{
    std::lock_guard lock(g_limitsLock);
    g_limits[kind] = limits;
}

void ResetRequestLimits()
{
    std::lock_guard lock(g_limitsLock);
    g_limits.clear();
}

void SetTrustedAuthorities(const QString &pemFile)
{
    std::lock_guard lock(g_caFileLock);
    g_caFile = QFile::encodeName(pemFile);
}

QString WithoutPort443(const QString &location)
{
    const qsizetype scheme = location.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return location;
    static const QLatin1String hostEnds(":/?#");
    const qsizetype n = location.size();
    qsizetype at = scheme + 3;
    while (at < n && !hostEnds.contains(location.at(at)))
        ++at;
    if (!QStringView(location).mid(at).startsWith(QLatin1String(":443")))
        return location;
    if (at + 4 < n && !hostEnds.contains(location.at(at + 4)))
        return location;  // a longer port: ":4430"
    QString out = location;
    out.remove(at, 4);
    return out;
}

void CreateSessionHttp()
{
    auto client = std::make_shared<HttpClient>(sessionConfig());
    applyLimits(*client, RequestKind::SessionPage);
    // Every request goes through the proxy the user set, the login and the pages included: a
    // request that went direct would show the user's own address.
    ApplyProxy(*client);
    std::lock_guard<std::recursive_mutex> g(Session.DataLock);
    Session.SessionHttp = std::move(client);
}

void CreateChannelHttp()
{
    auto client = std::make_shared<HttpClient>(channelConfig());
    applyLimits(*client, RequestKind::Channel);
    ApplyProxy(*client);
    std::lock_guard<std::recursive_mutex> g(Session.DataLock);
    Session.ChannelHttp = std::move(client);
}

// Each pointer is swapped out under DataLock and dropped when the function returns, so the
// HttpClient destructor does not run inside DataLock.
void ReleaseSessionClients()
{
    std::shared_ptr<HttpClient> session;
    std::shared_ptr<HttpClient> channel;
    {
        std::lock_guard<std::recursive_mutex> g(Session.DataLock);
        session.swap(Session.SessionHttp);
        channel.swap(Session.ChannelHttp);
    }
    // The clients go here, outside the lock (or later, with the last worker still holding one).
}

void ImportCookies(CookieJar &target)
{
    std::lock_guard<std::recursive_mutex> lock(HttpLock);
    const std::shared_ptr<HttpClient> client = sessionClient();
    if (!client)
        return;
    target.importCookies(client->lastHeaderLines(), client->lastUrl().host());
}

QString SessionGet(const QString &url, const QString &referer)
{
    return sessionGet(url, referer, 0);
}

QString SessionPost(const QString &url, const QString &referer, const FormFieldList &fields)
{
    std::unique_lock<std::recursive_mutex> lock(HttpLock);
    const std::shared_ptr<HttpClient> client = sessionClient();
    if (!client)
        return QString();
    // Cleared first because the session client is shared and may still hold fields from an earlier
    // call.
    client->clearFormFields();
    for (const FormField &f : fields)
        client->addFormField(f.name, f.value);
    client->setContentType(kFormContentType);
    client->setAccept(kHtmlAccept);
    client->setReferer(referer);
    if (CookieJar *jar = client->cookieJar())
        ImportCookies(*jar);
    QString result;
    if (client->post(url)) {
        result = client->pageText();
    } else if (const QString location = client->lastLocation();
               !location.isEmpty() && postRedirectAllowed(url, redirectTarget(url, location))) {
        // The redirect is followed as a GET with no form, and follows starts at 1, so the post's
        // own redirect counts toward the limit of five.
        client->clearFormFields();
        lock.unlock();
        result = sessionGet(redirectTarget(url, location), referer, 1);
        lock.lock();
    }
    client->clearFormFields();
    return result;
}

QString ChannelGet(const QString &url, const QString &referer)
{
    return channelGet(url, referer, 0);
}

std::unique_ptr<AjaxClient> NewAjaxClient(const QString &contentType, bool acceptHeaders)
{
    return std::make_unique<OneShotAjaxClient>(contentType, acceptHeaders);
}

QString FetchPage(const QString &url)
{
    // A new client per call, so no state is kept between fetches.
    HttpClient client(pageConfig());
    applyLimits(client, RequestKind::Page);
    ApplyProxy(client);
    // A failed answer gives nothing: its Location (a captive portal's address, a file:// one)
    // is no page.
    return client.get(url) ? client.pageText() : QString();
}

QByteArray FetchImage(const QString &url, const QString &referer)
{
    HttpClient client(imageConfig());
    applyLimits(client, RequestKind::Image);
    client.setReferer(referer);
    ApplyProxy(client);
    if (client.get(url))
        return client.lastBody();
    return QByteArray();
}

std::mutex g_proxyLock;
// Copied out under g_proxyLock; ApplyProxy stores the copy in the client, so a later
// SetProxySettings does not change clients that already exist.
ProxySettings g_proxy;

void SetProxySettings(const ProxySettings &proxy)
{
    std::lock_guard lock(g_proxyLock);
    g_proxy = proxy;
}

ProxySettings CurrentProxySettings()
{
    std::lock_guard lock(g_proxyLock);
    return g_proxy;
}

void ApplyProxy(HttpClient &client) { client.setProxy(CurrentProxySettings()); }

void RestartChannelRequest()
{
    // closeConnection(false) aborts only the request in progress; the next request on this client
    // resets the abort flag and runs.
    if (const std::shared_ptr<HttpClient> channel = channelClient())
        channel->closeConnection(false);
}

void CloseConnections()
{
    // The channel client serves nothing after this; the session client still signs out.
    if (const std::shared_ptr<HttpClient> channel = channelClient())
        channel->closeConnection(true);
    // Ends only the request in progress, so the sign-out that follows can still use this client.
    if (const std::shared_ptr<HttpClient> session = sessionClient())
        session->closeConnection(false);
    // Aborts every registered client, the two above included, and advances the close epoch that
    // makes clients without survivesClose refuse from then on.
    HttpClient::closeEveryConnection();
}

}  // namespace parloo
