/*
 * Keeps one process-wide TEndpoints behind a mutex and builds addresses from it. ReadEndpointsFile
 * starts from the struct's defaults and overwrites each INI key that passes readValue's check;
 * LoadEndpoints then publishes the result with SetEndpoints. Every URL helper fetches a fresh copy
 * through CurrentEndpoints, so a later SetEndpoints is seen by the next call, and no reader ever
 * sees a half-assigned struct.
 */
#include "session/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUrl>

#include <mutex>

namespace parloo {

namespace {
std::mutex g_lock;
TEndpoints g_current;

// An absent key reads as an empty string, so target keeps its default; trimming first means
// surrounding blanks alone never cause a value to be rejected.
void readValue(QSettings &ini, const char *key, QString &target)
{
    const QString v = ini.value(QLatin1String(key)).toString().trimmed();
    // A host may carry a port, never a path or a scheme: anything else is ignored.
    if (!v.isEmpty() && !v.contains(QLatin1Char('/')) && !v.contains(QLatin1Char(' ')))
        target = v;
}

QString http(const QString &host, const QString &path)
{
    return QStringLiteral("http://") + host + path;
}
}  // namespace

TEndpoints ReadEndpointsFile(const QString &path)
{
    TEndpoints e;
    // A missing file returns the defaults without opening QSettings at all.
    if (!QFile::exists(path))
        return e;
    QSettings ini(path, QSettings::IniFormat);
    readValue(ini, "service/web_host", e.WebHost);
    readValue(ini, "service/cookie_domain", e.CookieDomain);
    readValue(ini, "service/channel_domain", e.ChannelDomain);
    readValue(ini, "product/update_host", e.UpdateHost);
    readValue(ini, "product/announce_host", e.AnnounceHost);
    readValue(ini, "product/web_site", e.WebSite);
    readValue(ini, "ipecho/first", e.IpEchoFirst);
    readValue(ini, "ipecho/second", e.IpEchoSecond);
    return e;
}

TEndpoints LoadEndpoints(const QString &configFolder)
{
    TEndpoints e = ReadEndpointsFile(QDir(configFolder).filePath(QStringLiteral("endpoints.ini")));
    SetEndpoints(e);
    return e;
}

void SetEndpoints(const TEndpoints &endpoints)
{
    // The whole struct is copied under the lock, both here and in CurrentEndpoints, so its
    // QStrings are never read while being assigned.
    std::lock_guard lock(g_lock);
    g_current = endpoints;
}

TEndpoints CurrentEndpoints()
{
    std::lock_guard lock(g_lock);
    return g_current;
}

QString ServiceRoot() { return http(CurrentEndpoints().WebHost, QString()); }
QString ServiceUrl(const QString &path) { return http(CurrentEndpoints().WebHost, path); }
bool IsServiceAddress(const QString &url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString host = u.host().toLower();
    if (host.isEmpty())
        return false;
    const TEndpoints e = CurrentEndpoints();
    if (host == QUrl(QStringLiteral("http://") + e.WebHost).host().toLower())
        return true;
    QString domain = e.CookieDomain.toLower();
    // Leading dots are stripped, so ".example.org" becomes "example.org" and matches that host
    // itself and, through the dotted endsWith test, "chat.example.org", but not "notexample.org".
    while (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    // A domain without an inner dot ("com", "localhost") is too wide to stand for the service.
    if (!domain.contains(QLatin1Char('.')))
        return false;
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

QString ServiceCookieDomain() { return CurrentEndpoints().CookieDomain; }
QString ServiceChannelDomain() { return CurrentEndpoints().ChannelDomain; }
QString ChannelHostName(const QString &channelName)
{
    // The channel name goes in verbatim: channel "abc" with channel domain "example.org" gives
    // "0.abc.example.org".
    return QStringLiteral("0.") + channelName + QLatin1Char('.') + CurrentEndpoints().ChannelDomain;
}
QString UpdateUrl(const QString &path) { return http(CurrentEndpoints().UpdateHost, path); }
QString AnnounceUrl(const QString &path) { return http(CurrentEndpoints().AnnounceHost, path); }
QString WebSiteUrl(const QString &path) { return http(CurrentEndpoints().WebSite, path); }
QString IpEchoFirstUrl(const QString &path) { return http(CurrentEndpoints().IpEchoFirst, path); }
QString IpEchoSecondUrl(const QString &path) { return http(CurrentEndpoints().IpEchoSecond, path); }

}  // namespace parloo
