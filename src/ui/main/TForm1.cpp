// The main window made: its two pages, banner strip, menus, commands and buddy tree put
// together and wired; its settings and captions applied, its size kept, and its events (showing,
// closing, resizing, the keys and clicks its filter sees). The pages are built in MainLayout.cpp,
// the menus and commands in MainMenus.cpp, the sign-in page's commands in MainSignIn.cpp, the
// status row in StatusRow.cpp and the workers' notifications handled in MainDispatcher.cpp.
#include "ui/main/TForm1.h"

#include "platform/PictureReader.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/common/ShortcutKeys.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/common/WindowLook.h"
#include "ui/common/UiText.h"
#include "ui/main/NamedWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <mutex>

namespace parloo {

namespace {
const QColor kMint(192, 220, 192);

QRect screenRect()
{
    if (QScreen *s = QGuiApplication::primaryScreen())
        return s->geometry();
    return QRect(0, 0, 1024, 768);
}

// The height of the desktop's panel along the bottom, or 40 when the desktop shows none.
int taskbarHeight()
{
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const int h = s->geometry().bottom() - s->availableGeometry().bottom();
        if (h > 0)
            return h;
    }
    return 40;
}
}  // namespace

CaptionPanel::CaptionPanel(QWidget *parent) : QFrame(parent), m_caption(new QLabel(this))
{
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
}

void CaptionPanel::setCaption(const QString &text) { m_caption->setText(text); }
QString CaptionPanel::caption() const { return m_caption->text(); }

TForm1::TForm1(const MainWindowServices &services, QWidget *parent)
    : QMainWindow(parent), m_s(services)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Parloo for Facebook"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    if (const QPixmap icon = AppPixmap(QStringLiteral("parloo.png")); !icon.isNull())
        setWindowIcon(QIcon(icon));
    setFont(WindowFont(11));
    FillBackground(this, kSkyBlue);

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    PageControl1 = named(new QTabWidget(central), "PageControl1");
    PageControl1->tabBar()->hide();
    // The tab bar is the tab widget's focus proxy: hidden, it would still take the focus in
    // turn with Tab, where nobody sees or hears it.
    PageControl1->setFocusPolicy(Qt::NoFocus);
    PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
    PageControl1->setDocumentMode(true);
    v->addWidget(PageControl1, 1);
    buildLoginPage();
    buildBuddyPage();

    Panel2 = named(new CaptionPanel(central), "Panel2");
    Panel2->setFixedHeight(64);
    FillBackground(Panel2, kMint);
    Panel2->setFrameShape(QFrame::StyledPanel);
    auto *bl = new QVBoxLayout(Panel2);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(Panel2->captionLabel());
    advImg = named(new ClickLabel(Panel2), "advImg");
    SetAccessibleText(*advImg, "accBanner");
    advImg->setAlignment(Qt::AlignCenter);
    advImg->setCursor(Qt::PointingHandCursor);
    advImg->hide();
    connect(advImg, &ClickLabel::clicked, this, [this] { m_s.commands.BannerClicked(); });
    bl->addWidget(advImg);
    v->addWidget(Panel2);
    setCentralWidget(central);

    tmSoundStatus = named(new QTimer(this), "tmSoundStatus");
    connect(tmSoundStatus, &QTimer::timeout, this, &TForm1::tmSoundStatusTimer);
    buildMenus();
    buildCommands();

    m_tree = new BuddyTree(TreeView1, m_s.conversations, m_s.alerts, m_s.lookup, this);
    connect(TreeView1, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        BuddyNode *node = m_tree->NodeOf(index);
        if (m_tree->IsOpenableBuddy(node))
            m_tree->OpenConversationFromNode(node);
    });
    connect(TreeView1, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        const bool on = m_tree->LinksEnabledFor(m_tree->NodeOf(index));
        lbSendMail->setEnabled(on);
        lbSendWall->setEnabled(on);
    });
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1, &QWidget::customContextMenuRequested, this, &TForm1::treeContextMenu);
    TreeView1->installEventFilter(this);
    TreeView1->viewport()->installEventFilter(this);

    for (QLineEdit *edit : {txtEmail, txtPassword, txtStatus})
        edit->installEventFilter(this);
    connect(btnSignin, &QPushButton::clicked, this, &TForm1::btnSigninClick);
    connect(btnCancel, &QPushButton::clicked, this, &TForm1::btnCancelClick);
    connect(chkremember, &QCheckBox::clicked, this, &TForm1::chkrememberClick);
    connect(lbForgotPassword, &ClickLabel::clicked, this, &TForm1::lbForgotPasswordClick);
    connect(Label5, &ClickLabel::clicked, this, &TForm1::Label5Click);
    connect(lblNotice, &ClickLabel::clicked, lblNotice, &QWidget::hide);
    connect(lbSignOut, &ClickLabel::clicked, this, &TForm1::Signout1Click);
    connect(lbSendMail, &ClickLabel::clicked, this, [this] { m_s.commands.MultiMail(); });
    connect(lbSendWall, &ClickLabel::clicked, this, [this] { m_s.commands.MultiWall(); });
    resize(400, 600);
}

TForm1::~TForm1() = default;

void TForm1::ApplyLanguage(const QString &languageFile)
{
    WidgetCaptions captions(*this);
    LanguageDocument doc;
    ApplyCaptions(languageFile, doc, captions);
    ApplyAccessibleTexts(*this);
    lblIntro->setText(UiText("msgIntro"));
    refreshStatusHints();
    if (m_created)
        ShowRememberNote();
}

void TForm1::FormCreate()
{
    Panel2->setCaption(UiText("msgBanner"));
    lblIntro->setText(UiText("msgIntro"));
    m_s.alerts.SetTrayIcon(0);
    ApplyMainWindowSize();
    PageControl1->setCurrentWidget(TabSheet1);
    TabSheet1Show();
    ApplyLanguage(Options.CurrentLang);
    chkAuto->setChecked(Options.AutoSignin);
    chkremember->setChecked(Options.RememberSignin);
    if (chkremember->isChecked()) {
        chkAuto->setEnabled(true);
    } else {
        chkAuto->setChecked(false);
        chkAuto->setEnabled(false);
    }
    QString email, password;
    {
        std::lock_guard lock(Session.DataLock);
        email = Session.Email;
        password = Session.Password;
    }
    if (Options.RememberSignin) {
        txtEmail->setText(email);
        txtPassword->setText(password);
    }
    ShowRememberNote();
    tmSoundStatus->setInterval(Options.StatusInterval == 0 ? 30000
                                                           : Options.StatusInterval * 60000);
    m_created = true;
    if (chkAuto->isChecked() && !Demographics.PublicIP.isEmpty() && !email.isEmpty() &&
        !password.isEmpty())
        QTimer::singleShot(0, this, &TForm1::btnSigninClick);
}

void TForm1::ApplyMainWindowSize()
{
    const QRect screen = screenRect();
    setMinimumSize(380, screen.height() - screen.height() / 2);
    int w = 0, h = 0;
    if (Options.RememberMainWindowSize)
        m_s.settings.LoadMainWindowSize(w, h);
    const int width = w == 0 ? 400 : w;
    if (h != 0) {
        resize(width, h);
    } else {
        const int bar = taskbarHeight();
        const int height = screen.height() - bar;
        resize(width, height);
        move(screen.left() + screen.width() - frameGeometry().width(),
             screen.top() + screen.height() - height - bar);
    }
}

void TForm1::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (e->spontaneous())
        return;
    const QRect screen = screenRect();
    move(screen.left() + screen.width() - frameGeometry().width(),
         screen.top() + screen.height() - frameGeometry().height() - 30);
    // The keyboard starts where the user starts: the e-mail field, or the buddy list.
    if (PageControl1->currentWidget() == TabSheet1 && txtEmail->isEnabled())
        txtEmail->setFocus(Qt::ActiveWindowFocusReason);
    else if (PageControl1->currentWidget() == TabSheet2)
        TreeView1->setFocus(Qt::ActiveWindowFocusReason);
    if (!m_s.dataFolder.isEmpty()) {
        const QString banner = m_s.dataFolder + QStringLiteral("/banner.bmp");
        const QImage img = ReadPictureFile(banner, "BMP");
        if (!img.isNull()) {
            advImg->setPixmap(QPixmap::fromImage(img));
            advImg->show();
            Panel2->captionLabel()->hide();
        }
    }
    if (Tag == 0 && !Demographics.PublicIP.isEmpty()) {
        Tag = 1;
        m_s.session.StartBannerWorker();
    }
}

void TForm1::closeEvent(QCloseEvent *e)
{
    ApplyMainWindowSize();
    // Closing keeps the window. With an icon on the tray it hides, and the icon brings it back;
    // on a desktop without a tray nothing on screen would lead back to a hidden window, so there
    // it is minimized instead.
    if (Tag != 10 && !m_s.alerts.TrayShown())
        showMinimized();
    else
        hide();
    e->ignore();
}

void TForm1::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    if (m_created)
        m_s.settings.SaveMainWindowSize(width(), height());
}

bool TForm1::eventFilter(QObject *watched, QEvent *e)
{
    // In an edit box the standard editing keys (select all, copy, cut, paste, undo, redo) keep
    // their meaning, whatever command shares them: Ctrl+A selects the text typed there and is
    // "About" everywhere else. The commands' other keys come before the box's own use of them:
    // not taking the override leaves the key to the shortcut.
    if (e->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit *>(watched)) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (IsEditingKey(*key))
            return QMainWindow::eventFilter(watched, e);
        const QKeySequence pressed(key->keyCombination());
        for (QAction *a : {SignOutAction, OptionAction, CheckUpdate, LoadHomePage, LoadAbout,
                           OpenSelectedHistory, Recommend, aSendMail, aWriteWall, MultiMail,
                           MultiWall, aMinimize})
            if (!a->shortcut().isEmpty() && a->shortcut() == pressed)
                return true;
    }
    if (watched == TabSheet1 && e->type() == QEvent::Resize)
        layoutOverlay();
    // m_tree is set once the tree exists; events reach the filter before that.
    if (e->type() == QEvent::MouseButtonPress && m_tree && watched == TreeView1->viewport()) {
        // A press on no node selects nothing, and the links follow as for any click.
        const QPoint at = static_cast<QMouseEvent *>(e)->position().toPoint();
        if (!TreeView1->indexAt(at).isValid()) {
            TreeView1->clearSelection();
            const bool on = m_tree->LinksEnabledFor(nullptr);
            lbSendMail->setEnabled(on);
            lbSendWall->setEnabled(on);
        }
    }
    if ((watched == btnSetStatus || watched == btnMusicStatus) &&
        (e->type() == QEvent::Enter || e->type() == QEvent::MouseMove))
        refreshStatusHints();
    if (watched == TreeView1 && e->type() == QEvent::KeyPress) {
        // The buddy menu from the keyboard: the Menu key or Shift+F10, on the current node.
        auto *k = static_cast<QKeyEvent *>(e);
        const bool menuKey = k->key() == Qt::Key_Menu && k->modifiers() == Qt::NoModifier;
        const bool shiftF10 = k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            const QRect r = TreeView1->visualRect(TreeView1->currentIndex());
            treeContextMenu(r.isValid() ? r.center() : QPoint(-1, -1));
            // Opened from the keyboard, the menu starts on its first command: the focus (and
            // a screen reader) is in the menu at once, and Enter chooses.
            for (QAction *a : PopupMenu1->actions())
                if (a->isEnabled() && !a->isSeparator() && a->isVisible()) {
                    PopupMenu1->setActiveAction(a);
                    break;
                }
            return true;
        }
    }
    if (watched == TreeView1 && e->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            const QList<BuddyNode *> sel = m_tree->SelectedNodes();
            if (sel.size() == 1 && m_tree->IsOpenableBuddy(sel.first()))
                m_tree->OpenConversationFromNode(sel.first());
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TForm1::layoutOverlay()
{
    Panel1->setGeometry(TabSheet1->rect());
    Panel1->raise();
}

void TForm1::centreLabel(QLabel *label)
{
    // The layouts keep the labels centred; nothing to place by hand.
    label->setAlignment(Qt::AlignCenter);
}

void TForm1::Label5Click()
{
    if (Label5->text() == QLatin1String("x")) {
        Panel4->setFixedHeight(30);
        lbSendMail->hide();
        lbSendWall->hide();
        Label5->setText(QStringLiteral("^"));
    } else {
        Panel4->setFixedHeight(75);
        lbSendMail->show();
        lbSendWall->show();
        Label5->setText(QStringLiteral("x"));
    }
}

void TForm1::SetProfilePicture(const QImage &picture)
{
    if (!picture.isNull())
        profileImg->setPixmap(QPixmap::fromImage(picture));
}

}  // namespace parloo
