#include "ui/conversation/ChatWindow.h"

#include "session/Session.h"
#include "settings/Options.h"
#include "conversation/ChatLog.h"
#include "conversation/Markup.h"
#include "ui/common/SpellMarks.h"
#include "ui/common/UiText.h"
#include "ui/conversation/ChatKeys.h"
#include "settings/HotkeyKeys.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/ChatTexts.h"
#include "ui/conversation/ChatWindowMessages.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationPage.h"
#include "ui/conversation/EmoticonPicker.h"
#include "ui/conversation/LogSearchPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

namespace parloo {

namespace {

const QString kCaptionPrefix = QStringLiteral("Parloo for Facebook - ");

// A 9 x 9 mark, drawn for every device pixel ratio so it stays sharp.
QIcon TabMark(const QColor &fill, bool dot)
{
    QIcon icon;
    for (int scale = 1; scale <= 3; ++scale) {
        QPixmap pixmap(9 * scale, 9 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(fill.darker(150), 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(0.5, 0.5, 8, 8));
        if (dot) {
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(3, 3, 3, 3));
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString UserNameNow()
{
    std::lock_guard<std::recursive_mutex> lock(Session.DataLock);
    return Session.UserName;
}

QString UserIdNow()
{
    std::lock_guard<std::recursive_mutex> lock(Session.DataLock);
    return Session.UserId;
}

}  // namespace

TChatDlg::TChatDlg(ConversationService &service, ConversationHost &host,
                   ChatWindowSettings &settings, ConversationPrompts &prompts, TaskRunner &runner,
                   SoundPlayer &sounds, ChatRendering rendering, SpellChecker &spelling,
                   QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_service(service),
      m_host(host),
      m_settings(settings),
      m_prompts(&prompts),
      m_runner(runner),
      m_spelling(spelling)
{
    if (!rendering.log) {
        m_ownLog = std::make_unique<ChatLogWriter>();
        rendering.log = m_ownLog.get();
    }
    m_log = rendering.log;
    if (!rendering.env.text)
        rendering.env.text = [](const QString &id) { return ChatText(id.toLatin1().constData()); };
    m_renderer = std::make_unique<MessageRenderer>(Options, Session, rendering.env, *rendering.log,
                                                   &sounds, this);
    setObjectName(QStringLiteral("ChatDlg"));
    setWindowTitle(QStringLiteral("Chat window"));
    setMinimumSize(200, 250);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    setFont(f);

    ImageList1 = {TabMark(QColor(0x3C, 0xB3, 0x4A), false), TabMark(QColor(0xFF, 0x99, 0x00), true),
                  TabMark(QColor(0x9A, 0x9A, 0x9A), false)};

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    PageControl1->setIconSize(QSize(9, 9));
    PageControl1->setUsesScrollButtons(true);
    layout->addWidget(PageControl1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setMinimumWidth(50);
    m_statusPanel->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(m_statusPanel, 1);
    layout->addWidget(StatusBar1);

    pnClearHistory = new QLabel(ChatText("pnClearHistory"), this);
    pnClearHistory->setObjectName(QStringLiteral("pnClearHistory"));
    pnClearHistory->setAlignment(Qt::AlignCenter);
    pnClearHistory->setWordWrap(true);
    pnClearHistory->setAutoFillBackground(true);
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(20);
    pnClearHistory->setFont(big);
    pnClearHistory->hide();

    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (!m_changingFromCode)
            PageControl1Change();
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto menuItem = [this](QAction *&member, const char *name, const char *caption,
                           void (TChatDlg::*slot)()) {
        member = PopupMenu1->addAction(QString::fromLatin1(caption));
        member->setObjectName(QString::fromLatin1(name));
        connect(member, &QAction::triggered, this, slot);
    };
    menuItem(Undo1, "Undo1", "Undo", &TChatDlg::Undo1Click);
    menuItem(Cut1, "Cut1", "Cut", &TChatDlg::Cut1Click);
    menuItem(Copy1, "Copy1", "Copy", &TChatDlg::Copy1Click);
    menuItem(Delete1, "Delete1", "Delete", &TChatDlg::Delete1Click);
    menuItem(Paste1, "Paste1", "Paste", &TChatDlg::Paste1Click);
    menuItem(SelectAll1, "SelectAll1", "Select All", &TChatDlg::SelectAll1Click);

    // ActionManager1: the eight keyboard commands of category "ChatForm". Their shortcuts
    // are matched by the keyboard routing (RouteKey), so the actions are not added
    // to any widget.
    auto action = [this](QAction *&member, ActionIndex index, const char *name, auto handler) {
        member = new QAction(QString::fromLatin1(name), this);
        member->setObjectName(QString::fromLatin1(name));
        member->setProperty("category", QStringLiteral("ChatForm"));
        connect(member, &QAction::triggered, this, handler);
        m_actions[index] = member;
    };
    action(aOpenHistory, OpenHistory, "aOpenHistory",
           [this] { ClickPanelControl(ChatText("Chatlog")); });
    action(aSaveConversation, SaveConversation, "aSaveConversation",
           [this] { ClickPanelControl(ChatText("SaveChatCaption")); });
    action(aClearHistory, ClearHistory, "aClearHistory",
           [this] { ClickPanelControl(ChatText("ClearHistoryCaption")); });
    action(aNextTab, NextTab, "aNextTab", [this] { SelectNeighbourTab(1); });
    action(aPreviousTab, PreviousTab, "aPreviousTab", [this] { SelectNeighbourTab(-1); });
    action(aBold, Bold, "aBold", [this] { ClickPanelControl(QStringLiteral("B")); });
    action(aUnderline, Underline, "aUnderline", [this] { ClickPanelControl(QStringLiteral("U")); });
    action(aMiniMize, MiniMize, "aMiniMize", [this] {
        if (isVisible() && !isMinimized())
            showMinimized();
        m_host.MinimizeMainWindow();
    });

    m_chatlog = new TchatlogDlg();
    m_chatlog->SetPictureFolderUrl(m_renderer->Environment().emoticonFolderUrl);
    m_chatlog->SearchPanel->SetSource({m_renderer->Environment().dataFolder, &UserIdNow, [] {
                                           std::lock_guard<std::recursive_mutex> lock(
                                               Session.DataLock);
                                           return Session.UserName;
                                       }});
    m_frmemot = new Tfrmemot(this);

    // ApplicationEvents1: the keyboard routing sees every key before its widget does.
    qApp->installEventFilter(this);
    // The main window applies the loaded table once it exists; until then the defaults.
    ApplyChatShortcuts(DefaultHotkeys());
    ApplyWindowSize();
}

TChatDlg::~TChatDlg()
{
    qApp->removeEventFilter(this);
    delete m_frmemot;
    delete m_chatlog;
}

// --- sizes --------------------------------------------------------------------------------

void TChatDlg::ApplyWindowSize()
{
    int width = 0, height = 0;
    if (Options.RememberWindowSize)
        m_settings.LoadChatWindowSize(width, height);
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize desk = screen ? screen->size() : QSize(1024, 768);
    if (width == 0)
        width = desk.width() / 2 - 20;
    if (height == 0)
        height = desk.height() / 2 + 10;
    m_applyingSize = true;
    resize(width, height);
    m_applyingSize = false;
}

void TChatDlg::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    LayoutOverlay();
    m_settings.SaveChatWindowSize(width(), height());
}

void TChatDlg::LayoutOverlay()
{
    pnClearHistory->setGeometry(rect());
    pnClearHistory->raise();
}

void TChatDlg::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // TntFormShow: no focus grab while the replay of recent conversations is running.
    bool replaying;
    {
        std::lock_guard<std::recursive_mutex> lock(Session.DataLock);
        replaying = !Session.HomePage.isEmpty();
    }
    if (!replaying)
        FocusInput();
}

// --- pages --------------------------------------------------------------------------------

int TChatDlg::PageCount() const { return PageControl1->count(); }

TConversationPage *TChatDlg::Page(int index) const
{
    return qobject_cast<TConversationPage *>(PageControl1->widget(index));
}

TConversationPage *TChatDlg::FindPage(const QString &buddyId) const
{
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
    m_changingFromCode = true;
    PageControl1->setCurrentIndex(index);
    m_changingFromCode = false;
}

QString TChatDlg::PageCaption(const TConversationPage *page) const
{
    const int index = PageControl1->indexOf(const_cast<TConversationPage *>(page));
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
    if (page->TabImage == image && !PageControl1->tabIcon(index).isNull())
        return;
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

QString TChatDlg::StatusText() const { return m_statusText; }

void TChatDlg::SetStatusText(const QString &text)
{
    m_statusText = text;
    m_statusLine.request();
}

void TChatDlg::showStatusText() { m_statusPanel->setText(m_statusText); }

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
    NoDisplay none;
    m_renderer->AppendMessage(none, buddyId, sender, text, time, false, false);
    const auto &unescape = m_renderer->Environment().unescape;
    SetStatusText(ChatTextArg("msgTooManyPagesLogged", unescape ? unescape(sender) : sender));
}

TConversationPage *TChatDlg::OpenConversationPage(const QString &buddyId, const QString &statusText)
{
    if (TConversationPage *page = FindPage(buddyId))
        return page;
    if (PageCount() >= kMaxPages) {
        SetStatusText(ChatText("msgTooManyPages"));
        return nullptr;
    }
    TConversationPage *page = BuildPage(buddyId, statusText);
    m_activeDisplay = page->WebBrowser1;
    return page;
}

TConversationPage *TChatDlg::BuildPage(const QString &buddyId, const QString &statusText)
{
    auto *page = new TConversationPage(buddyId);
    AttachSpelling(*page->RichEdit1, m_spelling);
    page->WebBrowser1->SetPictureFolderUrl(m_renderer->Environment().emoticonFolderUrl);
    const bool online = statusText.contains(ChatText("msgOnlinenotify"));
    page->lblStatus->setText(statusText);
    // Send follows the input: a page of an offline buddy is greyed as a whole.
    page->RichEdit1->setEnabled(online);
    page->CancelBtn->setEnabled(online);
    page->CancelBtn->setDefault(online);
    m_changingFromCode = true;
    PageControl1->addTab(page, QString());
    m_changingFromCode = false;
    SetPageImage(page, online ? ImageOnlineRead : ImageOffline);
    ConnectPage(page);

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
    page->btnBold->setEnabled(!offline);
    page->btnUnderLine->setEnabled(!offline);
    page->btnemot->setEnabled(!offline);
}

void TChatDlg::FocusInput()
{
    if (!isVisible() || isMinimized() || !isActiveWindow())
        return;
    TConversationPage *page = ActivePage();
    if (page && page->RichEdit1->isEnabled() && page->RichEdit1->isVisible())
        page->RichEdit1->setFocus();
}

TConversationPage *TChatDlg::OpenConversationForUser(const QString &buddyId,
                                                     const QString &treeText)
{
    TConversationPage *page =
        OpenConversationPage(buddyId, treeText + QLatin1Char(' ') + ChatText("msgOnlinenotify"));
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
    std::lock_guard<std::recursive_mutex> lock(ConversationLock);
    // Every page goes as the user would close it: with auto-clear on, its chat log and the
    // service's history are cleared first.
    if (Options.AutoClearHistory)
        for (int i = 0; i < PageCount(); ++i)
            ClearPageHistory(Page(i));
    close();
    hide();
    m_activeDisplay = nullptr;
    m_changingFromCode = true;
    while (PageCount() > 0) {
        QWidget *page = PageControl1->widget(0);
        if (TConversationPage *conversation = Page(0))
            m_log->Close(ChatLogPathOf(conversation->Hint()));
        PageControl1->removeTab(0);
        delete page;
    }
    m_changingFromCode = false;
}

// --- notices ------------------------------------------------------------------------------

void TChatDlg::PostTypingNotice(QObject *window, uint32_t low, uint32_t high)
{
    if (window)
        QCoreApplication::postEvent(window,
                                    new ChatWindowMessage(WindowMessage::TypingNotice, low, high));
}

bool TChatDlg::event(QEvent *e)
{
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
    if (low == 0 && high == 0)
        return;
    const QString id = QString::number((uint64_t(high) << 32) | low);
    for (int i = 0; i < PageCount(); ++i) {
        TConversationPage *page = Page(i);
        if (!page || page->Hint() != id)
            continue;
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
    page->RichEdit1->textCursor().insertText(m_frmemot->PendingEmoticon());
    page->RichEdit1->setFocus();
}

// --- sending ------------------------------------------------------------------------------

void TChatDlg::CancelBtnClick(TConversationPage *page)
{
    if (!page)
        return;
    if (!m_host.IsSignedIn()) {
        page->CancelBtn->setEnabled(false);
        return;
    }
    TChatInput *input = page->RichEdit1;
    if (input->toPlainText().trimmed().isEmpty())
        return;
    page->Label1->setEnabled(true);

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

    if (PageCount() == 4 && Options.PostUsageStatus && !m_chattingStatusPosted) {
        m_host.PostStatus(ChatTextArg("msgChattingStatus", UserNameNow()));
        m_chattingStatusPosted = true;
    }

    page->CancelBtn->setEnabled(false);
    input->setReadOnly(true);

    static const QRegularExpression alignments(QStringLiteral("<P ALIGN=\"(LEFT|RIGHT|CENTER)\">"),
                                               QRegularExpression::CaseInsensitiveOption);
    markup.remove(alignments);

    const QString to = page->Hint();
    QPointer<TConversationPage> target(page);
    m_runner.run<int>(
        this,
        [&service = m_service, to, markup] {
            const int result = service.SendChatMessage(to, markup);
            return result == 0 ? service.SendChatMessage(to, markup) : result;
        },
        [this, target, markup](int result) { SendFinished(target, markup, result); });
}

void TChatDlg::SendFinished(QPointer<TConversationPage> page, const QString &markup, int result)
{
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
    if (!page)
        return;
    page->RichEdit1->setReadOnly(false);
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
    format.setFontWeight(page->RichEdit1->Tag & 1 ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(page->RichEdit1->Tag & 2);
    page->RichEdit1->mergeCurrentCharFormat(format);
}

void TChatDlg::ToggleStyle(TConversationPage *page, QPushButton *button, int bit)
{
    const bool on = ButtonTag(button) == 0;
    SetButtonTag(button, on ? 1 : 0);
    button->setStyleSheet(on ? QStringLiteral("color: #FF9900;") : QStringLiteral("color: black;"));
    QTextCharFormat format;
    if (bit == 1)
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    else
        format.setFontUnderline(on);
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
    if (!page)
        page = active;
    if (page && !page->WebBrowser1->GetDisplayBody().isEmpty()) {
        const QString path = m_prompts->AskSavePath(this);
        if (!path.isEmpty() && page->WebBrowser1->SaveDisplayToFile(path))
            m_prompts->Inform(this, ChatText("msgSaveConversation"));
    }
    activateWindow();
}

void TChatDlg::Label2Click(TConversationPage *page)
{
    if (!page || !m_chatlog)
        return;
    m_chatlog->ShowLog(ChatLogPathOf(page->Hint()),
                       ChatTextArg("msgChatHistoryCaption", PageCaption(page)));
}

void TChatDlg::TntLabel1Click(TConversationPage *page)
{
    if (!page || Session.HistoryLoading)
        return;
    TLinkLabel *link = page->TntLabel1;
    link->setEnabled(false);
    if (!m_prompts->AskYesNo(this, ChatTextArg("msgClearHistoryConfirm", PageCaption(page)))) {
        link->setEnabled(true);
        return;
    }
    page->Label1->setEnabled(false);
    const QString id = link->property("hint").toString();
    QPointer<TConversationPage> target(page);
    m_runner.run<bool>(
        this, [&service = m_service, id] { return service.ClearHistory(id); },
        [this, target, id](bool) {
            {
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

// --- closing ------------------------------------------------------------------------------

void TChatDlg::ClearPageHistory(TConversationPage *page, std::function<void()> then)
{
    if (!page || page->WebBrowser1->GetDisplayBody().isEmpty()) {
        if (then)
            then();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(ChatLogLock);
        const QString log = ChatLogPathOf(page->Hint());
        if (QFile::exists(log))
            QFile::remove(log);
    }
    page->WebBrowser1->WriteDisplay(QString());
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
    if (!page)
        page = ActivePage();
    if (!page)
        return;
    if (m_activeDisplay == page->WebBrowser1)
        m_activeDisplay = nullptr;
    m_changingFromCode = true;
    PageControl1->removeTab(PageControl1->indexOf(page));
    m_changingFromCode = false;
    m_log->Close(ChatLogPathOf(page->Hint()));
    page->deleteLater();
    if (page->TabImage == ImageUnread)
        m_host.PageReadChanged(page->Hint());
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
    if (m_frmemot)
        m_frmemot->hide();
    e->accept();
}

// --- page change, context menu ------------------------------------------------------------

void TChatDlg::PageControl1Change()
{
    TConversationPage *page = ActivePage();
    CaptionFromActivePage();
    if (page && page->TabImage == ImageUnread)
        SetPageImage(page, ImageOnlineRead);
    FocusInput();
    m_activeDisplay = page ? page->WebBrowser1 : nullptr;
}

void TChatDlg::RichEdit1ContextPopup(TConversationPage *page)
{
    if (!page)
        return;
    TChatInput *input = page->RichEdit1;
    const bool selection = input->textCursor().hasSelection();
    Undo1->setEnabled(input->document()->isUndoAvailable());
    Cut1->setEnabled(selection);
    Copy1->setEnabled(selection);
    Delete1->setEnabled(selection);
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    Paste1->setEnabled(clip && clip->hasText());
}

void TChatDlg::Undo1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->undo();
}
void TChatDlg::Cut1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->cut();
}
void TChatDlg::Copy1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->copy();
}
void TChatDlg::Delete1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->textCursor().removeSelectedText();
}
void TChatDlg::Paste1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->paste();
}
void TChatDlg::SelectAll1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->selectAll();
}

// --- actions and keyboard -----------------------------------------------------------------

QWidget *TChatDlg::FindPanelControl(const QString &caption) const
{
    TConversationPage *page = ActivePage();
    if (!page)
        return nullptr;
    for (QFrame *panel : {page->toppanel, page->bottompanel}) {
        for (QObject *child : panel->children()) {
            if (auto *label = qobject_cast<QLabel *>(child); label && label->text() == caption)
                return label;
            if (auto *button = qobject_cast<QAbstractButton *>(child);
                button && button->text() == caption)
                return button;
        }
    }
    return nullptr;
}

void TChatDlg::ClickPanelControl(const QString &caption)
{
    QWidget *control = FindPanelControl(caption);
    if (!control || !control->isEnabled())
        return;
    if (auto *link = qobject_cast<TLinkLabel *>(control))
        Q_EMIT link->clicked();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->click();
}

void TChatDlg::SelectNeighbourTab(int step)
{
    const int count = PageCount();
    if (count == 0)
        return;
    int index = PageControl1->currentIndex();
    for (int tries = 0; tries < count; ++tries) {
        index = (index + step + count) % count;
        if (PageControl1->isTabVisible(index))
            break;
    }
    m_changingFromCode = true;
    PageControl1->setCurrentIndex(index);
    m_changingFromCode = false;
    PageControl1Change();
}

void TChatDlg::ApplyChatShortcuts(const HotkeyTable &table)
{
    ApplyChatShortcuts(std::array<uint32_t, ActionCount>{
        CommandShortcut(table[hkiOpenHistory]), CommandShortcut(table[hkiSaveChat]),
        CommandShortcut(table[hkiClearChat]), CommandShortcut(table[hkiNextTab]),
        CommandShortcut(table[hkiPreviousTab]), CommandShortcut(table[hkiChatBold]),
        CommandShortcut(table[hkiChatUnderline]), CommandShortcut(table[hkiMinimizeChat])});
}

void TChatDlg::ApplyLanguage(const QString &languageFile)
{
    ApplyWidgetCaptions(*this, languageFile);
    ApplyWidgetCaptions(*m_chatlog, languageFile);
    m_chatlog->SearchPanel->NameControls();
    ApplyWidgetCaptions(*m_frmemot, languageFile);
    m_frmemot->setWindowTitle(ChatText("EmoticonCaption"));
}

void TChatDlg::ApplyChatShortcuts(const std::array<uint32_t, ActionCount> &shortcuts)
{
    m_shortcuts = shortcuts;
    for (int i = 0; i < ActionCount; ++i)
        m_actions[i]->setShortcut(ShortcutKeySequence(shortcuts[i]));
}

bool TChatDlg::RunShortcutAction(int key, int modifiers)
{
    for (int i = 0; i < ActionCount; ++i) {
        if (!m_shortcuts[i])
            continue;
        int actionKey = 0, actionModifiers = 0;
        SplitShortcut(m_shortcuts[i], actionKey, actionModifiers);
        if (actionKey == key && actionModifiers == modifiers) {
            m_actions[i]->trigger();
            return true;
        }
    }
    return false;
}

bool TChatDlg::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this && RouteKey(watched, static_cast<QKeyEvent *>(e)))
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

bool TChatDlg::RouteKey(QObject *, QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool keypad = mods & Qt::KeypadModifier;
    const int vk = VirtualKeyFromQtKey(key->key(), keypad);
    // Ctrl+digit selects page 1 to 9, Ctrl+Alt+digit page 10 to 19 (Ctrl+0 none).
    if ((mods & Qt::ControlModifier) && vk >= '0' && vk <= '9') {
        const int n = (vk - '0') + ((mods & Qt::AltModifier) ? 10 : 0);
        if (n >= 1 && n <= PageCount()) {
            SetActivePageFromCode(Page(n - 1));
            return true;
        }
    }
    // Any key the table holds is a command, a function key without modifiers as well as a
    // Ctrl or Alt combination; the keypad digits are the digits (as the stored text writes them).
    const QKeyCombination pressed(
        mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), Qt::Key(key->key()));
    for (int i = 0; i < ActionCount; ++i) {
        if (m_shortcuts[i] && ShortcutKeyCombination(m_shortcuts[i]) == pressed) {
            m_actions[i]->trigger();
            return true;
        }
    }
    return false;
}

}  // namespace parloo
