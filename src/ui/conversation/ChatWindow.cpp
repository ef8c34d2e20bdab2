// TChatDlg: the window built (its tab control, status bar, clear-history cover, edit menu and
// the eight keyboard commands), its size kept, its status line and its captions. The pages are
// managed in ChatWindowPages.cpp, the edit menu and the keyboard in ChatWindowMenus.cpp, and the
// notices and the pages' controls are dispatched in ChatWindowDispatch.cpp.
#include "ui/conversation/ChatWindow.h"

#include "session/Session.h"
#include "settings/Options.h"
#include "conversation/ChatLog.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/ChatTexts.h"
#include "ui/conversation/EmoticonPicker.h"
#include "ui/conversation/LogSearchPanel.h"
#include "ui/conversation/SignedInUser.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <mutex>

namespace parloo {

namespace {

// A 9 x 9 mark, drawn for every device pixel ratio so it stays sharp.
QIcon TabMark(const QColor &fill, bool dot)
{
    // Builds one pixmap for each device pixel ratio from 1 to 3. Each is 9 × scale pixels with its
    // ratio set to scale, so every one is 9 × 9 logical pixels; for example, scale 2 gives an 18 ×
    // 18 pixmap that QIcon picks on a 2× screen.
    QIcon icon;
    for (int scale = 1; scale <= 3; ++scale) {
        QPixmap pixmap(9 * scale, 9 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(fill.darker(150), 1));
        p.setBrush(fill);
        // The circle is inset by half a pixel, so the 1-pixel pen centred on the 0.5 to 8.5
        // outline covers exactly 0 to 9 and is not clipped.
        p.drawEllipse(QRectF(0.5, 0.5, 8, 8));
        if (dot) {
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            // A 3 × 3 white dot from 3 to 6, centred on the mark's 4.5 midpoint.
            p.drawEllipse(QRectF(3, 3, 3, 3));
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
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
    // With no log writer given, the window makes and owns one. m_ownLog is declared before
    // m_renderer, which is handed the writer by reference, so the renderer is destroyed first.
    if (!rendering.log) {
        m_ownLog = std::make_unique<ChatLogWriter>();
        rendering.log = m_ownLog.get();
    }
    m_log = rendering.log;
    // Without a text lookup, the renderer reads ChatText, with the id converted to Latin-1 because
    // ChatText takes a char pointer.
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

    // The order follows TabImage: green for online and read, orange with a dot for unread, grey
    // for offline.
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
    // Stretch 1 gives the tab control all the height the status bar does not take.
    layout->addWidget(PageControl1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setMinimumWidth(50);
    // Plain text, so a caption with angle brackets is shown as typed and not read as markup.
    m_statusPanel->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(m_statusPanel, 1);
    layout->addWidget(StatusBar1);

    // The cover is a child outside the layout. It stays hidden until a history clear runs, and
    // LayoutOverlay keeps it over the whole window.
    pnClearHistory = new QLabel(ChatText("pnClearHistory"), this);
    pnClearHistory->setObjectName(QStringLiteral("pnClearHistory"));
    pnClearHistory->setAlignment(Qt::AlignCenter);
    pnClearHistory->setWordWrap(true);
    pnClearHistory->setAutoFillBackground(true);
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(20);
    pnClearHistory->setFont(big);
    pnClearHistory->hide();

    // While m_changingFromCode is set, a tab switch does not run PageControl1Change.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (!m_changingFromCode)
            PageControl1Change();
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Adds a caption to the edit menu, names the action after its member, stores it in the member
    // and connects it to its handler.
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
    // Minimizes this window only when it is shown and not already minimized, and always asks the
    // host to minimize the main window.
    action(aMiniMize, MiniMize, "aMiniMize", [this] {
        if (isVisible() && !isMinimized())
            showMinimized();
        m_host.MinimizeMainWindow();
    });

    // The log viewer has no parent, so it is a top-level window of its own, and the destructor
    // deletes it.
    m_chatlog = new TchatlogDlg();
    m_chatlog->SetPictureFolderUrl(m_renderer->Environment().emoticonFolderUrl);
    // The search gets the data folder, the user-id function and a reader that copies
    // Session.UserName under Session.DataLock each time it is asked.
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
    // The filter is removed first, so no key is routed to the window while its members are being
    // destroyed.
    qApp->removeEventFilter(this);
    delete m_frmemot;
    delete m_chatlog;
}

// --- sizes --------------------------------------------------------------------------------

void TChatDlg::ApplyWindowSize()
{
    // Zero stands for "no saved size". With RememberWindowSize off, both stay zero and the
    // defaults apply.
    int width = 0, height = 0;
    if (Options.RememberWindowSize)
        m_settings.LoadChatWindowSize(width, height);
    // Uses the window's screen, else the primary one, else 1024 × 768. A 1920 × 1080 screen gives
    // a default of 940 × 550.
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
    // The cover follows the window to its new size.
    LayoutOverlay();
    // Every resize stores the new size through the settings.
    m_settings.SaveChatWindowSize(width(), height());
}

void TChatDlg::LayoutOverlay()
{
    // Being outside the layout, the cover has to be sized by hand to the full client rect and
    // raised above the tab control and status bar.
    pnClearHistory->setGeometry(rect());
    pnClearHistory->raise();
}

void TChatDlg::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // TntFormShow: no focus grab while the replay of recent conversations is running.
    bool replaying;
    {
        // The lock is held only to read HomePage, so FocusInput runs without it.
        std::lock_guard<std::recursive_mutex> lock(Session.DataLock);
        replaying = !Session.HomePage.isEmpty();
    }
    if (!replaying)
        FocusInput();
}

// --- status line, captions ----------------------------------------------------------------

QString TChatDlg::StatusText() const { return m_statusText; }

void TChatDlg::SetStatusText(const QString &text)
{
    // Only the text is stored here. The coalescer later calls showStatusText, which shows whatever
    // text is current at that moment, so a text replaced in between may never appear.
    m_statusText = text;
    m_statusLine.request();
}

void TChatDlg::showStatusText() { m_statusPanel->setText(m_statusText); }

void TChatDlg::ApplyLanguage(const QString &languageFile)
{
    // The search panel names its controls after the viewer's captions are set. The picker's title
    // is taken from the string table last.
    ApplyWidgetCaptions(*this, languageFile);
    ApplyWidgetCaptions(*m_chatlog, languageFile);
    m_chatlog->SearchPanel->NameControls();
    ApplyWidgetCaptions(*m_frmemot, languageFile);
    m_frmemot->setWindowTitle(ChatText("EmoticonCaption"));
}

}  // namespace parloo
