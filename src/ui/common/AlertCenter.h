#pragma once
// Pop-ups, sounds, the taskbar flash and the tray icon with its menu.
#include "ui/common/TNotifyDlg.h"
#include "ui/common/Coalescer.h"
#include "ui/common/CommonServices.h"
#include "ui/common/SoundModule.h"
#include "platform/DesktopNotifications.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace parloo {

// The tray icon with its two images (0 signed out, 1 signed in) and its menu. Without a tray
// on the desktop nothing is shown and the application works through its windows.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void()> show;  // "Show Facebook chat client"
        std::function<void()> signOut;  // "Sign out"
        std::function<void()> exit;  // "Exit"
    };
    explicit TrayIcon(Handlers handlers, QObject *parent = nullptr);
    ~TrayIcon() override;

    QMenu *MainPopupMenu;
    QAction *ShowFacebookchatclient1;
    QAction *Signout2;
    QAction *Exit2;

    void add();  // shows the icon when the desktop has a tray
    void remove();
    void SetTrayIcon(int image);
    int image() const { return m_image; }
    // The picture shown for image 0 (signed out) or 1 (signed in).
    const QIcon &picture(int image) const;
    bool available() const;
    // The icon is on the desktop's tray: added, and the tray is still there.
    bool shown() const;

    // The menu's captions from the language file.
    void ApplyLanguage(const QString &languageFile);

    void ShowFacebookchatclient1Click();
    void Signout2Click();
    void Exit2Click();

private:
    Handlers m_handlers;
    QSystemTrayIcon *m_tray = nullptr;
    mutable QIcon m_images[2];
    int m_image = 0;
};

class AlertCenter final : public QObject, public Alerts {
    Q_OBJECT
public:
    // openConversation: message 4 to the main window; desktop: the desktop's notification
    // service, used for presence notices when Options.DesktopNotify is on.
    AlertCenter(TrayIcon *tray, std::function<void(uint32_t, uint32_t)> openConversation,
                DesktopNotifier &desktop, QObject *parent = nullptr);
    // The text of a presence notice for the desktop's service, with the name escaped.
    static QString DesktopNoticeBody(const QString &name, bool online);
    ~AlertCenter() override;

    // At most kMaxPopups pop-ups in any kPopupWindowMs (a pop-up's own life): a flood of
    // presence changes shows the first few; the tree shows them all.
    static constexpr int kMaxPopups = 5;
    static constexpr qint64 kPopupWindowMs = 10000;
    void ShowPresencePopup(const QString &name, const QString &userId, bool online) override;
    // TNotifyDlg::kReachKey: the newest showing pop-up takes the focus; pressed again in a
    // pop-up, the next older one (after the oldest, the newest again).
    void ReachPopups();
    void PlaySoundFile(const QString &path) override;
    // A sound asked for is played when its path names a file.
    static bool IsPlayable(const QString &path);
    void FlashConversation(QWidget *window) override;
    void SetTrayIcon(int image) override;
    void SetTraySignOutEnabled(bool enabled) override;
    bool TrayShown() override;
    void ResetPopupStack() override { m_stack.PopupStackOffset = 0; }

    PopupStack &stack() { return m_stack; }
    QString lastPlayed() const { return m_lastPlayed; }  // the last file handed to the player
    // The last window asked to flash (it may still be waiting for its turn).
    QWidget *lastFlashed() const { return m_lastFlashed; }

private:
    void playNow();
    void flashNow();

    TrayIcon *m_tray;
    std::function<void(uint32_t, uint32_t)> m_open;
    DesktopNotifier &m_desktop;
    PopupStack m_stack;
    // The pop-ups shown and not yet closed: they count on m_stack and m_open, so they go with
    // this object.
    QList<QPointer<TNotifyDlg>> m_popups;
    std::unique_ptr<SoundPlayer> m_player;  // opened with the first sound
    bool m_playerLoaded = false;
    QString m_lastSound;
    QString m_lastPlayed;
    QPointer<QWidget> m_lastFlashed;
    std::deque<qint64> m_popupTimes;  // monotonic ms of the pop-ups shown lately
    QElapsedTimer m_clock;
    Coalescer m_sound{kAlertIntervalMs, [this] { playNow(); }};
    Coalescer m_flash{kAlertIntervalMs, [this] { flashNow(); }};
};

}  // namespace parloo
