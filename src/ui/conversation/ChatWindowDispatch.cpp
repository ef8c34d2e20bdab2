// TChatDlg: the dispatcher of its parts: the notices posted to the window (a buddy typing, an
// emoticon chosen, a tab to close), and the handlers of a page's controls: sending and its
// answer, bold and underline, the emoticon picker, and the save, log and clear links.
#include "ui/conversation/ChatWindow.h"

#include "session/Session.h"
#include "settings/Options.h"
#include "conversation/ChatLog.h"
#include "conversation/Markup.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/ChatTexts.h"
#include "ui/conversation/ChatWindowMessages.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationPage.h"
#include "ui/conversation/EmoticonPicker.h"
#include "ui/conversation/SignedInUser.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

#include <mutex>

namespace parloo {

// --- notices ------------------------------------------------------------------------------

void TChatDlg::PostTypingNotice(QObject *window, uint32_t low, uint32_t high)
{
    // A null window is ignored. Otherwise postEvent queues the notice, and event() handles it on
    // the window's thread.
    if (window)
        QCoreApplication::postEvent(window,
                                    new ChatWindowMessage(WindowMessage::TypingNotice, low, high));
}

bool TChatDlg::event(QEvent *e)
{
    // Every window message is consumed here, whatever its kind, and never reaches QWidget::event.
    if (ChatWindowMessage::Is(e)) {
        const auto *m = static_cast<ChatWindowMessage *>(e);
        switch (m->Message()) {
        case WindowMessage::TypingNotice:
            TypingNotice(m->WParam(), m->LParam());
            break;
        case MSG_INSERT_EMOTICON:
            InsertEmoticon();
            break;
        case MSG_CLOSE_TAB:
            // qobject_cast yields null when the subject is not a conversation page.
            CloseTab(qobject_cast<TConversationPage *>(m->Subject()));
            break;
        }
        return true;
    }
    // Made active with nothing of a page's own focused (the tab bar, or nothing yet): the
    // keyboard goes to the message box, where a user who just opened the window starts.
    if (e->type() == QEvent::WindowActivate) {
        const bool handled = QWidget::event(e);
        QWidget *focused = focusWidget();
        if (!focused || focused == PageControl1->tabBar())
            FocusInput();
        return handled;
    }
    return QWidget::event(e);
}

void TChatDlg::TypingNotice(uint32_t low, uint32_t high)
{
    // An id of zero in both halves names no buddy and is dropped.
    if (low == 0 && high == 0)
        return;
    // The two halves rebuild the 64-bit id as decimal text to match the page hints; high 1 and low
    // 2 give "4294967298".
    const QString id = QString::number((uint64_t(high) << 32) | low);
    for (int i = 0; i < PageCount(); ++i) {
        TConversationPage *page = Page(i);
        if (!page || page->Hint() != id)
            continue;
        // A notice carrying the signed-in user's own id shows nothing, but it still ends the
        // search.
        if (id != UserIdNow())
            SetStatusText(ChatTextArg("msgTyping", PageCaption(page)));
        return;
    }
}

void TChatDlg::InsertEmoticon()
{
    TConversationPage *page = ActivePage();
    if (!page || !m_frmemot)
        return;
    // The chosen emoticon text goes in at the input's cursor, and focus returns there from the
    // picker.
    page->RichEdit1->textCursor().insertText(m_frmemot->PendingEmoticon());
    page->RichEdit1->setFocus();
}

// --- sending ------------------------------------------------------------------------------

void TChatDlg::CancelBtnClick(TConversationPage *page)
{
    if (!page)
        return;
    // When signed out, Send is greyed and nothing is shown or sent.
    if (!m_host.IsSignedIn()) {
        page->CancelBtn->setEnabled(false);
        return;
    }
    TChatInput *input = page->RichEdit1;
    // Input that is only whitespace is ignored, and the box is left as it is.
    if (input->toPlainText().trimmed().isEmpty())
        return;
    page->Label1->setEnabled(true);

    // The markup to send is taken before the input is cleared; the display gets the HTML of the
    // same document.
    QString markup = HtmlToMarkup(RichTextToHtml(*input->document()));
    const QString time = QString::number(QDateTime::currentMSecsSinceEpoch());
    // A message that is not shown is not sent either, and its text stays in the input. One
    // that is shown goes out even when its log line could not be written: the user is told.
    const MessageRenderer::Outcome shown =
        m_renderer->AppendMessage(*page->WebBrowser1, page->Hint(), UserNameNow(),
                                  RichTextToHtml(*input->document()), time, true, false);
    if (shown == MessageRenderer::Outcome::Aborted)
        return;
    if (shown == MessageRenderer::Outcome::LogFailed) {
        const QString notice =
            QStringLiteral(
                "The chat log could not be written, so this message is missing from it:\n%1")
                .arg(QDir::toNativeSeparators(ChatLogPathOf(page->Hint())));
        // Shown once the send is under way, not inside the key press that asked for it.
        QMetaObject::invokeMethod(
            this, [this, notice] { m_prompts->Inform(this, notice); }, Qt::QueuedConnection);
    }
    input->clear();

    // Posted only when exactly four pages are open at this send, and only once until
    // ClearChattingStatusPosted.
    if (PageCount() == 4 && Options.PostUsageStatus && !m_chattingStatusPosted) {
        m_host.PostStatus(ChatTextArg("msgChattingStatus", UserNameNow()));
        m_chattingStatusPosted = true;
    }

    // Send stays disabled and the box stays read-only until SendFinished runs for this page.
    page->CancelBtn->setEnabled(false);
    input->setReadOnly(true);

    // Opening paragraph-alignment tags, in any letter case, are stripped from what is sent. The
    // pattern is compiled only once.
    static const QRegularExpression alignments(QStringLiteral("<P ALIGN=\"(LEFT|RIGHT|CENTER)\">"),
                                               QRegularExpression::CaseInsensitiveOption);
    markup.remove(alignments);

    const QString to = page->Hint();
    // The QPointer turns null if the page is closed while the send runs.
    QPointer<TConversationPage> target(page);
    m_runner.run<int>(
        this,
        [&service = m_service, to, markup] {
            // A result of 0 gets exactly one more try, and the second answer is final, so 0
            // followed by 0 reaches the failure branch.
            const int result = service.SendChatMessage(to, markup);
            return result == 0 ? service.SendChatMessage(to, markup) : result;
        },
        [this, target, markup](int result) { SendFinished(target, markup, result); });
}

void TChatDlg::SendFinished(QPointer<TConversationPage> page, const QString &markup, int result)
{
    // Result 1 means sent. Result 2 shows the failure in the page and moves the buddy offline. Any
    // other result counts as no answer.
    switch (result) {
    case 1:
        SetStatusText(ChatText("msgMessageSent"));
        m_failedSends = 0;
        break;
    case 2:
        if (page) {
            m_renderer->AppendSendFailure(*page->WebBrowser1, PageCaption(page), markup);
            m_host.MoveBuddyOffline(page->Hint());
        }
        m_failedSends = 0;
        break;
    default:
        // m_failedSends goes from 0 to 1 to 2, so the third unanswered send in a row ends the
        // session on the runner. The return comes before the input is made writable.
        if (m_failedSends == 2) {
            // Third send in a row that failed twice: the session is given up. The page keeps
            // its sending look until it is closed.
            m_failedSends = 0;
            m_runner.run([&service = m_service] { service.EndSessionAfterFailedSends(); });
            return;
        }
        ++m_failedSends;
        SetStatusText(ChatText("msgNoReponse"));
        break;
    }
    // A page closed in the meantime still gets the status and the failure count updated above.
    if (!page)
        return;
    page->RichEdit1->setReadOnly(false);
    // Focus returns only to a box that can take it.
    if (page->RichEdit1->isEnabled() && page->RichEdit1->isVisible())
        page->RichEdit1->setFocus();
    // The buddy may have gone offline meanwhile (this send found him so): Send stays as greyed
    // as the page.
    page->CancelBtn->setEnabled(page->RichEdit1->isEnabled());
}

// --- formatting ---------------------------------------------------------------------------

void TChatDlg::ApplyTypingStyle(TConversationPage *page)
{
    if (!page)
        return;
    QTextCharFormat format;
    // RichEdit1->Tag holds the typing style as bits: 1 for bold, 2 for underline, so 3 means both.
    format.setFontWeight(page->RichEdit1->Tag & 1 ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(page->RichEdit1->Tag & 2);
    page->RichEdit1->mergeCurrentCharFormat(format);
}

void TChatDlg::ToggleStyle(TConversationPage *page, QPushButton *button, int bit)
{
    // A button tag of 0 means off. Each click flips it, and orange text marks the button as on.
    const bool on = ButtonTag(button) == 0;
    SetButtonTag(button, on ? 1 : 0);
    button->setStyleSheet(on ? QStringLiteral("color: #FF9900;") : QStringLiteral("color: black;"));
    QTextCharFormat format;
    if (bit == 1)
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    else
        format.setFontUnderline(on);
    // Merging applies the change to the selection, or, with no selection, to the text typed next.
    // The Tag bit below keeps that state for ApplyTypingStyle.
    page->RichEdit1->mergeCurrentCharFormat(format);
    if (on)
        page->RichEdit1->Tag |= bit;
    else
        page->RichEdit1->Tag &= ~bit;
    page->RichEdit1->setFocus();
}

void TChatDlg::btnBoldClick(TConversationPage *page)
{
    if (page)
        ToggleStyle(page, page->btnBold, 1);
}

void TChatDlg::btnUnderLineClick(TConversationPage *page)
{
    if (page)
        ToggleStyle(page, page->btnUnderLine, 2);
}

void TChatDlg::btnemotClick(TConversationPage *page)
{
    if (!page || !m_frmemot)
        return;
    const QRect frame = frameGeometry();
    QPushButton *button = page->btnemot;
    // The picker opens 5 pixels right of the button, in the window's outer coordinates. A frame
    // left of 100, a button x of 40 and a width of 24 give 169. Its bottom sits a button height
    // plus 25 pixels below the bottom panel's top.
    const int left = frame.left() + button->x() + button->width() + 5;
    const int top =
        frame.top() + page->bottompanel->y() + button->height() + 25 - m_frmemot->height();
    m_frmemot->move(left, top);
    m_frmemot->show();
    m_frmemot->raise();
    m_frmemot->activateWindow();
}

// --- links --------------------------------------------------------------------------------

void TChatDlg::Label1Click(TConversationPage *page)
{
    TConversationPage *active = ActivePage();
    // A null page means the active one. With no page, or an empty display, no save dialog opens.
    if (!page)
        page = active;
    if (page && !page->WebBrowser1->GetDisplayBody().isEmpty()) {
        const QString path = m_prompts->AskSavePath(this);
        // The notice appears only when a path was chosen and writing the display to it succeeded.
        if (!path.isEmpty() && page->WebBrowser1->SaveDisplayToFile(path))
            m_prompts->Inform(this, ChatText("msgSaveConversation"));
    }
    activateWindow();
}

void TChatDlg::Label2Click(TConversationPage *page)
{
    if (!page || !m_chatlog)
        return;
    // Opens the viewer on the log for the page's hint, captioned with the page's caption.
    m_chatlog->ShowLog(ChatLogPathOf(page->Hint()),
                       ChatTextArg("msgChatHistoryCaption", PageCaption(page)));
}

void TChatDlg::TntLabel1Click(TConversationPage *page)
{
    if (!page || Session.HistoryLoading)
        return;
    TLinkLabel *link = page->TntLabel1;
    // The link stays disabled through the question, so a second click cannot ask again. It is
    // enabled again on "no" or after the clear.
    link->setEnabled(false);
    if (!m_prompts->AskYesNo(this, ChatTextArg("msgClearHistoryConfirm", PageCaption(page)))) {
        link->setEnabled(true);
        return;
    }
    // The save link stays disabled until the next send in CancelBtnClick enables it.
    page->Label1->setEnabled(false);
    // The id comes from the link's "hint" property, not from page->Hint().
    const QString id = link->property("hint").toString();
    QPointer<TConversationPage> target(page);
    m_runner.run<bool>(
        this, [&service = m_service, id] { return service.ClearHistory(id); },
        [this, target, id](bool) {
            {
                // The answer is ignored. The log is removed under ChatLogLock whatever the service
                // returned, even when the page was closed in the meantime.
                std::lock_guard<std::recursive_mutex> lock(ChatLogLock);
                const QString log = ChatLogPathOf(id);
                if (QFile::exists(log))
                    QFile::remove(log);
            }
            if (!target)
                return;
            target->WebBrowser1->WriteDisplay(QString());
            target->TntLabel1->setEnabled(true);
        });
}

}  // namespace parloo
