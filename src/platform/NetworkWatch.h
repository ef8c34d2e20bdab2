#pragma once
// Tells when waiting out a back-off makes no sense any more: the network came back (Qt's
// QNetworkInformation reachability) or the machine woke up from sleep (logind's
// PrepareForSleep on the system bus). Either source may be missing; then it says nothing.
#include <QDBusConnection>
#include <QNetworkInformation>
#include <QObject>

#include <functional>

namespace parloo {

class NetworkWatch : public QObject {
    Q_OBJECT
public:
    // The system's own sources.
    explicit NetworkWatch(std::function<void()> onBack, QObject *parent = nullptr);
    // reachability: an object with a signal reachabilityChanged(QNetworkInformation::
    // Reachability) (QNetworkInformation's own, or a stand-in); bus: where logind's Manager
    // object announces sleep and wake-up.
    NetworkWatch(std::function<void()> onBack, QObject *reachability, QDBusConnection bus,
                 QObject *parent = nullptr);

public Q_SLOTS:
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
    // true: going to sleep; false: woke up.
    void prepareForSleep(bool sleeping);

private:
    void watch(QObject *reachability, QDBusConnection bus);

    std::function<void()> m_onBack;
    bool m_disconnected = false;
};

}  // namespace parloo
