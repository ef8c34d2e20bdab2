#include "ui/preferences/TOptionDlg.h"

#include "i18n/StringTable.h"
#include "session/Session.h"
#include "settings/OptionsStore.h"
#include "ui/common/CommonServices.h"
#include "ui/common/UiText.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/preferences/DialogCaptions.h"
#include "ui/preferences/PreferencesServices.h"
#include "ui/preferences/SpellingChoice.h"
#include "ui/preferences/TFontDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace parloo {

namespace {

const QString kAppCaption = QStringLiteral("Parloo for Facebook");

template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The page tree: language ids in tree order.
constexpr const char *kTreeTexts[] = {"optGeneral",   "optMessage",   "otpNotify",
                                      "optPromotion", "optShortcuts", "optConnection"};

// The hotkey check boxes' own captions.
constexpr const char *kHotkeyCaptions[kHotkeyCount] = {"Show main window",
                                                       "Show chat window",
                                                       "Preferences",
                                                       "Sign out",
                                                       "Show chat history",
                                                       "Save conversation",
                                                       "Clear chat history",
                                                       "Minimize windows",
                                                       "Next tab",
                                                       "Previous tab",
                                                       "Check for update",
                                                       "Home page",
                                                       "About",
                                                       "Recommend Parloo",
                                                       "Send mail",
                                                       "Write to user's wall",
                                                       "Private Message Friend(s)",
                                                       "Post on Friend(s) Wall",
                                                       "Bold",
                                                       "Underline"};

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void setRadiosUnchecked(std::initializer_list<QRadioButton *> radios)
{
    for (QRadioButton *r : radios)
        r->setAutoExclusive(false);
    for (QRadioButton *r : radios)
        r->setChecked(false);
    for (QRadioButton *r : radios)
        r->setAutoExclusive(true);
}

}  // namespace

TOptionDlg::~TOptionDlg()
{
    // Closing the dialog moves the focus out of a shortcut box, whose "left" check must not
    // reach this half-destroyed dialog.
    for (ShortcutBox *box : findChildren<ShortcutBox *>())
        box->disconnect(this);
}

TOptionDlg::TOptionDlg(OptionDlgParts parts, QWidget *parent) : QDialog(parent), m_p(parts)
{
    setObjectName(QStringLiteral("TOptionDlg"));
    setWindowTitle(UiText("OptionCaption"));
    TreeView1 = named(new QTreeWidget(this), "TreeView1");
    SetAccessibleText(*TreeView1, "accPreferencePages");
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setFixedWidth(150);
    PageControl1 = named(new QStackedWidget(this), "PageControl1");
    tsGeneral = page("tsGeneral", buildGeneral());
    tsMessages = page("tsMessages", buildMessages());
    tsNotifications = page("tsNotifications", buildNotifications());
    tsPromotion = page("tsPromotion", buildPromotion());
    tsShortCut = page("tsShortCut", buildShortcuts());
    tsConnection = page("tsConnection", buildConnection());

    btnDefault = named(new QPushButton(QStringLiteral("Default"), this), "btnDefault");
    PreferencesOKBtn = named(new QPushButton(QStringLiteral("OK"), this), "PreferencesOKBtn");
    PreferencesCancelBtn =
        named(new QPushButton(QStringLiteral("Cancel"), this), "PreferencesCancelBtn");
    PreferencesOKBtn->setDefault(true);

    auto *body = new QHBoxLayout;
    body->addWidget(TreeView1);
    body->addWidget(PageControl1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDefault);
    buttons->addStretch();
    buttons->addWidget(PreferencesOKBtn);
    buttons->addWidget(PreferencesCancelBtn);
    auto *top = new QVBoxLayout(this);
    top->addLayout(body, 1);
    top->addLayout(buttons);
    resize(600, 470);

    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            PageControl1->setCurrentIndex(TreeView1->indexOfTopLevelItem(item));
    });
    connect(btnDefault, &QPushButton::clicked, this, &TOptionDlg::btnDefaultClick);
    connect(PreferencesOKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(PreferencesCancelBtn, &QPushButton::clicked, this, &TOptionDlg::reject);
    connect(this, &QDialog::accepted, this, &TOptionDlg::ApplyChanges);

    connect(&m_p.fontDlg, &QDialog::finished, this, [this](int result) {
        if (m_fontTarget && result == QDialog::Accepted)
            m_p.fontDlg.Result(*m_fontTarget);
        m_fontTarget = nullptr;
    });
    BuildTree();
}

QWidget *TOptionDlg::page(const char *name, QWidget *content)
{
    auto *p = named(new QWidget(PageControl1), name);
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(6, 0, 0, 0);
    // The page's heading carries the page's caption.
    auto *heading = new QLabel(p);
    m_headings.append(heading);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    layout->addWidget(heading);
    layout->addWidget(content, 1);
    PageControl1->addWidget(p);
    return p;
}

QWidget *TOptionDlg::buildGeneral()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    chkAutorun =
        named(new QCheckBox(QStringLiteral("Start when the desktop starts.")), "chkAutorun");
    ChkAutoUpdate =
        named(new QCheckBox(QStringLiteral("Automatically check for updates on sign in.")),
              "ChkAutoUpdate");
    chkShowLastMsg = named(new QCheckBox(QStringLiteral("Show last messages.")), "chkShowLastMsg");
    chkRememberSize =
        named(new QCheckBox(QStringLiteral("Remember chat window size")), "chkRememberSize");
    chkRememberMain =
        named(new QCheckBox(QStringLiteral("Remember main window size")), "chkRememberMain");
    chkShowGroup =
        named(new QCheckBox(QStringLiteral("Show user group (take effect in next login)")),
              "chkShowGroup");
    chkHideoffline =
        named(new QCheckBox(QStringLiteral("Hide offline buddy list")), "chkHideoffline");
    chkShowDemo = named(new QCheckBox(QStringLiteral("Show demographics.")), "chkShowDemo");
    chkShowDemo->setVisible(false);
    for (QCheckBox *c :
         {chkAutorun, ChkAutoUpdate, chkShowLastMsg, chkRememberSize, chkRememberMain})
        l->addWidget(c);
    auto *sort = new QWidget;
    auto *sl = new QHBoxLayout(sort);
    sl->setContentsMargins(0, 0, 0, 0);
    rdAz = named(new QRadioButton(QStringLiteral("A->Z")), "rdAz");
    rdMostrecent = named(new QRadioButton(QStringLiteral("Most recent sign on")), "rdMostrecent");
    sl->addWidget(named(new QLabel(QStringLiteral("Sort buddies:")), "lbSortList"));
    sl->addWidget(rdAz);
    sl->addWidget(rdMostrecent);
    sl->addStretch();
    l->addWidget(sort);
    l->addWidget(chkShowGroup);
    l->addWidget(chkHideoffline);
    l->addWidget(chkShowDemo);
    spelling = new SpellingChoice(m_p.spellLanguages);
    l->addWidget(spelling);
    connect(spelling, &SpellingChoice::changed, this, &TOptionDlg::markChanged);
    auto *languageLabel = named(new QLabel(QStringLiteral("Language:")), "lbLanguage");
    l->addWidget(languageLabel);
    FileListBox1 = named(new QListWidget, "FileListBox1");
    languageLabel->setBuddy(FileListBox1);
    FileListBox1->setMinimumHeight(80);
    l->addWidget(FileListBox1, 1);

    for (QCheckBox *c : {chkAutorun, ChkAutoUpdate, chkShowLastMsg, chkRememberSize,
                         chkRememberMain, chkShowGroup, chkHideoffline, chkShowDemo})
        connect(c, &QCheckBox::toggled, this, &TOptionDlg::markChanged);
    connect(rdAz, &QRadioButton::toggled, this, &TOptionDlg::markChanged);
    connect(FileListBox1, &QListWidget::currentRowChanged, this, &TOptionDlg::markChanged);
    return w;
}

QWidget *TOptionDlg::buildMessages()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    chkDisableChatlog =
        named(new QCheckBox(QStringLiteral("Disable chat log")), "chkDisableChatlog");
    chkAddDateStamp =
        named(new QCheckBox(QStringLiteral("Add date stamp to chat history")), "chkAddDateStamp");
    chkAutoClearHistory =
        named(new QCheckBox(QStringLiteral("Clear chat history on close.")), "chkAutoClearHistory");
    chkDisableEmoticon =
        named(new QCheckBox(QStringLiteral("Disable emoticons")), "chkDisableEmoticon");
    chkAddTimeStamp =
        named(new QCheckBox(QStringLiteral("Add time stamp to messages")), "chkAddTimeStamp");
    for (QCheckBox *c : {chkDisableChatlog, chkAddDateStamp, chkAutoClearHistory,
                         chkDisableEmoticon, chkAddTimeStamp}) {
        l->addWidget(c);
        connect(c, &QCheckBox::toggled, this, &TOptionDlg::markChanged);
    }
    auto *fonts = named(new QGroupBox(QStringLiteral("Fonts")), "gbFonts");
    auto *fl = new QGridLayout(fonts);
    lbSendMessage = named(new QPushButton(QStringLiteral("Sent message font...")), "lbSendMessage");
    lbRcvMessage =
        named(new QPushButton(QStringLiteral("Received message font...")), "lbRcvMessage");
    lbSendTitle = named(new QPushButton(QStringLiteral("Sent title font...")), "lbSendTitle");
    lbRcvTitle = named(new QPushButton(QStringLiteral("Received title font...")), "lbRcvTitle");
    fl->addWidget(lbSendTitle, 0, 0);
    fl->addWidget(lbSendMessage, 1, 0);
    fl->addWidget(lbRcvTitle, 2, 0);
    fl->addWidget(lbRcvMessage, 3, 0);
    fl->setColumnStretch(1, 1);
    l->addWidget(fonts);
    l->addStretch();
    connect(lbSendMessage, &QPushButton::clicked, this,
            [this] { EditFont(Options.SendFont, false); });
    connect(lbRcvMessage, &QPushButton::clicked, this,
            [this] { EditFont(Options.RcvFont, false); });
    connect(lbSendTitle, &QPushButton::clicked, this,
            [this] { EditFont(Options.SendTitleFont, true); });
    connect(lbRcvTitle, &QPushButton::clicked, this,
            [this] { EditFont(Options.RcvTitleFont, true); });
    return w;
}

QWidget *TOptionDlg::buildNotifications()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    chkturnofnotify = named(new QCheckBox(QStringLiteral("Turn off online/offline notification")),
                            "chkturnofnotify");
    chkDesktopNotify =
        named(new QCheckBox(QStringLiteral("Show online/offline notices as desktop notifications")),
              "chkDesktopNotify");
    chkSoundMessage =
        named(new QCheckBox(QStringLiteral("Play an alert when a message is received")),
              "chkSoundMessage");
    chkSoundSignin = named(new QCheckBox(QStringLiteral("Play an alert when users signs in/out")),
                           "chkSoundSignin");
    txtSoundMessage = named(new QLineEdit, "txtSoundMessage");
    txtSoundSignin = named(new QLineEdit, "txtSoundSignin");
    btnSoundMessage = named(new QPushButton(QStringLiteral("...")), "btnSoundMessage");
    btnSoundSignin = named(new QPushButton(QStringLiteral("...")), "btnSoundSignin");
    l->addWidget(chkturnofnotify);
    l->addWidget(chkDesktopNotify);
    auto soundRow = [&](QCheckBox *check, QLineEdit *path, QPushButton *button) {
        path->setReadOnly(true);
        button->setFixedWidth(32);
        l->addWidget(check);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(20, 0, 0, 0);
        row->addWidget(path, 1);
        row->addWidget(button);
        l->addLayout(row);
        connect(check, &QCheckBox::toggled, this, &TOptionDlg::markChanged);
        connect(path, &QLineEdit::textChanged, this, &TOptionDlg::markChanged);
        connect(button, &QPushButton::clicked, this, [this, path] {
            m_p.prompts.PickSoundFile(this, path->text(),
                                      [path](const QString &chosen) { path->setText(chosen); });
        });
    };
    soundRow(chkSoundMessage, txtSoundMessage, btnSoundMessage);
    soundRow(chkSoundSignin, txtSoundSignin, btnSoundSignin);
    connect(chkturnofnotify, &QCheckBox::toggled, this, &TOptionDlg::markChanged);
    connect(chkDesktopNotify, &QCheckBox::toggled, this, &TOptionDlg::markChanged);

    auto *privacy =
        named(new QGroupBox(QStringLiteral("Who can see my status:")), "lbStatusPrivacy");
    auto *pl = new QGridLayout(privacy);
    rdEveryone = named(new QRadioButton(QStringLiteral("Everyone")), "rdEveryone");
    rdfriendtofriend =
        named(new QRadioButton(QStringLiteral("Friends of friend")), "rdfriendtofriend");
    rdOnlyfriend = named(new QRadioButton(QStringLiteral("Only friends")), "rdOnlyfriend");
    rdOnlyme = named(new QRadioButton(QStringLiteral("Only me")), "rdOnlyme");
    pl->addWidget(rdEveryone, 0, 0);
    pl->addWidget(rdfriendtofriend, 0, 1);
    pl->addWidget(rdOnlyfriend, 1, 0);
    pl->addWidget(rdOnlyme, 1, 1);
    for (QRadioButton *r : {rdEveryone, rdfriendtofriend, rdOnlyfriend, rdOnlyme})
        connect(r, &QRadioButton::toggled, this, &TOptionDlg::markChanged);
    l->addWidget(privacy);

    auto *interval = new QHBoxLayout;
    interval->addWidget(
        named(new QLabel(QStringLiteral("Music status update every:")), "lbStatusInterval"));
    cbStatusInterval = named(new QComboBox, "cbStatusInterval");
    interval->addWidget(cbStatusInterval);
    interval->addStretch();
    l->addLayout(interval);
    l->addStretch();
    connect(cbStatusInterval, &QComboBox::currentIndexChanged, this, &TOptionDlg::markChanged);
    return w;
}

QWidget *TOptionDlg::buildPromotion()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    chkShowStatus = named(
        new QCheckBox(QStringLiteral("Update status of using Parloo for Facebook on your wall.")),
        "chkShowStatus");
    l->addWidget(chkShowStatus);
    l->addStretch();
    connect(chkShowStatus, &QCheckBox::toggled, this, &TOptionDlg::markChanged);
    return w;
}

QWidget *TOptionDlg::buildShortcuts()
{
    sbShortcuts = named(new QScrollArea, "sbShortcuts");
    sbShortcuts->setWidgetResizable(true);
    sbShortcuts->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *l = new QVBoxLayout(inner);
    gbGlobal = named(new QGroupBox(QStringLiteral("Global")), "gbGlobal");
    gpLocal = named(new QGroupBox(QStringLiteral("Local")), "gpLocal");
    gbSpecific = named(new QGroupBox(QStringLiteral("Specific")), "gbSpecific");
    QGroupBox *groups[] = {gbGlobal, gpLocal, gbSpecific};
    QGridLayout *grids[3];
    for (int g = 0; g < 3; ++g) {
        grids[g] = new QGridLayout(groups[g]);
        grids[g]->setColumnStretch(0, 1);
        l->addWidget(groups[g]);
    }
    l->addStretch();
    for (int i = 0; i < kHotkeyCount; ++i) {
        const int g = i < 2 ? 0 : i < 4 ? 1 : 2;
        QGroupBox *group = groups[g];
        auto *check = new QCheckBox(QLatin1String(kHotkeyCaptions[i]), group);
        check->setObjectName(QLatin1String(kHotkeyInfo[i].checkBoxName));
        auto *box = new ShortcutBox(QLatin1String(kHotkeyInfo[i].boxName), group);
        box->setFixedWidth(170);
        const int row = grids[g]->rowCount();
        grids[g]->addWidget(check, row, 0);
        grids[g]->addWidget(box, row, 1);
        hotkeyChecks[i] = check;
        hotkeyBoxes[i] = box;
        connect(check, &QCheckBox::toggled, this, [this, box](bool on) {
            markChanged();
            box->setEnabled(on);
            if (on && Tag != 1)
                box->setFocus();
        });
        connect(box, &ShortcutBox::left, this, &TOptionDlg::shortcutBoxLeft);
        connect(box, &ShortcutBox::keyRefused, this, &TOptionDlg::keyRefused);
    }
    sbShortcuts->setWidget(inner);
    sbShortcuts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitShortcutPage();
    return sbShortcuts;
}

void TOptionDlg::fitShortcutPage()
{
    QWidget *inner = sbShortcuts->widget();
    if (!inner)
        return;
    const int scrollBar = sbShortcuts->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                            sbShortcuts->verticalScrollBar());
    const int frame = 2 * sbShortcuts->frameWidth();
    sbShortcuts->setMinimumWidth(inner->minimumSizeHint().width() + scrollBar + frame);
}

QWidget *TOptionDlg::buildConnection()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    chkIsUseProxy = named(new QCheckBox(QStringLiteral("Use proxy")), "chkIsUseProxy");
    cbProxyType = named(new QComboBox, "cbProxyType");
    cbProxyType->addItems({QStringLiteral("HTTP Proxy"), QStringLiteral("SOCKS4 Firewall"),
                           QStringLiteral("SOCKS5 Firewall")});
    txtProxyServer = named(new QLineEdit, "txtProxyServer");
    txtProxyPort = named(new QLineEdit, "txtProxyPort");
    txtProxyPort->setMaxLength(5);
    txtProxyPort->setFixedWidth(80);
    txtProxyPort->installEventFilter(this);
    txtProxyUser = named(new QLineEdit, "txtProxyUser");
    txtProxyPassword = named(new QLineEdit, "txtProxyPassword");
    txtProxyPassword->setEchoMode(QLineEdit::Password);
    l->addWidget(chkIsUseProxy);
    auto *form = new QFormLayout;
    form->addRow(named(new QLabel(QStringLiteral("Proxy type:")), "lbProxyType"), cbProxyType);
    form->addRow(named(new QLabel(QStringLiteral("Server:")), "lbProxyServer"), txtProxyServer);
    form->addRow(named(new QLabel(QStringLiteral("Port:")), "lbProxyPort"), txtProxyPort);
    form->addRow(named(new QLabel(QStringLiteral("User name:")), "lbProxyUser"), txtProxyUser);
    form->addRow(named(new QLabel(QStringLiteral("Password:")), "lbProxyPassword"),
                 txtProxyPassword);
    l->addLayout(form);
    l->addStretch();
    connect(chkIsUseProxy, &QCheckBox::toggled, this, &TOptionDlg::markProxyChanged);
    connect(cbProxyType, &QComboBox::currentIndexChanged, this, &TOptionDlg::markProxyChanged);
    for (QLineEdit *e : {txtProxyServer, txtProxyPort, txtProxyUser, txtProxyPassword})
        connect(e, &QLineEdit::textChanged, this, &TOptionDlg::markProxyChanged);
    return w;
}

void TOptionDlg::markChanged()
{
    if (Tag != 1)
        Changed = true;
}

void TOptionDlg::markProxyChanged()
{
    if (Tag != 1)
        ProxyChanged = true;
}

void TOptionDlg::BuildTree()
{
    TreeView1->clear();
    for (const char *id : kTreeTexts)
        TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList{UiText(id)}));
    // A page without a caption of its own from the language file shows its tree text.
    for (int i = 0; i < m_headings.size(); ++i)
        if (!m_headings[i]->property("captioned").toBool())
            m_headings[i]->setText(UiText(kTreeTexts[i]));
    TreeView1->setCurrentItem(TreeView1->topLevelItem(PageControl1->currentIndex()));
}

void TOptionDlg::ApplyLanguage(const QString &language)
{
    LanguageDocument doc;
    ApplyCaptions(language, doc, *this);
    ApplyAccessibleTexts(*this);
    // A list is not named after its label on the bus as a text box is: it takes the caption.
    if (auto *label = findChild<QLabel *>(QStringLiteral("lbLanguage")))
        FileListBox1->setAccessibleName(label->text());
    setWindowTitle(UiText("OptionCaption"));
    BuildTree();
    fitShortcutPage();
    spelling->NameControls();
}

QList<CaptionTarget::Control> TOptionDlg::captionControls() const
{
    QList<Control> out;
    for (int i = 0; i < PageControl1->count(); ++i)
        out.append({PageControl1->widget(i)->objectName(), ControlKind::TabPage});
    out.append(DialogCaptionControls(this));
    return out;
}

void TOptionDlg::setControlCaption(const QString &name, const QString &caption)
{
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget *p = PageControl1->widget(i);
        if (p->objectName() == name) {
            m_headings[i]->setText(caption);
            m_headings[i]->setProperty("captioned", true);
            return;
        }
    }
    SetDialogCaption(this, name, caption);
}

void TOptionDlg::fillLanguageList()
{
    FileListBox1->clear();
    const QStringList files =
        QDir(LangsFolder()).entryList({QStringLiteral("*.lang")}, QDir::Files, QDir::Name);
    FileListBox1->addItems(files);
    for (int i = 0; i < files.size(); ++i)
        if (sameName(files[i], Options.CurrentLang))
            FileListBox1->setCurrentRow(i);
}

void TOptionDlg::fillStatusIntervals()
{
    cbStatusInterval->clear();
    cbStatusInterval->addItem(QStringLiteral("30 ") + UiText("strSecond"));
    cbStatusInterval->addItem(QStringLiteral("1 ") + UiText("strminute"));
    for (int n = 2; n <= 5; ++n)
        cbStatusInterval->addItem(QStringLiteral("%1 ").arg(n) + UiText("strminutes"));
}

void TOptionDlg::setPrivacy(const QString &value)
{
    setRadiosUnchecked({rdEveryone, rdfriendtofriend, rdOnlyfriend, rdOnlyme});
    if (value == QLatin1String("80"))
        rdEveryone->setChecked(true);
    else if (value == QLatin1String("50"))
        rdfriendtofriend->setChecked(true);
    else if (value == QLatin1String("40"))
        rdOnlyfriend->setChecked(true);
    else if (value == QLatin1String("10"))
        rdOnlyme->setChecked(true);
}

QString TOptionDlg::privacy() const
{
    if (rdEveryone->isChecked())
        return QStringLiteral("80");
    if (rdfriendtofriend->isChecked())
        return QStringLiteral("50");
    if (rdOnlyfriend->isChecked())
        return QStringLiteral("40");
    if (rdOnlyme->isChecked())
        return QStringLiteral("10");
    return {};
}

void TOptionDlg::FillFromOptions()
{
    Tag = 1;
    fillLanguageList();
    fillStatusIntervals();
    cbStatusInterval->setCurrentIndex(Options.StatusInterval);
    cbProxyType->setCurrentIndex(qBound(0, int(Options.SavedProxyType), 2));
    txtProxyServer->setText(Options.SavedProxyHost);
    txtProxyPort->setText(Options.SavedProxyPort);
    txtProxyUser->setText(Options.SavedProxyUserName);
    txtProxyPassword->setText(Options.SavedProxyPassword);
    chkIsUseProxy->setChecked(Options.SavedUseProxy);
    for (int i = 0; i < kHotkeyCount; ++i) {
        hotkeyBoxes[i]->setText(ShortcutToText(m_p.hotkeys[i].Shortcut));
        hotkeyChecks[i]->setChecked(m_p.hotkeys[i].Enabled);
        hotkeyBoxes[i]->setEnabled(m_p.hotkeys[i].Enabled);
    }
    chkAutorun->setChecked(Options.Autorun);
    chkShowStatus->setChecked(Options.PostUsageStatus);
    ChkAutoUpdate->setChecked(Options.AutoUpdate);
    chkShowDemo->setChecked(Options.ShowDemographics);
    chkShowLastMsg->setChecked(Options.ShowLastMsg);
    chkAutoClearHistory->setChecked(Options.AutoClearHistory);
    chkHideoffline->setChecked(Options.HideOffline);
    chkturnofnotify->setChecked(Options.TurnOffNotify);
    chkDesktopNotify->setChecked(Options.DesktopNotify);
    spelling->Load(Options);
    chkRememberSize->setChecked(Options.RememberWindowSize);
    chkDisableChatlog->setChecked(Options.DisableChatLog);
    chkRememberMain->setChecked(Options.RememberMainWindowSize);
    chkAddTimeStamp->setChecked(Options.AddTimeStamp);
    chkAddDateStamp->setChecked(Options.AddDateStamp);
    rdAz->setChecked(Options.SortList);
    rdMostrecent->setChecked(!Options.SortList);
    chkShowGroup->setChecked(Options.ShowGroup);
    chkDisableEmoticon->setChecked(Options.DisableEmoticon);
    txtSoundMessage->setText(Options.SoundMessage);
    txtSoundSignin->setText(Options.SoundSignin);
    chkSoundMessage->setChecked(Options.IsSoundMessage);
    chkSoundSignin->setChecked(Options.IsSoundSignin);
    setPrivacy(Options.StatusPrivacy);
    Tag = 0;
    Changed = false;
    ProxyChanged = false;
    m_sortListBefore = Options.SortList;
}

void TOptionDlg::Option1Click()
{
    FillFromOptions();
    PageControl1->setCurrentWidget(tsGeneral);
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    open();
    raise();
    activateWindow();
}

void TOptionDlg::ApplyChanges()
{
    // The saved proxy group.
    Options.SavedProxyType = cbProxyType->currentIndex();
    Options.SavedProxyHost = txtProxyServer->text();
    Options.SavedProxyPort = txtProxyPort->text();
    Options.SavedProxyUserName = txtProxyUser->text();
    Options.SavedProxyPassword = txtProxyPassword->text();
    Options.SavedUseProxy = chkIsUseProxy->isChecked();
    const bool signedIn = m_p.host.IsSignedIn();
    if (ProxyChanged) {
        m_p.host.proxyChanged();
        if (signedIn)
            m_p.boxes.inform(UiText("msgNotice"), UiText("msgProxy"));
    }

    // Language.
    const QListWidgetItem *lang = FileListBox1->currentItem();
    const QString chosen =
        lang ? QFileInfo(lang->text()).fileName() : QStringLiteral("English.lang");
    if (!sameName(chosen, Options.CurrentLang))
        Options.CurrentLang = chosen;
    if (!sameName(Options.CurrentLang, Options.AppliedLang)) {
        if (!signedIn) {
            m_p.host.languageChanged(Options.CurrentLang);
        } else if (m_p.boxes.askYesNo(UiText("msgNotice"),
                                      DisplayLines(UiText("msgSignOutRequire")))) {
            m_p.host.signOutNow();
        }
    }

    for (int i = 0; i < kHotkeyCount; ++i) {
        m_p.hotkeys[i].Enabled = hotkeyChecks[i]->isChecked();
        m_p.hotkeys[i].Shortcut = TextToShortcut(hotkeyBoxes[i]->text());
    }

    Options.StatusInterval = qMax(0, cbStatusInterval->currentIndex());
    Options.Autorun = chkAutorun->isChecked();
    Options.AutoUpdate = ChkAutoUpdate->isChecked();
    Options.ShowDemographics = chkShowDemo->isChecked();
    Options.ShowLastMsg = chkShowLastMsg->isChecked();
    Options.AutoClearHistory = chkAutoClearHistory->isChecked();
    Options.HideOffline = chkHideoffline->isChecked();
    Options.TurnOffNotify = chkturnofnotify->isChecked();
    Options.DesktopNotify = chkDesktopNotify->isChecked();
    spelling->Save(Options);
    Options.RememberWindowSize = chkRememberSize->isChecked();
    Options.RememberMainWindowSize = chkRememberMain->isChecked();
    Options.DisableChatLog = chkDisableChatlog->isChecked();
    Options.PostUsageStatus = chkShowStatus->isChecked();
    Options.AddTimeStamp = chkAddTimeStamp->isChecked();
    Options.AddDateStamp = chkAddDateStamp->isChecked();
    Options.SortList = rdAz->isChecked();
    Options.ShowGroup = chkShowGroup->isChecked();
    Options.DisableEmoticon = chkDisableEmoticon->isChecked();
    if (const QString p = privacy(); !p.isEmpty())
        Options.StatusPrivacy = p;
    Options.IsSoundMessage = chkSoundMessage->isChecked();
    Options.IsSoundSignin = chkSoundSignin->isChecked();
    Options.SoundMessage = txtSoundMessage->text();
    Options.SoundSignin = txtSoundSignin->text();

    if (Options.SortList != m_sortListBefore)
        m_p.host.sortOrderChanged();

    QString email;
    {
        std::lock_guard lock(Session.DataLock);
        email = Session.Email;
    }
    if (!email.isEmpty())
        m_p.store.StorePromotionAnswer(email, Options.PostUsageStatus);
    m_p.store.SaveOptions();
    m_p.host.hotkeysChanged();
    m_p.store.SetAutorun(Options.Autorun);
    m_p.host.preferencesApplied();
}

void TOptionDlg::btnDefaultClick()
{
    if (!m_p.boxes.askYesNo(UiText("msgNotice"), UiText("msgDefault")))
        return;
    Tag = 1;
    chkIsUseProxy->setChecked(false);
    txtProxyServer->clear();
    txtProxyPort->clear();
    txtProxyUser->clear();
    txtProxyPassword->clear();
    cbProxyType->setCurrentIndex(0);
    cbStatusInterval->setCurrentIndex(1);
    const QString detected = m_p.detectedLanguage + QStringLiteral(".lang");
    const QString wanted =
        QFileInfo::exists(LangsFolder() + detected) ? detected : QStringLiteral("English.lang");
    FileListBox1->setCurrentRow(-1);
    for (int i = 0; i < FileListBox1->count(); ++i)
        if (sameName(FileListBox1->item(i)->text(), wanted))
            FileListBox1->setCurrentRow(i);
    const TOption defaults;
    Options.SendFont = defaults.SendFont;
    Options.RcvFont = defaults.RcvFont;
    Options.SendTitleFont = defaults.SendTitleFont;
    Options.RcvTitleFont = defaults.RcvTitleFont;
    Options.IsShowAnnounce = true;
    setPrivacy(QStringLiteral("80"));
    for (QCheckBox *c :
         {ChkAutoUpdate, chkShowLastMsg, chkRememberSize, chkRememberMain, chkAddTimeStamp,
          chkAddDateStamp, chkAutorun, chkSoundSignin, chkSoundMessage})
        c->setChecked(true);
    rdAz->setChecked(true);
    spelling->Reset();
    for (QCheckBox *c : {chkDisableEmoticon, chkShowGroup, chkHideoffline, chkDisableChatlog,
                         chkAutoClearHistory, chkDesktopNotify})
        c->setChecked(false);
    txtSoundMessage->setText(DefaultSoundPath(QStringLiteral("NewMessage.wav")));
    txtSoundSignin->setText(DefaultSoundPath(QStringLiteral("SignIn.wav")));
    const HotkeyTable defaultKeys = DefaultHotkeys();
    for (int i = 0; i < kHotkeyCount; ++i) {
        hotkeyBoxes[i]->setText(ShortcutToText(defaultKeys[i].Shortcut));
        hotkeyChecks[i]->setChecked(true);
        hotkeyBoxes[i]->setEnabled(true);
    }
    Tag = 0;
}

void TOptionDlg::EditFont(TFontType &font, bool withStyle)
{
    m_fontTarget = &font;
    m_p.fontDlg.Prepare(font, withStyle);
    m_p.fontDlg.open();
}

void TOptionDlg::reject()
{
    if (!m_closingByTitleBar && (Changed || ProxyChanged) &&
        !m_p.boxes.askYesNo(UiText("msgNotice"), DisplayLines(UiText("msgCancel"))))
        return;
    QDialog::reject();
}

void TOptionDlg::closeEvent(QCloseEvent *e)
{
    m_closingByTitleBar = true;
    QDialog::closeEvent(e);
    m_closingByTitleBar = false;
}

void TOptionDlg::shortcutBoxLeft(ShortcutBox *box)
{
    Changed = true;
    const QString text = box->text();
    if (text.isEmpty())
        return;
    if (text.endsWith(QLatin1Char('+'))) {
        box->clear();
        return;
    }
    QList<ShortcutBoxText> all;
    for (ShortcutBox *b : hotkeyBoxes)
        all.append({b->objectName(), b->text()});
    if (IsShortcutInUse({box->objectName(), text}, all)) {
        box->clear();
        m_p.boxes.inform(kAppCaption, UiText("msgHotKeyInUse"));
    }
}

void TOptionDlg::keyRefused(ShortcutNotice notice)
{
    m_p.boxes.inform(kAppCaption, notice == ShortcutNotice::KeyCannotBeUsed
                                      ? UiText("msgKeycannotuse")
                                      : QStringLiteral("This key cannot be used"));
}

bool TOptionDlg::eventFilter(QObject *watched, QEvent *e)
{
    // The port: digits only, and no number above 65536.
    if (watched == txtProxyPort && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const QString t = k->text();
        if (!t.isEmpty() && t[0].isPrint()) {
            for (QChar c : t)
                if (!c.isDigit() || c.unicode() > 127)
                    return true;
            if (!txtProxyPort->hasSelectedText()) {
                QString next = txtProxyPort->text();
                next.insert(txtProxyPort->cursorPosition(), t);
                if (next.toInt() > 65536) {
                    m_p.boxes.inform(kAppCaption, UiText("msgPort"));
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace parloo
