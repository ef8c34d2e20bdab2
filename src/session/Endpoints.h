#pragma once
// The outside hosts the client speaks to: the chat service (web host, cookie domain, channel
// domain), the product's own servers and the two IP-echo services. Built-in defaults, replaced
// value by value from "endpoints.ini" in the config folder. Loaded once at start-up, before
// any worker runs; read from any thread afterwards.
#include <QString>

namespace parloo {

struct TEndpoints {
    QString WebHost = QStringLiteral("www.facebook.com");
    QString CookieDomain = QStringLiteral(".facebook.com");
    QString ChannelDomain = QStringLiteral("facebook.com");
    QString UpdateHost = QStringLiteral("update.parloo.example");
    QString AnnounceHost = QStringLiteral("announce.parloo.example");
    QString WebSite = QStringLiteral("www.parloo.example");
    QString IpEchoFirst = QStringLiteral("www.whatismyip.com");
    QString IpEchoSecond = QStringLiteral("checkip.amazonaws.com");
};

// Reads "endpoints.ini" from the folder (absent file or values keep the defaults) and makes
// the result current. Returns the values in force.
TEndpoints LoadEndpoints(const QString &configFolder);
// Reads one endpoints file without changing what is current.
TEndpoints ReadEndpointsFile(const QString &path);
void SetEndpoints(const TEndpoints &endpoints);
TEndpoints CurrentEndpoints();

// Addresses built from the current values (scheme http; path starts with "/").
QString ServiceRoot();  // "http://" + web host (no path)
QString ServiceUrl(const QString &path);  // "http://" + web host + path
QString ServiceCookieDomain();
// True for an http or https address on the service's own hosts: the web host, or a host
// within the cookie domain (any port).
bool IsServiceAddress(const QString &url);
QString ServiceChannelDomain();
// "0." + channel name + "." + channel domain: the long-poll host.
QString ChannelHostName(const QString &channelName);
QString UpdateUrl(const QString &path);
QString AnnounceUrl(const QString &path);
QString WebSiteUrl(const QString &path);
QString IpEchoFirstUrl(const QString &path);
QString IpEchoSecondUrl(const QString &path);

}  // namespace parloo
