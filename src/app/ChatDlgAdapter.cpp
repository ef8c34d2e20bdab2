/*
 * Implements the two adapters between the conversation window and the rest of the program.
 * ChatServices forwards the window's requests to protocol functions, the option store, the alerts
 * and the task runner, and reaches the main window through MainWindowAccess on each call.
 * ChatDlgView turns calls keyed by user id into operations on the TChatDlg's pages; most of its
 * methods find the page first and do nothing when there is none. Blocking protocol calls assert
 * they are off the interface thread, while PostStatus hands its work to the task runner itself.
 */
#include "app/ChatDlgAdapter.h"

#include "protocol/Friends.h"
#include "protocol/Pictures.h"
#include "protocol/Requests.h"
#include "protocol/Sending.h"
#include "protocol/Workers.h"
#include "session/Session.h"
#include "settings/OptionsStore.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationPage.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/UiText.h"
#include "ui/common/ThreadCheck.h"
#include "ui/main/TForm1.h"

#include <QApplication>
#include <QTabWidget>

namespace parloo {

// Must run on a worker thread. It returns the protocol's result as it is.
int ChatServices::SendChatMessage(const QString &to, const QString &text)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    return parloo::SendChatMessage(to, text);
}

bool ChatServices::ClearHistory(const QString &buddyId)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    return parloo::ClearHistory(buddyId);
}

void ChatServices::EndSessionAfterFailedSends()
{
    EndSession(Notify::SessionLost, WorkerRole::Other);
}

// An empty picture address and a failed load both give a null QImage, and the caller cannot tell
// which happened.
QImage ChatServices::BuddyPicture(const QString &buddyId)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    const QString address = FriendPicture(buddyId);
    if (address.isEmpty())
        return QImage();
    return LoadPicture(address).value_or(QImage());
}

// Being signed in is judged by which page the main window shows: TabSheet2 is current only then.
bool ChatServices::IsSignedIn() const
{
    TForm1 &w = m_main.mainWindow();
    return w.PageControl1->currentWidget() == w.TabSheet2;
}

void ChatServices::MoveBuddyOffline(const QString &buddyId)
{
    m_main.mainWindow().buddyTree()->SetBuddyPresence(buddyId, false);
}

void ChatServices::PostStatus(const QString &text)
{
    // A request: it goes out on a worker, the window carries on.
    const QString privacy = Options.StatusPrivacy;
    m_tasks.run([text, privacy] { SetStatus(text, privacy); });
}

void ChatServices::MinimizeMainWindow()
{
    TForm1 &w = m_main.mainWindow();
    // A hidden or already minimized main window is left as it is; showMinimized would also make a
    // hidden window visible.
    if (w.isVisible() && !w.isMinimized())
        w.showMinimized();
}

void ChatServices::FlashConversation(QWidget *window) { m_alerts.FlashConversation(window); }

void ChatServices::PageReadChanged(const QString &buddyId)
{
    // Nothing happens while the main window has no buddy tree.
    if (BuddyTree *tree = m_main.mainWindow().buddyTree())
        tree->UnreadChanged(buddyId);
}

void ChatServices::LoadChatWindowSize(int &width, int &height)
{
    const QSize s = m_store.LoadChatWindowSize();
    width = s.width();
    height = s.height();
}

void ChatServices::SaveChatWindowSize(int width, int height)
{
    m_store.SaveChatWindowSize(width, height);
}

void ChatServices::play(const QString &path) { m_alerts.PlaySoundFile(path); }

// True when the dialog returned a page for the user.
bool ChatDlgView::OpenConversationPage(const QString &userId, const QString &statusLine)
{
    return m_dlg.OpenConversationPage(userId, statusLine) != nullptr;
}

void ChatDlgView::SetPagePresence(const QString &userId, bool online)
{
    m_dlg.SetPagePresence(userId, online);
}

void ChatDlgView::SetPageCaption(const QString &userId, const QString &caption)
{
    if (TConversationPage *p = m_dlg.FindPage(userId))
        m_dlg.SetPageCaption(p, caption);
}

void ChatDlgView::EnableSaveConversation(const QString &userId)
{
    // The page may have no Label1, so it is checked before use.
    if (TConversationPage *p = m_dlg.FindPage(userId))
        if (p->Label1)
            p->Label1->setEnabled(true);
}

bool ChatDlgView::HasDisplay(const QString &userId)
{
    TConversationPage *p = m_dlg.FindPage(userId);
    // True only when the page exists and has its display widget.
    return p && p->WebBrowser1;
}

QString ChatDlgView::DisplayBody(const QString &userId)
{
    TConversationPage *p = m_dlg.FindPage(userId);
    // Empty when there is no page or no display.
    return p && p->WebBrowser1 ? p->WebBrowser1->GetDisplayBody() : QString();
}

void ChatDlgView::AppendMessage(const QString &userId, const QString &fromName, const QString &text,
                                const QString &time, bool scroll, bool noLog)
{
    TConversationPage *p = m_dlg.FindPage(userId);
    // Without a page and a display the message is dropped here; LogWithoutPage is the separate
    // call that needs no page.
    if (p && p->WebBrowser1)
        m_dlg.Renderer().AppendMessage(*p->WebBrowser1, userId, fromName, text, time, scroll,
                                       noLog);
}

void ChatDlgView::LogWithoutPage(const QString &userId, const QString &fromName,
                                 const QString &text, const QString &time)
{
    m_dlg.LogWithoutPage(userId, fromName, text, time);
}

bool ChatDlgView::IsActivePage(const QString &userId)
{
    TConversationPage *p = m_dlg.FindPage(userId);
    return p && m_dlg.PageControl1->currentWidget() == p;
}

bool ChatDlgView::HasUnreadPage(const QString &userId)
{
    const TConversationPage *p = m_dlg.FindPage(userId);
    // A page counts as unread by its tab image alone.
    return p && p->TabImage == TChatDlg::ImageUnread;
}

void ChatDlgView::ActivatePage(const QString &userId)
{
    if (TConversationPage *p = m_dlg.FindPage(userId))
        m_dlg.SetActivePageFromCode(p);
}

void ChatDlgView::SetPageIcon(const QString &userId, int image)
{
    if (TConversationPage *p = m_dlg.FindPage(userId))
        m_dlg.SetPageImage(p, image);
}

void ChatDlgView::SetFormattingEnabled(bool disabled, const QString &userId)
{
    if (TConversationPage *p = m_dlg.FindPage(userId))
        m_dlg.SetFormattingEnabled(disabled, p);
}

QString ChatDlgView::ActivePageCaption()
{
    // The cast is null when no page is current or the current widget is not a conversation page,
    // and the caption is then empty.
    auto *p = qobject_cast<TConversationPage *>(m_dlg.PageControl1->currentWidget());
    return p ? m_dlg.PageCaption(p) : QString();
}

void ChatDlgView::SetWindowCaption(const QString &caption)
{
    // The caption goes through PlainWindowTitle before it becomes the title.
    m_dlg.setWindowTitle(PlainWindowTitle(caption));
}

void ChatDlgView::ShowWindow(bool raise)
{
    // A hidden window is always shown; without raise it is not brought forward.
    if (!m_dlg.isVisible())
        m_dlg.show();
    if (raise) {
        // Restored before raise and activateWindow so that those act on a window the user can see.
        if (m_dlg.isMinimized())
            m_dlg.showNormal();
        m_dlg.raise();
        m_dlg.activateWindow();
    }
}

bool ChatDlgView::IsShowingNotMinimized() { return m_dlg.isVisible() && !m_dlg.isMinimized(); }
bool ChatDlgView::HasFocus() { return m_dlg.isActiveWindow(); }
void ChatDlgView::ClearStatusText() { m_dlg.SetStatusText(QString()); }
void ChatDlgView::ClearChattingStatusPosted() { m_dlg.ClearChattingStatusPosted(); }
void ChatDlgView::CloseAllPages() { m_dlg.CloseAllPages(); }
void ChatDlgView::TypingNotice(uint32_t low, uint32_t high)
{
    TChatDlg::PostTypingNotice(&m_dlg, low, high);
}
void ChatDlgView::FocusInput() { m_dlg.FocusInput(); }

void ChatDlgView::ShowChatHistory(const QString &buddyId, const QString &caption)
{
    // Nothing happens when the dialog has no log viewer.
    if (TchatlogDlg *viewer = m_dlg.ChatLogViewer())
        viewer->ShowLog(m_dlg.ChatLogPathOf(buddyId), caption);
}

void ChatDlgView::Minimize() { m_dlg.showMinimized(); }

}  // namespace parloo
