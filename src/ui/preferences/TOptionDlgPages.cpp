// TOptionDlg: the dialog and its six pages built, with the controls of each and the signals
// that mark the dialog changed.
#include "ui/preferences/TOptionDlg.h"

#include "ui/common/UiText.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/preferences/PreferencesServices.h"
#include "ui/preferences/SpellingChoice.h"
#include "ui/preferences/TFontDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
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

// Returns the widget it was given, so a control is built and named in one expression; the object
// names are what captions are later matched by (setControlCaption compares them with each page's
// objectName).
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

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

}  // namespace

// disconnect(this) drops every connection from each box to the dialog, both the left and the
// keyRefused ones made in buildShortcuts.
TOptionDlg::~TOptionDlg()
{
    // Closing the dialog moves the focus out of a shortcut box, whose "left" check must not
    // reach this half-destroyed dialog.
    for (ShortcutBox *box : findChildren<ShortcutBox *>())
        box->disconnect(this);
}

// The parts struct is copied into m_p; its reference members still refer to the caller's store,
// hotkey table, message boxes, prompts, host and font dialog.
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
    // The pages must be created in the order of kTreeTexts: tree row i shows stack page i, and
    // BuildTree gives m_headings[i] the tree text i, so reordering these calls mislabels the
    // pages.
    tsGeneral = page("tsGeneral", buildGeneral());
    tsMessages = page("tsMessages", buildMessages());
    tsNotifications = page("tsNotifications", buildNotifications());
    tsPromotion = page("tsPromotion", buildPromotion());
    tsShortCut = page("tsShortCut", buildShortcuts());
    tsConnection = page("tsConnection", buildConnection());

    // English captions until a language's captions are applied over them by object name.
    btnDefault = named(new QPushButton(QStringLiteral("Default"), this), "btnDefault");
    PreferencesOKBtn = named(new QPushButton(QStringLiteral("OK"), this), "PreferencesOKBtn");
    PreferencesCancelBtn =
        named(new QPushButton(QStringLiteral("Cancel"), this), "PreferencesCancelBtn");
    // As the default button, Enter in a line edit presses OK, which accepts the dialog and so
    // applies the changes.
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
    // Starting size only; the layouts may grow it, for instance when fitShortcutPage raises the
    // scroll area's minimum width.
    resize(600, 470);

    // The selected top-level row's index is the page index; a null item, as while BuildTree clears
    // the tree, leaves the page as it is.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            PageControl1->setCurrentIndex(TreeView1->indexOfTopLevelItem(item));
    });
    connect(btnDefault, &QPushButton::clicked, this, &TOptionDlg::btnDefaultClick);
    // OK goes through accept, whose accepted signal below runs ApplyChanges; Cancel goes through
    // the reject override, which first asks when anything was marked changed.
    connect(PreferencesOKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(PreferencesCancelBtn, &QPushButton::clicked, this, &TOptionDlg::reject);
    connect(this, &QDialog::accepted, this, &TOptionDlg::ApplyChanges);

    // The font dialog is shared by the four font buttons and opened with open(), so its answer
    // comes back here; only an accepted answer is written, into the font EditFont recorded, and
    // the target is then cleared so a later finish cannot write into a stale font.
    connect(&m_p.fontDlg, &QDialog::finished, this, [this](int result) {
        if (m_fontTarget && result == QDialog::Accepted)
            m_p.fontDlg.Result(*m_fontTarget);
        m_fontTarget = nullptr;
    });
    // Fills the tree and the page headings, and selects the row of the current page, which is
    // still the first.
    BuildTree();
}

// Each call appends the page's heading to m_headings and the page to the stack in step, so
// m_headings[i] is always the heading of stack page i.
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
    // The heading is 1.2 times the label's own size, for example a 9 point font becomes 10.8
    // points.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    layout->addWidget(heading);
    layout->addWidget(content, 1);
    PageControl1->addWidget(p);
    return p;
}

// The controls are created without a parent; they are reparented to w as they are added to its
// layout.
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
    // Hidden, yet still filled from and written back to ShowDemographics and reset by
    // btnDefaultClick.
    chkShowDemo->setVisible(false);
    for (QCheckBox *c :
         {chkAutorun, ChkAutoUpdate, chkShowLastMsg, chkRememberSize, chkRememberMain})
        l->addWidget(c);
    // The two sort radios get a widget of their own: auto-exclusive radio buttons are exclusive
    // among siblings of one parent, so this makes them one pair.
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
    // The spelling control receives the installed dictionary names and reports its own edits
    // through changed.
    spelling = new SpellingChoice(m_p.spellLanguages);
    l->addWidget(spelling);
    connect(spelling, &SpellingChoice::changed, this, &TOptionDlg::markChanged);
    auto *languageLabel = named(new QLabel(QStringLiteral("Language:")), "lbLanguage");
    l->addWidget(languageLabel);
    FileListBox1 = named(new QListWidget, "FileListBox1");
    // The buddy lets the label's mnemonic move the focus to the language list.
    languageLabel->setBuddy(FileListBox1);
    FileListBox1->setMinimumHeight(80);
    l->addWidget(FileListBox1, 1);

    // Every toggle marks the dialog changed, but markChanged ignores it while Tag is 1, so filling
    // the controls from code is not counted as an edit.
    for (QCheckBox *c : {chkAutorun, ChkAutoUpdate, chkShowLastMsg, chkRememberSize,
                         chkRememberMain, chkShowGroup, chkHideoffline, chkShowDemo})
        connect(c, &QCheckBox::toggled, this, &TOptionDlg::markChanged);
    // Only rdAz is connected: the pair is exclusive, so any change of choice toggles rdAz as well.
    connect(rdAz, &QRadioButton::toggled, this, &TOptionDlg::markChanged);
    // The row also changes while fillLanguageList refills the list, which happens with Tag set to
    // 1.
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
    // Each message check box is both laid out and marks the dialog changed when toggled.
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
    // The grid shows each title font button above its message font button, not in the order they
    // were created.
    fl->addWidget(lbSendTitle, 0, 0);
    fl->addWidget(lbSendMessage, 1, 0);
    fl->addWidget(lbRcvTitle, 2, 0);
    fl->addWidget(lbRcvMessage, 3, 0);
    fl->setColumnStretch(1, 1);
    l->addWidget(fonts);
    l->addStretch();
    // The buttons edit the fonts in Options directly through EditFont, not on OK, so Cancel does
    // not undo a font chosen here; only the title fonts are edited with style.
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
    // The lambda captures the page layout by reference and is used only inside this function; each
    // call adds a check box and, indented 20 pixels under it, a read-only path with its browse
    // button.
    auto soundRow = [&](QCheckBox *check, QLineEdit *path, QPushButton *button) {
        // Read-only, so the path changes only through the file picker or code.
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
        // The picker receives the current path and a callback that writes the chosen path back;
        // that setText fires textChanged and so marks the dialog changed.
        connect(button, &QPushButton::clicked, this, [this, path] {
            m_p.prompts.PickSoundFile(this, path->text(),
                                      [path](const QString &chosen) { path->setText(chosen); });
        });
    };
    soundRow(chkSoundMessage, txtSoundMessage, btnSoundMessage);
    soundRow(chkSoundSignin, txtSoundSignin, btnSoundSignin);
    connect(chkturnofnotify, &QCheckBox::toggled, this, &TOptionDlg::markChanged);
    connect(chkDesktopNotify, &QCheckBox::toggled, this, &TOptionDlg::markChanged);

    // The four privacy radios share this group box as parent, which makes them one exclusive set.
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
    // The items are added later by fillStatusIntervals; its clear and refill emit this signal too,
    // while Tag is 1.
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
    // The shortcut groups are placed in a resizable scroll area, which becomes the page content.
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
    // Column 0 holds the check boxes and takes all spare width, so the fixed-width key boxes stay
    // at the right edge.
    for (int g = 0; g < 3; ++g) {
        grids[g] = new QGridLayout(groups[g]);
        grids[g]->setColumnStretch(0, 1);
        l->addWidget(groups[g]);
    }
    l->addStretch();
    for (int i = 0; i < kHotkeyCount; ++i) {
        // The hotkey index picks the group: 0 and 1 go to Global, 2 and 3 to Local, 4 and up to
        // Specific; for example i = 3 gives group 1.
        const int g = i < 2 ? 0 : i < 4 ? 1 : 2;
        QGroupBox *group = groups[g];
        // The caption is the English text from kHotkeyCaptions, while the object names come from
        // kHotkeyInfo, in table order.
        auto *check = new QCheckBox(QLatin1String(kHotkeyCaptions[i]), group);
        check->setObjectName(QLatin1String(kHotkeyInfo[i].checkBoxName));
        auto *box = new ShortcutBox(QLatin1String(kHotkeyInfo[i].boxName), group);
        box->setFixedWidth(170);
        // Each pair goes on the next free row of its group's grid, so rows follow the table order
        // within a group.
        const int row = grids[g]->rowCount();
        grids[g]->addWidget(check, row, 0);
        grids[g]->addWidget(box, row, 1);
        hotkeyChecks[i] = check;
        hotkeyBoxes[i] = box;
        // Toggling a check enables or disables its key box; the focus moves into the box only when
        // the user toggled it, not while Tag is 1 during filling or resetting.
        connect(check, &QCheckBox::toggled, this, [this, box](bool on) {
            markChanged();
            box->setEnabled(on);
            if (on && Tag != 1)
                box->setFocus();
        });
        // Leaving a box runs the duplicate and incomplete-key check in shortcutBoxLeft; a refused
        // key only shows a message.
        connect(box, &ShortcutBox::left, this, &TOptionDlg::shortcutBoxLeft);
        connect(box, &ShortcutBox::keyRefused, this, &TOptionDlg::keyRefused);
    }
    sbShortcuts->setWidget(inner);
    // With the horizontal bar off, fitShortcutPage must keep the area at least as wide as its
    // content.
    sbShortcuts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitShortcutPage();
    return sbShortcuts;
}

// Width is the content's minimum width plus one vertical scroll bar and both frame edges; for
// example 420 plus 16 plus 0 for the frameless area gives 436. It is also called after a language
// is applied, since captions change widths, and does nothing before a content widget is set.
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
    // The item index is the stored proxy type, which FillFromOptions clamps to 0 through 2.
    cbProxyType->addItems({QStringLiteral("HTTP Proxy"), QStringLiteral("SOCKS4 Firewall"),
                           QStringLiteral("SOCKS5 Firewall")});
    txtProxyServer = named(new QLineEdit, "txtProxyServer");
    txtProxyPort = named(new QLineEdit, "txtProxyPort");
    // At most five characters; eventFilter adds the digit and upper-bound checks on each key
    // press.
    txtProxyPort->setMaxLength(5);
    txtProxyPort->setFixedWidth(80);
    // Routes the port's key presses to this dialog's eventFilter.
    txtProxyPort->installEventFilter(this);
    txtProxyUser = named(new QLineEdit, "txtProxyUser");
    txtProxyPassword = named(new QLineEdit, "txtProxyPassword");
    // The password is shown masked.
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
    // The proxy controls set ProxyChanged rather than Changed; ApplyChanges notifies the host only
    // when ProxyChanged is set.
    connect(chkIsUseProxy, &QCheckBox::toggled, this, &TOptionDlg::markProxyChanged);
    connect(cbProxyType, &QComboBox::currentIndexChanged, this, &TOptionDlg::markProxyChanged);
    for (QLineEdit *e : {txtProxyServer, txtProxyPort, txtProxyUser, txtProxyPassword})
        connect(e, &QLineEdit::textChanged, this, &TOptionDlg::markProxyChanged);
    return w;
}

}  // namespace parloo
