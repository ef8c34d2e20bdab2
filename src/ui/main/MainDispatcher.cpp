// The main window's handling of the workers' notifications, of the pop-up's request to open a
// conversation and of a saved friend list.
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/SessionEvents.h"
#include "settings/Options.h"
#include "ui/main/TForm1.h"
#include "ui/main/TaskRunner.h"
#include "ui/main/UiText.h"

#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>
#include <mutex>

namespace parloo {

void TForm1::ShowSignInError(const QString &text)
{
    Panel1->hide();
    if (m_s.alerts)
        m_s.alerts->SetTrayIcon(0);
    lblLoginError->show();
    lblLoginError->setText(DisplayLines(text));
    centreLabel(lblLoginError);
    PageControl1->setCurrentWidget(TabSheet1);
    btnSignin->setEnabled(true);
}

void TForm1::automaticRetry()
{
    if (chkAuto->isChecked() && !Demographics.PublicIP.isEmpty())
        btnSigninClick();
}

void TForm1::WMSessionEvent(int group, int event)
{
    switch (group) {
    case GroupSignIn: {
        Option1->setEnabled(true);
        switch (event) {
        case 0:
            ++m_serial;
            ShowSignInError(UiText("msgLoginFail"));
            if (m_s.session)
                m_s.session->ReportError(QStringLiteral("0001"), Options.CurrentLang);
            break;
        case 1: {
            btnCancel->setEnabled(false);
            Panel1->setCaption(UiText("msgGetBuddy"));
            QString userName;
            {
                std::lock_guard lock(Session.DataLock);
                userName = Session.UserName;
            }
            Label1->setText(UnescapeUnicode(userName));
            if (m_s.alerts)
                m_s.alerts->ResetPopupStack();
            if (m_s.conversations)
                m_s.conversations->ClearStatusText();
            lblLoginError->hide();
            if (m_s.session)
                m_s.session->StartBuddyListWorker();
            break;
        }
        case 2:
            ++m_serial;
            ShowSignInError(UiText("msgConnectFail"));
            if (m_s.session)
                m_s.session->ReportError(QStringLiteral("0002"), Options.CurrentLang);
            automaticRetry();
            break;
        case 3:
            ++m_serial;
            ++ExpiredCount;
            ShowSignInError(UiText("msgLoginExpire"));
            if (m_s.session)
                m_s.session->ReportError(QStringLiteral("0003"), Options.CurrentLang);
            automaticRetry();
            break;
        case 4:
            ++m_serial;
            Panel1->hide();
            if (m_s.alerts)
                m_s.alerts->SetTrayIcon(0);
            PageControl1->setCurrentWidget(TabSheet1);
            btnSignin->setEnabled(true);
            break;
        case 5:
            ++m_serial;
            if (m_s.alerts)
                m_s.alerts->SetTrayIcon(0);
            Panel1->hide();
            btnSignin->setEnabled(true);
            break;
        case 6:
            ++m_serial;
            ShowSignInError(UiText("msgFriendList"));
            automaticRetry();
            break;
        case 7:
            ++m_serial;
            ShowSignInError(UiText("msgWrongPassword"));
            break;
        case 8:
            ++m_serial;
            ShowSignInError(UiText("msgRegisterRequire"));
            break;
        default:
            break;
        }
        break;
    }
    case GroupBuddyList:
        if (event == 0) {
            onBuddyListReady();
        } else if (event == 1 && !Session.StopRequested) {
            QStringList lines;
            {
                std::lock_guard lock(Session.DataLock);
                lines = Session.BuddyList;
            }
            m_tree->UpdateBuddyTree(lines);
            std::lock_guard lock(Session.DataLock);
            // The friend-list lines read here leave the shared list as well.
            while (!Session.BuddyList.isEmpty() && Options.GroupsShown &&
                   Session.BuddyList.first().startsWith(QLatin1Char('G')))
                Session.BuddyList.removeFirst();
        }
        break;
    case GroupBanner:
        if (m_hooks.takeBanner) {
            QImage img;
            QString hint;
            if (m_hooks.takeBanner(img, hint) && !img.isNull()) {
                advImg->setPixmap(QPixmap::fromImage(img));
                advImg->show();
                Panel2->captionLabel()->hide();
                advImg->setToolTip(hint);
            }
        }
        break;
    case GroupComposer:
        if (event == 0 && Signout1->isEnabled())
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
    SessionControl *session = m_s.session;
    AnnouncedEarlierToday = m_s.settings->WasAnnouncedToday(email);
    if (Options.PostUsageStatus && !AnnouncedEarlierToday) {
        const QString text = FormatText(UiText("msgLoginStatus"), UnescapeUnicode(userName));
        const bool share = AnnounceAskedNow;
        const QString link = UiText("msgPostLink");
        m_s.tasks->runAndWait([session, userId, text, share, link] {
            session->PostToWall(userId, text);
            if (share)
                session->ShareLink(link);
        });
        m_s.settings->MarkAnnouncedToday(email);
        if (!sessionStillCurrent(serial))
            return;
    }
    if (m_s.conversations)
        m_s.conversations->ClearChattingStatusPosted();
    m_tree->FreeBuddyTreeData();
    m_tree->Clear();
    m_tree->BuildBuddyTree(lines);

    Session.HistoryLoading = false;
    if (Options.ShowLastMsg && !homePage.isEmpty()) {
        // Replayed messages come back through MessageArrived while the home page is still set,
        // so they do not move their senders in the tree.
        m_s.tasks->runAndWait([session, homePage] { session->FetchRecentConversations(homePage); });
        if (!sessionStillCurrent(serial))
            return;
    }
    {
        std::lock_guard lock(Session.DataLock);
        Session.HomePage.clear();
    }
    if (m_s.alerts) {
        m_s.alerts->SetTrayIcon(1);
        m_s.alerts->SetTraySignOutEnabled(true);
    }
    Panel1->hide();
    Signout1->setEnabled(true);
    PageControl1->setCurrentWidget(TabSheet2);
    btnMusicStatus->setProperty("tag", Options.IsSoundStatus ? 1 : 0);
    if (Options.IsSoundStatus)
        tmSoundStatus->start();
    else
        tmSoundStatus->stop();
    if (!channel.isEmpty() && session)
        session->StartChannelWorker();
}

void TForm1::MessageArrived(std::unique_ptr<TMSg> msg)
{
    // The record is released when this returns, on every path (msg owns it).
    std::lock_guard lock(ConversationLock);
    if (!msg || Session.StopRequested)
        return;
    ConversationView *conv = m_s.conversations;
    if (!conv)
        return;
    try {
        conv->ClearStatusText();
        bool replaying;
        {
            std::lock_guard dl(Session.DataLock);
            replaying = !Session.HomePage.isEmpty();
        }
        if (!replaying)
            m_tree->SetBuddyPresence(msg->FromId, true);
        QTreeWidgetItem *node = m_tree->FindBuddyNode(m_tree->onlineGroup(), msg->FromId);
        const QString fromName = UnescapeUnicode(msg->FromName);
        const QString status = node ? node->text(0) + QLatin1Char(' ') + UiText("msgOnlinenotify")
                                    : fromName + QLatin1Char(' ') + UiText("msgOfflinenotify");
        if (!conv->OpenConversationPage(msg->FromId, status))
            return;
        conv->SetPageCaption(msg->FromId, fromName);
        conv->EnableSaveConversation(msg->FromId);
        if (!conv->HasDisplay(msg->FromId))
            return;
        QString text = msg->Text;
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n\r"));
        text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
        text = UnescapeUnicode(DropEscapes(text));
        // A text repeated by the same sender is shown once; another sender's may match it.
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
        if (!conv->HasFocus() && m_s.alerts)
            m_s.alerts->FlashConversation(conv->window());
    } catch (...) {
        // A failing page must not take the channel worker down: the record goes all the same.
    }
}

void TForm1::WMOpenConversation(uint32_t low, uint32_t high)
{
    const qint64 id = static_cast<qint64>((static_cast<quint64>(high) << 32) | low);
    const QString text = QString::number(id);
    if (text == QLatin1String("-1") || !m_s.conversations)
        return;
    QTreeWidgetItem *node = m_tree->FindBuddyNode(m_tree->onlineGroup(), text);
    if (!node || !node->parent())
        return;
    TreeView1->clearSelection();
    TreeView1->setCurrentItem(node);
    const QString status = node->text(0) + QLatin1Char(' ') + UiText("msgOnlinenotify");
    if (!m_s.conversations->OpenConversationPage(text, status))
        return;
    m_s.conversations->SetPageCaption(text, node->text(0));
    m_s.conversations->ActivatePage(text);
    m_s.conversations->SetWindowCaption(QStringLiteral("Parloo for Facebook - ") +
                                        m_s.conversations->ActivePageCaption());
    m_s.conversations->ShowWindow(true);
}

void TForm1::WMCopyData(const QString &listId, const QString &name, const QStringList &memberIds)
{
    QTreeWidgetItem *online = m_tree->FindTopGroup(UiText("OnlineCaption"));
    QTreeWidgetItem *group = m_tree->FindBuddyNode(online, listId);
    if (!online || !group || group->parent() != online)
        return;
    QTreeWidgetItem *catchAll = m_tree->FindBuddyNode(online, QStringLiteral("-1"));
    if (catchAll && catchAll->parent() != online)
        catchAll = nullptr;
    group->setText(0, name);
    const QSet<QString> members(memberIds.begin(), memberIds.end());
    // Without a catch-all group the removed buddies go straight under Online.
    QTreeWidgetItem *away = catchAll ? catchAll : online;
    if (group != away) {
        QList<QTreeWidgetItem *> leaving;
        for (int i = 0; i < group->childCount(); ++i)
            if (!members.contains(BuddyTree::NodeId(group->child(i))))
                leaving.append(group->child(i));
        for (QTreeWidgetItem *b : leaving) {
            group->removeChild(b);
            away->addChild(b);
        }
    }
    for (const QString &id : memberIds) {
        QTreeWidgetItem *b = m_tree->FindBuddyNode(online, id);
        if (!b || b->data(0, BuddyTree::GroupRole).toBool())
            continue;
        if (b->parent() != online && b->parent() != group) {
            b->parent()->removeChild(b);
            group->addChild(b);
        } else if (b->parent() == online && away == online) {
            online->removeChild(b);
            group->addChild(b);
        }
    }
}

}  // namespace parloo
