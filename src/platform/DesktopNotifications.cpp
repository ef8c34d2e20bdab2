/*
 * Sends each notice to the desktop notification service on the session bus without waiting for it
 * to appear. `failed` is the only signal back: it runs at once when the bus or the service is not
 * there, or later from the watcher when the call ends in an error, a timeout included.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace parloo {

FreedesktopNotifier::FreedesktopNotifier(QString service, QString path)
    : m_service(std::move(service)), m_path(std::move(path))
{}

void FreedesktopNotifier::Notify(const QString &summary, const QString &body,
                                 std::function<void()> failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(m_service).value()) {
        failed();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_service, m_path, QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // The arguments follow the service's Notify signature: replaces id 0 asks for a new notice,
    // actions and hints are empty, and the notice expires after 10000 ms.
    call << QStringLiteral("Parloo for Facebook") << uint(0) << QStringLiteral("parloo") << summary
         << body << QStringList() << QVariantMap() << int(10000);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [failed = std::move(failed)](QDBusPendingCallWatcher *w) {
                         if (w->isError())
                             failed();
                         w->deleteLater();
                     });
}

}  // namespace parloo
