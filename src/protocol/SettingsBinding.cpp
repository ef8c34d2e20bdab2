/*
 * Converts the stored proxy preferences into the HTTP layer's ProxySettings and names the global
 * records that the settings store reads and writes.
 */
#include "protocol/SettingsBinding.h"

#include "session/Http.h"
#include "session/Session.h"

namespace parloo {

ProxySettings ProxyFromOptions(const TOption &o)
{
    ProxySettings p;
    // Every rejected case returns a default ProxySettings.
    if (!o.UseProxy || o.ProxyHost.isEmpty() || o.ProxyPort.isEmpty())
        return p;
    bool ok = false;
    const int port = o.ProxyPort.toInt(&ok, 10);
    // Example: "8080" passes, while "0", "70000" or "80a" fall back to no proxy.
    if (!ok || port <= 0 || port > 65535)
        return p;
    // 0 is HTTP, 1 is SOCKS4, and any other value, negative ones included, is SOCKS5.
    p.kind = o.ProxyType == 0   ? ProxyKind::Http
             : o.ProxyType == 1 ? ProxyKind::Socks4
                                : ProxyKind::Socks5;
    p.host = o.ProxyHost;
    p.port = port;
    p.userName = o.ProxyUserName;
    p.password = o.ProxyPassword;
    return p;
}

void ApplyProxyOptions() { SetProxySettings(ProxyFromOptions(Options)); }

OptionsStore::Targets GlobalSettingsTargets()
{
    // The e-mail and password are paired with Session.DataLock, the same lock that CurrentTokens
    // takes.
    return {&Options, &Demographics, {&Session.DataLock, &Session.Email, &Session.Password}};
}

}  // namespace parloo
