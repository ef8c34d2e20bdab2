/*
 * Handles the program's alerts: the tray icon and its menu, presence pop-ups, sounds and window
 * flashes. TrayIcon builds its menu once and makes the system tray icon only when add finds a
 * tray; menu choices go to the handlers it was given. AlertCenter limits how many presence pop-ups
 * show within a time window, and keeps weak pointers to the pop-ups it makes so that ReachPopups
 * can move between the visible ones. Sound and flash requests only record their last target and
 * request a deferred run; playNow and flashNow act on whatever was recorded last.
 */
#include "ui/common/AlertCenter.h"

#include "session/Session.h"
#include "settings/Options.h"
#include "ui/common/UiText.h"
#include "ui/common/WidgetCaptions.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>
#include <mutex>

namespace parloo {

TrayIcon::TrayIcon(Handlers handlers, QObject *parent)
    : QObject(parent), m_handlers(std::move(handlers))
{
    // The menu has no parent, so the destructor deletes it.
    MainPopupMenu = new QMenu;
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    ShowFacebookchatclient1 = MainPopupMenu->addAction(QStringLiteral("Show Facebook chat client"));
    ShowFacebookchatclient1->setObjectName(QStringLiteral("ShowFacebookchatclient1"));
    Signout2 = MainPopupMenu->addAction(QStringLiteral("Sign out"));
    Signout2->setObjectName(QStringLiteral("Signout2"));
    // Starts disabled; SetTraySignOutEnabled turns it on, and choosing it turns it off again.
    Signout2->setEnabled(false);
    Exit2 = MainPopupMenu->addAction(QStringLiteral("Exit"));
    Exit2->setObjectName(QStringLiteral("Exit2"));
    connect(ShowFacebookchatclient1, &QAction::triggered, this,
            &TrayIcon::ShowFacebookchatclient1Click);
    connect(Signout2, &QAction::triggered, this, &TrayIcon::Signout2Click);
    connect(Exit2, &QAction::triggered, this, &TrayIcon::Exit2Click);
}

const QIcon &TrayIcon::picture(int image) const
{
    // Read when first shown: the icon theme is not looked into while the program starts.
    if (m_images[0].isNull()) {
        const QImage out = AppPicture(QStringLiteral("tray-signed-out.png"));
        const QImage in = AppPicture(QStringLiteral("tray-signed-in.png"));
        // Theme icons when the desktop has them (an installed program): a status notifier
        // host then shows the tray icon by name, sharp at its own size; else the program's
        // pictures.
        m_images[0] =
            QIcon::fromTheme(QStringLiteral("parloo-signed-out"), QPixmap::fromImage(out));
        m_images[1] = QIcon::fromTheme(QStringLiteral("parloo-signed-in"), QPixmap::fromImage(in));
    }
    // Only 0 and 1 are filled in; SetTrayIcon drops any other value before it reaches m_image.
    return m_images[image];
}

TrayIcon::~TrayIcon()
{
    // The tray icon uses the menu as its context menu, so it goes before the menu is deleted.
    remove();
    delete MainPopupMenu;
}

bool TrayIcon::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool TrayIcon::shown() const { return m_tray && m_tray->isVisible() && available(); }

void TrayIcon::add()
{
    // Calling add twice still makes one icon; without a tray none is made and shown stays false.
    if (m_tray || !available())
        return;
    m_tray = new QSystemTrayIcon(picture(m_image), this);
    m_tray->setToolTip(QStringLiteral("Facebook chat client"));
    m_tray->setContextMenu(MainPopupMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Both a single and a double click bring up the main window.
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
            ShowFacebookchatclient1Click();
    });
    m_tray->show();
}

void TrayIcon::remove()
{
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
}

void TrayIcon::SetTrayIcon(int image)
{
    if (image < 0 || image > 1)
        return;
    m_image = image;
    if (m_tray)
        m_tray->setIcon(picture(image));
}

void TrayIcon::ApplyLanguage(const QString &languageFile)
{
    ApplyWidgetCaptions(*MainPopupMenu, languageFile);
}

void TrayIcon::ShowFacebookchatclient1Click()
{
    if (m_handlers.show)
        m_handlers.show();
}

void TrayIcon::Signout2Click()
{
    if (m_handlers.signOut)
        m_handlers.signOut();
    Signout2->setEnabled(false);
}

void TrayIcon::Exit2Click()
{
    if (m_handlers.exit)
        m_handlers.exit();
}

AlertCenter::AlertCenter(TrayIcon *tray, std::function<void(uint32_t, uint32_t)> openConversation,
                         DesktopNotifier &desktop, QObject *parent)
    : QObject(parent), m_tray(tray), m_open(std::move(openConversation)), m_desktop(desktop)
{}

QString AlertCenter::DesktopNoticeBody(const QString &name, bool online)
{
    // The service may read the body as markup.
    return (name + UiText(online ? "msgOnlinenotify" : "msgOfflinenotify")).toHtmlEscaped();
}

AlertCenter::~AlertCenter()
{
    // A pop-up already closed and deleted leaves its QPointer null, and deleting null does
    // nothing.
    for (const QPointer<TNotifyDlg> &popup : std::as_const(m_popups))
        delete popup.data();
}

void AlertCenter::ShowPresencePopup(const QString &name, const QString &userId, bool online)
{
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    // Sliding window: times older than kPopupWindowMs are dropped, and a change that would exceed
    // kMaxPopups within the window is dropped rather than deferred.
    while (!m_popupTimes.empty() && now - m_popupTimes.front() >= kPopupWindowMs)
        m_popupTimes.pop_front();
    if (m_popupTimes.size() >= kMaxPopups)
        return;
    m_popupTimes.push_back(now);
    QString firstName;
    {
        // The first name is copied under the session's lock before the lambda captures it by
        // value.
        std::lock_guard lock(Session.DataLock);
        firstName = Session.FirstName;
    }
    // The notifier may run this later; the guard turns it into a no-op once the AlertCenter is
    // gone.
    auto showOwn = [this, name, userId, online, firstName, guard = QPointer<AlertCenter>(this)] {
        if (!guard)
            return;
        auto *dlg = new TNotifyDlg(m_stack, name, userId, online, firstName, m_open);
        // Entries for closed pop-ups are pruned here, so the list does not grow over a long
        // session.
        m_popups.removeIf([](const QPointer<TNotifyDlg> &p) { return p.isNull(); });
        m_popups.append(dlg);
        connect(dlg, &TNotifyDlg::reachRequested, this, &AlertCenter::ReachPopups);
        // A pop-up lives a few seconds: it takes the language on screen when it is made.
        ApplyWidgetCaptions(*dlg, Options.AppliedLang);
        dlg->show();
    };
    if (Options.DesktopNotify)
        m_desktop.Notify(QStringLiteral("Parloo for Facebook"), DesktopNoticeBody(name, online),
                         showOwn);
    else
        showOwn();
}

void AlertCenter::ReachPopups()
{
    QList<TNotifyDlg *> showing;
    for (const QPointer<TNotifyDlg> &p : std::as_const(m_popups))
        if (p && p->isVisible())
            showing.append(p);
    if (showing.isEmpty())
        return;
    QWidget *active = QApplication::activeWindow();
    // With three showing pop-ups and the active one at 0, the next is (0 + 3 - 1) % 3 = 2, the one
    // before it with wrap-around; when no pop-up is active, the newest is reached and keeps the
    // active window to return to.
    const qsizetype at = showing.indexOf(qobject_cast<TNotifyDlg *>(active));
    TNotifyDlg *next =
        at < 0 ? showing.back() : showing[(at + showing.size() - 1) % showing.size()];
    next->reach(at < 0 ? active : showing[at]->returnTo());
}

void AlertCenter::PlaySoundFile(const QString &path)
{
    if (path.isEmpty())
        return;
    // Only the latest path counts; earlier requests in the same interval are overwritten.
    m_lastSound = path;
    m_sound.request();
}

bool AlertCenter::IsPlayable(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void AlertCenter::playNow()
{
    // Looked at when it plays, at most once an interval however many messages asked for it.
    const QString path = m_lastSound;
    if (!IsPlayable(path))
        return;
    m_lastPlayed = path;
    if (!m_playerLoaded) {
        m_playerLoaded = true;
        // Loaded at most once: a null player is not asked for again, and sounds then stay silent.
        m_player = LoadSoundPlayer();
    }
    if (m_player)
        m_player->play(path);
}

void AlertCenter::FlashConversation(QWidget *window)
{
    if (!window)
        return;
    // As with sounds, only the last window asked for within an interval is flashed.
    m_lastFlashed = window;
    m_flash.request();
}

void AlertCenter::flashNow()
{
    // The window flashes until it is activated: one request stands for all of a burst's.
    if (m_lastFlashed && !m_lastFlashed->isActiveWindow())
        QApplication::alert(m_lastFlashed, 0);
}

void AlertCenter::SetTrayIcon(int image)
{
    if (m_tray)
        m_tray->SetTrayIcon(image);
}

bool AlertCenter::TrayShown() { return m_tray && m_tray->shown(); }

void AlertCenter::SetTraySignOutEnabled(bool enabled)
{
    if (m_tray)
        m_tray->Signout2->setEnabled(enabled);
}

}  // namespace parloo
