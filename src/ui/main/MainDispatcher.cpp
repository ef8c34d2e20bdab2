// The main window's handling of the workers' notifications, of the pop-up's request to open a
// conversation and of a saved friend list.
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/SessionEvents.h"
#include "settings/Options.h"
#include "ui/main/TForm1.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/ThreadCheck.h"
#include "ui/common/UiText.h"

#include <QSet>
#include <QTime>
#include <QTimer>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>
#include <mutex>

namespace parloo {

QTime QtRetryTimer::Now() { return QTime::currentTime(); }

void QtRetryTimer::Start(int ms, QObject *context, std::function<void()> due)
{
    QTimer::singleShot(ms, context, std::move(due));
}

void TForm1::ShowSignInError(const QString &text)
{
    Panel1->hide();
    m_s.alerts.SetTrayIcon(0);
    lblLoginError->show();
    lblLoginError->setText(DisplayLines(text));
    centreLabel(lblLoginError);
    // The whole login page state: "Sign out" goes off with the session.
    TabSheet1Show();
}

void TForm1::automaticRetry()
{
    if (!chkAuto->isChecked() || Demographics.PublicIP.isEmpty())
        return;
    // A service that keeps failing is not asked again at once, for ever: each retry in a row
    // waits twice as long as the one before.
    m_retryDelayMs = m_retryDelayMs > 0 ? std::min(m_retryDelayMs * 2, RetryMaxMs) : RetryFirstMs;
    if (m_retryDelayMs > 0) {
        const QString at =
            m_s.retries.Now().addMSecs(m_retryDelayMs).toString(QStringLiteral("HH:mm:ss"));
        lblLoginError->setText(lblLoginError->text() + QStringLiteral("\n") +
                               FormatText(UiText("msgNextAttempt"), at));
    }
    m_retryPending = true;
    m_retrySerial = m_serial;
    m_s.retries.Start(m_retryDelayMs, this, [this, serial = m_serial] { retryIfDue(serial); });
}

bool TForm1::retryingInARow() const { return m_retryDelayMs > 0 && chkAuto->isChecked(); }

void TForm1::retryIfDue(uint64_t serial)
{
    if (!m_retryPending || serial != m_retrySerial)
        return;
    m_retryPending = false;
    // Anything that happened meanwhile (a sign-in by hand, a cancel) takes precedence.
    if (serial == m_serial && chkAuto->isChecked() && btnSignin->isEnabled())
        btnSigninClick();
}

void TForm1::RetryNow()
{
    PARLOO_ASSERT_UI_THREAD();
    retryIfDue(m_retrySerial);
}

void TForm1::WMSessionEvent(int group, int event)
{
    WMSessionEvent(group, event, Session.SignInAttempt.load());
}

void TForm1::WMSessionEvent(int group, int event, uint64_t attempt)
{
    PARLOO_ASSERT_UI_THREAD();
    const Notification n{group, event};
    if (group == GroupSignIn) {
        // A notice of an attempt older than the window's last one arrives after the user has
        // started again (Cancel, then Sign in at once): it no longer describes anything.
        if (attempt < m_signInAttempt)
            return;
        Option1->setEnabled(true);
    }
    switch (NotificationCode(n)) {
    case NotificationCode(Notify::SignInFailed):
        ++m_serial;
        ShowSignInError(UiText("msgLoginFail"));
        m_s.session.ReportError(QStringLiteral("0001"), Options.CurrentLang);
        // A sign-in of a series of automatic retries that meets a page it cannot read (an
        // error page, a dropped answer) is one more failure in the row, not the end of the
        // series: the session was lost, and the user asked to be signed in again.
        if (retryingInARow())
            automaticRetry();
        break;
    case NotificationCode(Notify::SignedIn): {
        btnCancel->setEnabled(false);
        Panel1->setCaption(UiText("msgGetBuddy"));
        QString userName;
        {
            std::lock_guard lock(Session.DataLock);
            userName = Session.UserName;
        }
        Label1->setText(UnescapeUnicode(userName));
        profileImg->setAccessibleName(Label1->text());
        m_s.alerts.ResetPopupStack();
        m_s.conversations.ClearStatusText();
        lblLoginError->hide();
        lblNotice->hide();
        // The signed-in account's own view of the list (sort order, friend lists, offline
        // buddies), read before the list is first shown.
        m_s.settings.LoadAccountView();
        Session.GroupsShown = Options.ShowGroup;
        m_s.session.StartBuddyListWorker();
        break;
    }
    case NotificationCode(Notify::SessionLost):
        ++m_serial;
        ShowSignInError(UiText("msgConnectFail"));
        m_s.session.ReportError(QStringLiteral("0002"), Options.CurrentLang);
        automaticRetry();
        break;
    case NotificationCode(Notify::SessionExpired):
        ++m_serial;
        ++ExpiredCount;
        ShowSignInError(UiText("msgLoginExpire"));
        m_s.session.ReportError(QStringLiteral("0003"), Options.CurrentLang);
        automaticRetry();
        break;
    case NotificationCode(Notify::SignInCancelled):
        ++m_serial;
        Panel1->hide();
        m_s.alerts.SetTrayIcon(0);
        TabSheet1Show();
        break;
    case NotificationCode(Notify::NoConnection):
        ++m_serial;
        m_s.alerts.SetTrayIcon(0);
        Panel1->hide();
        btnSignin->setEnabled(!m_signingOut);
        if (retryingInARow()) {  // the network is away for now: the series goes on
            ShowSignInError(UiText("msgConnectFail"));
            automaticRetry();
        }
        break;
    case NotificationCode(Notify::NoContacts):
        ++m_serial;
        ShowSignInError(UiText("msgFriendList"));
        automaticRetry();
        break;
    case NotificationCode(Notify::WrongPassword):
        ++m_serial;
        ShowSignInError(UiText("msgWrongPassword"));
        break;
    case NotificationCode(Notify::ConfirmComputer):
        ++m_serial;
        ShowSignInError(UiText("msgRegisterRequire"));
        break;
    case NotificationCode(Notify::BuddyListReady):
        m_retryDelayMs = 0;
        Options.GroupsShown = Session.GroupsShown;
        onBuddyListReady();
        break;
    case NotificationCode(Notify::BuddyListChanged):
        if (!Session.StopRequested) {
            Options.GroupsShown = Session.GroupsShown;
            QStringList lines;
            {
                std::lock_guard lock(Session.DataLock);
                lines = Session.BuddyList;
            }
            m_tree->UpdateBuddyTree(lines);
        }
        break;
    case NotificationCode(Notify::MessagesMissed):
        // Said once, with the time it happened; a later gap moves the time on.
        lblNotice->setText(FormatText(UiText("msgMessagesMissed"),
                                      QTime::currentTime().toString(QStringLiteral("HH:mm"))));
        lblNotice->show();
        break;
    case NotificationCode(Notify::BannerReady): {
        QImage img;
        QString hint;
        if (m_s.commands.TakeBanner(img, hint) && !img.isNull()) {
            advImg->setPixmap(QPixmap::fromImage(img));
            advImg->show();
            Panel2->captionLabel()->hide();
            advImg->setToolTip(PlainToolTip(hint));
        }
        break;
    }
    case NotificationCode(Notify::SignOutNow):
        if (Signout1->isEnabled())
            Signout1Click();
        break;
    default:
        break;
    }
}

void TForm1::onBuddyListReady()
{
    const uint64_t serial = m_serial;
    QString email, userId, userName, homePage, channel;
    QStringList lines;
    {
        std::lock_guard lock(Session.DataLock);
        email = Session.Email;
        userId = Session.UserId;
        userName = Session.UserName;
        homePage = Session.HomePage;
        channel = Session.ChannelName;
        lines = Session.BuddyList;
    }
    SessionControl *session = &m_s.session;
    AnnouncedEarlierToday = m_s.settings.WasAnnouncedToday(email);
    if (Options.PostUsageStatus && !AnnouncedEarlierToday) {
        const QString text = FormatText(UiText("msgLoginStatus"), UnescapeUnicode(userName));
        const bool share = AnnounceAskedNow;
        const QString link = UiText("msgPostLink");
        m_s.settings.MarkAnnouncedToday(email);
        m_s.tasks.run(
            this,
            [session, userId, text, share, link] {
                session->PostToWall(userId, text);
                if (share)
                    session->ShareLink(link);
            },
            [this, serial, lines, homePage, channel] {
                if (sessionStillCurrent(serial))
                    buddyListShown(serial, lines, homePage, channel);
            });
        return;
    }
    buddyListShown(serial, lines, homePage, channel);
}

void TForm1::buddyListShown(uint64_t serial, const QStringList &lines, const QString &homePage,
                            const QString &channel)
{
    PARLOO_ASSERT_UI_THREAD();
    m_s.conversations.ClearChattingStatusPosted();
    m_tree->FreeBuddyTreeData();
    m_tree->Clear();
    m_tree->BuildBuddyTree(lines);

    Session.HistoryLoading = false;
    if (Options.ShowLastMsg && !homePage.isEmpty()) {
        // Replayed messages come back through MessageArrived while the home page is still set,
        // so they do not move their senders in the tree.
        SessionControl *session = &m_s.session;
        m_s.tasks.run(
            this, [session, homePage] { session->FetchRecentConversations(homePage); },
            [this, serial, channel] {
                if (sessionStillCurrent(serial))
                    buddyPageReady(serial, channel);
            });
        return;
    }
    buddyPageReady(serial, channel);
}

void TForm1::buddyPageReady(uint64_t serial, const QString &channel)
{
    (void)serial;
    {
        std::lock_guard lock(Session.DataLock);
        Session.HomePage.clear();
    }
    m_s.alerts.SetTrayIcon(1);
    m_s.alerts.SetTraySignOutEnabled(true);
    // The focus was on the sign-in page (or nowhere): it goes to the buddy tree, not to the
    // next field in the chain, the status box, which would take a text cursor blinking
    // twice a second for as long as the window stays active.
    QWidget *focus = focusWidget();
    const bool focusLeavesWithThePage = !focus || TabSheet1->isAncestorOf(focus);
    Panel1->hide();
    Signout1->setEnabled(true);
    PageControl1->setCurrentWidget(TabSheet2);
    if (focusLeavesWithThePage)
        TreeView1->setFocus(Qt::OtherFocusReason);
    ShowMusicStatus(Options.IsSoundStatus);
    if (!channel.isEmpty())
        m_s.session.StartChannelWorker();
}

void TForm1::MessageArrived(std::unique_ptr<TMSg> msg)
{
    PARLOO_ASSERT_UI_THREAD();
    // The record is released when this returns, on every path (msg owns it).
    std::lock_guard lock(ConversationLock);
    if (!msg || Session.StopRequested)
        return;
    ConversationView *conv = &m_s.conversations;
    try {
        conv->ClearStatusText();
        bool replaying;
        {
            std::lock_guard dl(Session.DataLock);
            replaying = !Session.HomePage.isEmpty();
        }
        if (!replaying)
            m_tree->SetBuddyPresence(msg->FromId, true);
        BuddyNode *node = m_tree->FindBuddyNode(m_tree->onlineGroup(), msg->FromId);
        const QString fromName = UnescapeUnicode(msg->FromName);
        const QString status = node ? node->text() + QLatin1Char(' ') + UiText("msgOnlinenotify")
                                    : fromName + QLatin1Char(' ') + UiText("msgOfflinenotify");
        const QString text = msg->Text;  // decoded by the core
        if (!conv->OpenConversationPage(msg->FromId, status)) {
            // Every page the window allows is open (a flood of new senders): a live message is
            // still written to the chat log, and the window says so. Replayed history stays
            // with the service.
            if (!msg->IsHistory)
                conv->LogWithoutPage(msg->FromId, msg->FromName, text, msg->Time);
            return;
        }
        conv->SetPageCaption(msg->FromId, fromName);
        conv->EnableSaveConversation(msg->FromId);
        if (!conv->HasDisplay(msg->FromId))
            return;
        if (conv->DisplayBody(msg->FromId).isEmpty() || text != LastShownText.value(msg->FromId)) {
            conv->AppendMessage(msg->FromId, msg->FromName, text, msg->Time, msg->IsLive,
                                msg->IsHistory);
            LastShownText.insert(msg->FromId, text);
        }
        conv->ShowWindow(false);
        int icon;
        if (conv->IsActivePage(msg->FromId))
            icon = node ? 0 : 2;
        else
            icon = node ? 1 : 2;
        conv->SetPageIcon(msg->FromId, icon);
        conv->SetFormattingEnabled(icon == 2, msg->FromId);
        conv->SetWindowCaption(QStringLiteral("Parloo for Facebook - ") +
                               conv->ActivePageCaption());
        if (!conv->HasFocus())
            m_s.alerts.FlashConversation(conv->window());
    } catch (...) {
        // A failing page must not take the channel worker down: the record goes all the same.
    }
}

bool TForm1::ShowOwnHistoryMessage(std::unique_ptr<TMSg> msg)
{
    PARLOO_ASSERT_UI_THREAD();
    std::lock_guard lock(ConversationLock);
    if (!msg || Session.StopRequested)
        return false;
    ConversationView &conv = m_s.conversations;
    const QString buddyId = msg->ToId;
    BuddyNode *node = m_tree->FindBuddyNode(m_tree->onlineGroup(), buddyId);
    const bool online = node != nullptr;
    if (!node)
        node = m_tree->FindBuddyNode(m_tree->offlineGroup(), buddyId);
    const QString name = node ? node->text() : QString();
    const QString status =
        name + QLatin1Char(' ') + UiText(online ? "msgOnlinenotify" : "msgOfflinenotify");
    if (!conv.OpenConversationPage(buddyId, status))
        return false;
    QString ownName;
    {
        std::lock_guard dl(Session.DataLock);
        ownName = Session.UserName;
    }
    conv.SetPageCaption(buddyId, name);
    conv.SetPageIcon(buddyId, online ? 0 : 2);
    conv.SetFormattingEnabled(!online, buddyId);
    if (conv.HasDisplay(buddyId))
        conv.AppendMessage(buddyId, ownName, msg->Text, msg->Time, false, true);
    if (conv.IsShowingNotMinimized() && conv.IsActivePage(buddyId))
        conv.FocusInput();
    conv.ActivatePage(buddyId);
    conv.SetWindowCaption(QStringLiteral("Parloo for Facebook - ") + conv.ActivePageCaption());
    if (!conv.HasFocus())
        m_s.alerts.FlashConversation(conv.window());
    conv.ShowWindow(true);
    return true;
}

void TForm1::WMOpenConversation(uint32_t low, uint32_t high)
{
    PARLOO_ASSERT_UI_THREAD();
    const qint64 id = static_cast<qint64>((static_cast<quint64>(high) << 32) | low);
    const QString text = QString::number(id);
    if (text == QLatin1String("-1"))
        return;
    BuddyNode *node = m_tree->FindBuddyNode(m_tree->onlineGroup(), text);
    if (!node || !node->parent())
        return;
    TreeView1->clearSelection();
    m_tree->SetCurrentNode(node);
    const QString status = node->text() + QLatin1Char(' ') + UiText("msgOnlinenotify");
    if (!m_s.conversations.OpenConversationPage(text, status))
        return;
    m_s.conversations.SetPageCaption(text, node->text());
    m_s.conversations.ActivatePage(text);
    m_s.conversations.SetWindowCaption(QStringLiteral("Parloo for Facebook - ") +
                                       m_s.conversations.ActivePageCaption());
    m_s.conversations.ShowWindow(true);
}

void TForm1::WMCopyData(const QString &listId, const QString &name, const QStringList &memberIds)
{
    m_tree->model().RegroupList(listId, name, memberIds);
}

}  // namespace parloo
