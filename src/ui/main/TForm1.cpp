#include "ui/main/TForm1.h"

#include "platform/PictureReader.h"
#include "platform/PrivateFiles.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "settings/OptionsStore.h"
#include "ui/common/ShortcutKeys.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/common/WindowLook.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/ThreadCheck.h"
#include "ui/common/UiText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <mutex>

namespace parloo {

namespace {
const QColor kOrange(255, 126, 0);
const QColor kMint(192, 220, 192);

template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The label scales the picture down to its size in device pixels, so a picture larger than the
// label stays sharp at any scale of the screen.
QLabel *picture(QWidget *parent, const char *name, const QString &file, int w, int h)
{
    auto *l = named(new QLabel(parent), name);
    l->setFixedSize(w, h);
    l->setScaledContents(true);
    const QImage img = AppPicture(file);
    if (!img.isNull())
        l->setPixmap(QPixmap::fromImage(img));
    return l;
}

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
    const QImage icon = AppPicture(QStringLiteral("parloo.png"));
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    setFont(WindowFont(11));
    FillBackground(this, kSkyBlue);

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    PageControl1 = named(new QTabWidget(central), "PageControl1");
    PageControl1->tabBar()->hide();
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

void TForm1::buildLoginPage()
{
    TabSheet1 = named(new QWidget, "TabSheet1");
    FillBackground(TabSheet1, kSkyBlue);
    auto *v = new QVBoxLayout(TabSheet1);
    v->setContentsMargins(24, 24, 24, 16);
    v->setSpacing(8);
    Image1 = picture(TabSheet1, "Image1", QStringLiteral("parloo.png"), 48, 48);
    MarkDecorative(*Image1);
    v->addWidget(Image1, 0, Qt::AlignHCenter);
    lblIntro = named(new QLabel(UiText("msgIntro"), TabSheet1), "lblIntro");
    lblIntro->setWordWrap(true);
    lblIntro->setAlignment(Qt::AlignCenter);
    v->addWidget(lblIntro);
    lblLoginError =
        named(new QLabel(QStringLiteral("Facebook created an error"), TabSheet1), "lblLoginError");
    lblLoginError->setTextFormat(Qt::PlainText);
    lblLoginError->setWordWrap(true);
    lblLoginError->setAlignment(Qt::AlignCenter);
    QFont ef = lblLoginError->font();
    ef.setPixelSize(14);
    lblLoginError->setFont(ef);
    lblLoginError->setStyleSheet(QStringLiteral("color: #c00000;"));
    lblLoginError->hide();
    // As wide as the page, its lines centred: the layout then gives it the height its lines
    // need at that width. Placed by its own narrower width (an alignment in the layout), it was
    // given the height of one wide line and its wrapped lines were cut.
    v->addWidget(lblLoginError);
    v->addSpacing(6);
    auto *emailLabel = named(new QLabel(QStringLiteral("Email:"), TabSheet1), "lblEmail");
    v->addWidget(emailLabel);
    txtEmail = named(new QLineEdit(TabSheet1), "txtEmail");
    emailLabel->setBuddy(txtEmail);
    v->addWidget(txtEmail);
    auto *passLabel = named(new QLabel(QStringLiteral("Password:"), TabSheet1), "lblPassword");
    v->addWidget(passLabel);
    txtPassword = named(new QLineEdit(TabSheet1), "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    passLabel->setBuddy(txtPassword);
    v->addWidget(txtPassword);
    chkremember = named(new QCheckBox(QStringLiteral("Remember email and password."), TabSheet1),
                        "chkremember");
    v->addWidget(chkremember);
    chkAuto = named(new QCheckBox(QStringLiteral("Sign in automatically "), TabSheet1), "chkAuto");
    v->addWidget(chkAuto);
    lblRememberNote = named(new QLabel(TabSheet1), "lblRememberNote");
    lblRememberNote->setTextFormat(Qt::PlainText);
    lblRememberNote->setWordWrap(true);
    lblRememberNote->setStyleSheet(QStringLiteral("color: #800000;"));
    lblRememberNote->hide();
    v->addWidget(lblRememberNote);
    lbForgotPassword =
        named(new ClickLabel(QStringLiteral("Forgot password"), TabSheet1), "lbForgotPassword");
    lbForgotPassword->setStyleSheet(QStringLiteral("color: navy; text-decoration: underline;"));
    lbForgotPassword->setCursor(Qt::PointingHandCursor);
    v->addWidget(lbForgotPassword);
    btnSignin = named(new QPushButton(QStringLiteral("Sign in"), TabSheet1), "btnSignin");
    btnSignin->setDefault(true);
    btnSignin->setAutoDefault(true);
    btnSignin->setMinimumWidth(110);
    v->addWidget(btnSignin, 0, Qt::AlignHCenter);
    v->addStretch(1);
    connect(txtEmail, &QLineEdit::returnPressed, this, [this] {
        if (btnSignin->isEnabled())
            btnSigninClick();
    });
    connect(txtPassword, &QLineEdit::returnPressed, this, [this] {
        if (btnSignin->isEnabled())
            btnSigninClick();
    });

    Panel1 = named(new CaptionPanel(TabSheet1), "Panel1");
    FillBackground(Panel1, kSkyBlue);
    Panel1->setCaption(QStringLiteral("Signing in..."));
    auto *pv = new QVBoxLayout(Panel1);
    pv->addStretch(1);
    Image2 = picture(Panel1, "Image2", QStringLiteral("parloo.png"), 48, 48);
    MarkDecorative(*Image2);
    pv->addWidget(Image2, 0, Qt::AlignHCenter);
    QFont cf = Panel1->captionLabel()->font();
    cf.setPixelSize(13);
    Panel1->captionLabel()->setFont(cf);
    pv->addWidget(Panel1->captionLabel());
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), Panel1), "btnCancel");
    btnCancel->setFlat(true);
    btnCancel->setCursor(Qt::PointingHandCursor);
    pv->addWidget(btnCancel, 0, Qt::AlignHCenter);
    pv->addStretch(2);
    Panel1->hide();
    TabSheet1->installEventFilter(this);
    PageControl1->addTab(TabSheet1, QStringLiteral("Login"));
}

void TForm1::buildBuddyPage()
{
    TabSheet2 = named(new QWidget, "TabSheet2");
    FillBackground(TabSheet2, kSkyBlue);
    auto *v = new QVBoxLayout(TabSheet2);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    Panel3 = named(new QFrame(TabSheet2), "Panel3");
    Panel3->setFixedHeight(97);
    FillBackground(Panel3, kSkyBlue);
    auto *hv = new QVBoxLayout(Panel3);
    hv->setContentsMargins(6, 4, 6, 2);
    hv->setSpacing(2);
    auto *top = new QHBoxLayout;
    profileImg = named(new QLabel(Panel3), "profileImg");
    profileImg->setFixedSize(49, 48);
    profileImg->setScaledContents(true);
    profileImg->setFrameShape(QFrame::Box);
    top->addWidget(profileImg);
    auto *nameCol = new QVBoxLayout;
    Label1 = named(new QLabel(Panel3), "Label1");
    Label1->setTextFormat(Qt::PlainText);
    QFont nf = Label1->font();
    nf.setBold(true);
    nf.setPixelSize(16);
    Label1->setFont(nf);
    Label1->setStyleSheet(QStringLiteral("color: navy;"));
    nameCol->addWidget(Label1);
    lbSignOut = named(new ClickLabel(QStringLiteral("Sign out"), Panel3), "lbSignOut");
    lbSignOut->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    lbSignOut->setCursor(Qt::PointingHandCursor);
    nameCol->addWidget(lbSignOut);
    top->addLayout(nameCol, 1);
    hv->addLayout(top);
    GroupBox1 = named(new QGroupBox(Panel3), "GroupBox1");
    GroupBox1->setFixedHeight(40);
    auto *sr = new QHBoxLayout(GroupBox1);
    sr->setContentsMargins(4, 2, 4, 2);
    txtStatus = named(new QLineEdit(GroupBox1), "txtStatus");
    SetAccessibleText(*txtStatus, "accStatusBox");
    sr->addWidget(txtStatus, 1);
    btnSetStatus = named(new QPushButton(QStringLiteral("Set"), GroupBox1), "btnSetStatus");
    btnSetStatus->setFlat(true);
    btnSetStatus->setToolTip(QStringLiteral("Set status on your wall"));
    sr->addWidget(btnSetStatus);
    btnMusicStatus = named(new QPushButton(GroupBox1), "btnMusicStatus");
    btnMusicStatus->setFlat(true);
    btnMusicStatus->setToolTip(QStringLiteral("Set current song on your wall"));
    SetAccessibleText(*btnMusicStatus, "accMusicButton");
    sr->addWidget(btnMusicStatus);
    buildStatusRow();
    hv->addWidget(GroupBox1);
    v->addWidget(Panel3);

    wMPlayer = new QObject(this);
    wMPlayer->setObjectName(QStringLiteral("wMPlayer"));

    TreeView1 = named(new QTreeView(TabSheet2), "TreeView1");
    TreeView1->setHeaderHidden(true);
    SetAccessibleText(*TreeView1, "accBuddyTree");
    TreeView1->setIndentation(16);
    TreeView1->setRootIsDecorated(true);
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setUniformRowHeights(true);
    TreeView1->setIconSize(QSize(12, 12));
    // A double click opens or closes a group; a buddy has no children and opens its
    // conversation instead (doubleClicked).
    TreeView1->setExpandsOnDoubleClick(true);
    QFont tf(QStringLiteral("DejaVu Sans"));
    tf.setPixelSize(12);
    TreeView1->setFont(tf);
    v->addWidget(TreeView1, 1);

    lblNotice = named(new ClickLabel(QString(), TabSheet2), "lblNotice");
    lblNotice->setTextFormat(Qt::PlainText);
    lblNotice->setWordWrap(true);
    lblNotice->setMargin(4);
    lblNotice->setStyleSheet(QStringLiteral("color: maroon;"));
    FillBackground(lblNotice, kLightYellow);
    lblNotice->hide();
    v->addWidget(lblNotice);

    Panel4 = named(new QFrame(TabSheet2), "Panel4");
    FillBackground(Panel4, kOrange);
    Panel4->setFixedHeight(75);
    auto *p4 = new QVBoxLayout(Panel4);
    p4->setContentsMargins(3, 3, 3, 3);
    Panel5 = named(new QFrame(Panel4), "Panel5");
    FillBackground(Panel5, kLightYellow);
    p4->addWidget(Panel5);
    auto *p5 = new QGridLayout(Panel5);
    p5->setContentsMargins(8, 2, 6, 4);
    p5->setVerticalSpacing(2);
    lbRecomend = named(new QLabel(QStringLiteral("Recommend Parloo"), Panel5), "lbRecomend");
    lbRecomend->setStyleSheet(QStringLiteral("color: #ff7e00; font-weight: bold;"));
    p5->addWidget(lbRecomend, 0, 0);
    Label5 = named(new ClickLabel(QStringLiteral("x"), Panel5), "Label5");
    SetAccessibleText(*Label5, "accCloseRecommend");
    QFont xf = Label5->font();
    xf.setPixelSize(16);
    Label5->setFont(xf);
    Label5->setCursor(Qt::PointingHandCursor);
    p5->addWidget(Label5, 0, 1, Qt::AlignRight | Qt::AlignTop);
    lbSendMail =
        named(new ClickLabel(QStringLiteral("Private Message Friend(s)"), Panel5), "lbSendMail");
    lbSendWall =
        named(new ClickLabel(QStringLiteral("Post on Friend(s) Wall"), Panel5), "lbSendWall");
    for (ClickLabel *l : {lbSendMail, lbSendWall}) {
        l->setStyleSheet(QStringLiteral("QLabel { color: navy; text-decoration: underline; } "
                                        "QLabel:disabled { color: %1; text-decoration: none; }")
                             .arg(kDimText.name()));
        l->setCursor(Qt::PointingHandCursor);
        l->setEnabled(false);
    }
    p5->addWidget(lbSendMail, 1, 0, 1, 2);
    p5->addWidget(lbSendWall, 2, 0, 1, 2);
    v->addWidget(Panel4);
    PageControl1->addTab(TabSheet2, QStringLiteral("Budy list"));
}

void TForm1::buildMenus()
{
    MessengerMenu = named(menuBar()->addMenu(QStringLiteral("&Messenger")), "Messenger1");
    Signout1 = named(MessengerMenu->addAction(QStringLiteral("Sign &out")), "Signout1");
    Signout1->setEnabled(false);
    Exit1 = named(MessengerMenu->addAction(QStringLiteral("E&xit")), "Exit1");
    ToolsMenu = named(menuBar()->addMenu(QStringLiteral("&Tools")), "Tools1");
    Option1 = named(ToolsMenu->addAction(QStringLiteral("&Preferences")), "Option1");
    HelpMenu = named(menuBar()->addMenu(QStringLiteral("&Help")), "Help1");
    Help2 = named(HelpMenu->addAction(QStringLiteral("&Help")), "Help2");
    Checkforupdate1 =
        named(HelpMenu->addAction(QStringLiteral("Check for &Update")), "Checkforupdate1");
    Homepage1 = named(HelpMenu->addAction(QStringLiteral("Home &page")), "Homepage1");
    About1 = named(HelpMenu->addAction(QStringLiteral("&About")), "About1");
    connect(Signout1, &QAction::triggered, this, &TForm1::Signout1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(Option1, &QAction::triggered, this, [this] { m_s.commands.ShowPreferences(); });
    connect(Help2, &QAction::triggered, this, [this] { m_s.commands.ShowHelp(); });
    connect(Checkforupdate1, &QAction::triggered, this, [this] { m_s.commands.CheckForUpdate(); });
    connect(Homepage1, &QAction::triggered, this, [this] { m_s.commands.OpenHomePage(); });
    connect(About1, &QAction::triggered, this, [this] { m_s.commands.ShowAbout(); });

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    Sendmessage1 = named(PopupMenu1->addAction(QStringLiteral("&Send message")), "Sendmessage1");
    RecommendParlooForFaceBook1 =
        named(PopupMenu1->addAction(QStringLiteral("&Recommend Parloo For FaceBook")),
              "RecommendParlooForFaceBook1");
    Writetouserswall1 =
        named(PopupMenu1->addAction(QStringLiteral("&Write to user's wall")), "Writetouserswall1");
    Sendmail1 = named(PopupMenu1->addAction(QStringLiteral("Send &mail")), "Sendmail1");
    ShowChatHistory1 =
        named(PopupMenu1->addAction(QStringLiteral("Show Chat &History")), "ShowChatHistory1");
    EditGroup1 = named(PopupMenu1->addAction(QStringLiteral("&Edit Group")), "EditGroup1");
    connect(Sendmessage1, &QAction::triggered, this, [this] { m_tree->Sendmessage1Click(); });
    connect(RecommendParlooForFaceBook1, &QAction::triggered, this,
            [this] { m_s.commands.Recommend(); });
    connect(Writetouserswall1, &QAction::triggered, this, [this] { m_s.commands.WriteToWall(); });
    connect(Sendmail1, &QAction::triggered, this, [this] { m_s.commands.SendMail(); });
    connect(ShowChatHistory1, &QAction::triggered, this,
            [this] { m_tree->ShowChatHistory1Click(); });
    connect(EditGroup1, &QAction::triggered, this, [this] { m_s.commands.EditGroup(); });
}

void TForm1::buildCommands()
{
    auto command = [this](const char *name, std::function<void()> f) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("category", QStringLiteral("MainForm"));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, std::move(f));
        return a;
    };
    SignOutAction = command("SignOutAction", [this] {
        if (Signout1->isEnabled())
            Signout1->trigger();
    });
    OptionAction = command("OptionAction", [this] { Option1->trigger(); });
    CheckUpdate = command("CheckUpdate", [this] { Checkforupdate1->trigger(); });
    LoadHomePage = command("LoadHomePage", [this] { Homepage1->trigger(); });
    LoadAbout = command("LoadAbout", [this] { About1->trigger(); });
    OpenSelectedHistory = command("OpenSelectedHistory", [this] { ShowChatHistory1->trigger(); });
    Recommend = command("Recommend", [this] { RecommendParlooForFaceBook1->trigger(); });
    aSendMail = command("aSendMail", [this] { Sendmail1->trigger(); });
    aWriteWall = command("aWriteWall", [this] { Writetouserswall1->trigger(); });
    MultiMail = command("MultiMail", [this] {
        if (lbSendMail->isEnabled())
            Q_EMIT lbSendMail->clicked();
    });
    MultiWall = command("MultiWall", [this] { Q_EMIT lbSendWall->clicked(); });
    aMinimize = command("aMinimize", [this] {
        if (isVisible() && !isMinimized())
            showMinimized();
        if (m_s.conversations.IsShowingNotMinimized())
            m_s.conversations.Minimize();
    });
}

void TForm1::ApplyHotkeys(const HotkeyTable &table)
{
    const std::pair<QAction *, int> commands[] = {
        {SignOutAction, hkiSignOut},   {OptionAction, hkiOpenPreferences},
        {CheckUpdate, hkiCheckUpdate}, {LoadHomePage, hkiLoadHomePage},
        {LoadAbout, hkiLoadAbout},     {OpenSelectedHistory, hkiOpenHistory},
        {Recommend, hkiRecommend},     {aSendMail, hkiSendMail},
        {aWriteWall, hkiWriteWall},    {MultiMail, hkiMultiMail},
        {MultiWall, hkiMultiWall},     {aMinimize, hkiMinimizeChat},
    };
    for (const auto &[action, entry] : commands)
        action->setShortcut(ShortcutKeySequence(CommandShortcut(table[entry])));
}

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

void TForm1::TabSheet1Show()
{
    PageControl1->setCurrentWidget(TabSheet1);
    if (isVisible())
        txtEmail->setFocus();
    btnSignin->setEnabled(!m_signingOut);
    Signout1->setEnabled(false);
    m_s.alerts.SetTraySignOutEnabled(false);
    if (m_created)
        ShowRememberNote();
}

void TForm1::ShowRememberNote()
{
    const char *why = nullptr;
    switch (m_s.settings.AccountPasswordKept()) {
    case PasswordNotKept::No:
        break;
    case PasswordNotKept::NoService:
        why = "msgKeyringMissing";
        break;
    case PasswordNotKept::NoAnswer:
        why = "msgKeyringNoAnswer";
        break;
    case PasswordNotKept::Refused:
        why = "msgKeyringRefused";
        break;
    case PasswordNotKept::NotFound:
        why = "msgKeyringNotFound";
        break;
    }
    if (!why || !chkremember->isChecked()) {
        lblRememberNote->hide();
        return;
    }
    lblRememberNote->setText(FormatText(UiText("msgPasswordNotKept"), UiText(why)));
    lblRememberNote->show();
}

void TForm1::chkrememberClick()
{
    if (chkremember->isChecked()) {
        chkAuto->setEnabled(true);
    } else {
        chkAuto->setChecked(false);
        chkAuto->setEnabled(false);
        lblRememberNote->hide();
    }
}

void TForm1::lbForgotPasswordClick() { m_s.commands.OpenServicePage(QStringLiteral("/reset.php")); }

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

bool TForm1::sessionStillCurrent(uint64_t serial) const
{
    return serial == m_serial && !Session.StopRequested;
}

void TForm1::btnSigninClick()
{
    PARLOO_ASSERT_UI_THREAD();
    if (m_signingIn || m_signingOut)
        return;
    const QString caption = QStringLiteral("Parloo for Facebook");
    if (ExpiredCount > 3 && !m_s.boxes.askYesNo(caption, DisplayLines(UiText("msgConflic"))))
        return;
    ApplySavedProxy(Options);  // proxy changes take effect at this sign-in
    btnSignin->setEnabled(false);
    Session.CancelSignIn = false;
    btnCancel->setVisible(true);
    btnCancel->setEnabled(true);

    const QString email = txtEmail->text();
    const QString password = txtPassword->text();
    if (email.isEmpty() || password.isEmpty() || email.indexOf(QLatin1Char('@')) < 1) {
        btnSignin->setEnabled(true);
        m_s.boxes.inform(caption, DisplayLines(UiText("msgIncorrectPassword")));
        return;
    }
    AnnounceAskedNow = m_s.settings.NeedsPromotionQuestion(email);
    if (AnnounceAskedNow) {
        const bool yes = m_s.boxes.askYesNo(caption, DisplayLines(UiText("msgPromote")), true);
        Options.PostUsageStatus = yes;
        m_s.settings.StorePromotionAnswer(email, yes);
    }

    // The address lookup runs on a worker; the sign-in goes on when it answers.
    m_signingIn = true;
    SessionControl *session = &m_s.session;
    m_s.tasks.run<QString>(
        this, [session] { return session->LookUpPublicAddress(); },
        [this, email, password](QString address) {
            m_signingIn = false;
            signInWithAddress(address, email, password);
        });
}

void TForm1::signInWithAddress(const QString &address, const QString &email,
                               const QString &password)
{
    PARLOO_ASSERT_UI_THREAD();
    if (address.isEmpty()) {
        btnSignin->setEnabled(true);
        if (retryingInARow()) {
            // Nobody may be at the desk: a box would stop the series until someone is.
            ShowSignInError(UiText("msgConnectFail"));
            automaticRetry();
            return;
        }
        m_s.boxes.inform(QStringLiteral("Parloo for Facebook"),
                         DisplayLines(UiText("msgInternetProblem")));
        return;
    }
    Demographics.PublicIP = address;

    Option1->setEnabled(false);
    LastShownText.clear();
    Session.StopRequested = false;
    ++m_serial;
    layoutOverlay();
    Panel1->show();
    {
        std::lock_guard lock(Session.DataLock);
        Session.Email = email;
        Session.Password = password;
    }
    Options.AutoSignin = chkAuto->isChecked();
    Options.RememberSignin = chkremember->isChecked();
    m_s.settings.SaveOptions();
    if (!chkremember->isChecked()) {
        txtEmail->clear();
        txtPassword->clear();
    }
    m_tree->FreeBuddyTreeData();
    m_tree->Clear();
    Panel1->setCaption(FormatText(UiText("msgSignin"), email));
    tmSoundStatus->stop();
    m_s.session.StartSignInWorker();
    m_signInAttempt = m_s.session.SignInAttempt();
}

void TForm1::btnCancelClick()
{
    btnCancel->setEnabled(false);
    btnSignin->setEnabled(true);
    Session.CancelSignIn = true;
}

void TForm1::Signout1Click()
{
    PARLOO_ASSERT_UI_THREAD();
    if (m_signingOut)
        return;
    if (!m_s.commands.ComposerAllowsSignOut())
        return;
    m_signingOut = true;
    ++m_serial;
    tmSoundStatus->stop();
    Session.StopRequested = true;
    btnCancel->hide();
    Panel1->setCaption(QStringLiteral("Signing out..."));
    TabSheet1Show();
    btnSignin->setEnabled(false);  // until the session is gone
    layoutOverlay();
    Panel1->show();
    m_s.conversations.CloseAllPages();

    SessionControl *session = &m_s.session;
    QString wallText, userId;
    if (Options.PostUsageStatus && !AnnouncedEarlierToday) {
        QString userName;
        {
            std::lock_guard dl(Session.DataLock);
            userId = Session.UserId;
            userName = Session.UserName;
        }
        wallText = FormatText(UiText("msgLogoutStatus"), UnescapeUnicode(userName));
    }
    // The announcement goes out while the session still stands; then the workers stop, any
    // request in progress ends at once, and the session signs out.
    m_s.tasks.run(
        this,
        [session, userId, wallText] {
            if (!wallText.isEmpty())
                session->PostToWall(userId, wallText);
            session->SignOutFromInterface();
        },
        [this] { signOutDone(); });
}

void TForm1::signOutDone()
{
    PARLOO_ASSERT_UI_THREAD();
    m_signingOut = false;
    m_s.alerts.SetTrayIcon(0);
    m_s.alerts.SetTraySignOutEnabled(false);
    Panel1->hide();
    btnCancel->show();
    TabSheet1Show();
    m_tree->FreeBuddyTreeData();
    m_tree->Clear();
    Label1->clear();
    profileImg->clear();
    if (Options.CurrentLang != Options.AppliedLang)
        m_s.commands.ApplyLanguageEverywhere();
}

void TForm1::Exit1Click()
{
    PARLOO_ASSERT_UI_THREAD();
    if (!m_s.dataFolder.isEmpty() && !advImg->pixmap().isNull()) {
        MakePrivateFolder(m_s.dataFolder);
        const QString banner = m_s.dataFolder + QStringLiteral("/banner.bmp");
        if (advImg->pixmap().save(banner, "BMP"))
            MakePrivateFile(banner);
    }
    if (Session.BuddyPollRunning)
        m_s.session.CloseConnections();
    m_s.commands.CloseHost();
}

void TForm1::treeContextMenu(const QPoint &pos)
{
    BuddyNode *node = m_tree->NodeAt(pos);
    if (node && !m_tree->IsSelected(node)) {
        TreeView1->clearSelection();
        m_tree->SetCurrentNode(node);
    }
    PopupPosition = pos;
    const BuddyMenuState s = m_tree->MenuStateFor(node);
    Sendmessage1->setEnabled(s.sendMessage);
    RecommendParlooForFaceBook1->setEnabled(s.recommend);
    Writetouserswall1->setEnabled(s.writeWall);
    Sendmail1->setEnabled(s.sendMail);
    ShowChatHistory1->setEnabled(s.showHistory);
    EditGroup1->setEnabled(s.editGroup);
    lbSendMail->setEnabled(s.links);
    lbSendWall->setEnabled(s.links);
    PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos));
}

}  // namespace parloo
