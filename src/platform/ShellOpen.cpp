/*
 * Hands outside addresses to the desktop only when they are valid http or https URLs with a host;
 * local files open by path.
 */
#include "platform/ShellOpen.h"

#include <QDesktopServices>

namespace parloo {

bool IsSafeOutsideUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool OpenOutsideUrl(const QString &address)
{
    // StrictMode leaves a malformed address invalid instead of correcting it.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!IsSafeOutsideUrl(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool OpenLocalFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace parloo
