// TChatDlg: its pages managed: found, opened (built and wired to the window) and closed, their
// captions, tab images and presence, the active page and its neighbours, and a message logged
// for a buddy who can get no page.
#include "ui/conversation/ChatWindow.h"

#include "session/Session.h"
#include "settings/Options.h"
#include "conversation/ChatLog.h"
#include "ui/common/SpellMarks.h"
#include "ui/common/UiText.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/conversation/ChatTexts.h"
#include "ui/conversation/ChatWindowMessages.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationPage.h"
#include "ui/conversation/EmoticonPicker.h"
#include "ui/conversation/SignedInUser.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <mutex>

namespace parloo {

namespace {

// Comes before the active page's caption in the window title.
const QString kCaptionPrefix = QStringLiteral("Parloo for Facebook - ");

}  // namespace

// --- pages --------------------------------------------------------------------------------

int TChatDlg::PageCount() const { return PageControl1->count(); }

TConversationPage *TChatDlg::Page(int index) const
{
    // Returns null for an index out of range or a tab that is not a conversation page, so callers
    // check the result.
    return qobject_cast<TConversationPage *>(PageControl1->widget(index));
}

TConversationPage *TChatDlg::FindPage(const QString &buddyId) const
{
    // The last hit is reused only while it is still a tab and still has the same key. Otherwise
    // every tab is scanned, and the first match is cached.
    if (m_lastFound && m_lastFound->Hint() == buddyId && PageControl1->indexOf(m_lastFound) >= 0)
        return m_lastFound;
    for (int i = 0; i < PageCount(); ++i)
        if (TConversationPage *page = Page(i); page && page->Hint() == buddyId) {
            m_lastFound = page;
            return page;
        }
    return nullptr;
}

TConversationPage *TChatDlg::ActivePage() const
{
    return qobject_cast<TConversationPage *>(PageControl1->currentWidget());
}

void TChatDlg::SetActivePageFromCode(TConversationPage *page)
{
    const int index = PageControl1->indexOf(page);
    if (index < 0)
        return;
    // The flag is raised only for the switch itself, so a page change made by code can be told
    // apart from a user's click.
    m_changingFromCode = true;
    PageControl1->setCurrentIndex(index);
    m_changingFromCode = false;
}

QString TChatDlg::PageCaption(const TConversationPage *page) const
{
    const int index = PageControl1->indexOf(const_cast<TConversationPage *>(page));
    // A page that is not in the tab widget has an empty caption.
    return index < 0 ? QString() : page->Caption;
}

void TChatDlg::SetPageCaption(TConversationPage *page, const QString &caption)
{
    const int index = PageControl1->indexOf(page);
    if (index < 0)
        return;
    page->Caption = caption;
    // A screen reader says whom the message box writes to and whose conversation it reads.
    page->RichEdit1->setAccessibleName(ChatTextArg("accMessageTo", caption));
    page->WebBrowser1->setAccessibleName(ChatTextArg("accConversationWith", caption));
    page->Image1->setAccessibleName(caption);
    // Every incoming message sets the caption again: the tab bar lays itself out only when it
    // changes.
    const QString shown = PlainTabText(caption);
    if (PageControl1->tabText(index) != shown)
        PageControl1->setTabText(index, shown);
}

int TChatDlg::PageImage(const TConversationPage *page) const { return page ? page->TabImage : -1; }

void TChatDlg::SetPageImage(TConversationPage *page, int image)
{
    // A message waits in a page the user is not reading: a screen reader says so.
    if (page && image == ImageUnread && page->TabImage != ImageUnread)
        Announce(*page->WebBrowser1, ChatTextArg("accNewMessage", page->Caption));
    const int index = PageControl1->indexOf(page);
    if (index < 0 || image < 0 || image >= ImageList1.size())
        return;
    // Setting the same image again is skipped, unless the tab still has no icon (a fresh tab), so
    // the first call always sets one.
    if (page->TabImage == image && !PageControl1->tabIcon(index).isNull())
        return;
    // This is true only when the unread mark is crossed. Unread to OnlineRead is true, while
    // Offline to OnlineRead is false, and the host is told only in the first case.
    const bool readChanged = (page->TabImage == ImageUnread) != (image == ImageUnread);
    page->TabImage = image;
    PageControl1->setTabIcon(index, ImageList1[image]);
    if (readChanged)
        m_host.PageReadChanged(page->Hint());
}

void TChatDlg::CaptionFromActivePage()
{
    if (TConversationPage *page = ActivePage())
        setWindowTitle(PlainWindowTitle(kCaptionPrefix + PageCaption(page)));
}

QString TChatDlg::ChatLogPathOf(const QString &buddyId) const
{
    return ChatLogPath(m_renderer->Environment().dataFolder, UserIdNow(), buddyId);
}

namespace {

// A display that shows nothing: the renderer writes the log of a message without a page.
class NoDisplay final : public ConversationDisplay {
public:
    bool HasDocument() const override { return true; }
    void WriteDisplay(const QString &) override {}
    QString GetDisplayBody() const override { return QString(); }
    void AppendDisplay(QLatin1StringView, const QString &, QLatin1StringView) override {}
    void ScrollDisplayToEnd() override {}
    bool SaveDisplayToFile(const QString &) const override { return false; }
};

}  // namespace

void TChatDlg::LogWithoutPage(const QString &buddyId, const QString &sender, const QString &text,
                              const QString &time)
{
    // The renderer writes the message to the log through a display whose calls all do nothing.
    NoDisplay none;
    m_renderer->AppendMessage(none, buddyId, sender, text, time, false, false);
    const auto &unescape = m_renderer->Environment().unescape;
    // The sender is unescaped for the status bar only when the environment provides a function for
    // it.
    SetStatusText(ChatTextArg("msgTooManyPagesLogged", unescape ? unescape(sender) : sender));
}

TConversationPage *TChatDlg::OpenConversationPage(const QString &buddyId, const QString &statusText)
{
    // An existing page is returned as it is, and statusText is ignored for it.
    if (TConversationPage *page = FindPage(buddyId))
        return page;
    // At the cap no page is built: the status bar says so and callers get null.
    if (PageCount() >= kMaxPages) {
        SetStatusText(ChatText("msgTooManyPages"));
        return nullptr;
    }
    TConversationPage *page = BuildPage(buddyId, statusText);
    // The new page becomes the active display even though it is not selected.
    m_activeDisplay = page->WebBrowser1;
    return page;
}

TConversationPage *TChatDlg::BuildPage(const QString &buddyId, const QString &statusText)
{
    auto *page = new TConversationPage(buddyId);
    AttachSpelling(*page->RichEdit1, m_spelling);
    page->WebBrowser1->SetPictureFolderUrl(m_renderer->Environment().emoticonFolderUrl);
    // Presence is read from the status text: the page counts as online when the text contains the
    // online notice.
    const bool online = statusText.contains(ChatText("msgOnlinenotify"));
    page->lblStatus->setText(statusText);
    // Send follows the input: a page of an offline buddy is greyed as a whole.
    page->RichEdit1->setEnabled(online);
    page->CancelBtn->setEnabled(online);
    page->CancelBtn->setDefault(online);
    // Adding the first tab makes it current, so the flag marks that change as made by code.
    m_changingFromCode = true;
    PageControl1->addTab(page, QString());
    m_changingFromCode = false;
    // This must follow addTab, because SetPageImage returns early for a page that is not in the
    // tab widget.
    SetPageImage(page, online ? ImageOnlineRead : ImageOffline);
    ConnectPage(page);

    // The guarded pointer becomes null if the page is deleted before the picture arrives, so a
    // late picture is dropped.
    QPointer<TConversationPage> target(page);
    m_runner.run<QImage>(
        this, [&service = m_service, buddyId] { return service.BuddyPicture(buddyId); },
        [target](QImage picture) {
            if (target && !picture.isNull())
                target->Image1->setPixmap(QPixmap::fromImage(picture));
        });
    return page;
}

void TChatDlg::ConnectPage(TConversationPage *page)
{
    // Clicking Send and pressing Enter both go to CancelBtnClick. Enter also restores the typing
    // style afterwards.
    connect(page->CancelBtn, &QPushButton::clicked, this, [this, page] { CancelBtnClick(page); });
    connect(page->RichEdit1, &TChatInput::sendRequested, this, [this, page] {
        CancelBtnClick(page);
        ApplyTypingStyle(page);
    });
    connect(page->RichEdit1, &TChatInput::focused, this, [this, page] { ApplyTypingStyle(page); });
    connect(page->RichEdit1, &QWidget::customContextMenuRequested, this,
            [this, page](const QPoint &pos) {
                RichEdit1ContextPopup(page);
                PopupMenu1->popup(page->RichEdit1->mapToGlobal(pos));
            });
    connect(page->btnBold, &QPushButton::clicked, this, [this, page] { btnBoldClick(page); });
    connect(page->btnUnderLine, &QPushButton::clicked, this,
            [this, page] { btnUnderLineClick(page); });
    connect(page->btnemot, &QPushButton::clicked, this, [this, page] { btnemotClick(page); });
    connect(page->Label1, &TLinkLabel::clicked, this, [this, page] { Label1Click(page); });
    connect(page->Label2, &TLinkLabel::clicked, this, [this, page] { Label2Click(page); });
    connect(page->TntLabel1, &TLinkLabel::clicked, this, [this, page] { TntLabel1Click(page); });
    connect(page->SpeedButton1, &QToolButton::clicked, this,
            [this, page] { SpeedButton1Click(page); });
}

void TChatDlg::SetPagePresence(const QString &buddyId, bool online)
{
    // Every page with this key is updated, not only the first.
    for (int i = 0; i < PageCount(); ++i) {
        TConversationPage *page = Page(i);
        if (!page || page->Hint() != buddyId)
            continue;
        for (QWidget *w :
             {static_cast<QWidget *>(page->CancelBtn), static_cast<QWidget *>(page->RichEdit1),
              static_cast<QWidget *>(page->btnBold), static_cast<QWidget *>(page->btnUnderLine),
              static_cast<QWidget *>(page->btnemot)})
            w->setEnabled(online);
        page->lblStatus->setText(PageCaption(page) + QLatin1Char(' ') +
                                 ChatText(online ? "msgOnlinenotify" : "msgOfflinenotify"));
        // Going online leaves an unread mark in place, and only a read or offline tab becomes
        // OnlineRead.
        if (!online)
            SetPageImage(page, ImageOffline);
        else if (page->TabImage != ImageUnread)
            SetPageImage(page, ImageOnlineRead);
    }
}

void TChatDlg::SetFormattingEnabled(bool offline, TConversationPage *page)
{
    if (!page)
        return;
    // The parameter is inverted: true disables the formatting buttons.
    page->btnBold->setEnabled(!offline);
    page->btnUnderLine->setEnabled(!offline);
    page->btnemot->setEnabled(!offline);
}

void TChatDlg::FocusInput()
{
    // Focus is moved only while the window is visible, not minimized and active, so a window in
    // the background takes no focus.
    if (!isVisible() || isMinimized() || !isActiveWindow())
        return;
    TConversationPage *page = ActivePage();
    if (page && page->RichEdit1->isEnabled() && page->RichEdit1->isVisible())
        page->RichEdit1->setFocus();
}

TConversationPage *TChatDlg::OpenConversationForUser(const QString &buddyId,
                                                     const QString &treeText)
{
    // The status text includes the online notice, so BuildPage treats a newly built page as
    // online.
    TConversationPage *page =
        OpenConversationPage(buddyId, treeText + QLatin1Char(' ') + ChatText("msgOnlinenotify"));
    // The window is shown before the null check, so the "too many pages" status can be seen.
    if (isHidden())
        show();
    if (!page)
        return nullptr;  // too many pages: the status bar says so
    SetPageCaption(page, treeText);
    SetActivePageFromCode(page);
    setWindowTitle(PlainWindowTitle(kCaptionPrefix + PageCaption(page)));
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    return page;
}

void TChatDlg::CloseAllPages()
{
    // The mutex is recursive, so the same thread may take it again in nested calls.
    std::lock_guard<std::recursive_mutex> lock(ConversationLock);
    // Every page goes as the user would close it: with auto-clear on, its chat log and the
    // service's history are cleared first.
    if (Options.AutoClearHistory)
        for (int i = 0; i < PageCount(); ++i)
            ClearPageHistory(Page(i));
    // With auto-clear on, close() runs closeEvent, which clears every page again. Each display is
    // already empty by then, so ClearPageHistory returns at once.
    close();
    hide();
    m_activeDisplay = nullptr;
    m_changingFromCode = true;
    // Tab 0 is always the one removed. Each log is closed before its page is deleted.
    while (PageCount() > 0) {
        QWidget *page = PageControl1->widget(0);
        if (TConversationPage *conversation = Page(0))
            m_log->Close(ChatLogPathOf(conversation->Hint()));
        PageControl1->removeTab(0);
        delete page;
    }
    m_changingFromCode = false;
}

// --- closing ------------------------------------------------------------------------------

void TChatDlg::ClearPageHistory(TConversationPage *page, std::function<void()> then)
{
    // An empty display has nothing to clear, but the continuation still runs so that a pending
    // close goes ahead.
    if (!page || page->WebBrowser1->GetDisplayBody().isEmpty()) {
        if (then)
            then();
        return;
    }
    {
        // The log file is removed while holding the log lock.
        std::lock_guard<std::recursive_mutex> lock(ChatLogLock);
        const QString log = ChatLogPathOf(page->Hint());
        if (QFile::exists(log))
            QFile::remove(log);
    }
    page->WebBrowser1->WriteDisplay(QString());
    // This counts the service requests still running. With two pages cleared it is 2, and the
    // overlay hides only when both have answered.
    ++m_pendingClears;
    LayoutOverlay();
    pnClearHistory->show();
    const QString id = page->Hint();
    m_runner.run<bool>(
        this, [&service = m_service, id] { return service.ClearHistory(id); },
        [this, then](bool) {
            ClearRequestDone();
            if (then)
                then();
        });
}

void TChatDlg::ClearRequestDone()
{
    // The count never goes below zero, even on an extra call.
    if (m_pendingClears > 0)
        --m_pendingClears;
    if (m_pendingClears == 0)
        pnClearHistory->hide();
}

void TChatDlg::SpeedButton1Click(TConversationPage *page)
{
    if (!page)
        return;
    std::lock_guard<std::recursive_mutex> lock(ConversationLock);
    // Disabling the button stops a second click from posting a second close.
    page->SpeedButton1->setEnabled(false);
    QPointer<TConversationPage> target(page);
    auto postClose = [this, target] {
        // Posted, so that the page is not freed inside its own button's click.
        auto *notice = new ChatWindowMessage(MSG_CLOSE_TAB);
        notice->SetSubject(target.data());
        QCoreApplication::postEvent(this, notice);
    };
    if (Options.AutoClearHistory)
        ClearPageHistory(page, postClose);
    else
        postClose();
}

void TChatDlg::CloseTab(TConversationPage *page)
{
    std::lock_guard<std::recursive_mutex> lock(ConversationLock);
    // A null argument means the active page.
    if (!page)
        page = ActivePage();
    if (!page)
        return;
    // The active display is cleared here if it belongs to the page being removed.
    if (m_activeDisplay == page->WebBrowser1)
        m_activeDisplay = nullptr;
    m_changingFromCode = true;
    PageControl1->removeTab(PageControl1->indexOf(page));
    m_changingFromCode = false;
    m_log->Close(ChatLogPathOf(page->Hint()));
    // Deletion is deferred, so the page's fields can still be read below.
    page->deleteLater();
    if (page->TabImage == ImageUnread)
        m_host.PageReadChanged(page->Hint());
    // After the removal another tab is current, and the title and active display follow it.
    // Closing the last page closes the window.
    if (PageCount() > 0) {
        CaptionFromActivePage();
        m_activeDisplay = ActivePage()->WebBrowser1;
    } else {
        m_activeDisplay = nullptr;
        close();
    }
    FocusInput();
}

void TChatDlg::closeEvent(QCloseEvent *e)
{
    // FormClose: the window is only hidden and keeps its pages.
    if (Options.AutoClearHistory)
        for (int i = 0; i < PageCount(); ++i)
            ClearPageHistory(Page(i));
    // The emoticon picker is hidden along with the window.
    if (m_frmemot)
        m_frmemot->hide();
    e->accept();
}

// --- page change -------------------------------------------------------------------------

void TChatDlg::PageControl1Change()
{
    TConversationPage *page = ActivePage();
    CaptionFromActivePage();
    // The user has now seen an unread page, so it is marked read.
    if (page && page->TabImage == ImageUnread)
        SetPageImage(page, ImageOnlineRead);
    FocusInput();
    m_activeDisplay = page ? page->WebBrowser1 : nullptr;
}

void TChatDlg::SelectNeighbourTab(int step)
{
    const int count = PageCount();
    if (count == 0)
        return;
    int index = PageControl1->currentIndex();
    for (int tries = 0; tries < count; ++tries) {
        // Adding count keeps the index non-negative. With count 3, index 0 and step -1, the result
        // is (0-1+3)%3 = 2. Hidden tabs are skipped, and after count tries the search stops.
        index = (index + step + count) % count;
        if (PageControl1->isTabVisible(index))
            break;
    }
    m_changingFromCode = true;
    PageControl1->setCurrentIndex(index);
    m_changingFromCode = false;
    // This is called directly so that the title, the read mark, the focus and the active display
    // follow the new tab.
    PageControl1Change();
}

}  // namespace parloo
