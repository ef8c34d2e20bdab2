#include "platform/NetworkWatch.h"

namespace parloo {

namespace {
QNetworkInformation *systemReachability()
{
    // The backend (NetworkManager on most desktops) is loaded once per process; without one,
    // nothing is reported and the clients keep their back-off.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return nullptr;
    return QNetworkInformation::instance();
}
}  // namespace

NetworkWatch::NetworkWatch(std::function<void()> onBack, QObject *parent)
    : NetworkWatch(std::move(onBack), systemReachability(), QDBusConnection::systemBus(), parent)
{}

void NetworkWatch::watchSleep(QDBusConnection bus)
{
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"),
                    QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void NetworkWatch::reachabilityChanged(QNetworkInformation::Reachability reachability)
{
    if (reachability == QNetworkInformation::Reachability::Disconnected) {
        m_disconnected = true;
        return;
    }
    // Unknown says nothing; any reach at all after none is the network coming back.
    if (reachability == QNetworkInformation::Reachability::Unknown || !m_disconnected)
        return;
    m_disconnected = false;
    if (m_onBack)
        m_onBack();
}

void NetworkWatch::prepareForSleep(bool sleeping)
{
    if (!sleeping && m_onBack)
        m_onBack();
}

}  // namespace parloo
