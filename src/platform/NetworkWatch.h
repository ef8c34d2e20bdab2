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
    // reachability: QNetworkInformation or a stand-in with the same signal (may be null);
    // bus: where logind's Manager object announces sleep and wake-up.
    template <class Source>
    NetworkWatch(std::function<void()> onBack, Source *reachability, QDBusConnection bus,
                 QObject *parent = nullptr)
        : QObject(parent), m_onBack(std::move(onBack))
    {
        if (reachability)
            connect(reachability, &Source::reachabilityChanged, this,
                    &NetworkWatch::reachabilityChanged);
        watchSleep(bus);
    }

public Q_SLOTS:
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
    // true: going to sleep; false: woke up.
    void prepareForSleep(bool sleeping);

private:
    void watchSleep(QDBusConnection bus);

    std::function<void()> m_onBack;
    bool m_disconnected = false;
};

}  // namespace parloo
