#pragma once
// The HTTP request layer: the session, channel, one-shot AJAX, page and image clients with
// their fixed header sets. Every operation returns its result; an empty result means failure.
// Nothing here raises or reports to the user.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace parloo {

class HttpClient;  // one libcurl handle with its header set and cookie jar (HttpClient.h)
class CookieJar;  // CookieJar.h
struct ProxySettings;  // HttpClient.h

struct FormField {
    QString name;
    QString value;
};
using FormFieldList = QList<FormField>;

// The limits of each kind of request: a total time-out (the channel's covers its long-poll)
// and the largest answer that kind can be.
enum class RequestKind { SessionPage, Channel, Ajax, Page, Image };
struct TRequestLimits {
    int TimeoutMs;
    qint64 BodyLimit;
};
TRequestLimits RequestLimits(RequestKind kind);
// For clients made from now on (tests shorten the time-outs).
void SetRequestLimits(RequestKind kind, const TRequestLimits &limits);
void ResetRequestLimits();
// For clients made from now on: the PEM file of the certificate authorities that https
// answers must chain to, in place of the system's bundle (tests trust their own); empty: the
// system's. Verification itself is never turned off.
void SetTrustedAuthorities(const QString &pemFile);

// A redirect's Location without a port ":443" that stands right after the host (a longer port
// such as ":4430", or ":443" in the path or query, stays).
QString WithoutPort443(const QString &location);

// Replace Session.SessionHttp / Session.ChannelHttp with new clients (new empty jars).
void CreateSessionHttp();
void CreateChannelHttp();

// Page text of the answer (see the answer-text rules in HttpClient.h); redirects followed by
// the layer itself, at most 5 in a row, each Location through WithoutPort443; a redirect from
// https to http is not followed.
QString SessionGet(const QString &url, const QString &referer = QString());
// Posts the fields, in order, URL-encoded as UTF-8. A redirect is followed by a SessionGet of
// its Location (the fields are not sent again); from https down to http only when the
// Location is on the service's own hosts (the login form's answer leads to the home page).
QString SessionPost(const QString &url, const QString &referer, const FormFieldList &fields);
QString ChannelGet(const QString &url, const QString &referer);

// A client for one AJAX post: seeded with a copy of the session's cookies.
class AjaxClient {
public:
    virtual ~AjaxClient() = default;
    virtual void addField(const QString &name, const QString &value) = 0;
    // Raw text of the answer (empty on failure).
    virtual QString post(const QString &url, const QString &referer = QString()) = 0;
    // A page fetched on the same client (its proxy and cookies); empty on failure.
    virtual QString get(const QString &url) = 0;
};
// acceptHeaders false: the client sends no Accept, Accept-Charset or Accept-Language header.
std::unique_ptr<AjaxClient> NewAjaxClient(const QString &contentType = QString(),
                                          bool acceptHeaders = true);

// A page of the product's web site or an IP-echo service (own client, automatic redirects,
// none from https down to http). Empty on failure.
QString FetchPage(const QString &url);
// A picture (redirects as FetchPage); empty on failure.
QByteArray FetchImage(const QString &url, const QString &referer = QString());

// The proxy in force for every client made from now on (none by default): the session and
// channel clients, the one-shot posts, pages and pictures all go through it. Set on the
// interface thread from the preferences; read by the workers as a copy.
void SetProxySettings(const ProxySettings &proxy);
ProxySettings CurrentProxySettings();
// Sets the proxy in force on a client (or clears it).
void ApplyProxy(HttpClient &client);

// Ends a request in progress on the channel client, then on the session client, then on every
// other client (pictures, one-shot posts, pages), at once. Afterwards the channel client and
// every one-shot client that exists now refuse their requests; the session client still serves
// the sign-out.
void CloseConnections();
// Ends the channel's request in progress (a long-poll held on a connection that may have died
// with the network or in the machine's sleep); the channel worker asks again at once.
void RestartChannelRequest();

// Sign-out's part: let go of both clients.
void ReleaseSessionClients();

// Applies the "Set-Cookie" lines of the session client's last answer to target (the session's
// own reading of them). Run before every session request, for the session's jar and, on a
// GET, for the channel's jar, which gets its cookies no other way.
void ImportCookies(CookieJar &target);

}  // namespace parloo
