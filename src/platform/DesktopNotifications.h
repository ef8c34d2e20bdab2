#pragma once
// Notices shown by the desktop's notification service (org.freedesktop.Notifications on the
// session D-Bus).
#include <QString>
#include <functional>

namespace parloo {

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Shows a notice; `failed` runs (at once or later, on this thread) when the service is
    // absent or refuses it. The body may be read as markup by the service: escape what comes
    // from outside.
    virtual void Notify(const QString &summary, const QString &body,
                        std::function<void()> failed) = 0;
};

class FreedesktopNotifier final : public DesktopNotifier {
public:
    // `service` and `path` name the notification service; the defaults are the standard ones.
    explicit FreedesktopNotifier(QString service = QStringLiteral("org.freedesktop.Notifications"),
                                 QString path = QStringLiteral("/org/freedesktop/Notifications"));
    void Notify(const QString &summary, const QString &body, std::function<void()> failed) override;

private:
    QString m_service;
    QString m_path;
};

}  // namespace parloo
