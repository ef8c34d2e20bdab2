// The preferences dialog: its pages and tree, the fill and apply cycle of every control,
// Default, Cancel, the proxy page and the captions of a language file.
#include "PreferencesFixture.h"

#include "i18n/LanguageFile.h"
#include "ui/common/UiText.h"
#include "ui/preferences/SpellingChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

using namespace parloo;
using namespace parloo::test;

namespace {

// Every check box of the general, message, notification and promotion pages with its setting.
struct CheckRow {
    const char *control;
    bool TOption::*setting;
};
// The lookup goes by object name through findChild, so the order of the rows does not matter.
const CheckRow kChecks[] = {
    {"chkAutorun", &TOption::Autorun},
    {"ChkAutoUpdate", &TOption::AutoUpdate},
    {"chkShowLastMsg", &TOption::ShowLastMsg},
    {"chkRememberSize", &TOption::RememberWindowSize},
    {"chkRememberMain", &TOption::RememberMainWindowSize},
    {"chkShowGroup", &TOption::ShowGroup},
    {"chkHideoffline", &TOption::HideOffline},
    {"chkShowDemo", &TOption::ShowDemographics},
    {"chkDisableChatlog", &TOption::DisableChatLog},
    {"chkAddDateStamp", &TOption::AddDateStamp},
    {"chkAutoClearHistory", &TOption::AutoClearHistory},
    {"chkDisableEmoticon", &TOption::DisableEmoticon},
    {"chkAddTimeStamp", &TOption::AddTimeStamp},
    {"chkturnofnotify", &TOption::TurnOffNotify},
    {"chkDesktopNotify", &TOption::DesktopNotify},
    {"chkCheckSpelling", &TOption::CheckSpelling},
    {"chkSoundMessage", &TOption::IsSoundMessage},
    {"chkSoundSignin", &TOption::IsSoundSignin},
    {"chkShowStatus", &TOption::PostUsageStatus},
    {"chkIsUseProxy", &TOption::SavedUseProxy},
};

}  // namespace

TEST_F(PreferencesTest, SixPagesInTheTreeAndTheFirstShownOnOpening)
{
    // pages and texts are parallel: entry i of each describes tree item i.
    const char *pages[] = {"tsGeneral",   "tsMessages", "tsNotifications",
                           "tsPromotion", "tsShortCut", "tsConnection"};
    const char *texts[] = {"General",   "Messages",  "Notifications",
                           "Promotion", "Shortcuts", "Connection"};
    ASSERT_EQ(dlg->TreeView1->topLevelItemCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dlg->TreeView1->topLevelItem(i)->text(0), QLatin1String(texts[i]));
        // Choosing a tree item switches the stacked widget to the page of the same index.
        dlg->TreeView1->setCurrentItem(dlg->TreeView1->topLevelItem(i));
        EXPECT_EQ(dlg->PageControl1->currentWidget()->objectName(), QLatin1String(pages[i]));
    }
    // Opening after the last page was chosen must still bring back the first one.
    open();
    EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->tsGeneral);
    EXPECT_EQ(dlg->TreeView1->currentItem(), dlg->TreeView1->topLevelItem(0));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_TRUE(dlg->isModal());
}

// One box apart from all the others, in turn: two boxes crossed with each other, or a box that
// shows or writes another's setting, come out wrong.
TEST_F(PreferencesTest, EveryCheckBoxShowsItsSettingAndWritesItBack)
{
    // For each value of others, every box in turn takes the opposite value from all the rest,
    // which gives 2 × 20 rounds.
    for (const bool others : {false, true}) {
        for (const CheckRow &odd : kChecks) {
            SCOPED_TRACE(std::string(odd.control) + (others ? " off, the rest on" : " on, the rest off"));
            for (const CheckRow &r : kChecks)
                Options.*r.setting = r.setting == odd.setting ? !others : others;
            // Filling sets the boxes from code, and this must not raise either changed flag.
            dlg->FillFromOptions();
            EXPECT_FALSE(dlg->Changed);
            EXPECT_FALSE(dlg->ProxyChanged);
            for (const CheckRow &r : kChecks) {
                auto *c = dlg->findChild<QCheckBox *>(QLatin1String(r.control));
                ASSERT_TRUE(c) << r.control;
                EXPECT_EQ(c->isChecked(), r.setting == odd.setting ? !others : others)
                    << r.control;
            }
            // Written back the other way round.
            for (const CheckRow &r : kChecks)
                dlg->findChild<QCheckBox *>(QLatin1String(r.control))
                    ->setChecked(r.setting == odd.setting ? others : !others);
            dlg->ApplyChanges();
            for (const CheckRow &r : kChecks)
                EXPECT_EQ(Options.*r.setting, r.setting == odd.setting ? others : !others)
                    << r.control;
        }
    }
}

TEST_F(PreferencesTest, TheOtherControlsShowTheirSettingsAndWriteThemBack)
{
    // SortList false is shown as the most-recent radio button.
    Options.SortList = false;
    // StatusInterval is an index into the six-entry list, so 4 selects the fifth entry.
    Options.StatusInterval = 4;
    Options.SoundMessage = QStringLiteral("/snd/a.wav");
    Options.SoundSignin = QStringLiteral("/snd/b.mp3");
    // Proxy type 2 is shown as "SOCKS5 Firewall".
    Options.SavedProxyType = 2;
    Options.SavedProxyHost = QStringLiteral("proxy.example");
    Options.SavedProxyPort = QStringLiteral("1080");
    Options.SavedProxyUserName = QStringLiteral("me");
    Options.SavedProxyPassword = QStringLiteral("secret");
    // A disabled entry whose combination, per the check below, shows as "Shift+Ctrl+X".
    hotkeys[hkiSignOut] = {ShortcutFromKey('X', true, true, false), false};
    dlg->FillFromOptions();
    EXPECT_TRUE(dlg->rdMostrecent->isChecked());
    EXPECT_FALSE(dlg->rdAz->isChecked());
    ASSERT_EQ(dlg->cbStatusInterval->count(), 6);
    EXPECT_EQ(dlg->cbStatusInterval->itemText(0), QStringLiteral("30 seconds"));
    EXPECT_EQ(dlg->cbStatusInterval->itemText(1), QStringLiteral("1 minute"));
    EXPECT_EQ(dlg->cbStatusInterval->itemText(5), QStringLiteral("5 minutes"));
    EXPECT_EQ(dlg->cbStatusInterval->currentIndex(), 4);
    EXPECT_EQ(dlg->txtSoundMessage->text(), QStringLiteral("/snd/a.wav"));
    EXPECT_TRUE(dlg->txtSoundMessage->isReadOnly());
    EXPECT_EQ(dlg->txtSoundSignin->text(), QStringLiteral("/snd/b.mp3"));
    EXPECT_EQ(dlg->cbProxyType->currentText(), QStringLiteral("SOCKS5 Firewall"));
    EXPECT_EQ(dlg->txtProxyServer->text(), QStringLiteral("proxy.example"));
    EXPECT_EQ(dlg->txtProxyPort->text(), QStringLiteral("1080"));
    EXPECT_EQ(dlg->txtProxyUser->text(), QStringLiteral("me"));
    EXPECT_EQ(dlg->txtProxyPassword->text(), QStringLiteral("secret"));
    EXPECT_EQ(dlg->txtProxyPassword->echoMode(), QLineEdit::Password);
    // Each box and switch is named from kHotkeyInfo; each box shows its combination and is enabled
    // only when the entry is.
    for (int i = 0; i < kHotkeyCount; ++i) {
        EXPECT_EQ(dlg->hotkeyBoxes[i]->objectName(), QLatin1String(kHotkeyInfo[i].boxName));
        EXPECT_EQ(dlg->hotkeyChecks[i]->objectName(), QLatin1String(kHotkeyInfo[i].checkBoxName));
        EXPECT_EQ(dlg->hotkeyBoxes[i]->text(), ShortcutToText(hotkeys[i].Shortcut));
        EXPECT_EQ(dlg->hotkeyBoxes[i]->isEnabled(), hotkeys[i].Enabled);
    }
    EXPECT_EQ(dlg->box(hkiSignOut)->text(), QStringLiteral("Shift+Ctrl+X"));

    dlg->rdAz->setChecked(true);
    dlg->cbStatusInterval->setCurrentIndex(0);
    dlg->cbProxyType->setCurrentIndex(1);
    dlg->txtProxyServer->setText(QStringLiteral("other.example"));
    dlg->txtProxyPort->setText(QStringLiteral("3128"));
    dlg->txtProxyUser->setText(QStringLiteral("you"));
    dlg->txtProxyPassword->setText(QStringLiteral("hidden"));
    dlg->hotkeyChecks[hkiSignOut]->setChecked(true);
    dlg->hotkeyChecks[hkiChatBold]->setChecked(false);
    // Text typed into a shortcut box is parsed back into the stored shortcut on apply.
    dlg->box(hkiOpenMain)->setText(QStringLiteral("F5"));
    dlg->ApplyChanges();
    EXPECT_TRUE(Options.SortList);
    EXPECT_EQ(Options.StatusInterval, 0);
    EXPECT_EQ(Options.SavedProxyType, 1);
    EXPECT_EQ(Options.SavedProxyHost, QStringLiteral("other.example"));
    EXPECT_EQ(Options.SavedProxyPort, QStringLiteral("3128"));
    EXPECT_EQ(Options.SavedProxyUserName, QStringLiteral("you"));
    EXPECT_EQ(Options.SavedProxyPassword, QStringLiteral("hidden"));
    // Turning the switch on keeps the combination the box already had.
    EXPECT_EQ(hotkeys[hkiSignOut], (HotkeyEntry{ShortcutFromKey('X', true, true, false), true}));
    // A switch turned off keeps its combination.
    EXPECT_EQ(hotkeys[hkiChatBold], (HotkeyEntry{ShortcutFromKey('B', false, true, false), false}));
    EXPECT_EQ(hotkeys[hkiOpenMain].Shortcut, 0x74);

    // Saved: the registry has the settings, the proxy password only in the credential store.
    EXPECT_EQ(registryText("ProxyHost"), QStringLiteral("other.example"));
    // The password is kept out of the registry entirely.
    EXPECT_TRUE(registryText("ProxyPassword").isEmpty());
    EXPECT_EQ(credentials.read(OptionsStore::ProxySecretKey()), QStringLiteral("hidden"));
    // No language call appears because the chosen language is unchanged; the other callbacks come
    // in this order.
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("proxy"), QStringLiteral("sort"),
                                       QStringLiteral("hotkeys"), QStringLiteral("applied")}));
}

TEST_F(PreferencesTest, PrivacyRadioButtonsByTheStoredValue)
{
    const struct {
        const char *stored;
        const char *radio;
    } rows[] = {{"80", "rdEveryone"},   {"50", "rdfriendtofriend"},
                {"40", "rdOnlyfriend"}, {"10", "rdOnlyme"},
                {"33", nullptr},        {"", nullptr}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.stored);
        Options.StatusPrivacy = QLatin1String(r.stored);
        dlg->FillFromOptions();
        for (QRadioButton *b :
             {dlg->rdEveryone, dlg->rdfriendtofriend, dlg->rdOnlyfriend, dlg->rdOnlyme})
            EXPECT_EQ(b->isChecked(), r.radio && b->objectName() == QLatin1String(r.radio));
        // With no radio button checked, applying leaves the stored value untouched.
        dlg->ApplyChanges();
        // An unknown value stays as it was.
        EXPECT_EQ(Options.StatusPrivacy, QLatin1String(r.stored));
    }
    // After the loop StatusPrivacy is empty, so no button starts checked; choosing rdOnlyme stores
    // "10".
    dlg->FillFromOptions();
    dlg->rdOnlyme->setChecked(true);
    dlg->ApplyChanges();
    EXPECT_EQ(Options.StatusPrivacy, QStringLiteral("10"));
}

TEST_F(PreferencesTest, ChangedFlagsByPage)
{
    struct Row {
        const char *what;
        std::function<void(TOptionDlg &)> edit;
        bool changed, proxyChanged;
    };
    // Edits on the connection page raise only ProxyChanged; edits on every other page raise only
    // Changed.
    const Row rows[] = {
        {"check box", [](TOptionDlg &d) { d.chkHideoffline->toggle(); }, true, false},
        {"sort", [](TOptionDlg &d) { d.rdMostrecent->setChecked(true); }, true, false},
        {"interval", [](TOptionDlg &d) { d.cbStatusInterval->setCurrentIndex(3); }, true, false},
        {"privacy", [](TOptionDlg &d) { d.rdOnlyme->setChecked(true); }, true, false},
        {"shortcut switch", [](TOptionDlg &d) { d.hotkeyChecks[hkiNextTab]->toggle(); }, true,
         false},
        {"proxy switch", [](TOptionDlg &d) { d.chkIsUseProxy->toggle(); }, false, true},
        {"proxy host", [](TOptionDlg &d) { d.txtProxyServer->setText(QStringLiteral("h")); }, false,
         true},
        {"proxy type", [](TOptionDlg &d) { d.cbProxyType->setCurrentIndex(2); }, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Refilling before each edit resets both flags.
        dlg->FillFromOptions();
        r.edit(*dlg);
        EXPECT_EQ(dlg->Changed, r.changed);
        EXPECT_EQ(dlg->ProxyChanged, r.proxyChanged);
    }
}

TEST_F(PreferencesTest, ShortcutSwitchEnablesItsBoxAndMovesTheFocusOnlyWhenTheUserTicksIt)
{
    open();
    dlg->activateWindow();
    // Item 4 is the shortcuts page; it must be showing for its boxes to take focus.
    dlg->TreeView1->setCurrentItem(dlg->TreeView1->topLevelItem(4));
    dlg->hotkeyChecks[hkiNextTab]->setChecked(false);
    EXPECT_FALSE(dlg->box(hkiNextTab)->isEnabled());
    dlg->hotkeyChecks[hkiNextTab]->setChecked(true);
    EXPECT_TRUE(dlg->box(hkiNextTab)->isEnabled());
    // The focus may move after the toggle returns, so the test polls for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->box(hkiNextTab)->hasFocus(); }, 2000));
    // Filling sets the switches without moving the focus.
    hotkeys[hkiSaveChat].Enabled = false;
    dlg->FillFromOptions();
    hotkeys[hkiSaveChat].Enabled = true;
    dlg->FillFromOptions();
    EXPECT_FALSE(dlg->box(hkiSaveChat)->hasFocus());
}

TEST_F(PreferencesTest, CancelAsksOnlyAfterAChangeAndNoKeepsTheDialogOpen)
{
    open();
    // With no change, Cancel closes and asks nothing.
    QTest::mouseClick(dlg->PreferencesCancelBtn, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(boxes.asked.isEmpty());

    Options.HideOffline = false;
    open();
    dlg->chkHideoffline->setChecked(true);
    boxes.yes = false;
    QTest::mouseClick(dlg->PreferencesCancelBtn, Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0], DisplayLines(UiText("msgCancel")));
    boxes.yes = true;
    QTest::mouseClick(dlg->PreferencesCancelBtn, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    // After a cancel, nothing reaches Options, the owner or the registry.
    EXPECT_FALSE(Options.HideOffline);
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_FALSE(registry.value(kSettingsKey, QStringLiteral("hideoffline")));

    // The title bar's close box cancels without asking.
    open();
    dlg->chkHideoffline->setChecked(true);
    boxes.asked.clear();
    // close() cancels without a question even after a change.
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(boxes.asked.isEmpty());
    EXPECT_FALSE(Options.HideOffline);
}

TEST_F(PreferencesTest, OkAppliesSavesAndSetsAutorun)
{
    Options.Autorun = false;
    open();
    dlg->chkAutorun->setChecked(true);
    dlg->chkDesktopNotify->setChecked(true);
    QTest::mouseClick(dlg->PreferencesOKBtn, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(Options.Autorun);
    // Ticking autorun and pressing OK writes the autostart file.
    EXPECT_TRUE(autostart->isSet());
    ASSERT_TRUE(registry.value(kSettingsKey, QStringLiteral("isDesktopNotify")));
    // The desktop notice switch is saved as a dword of 1 under "isDesktopNotify".
    EXPECT_EQ(registry.value(kSettingsKey, QStringLiteral("isDesktopNotify"))->dword, 1u);
    EXPECT_TRUE(host.calls.contains(QStringLiteral("hotkeys")));

    open();
    // Unticking it and pressing OK removes the entry again.
    dlg->chkAutorun->setChecked(false);
    QTest::mouseClick(dlg->PreferencesOKBtn, Qt::LeftButton);
    EXPECT_FALSE(autostart->isSet());
}

TEST_F(PreferencesTest, PromotionAnswerIsStoredForTheSignedInAccount)
{
    {
        // The e-mail is read under the lock, and the promotion answer is stored under the value
        // named by it.
        std::lock_guard lock(Session.DataLock);
        Session.Email = QStringLiteral("me@example.com");
    }
    open();
    dlg->chkShowStatus->setChecked(true);
    dlg->accept();
    auto v = registry.value(kSettingsKey, QStringLiteral("me@example.com"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->dword, 1u);
    {
        std::lock_guard lock(Session.DataLock);
        // Cleared so that no later test sees a signed-in account.
        Session.Email.clear();
    }
}

TEST_F(PreferencesTest, ProxyNoticeOnlyWhenSignedInAndTheConnectionPageChanged)
{
    const struct {
        bool signedIn, editProxy, notice;
    } rows[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto &r : rows) {
        boxes.informed.clear();
        host.calls.clear();
        host.signedIn = r.signedIn;
        dlg->FillFromOptions();
        if (r.editProxy)
            dlg->txtProxyServer->setText(dlg->txtProxyServer->text() + QStringLiteral("x"));
        dlg->ApplyChanges();
        EXPECT_EQ(boxes.informed.contains(UiText("msgProxy")), r.notice);
        EXPECT_EQ(host.calls.contains(QStringLiteral("proxy")), r.editProxy);
    }
}

TEST_F(PreferencesTest, PortTakesDigitsUpTo65536)
{
    open();
    // Item 5 is the connection page.
    dlg->TreeView1->setCurrentItem(dlg->TreeView1->topLevelItem(5));
    dlg->txtProxyPort->clear();
    dlg->txtProxyPort->setFocus();
    // A fifth digit making 65537 is over the limit: it is refused with the msgPort notice, which
    // leaves "6553".
    QTest::keyClicks(dlg->txtProxyPort, QStringLiteral("65537"));
    EXPECT_EQ(dlg->txtProxyPort->text(), QStringLiteral("6553"));
    EXPECT_EQ(boxes.informed, QStringList{UiText("msgPort")});
    // A 6 makes 65536, which is allowed.
    QTest::keyClicks(dlg->txtProxyPort, QStringLiteral("6"));
    EXPECT_EQ(dlg->txtProxyPort->text(), QStringLiteral("65536"));
    dlg->txtProxyPort->clear();
    // Non-digits are dropped without a notice: "8a0-8" leaves "808", and the notice count stays at
    // one.
    QTest::keyClicks(dlg->txtProxyPort, QStringLiteral("8a0-8"));
    EXPECT_EQ(dlg->txtProxyPort->text(), QStringLiteral("808"));
    EXPECT_EQ(boxes.informed.size(), 1);
    // With the text selected, what is typed replaces it.
    dlg->txtProxyPort->selectAll();
    QTest::keyClicks(dlg->txtProxyPort, QStringLiteral("9"));
    EXPECT_EQ(dlg->txtProxyPort->text(), QStringLiteral("9"));
}

TEST_F(PreferencesTest, SoundPickerPutsTheChosenPathIntoTheBox)
{
    open();
    prompts.soundFile = QStringLiteral("/music/ding.mp3");
    QTest::mouseClick(dlg->btnSoundSignin, Qt::LeftButton);
    EXPECT_EQ(dlg->txtSoundSignin->text(), QStringLiteral("/music/ding.mp3"));
    prompts.soundFile.clear();  // cancelled
    QTest::mouseClick(dlg->btnSoundSignin, Qt::LeftButton);
    EXPECT_EQ(dlg->txtSoundSignin->text(), QStringLiteral("/music/ding.mp3"));
    // Both clicks asked the chooser, though only the first one returned a path.
    EXPECT_EQ(prompts.soundAsked, 2);
    // A path that was picked marks the preferences changed.
    EXPECT_TRUE(dlg->Changed);
}

TEST_F(PreferencesTest, DefaultThenCancelKeepsOnlyTheFontsAndTheAnnouncementSwitch)
{
    // Non-default values, so the effect of Default on each one shows.
    Options.SendFont = {QStringLiteral("Serif"), 0x123456, 20, true, true};
    Options.RcvTitleFont = {QStringLiteral("Mono"), 0x00FF00, 8, true, false};
    Options.IsShowAnnounce = false;
    Options.HideOffline = true;
    Options.ShowGroup = true;
    Options.SavedUseProxy = true;
    Options.SavedProxyHost = QStringLiteral("proxy.example");
    Options.StatusPrivacy = QStringLiteral("10");
    Options.TurnOffNotify = true;
    hotkeys[hkiOpenMain] = {ShortcutFromKey('Z', false, true, false), false};
    const TOption before = Options;
    const HotkeyTable keysBefore = hotkeys;
    open();
    boxes.yes = false;
    // The answer is No, so neither the controls nor Options may change.
    dlg->btnDefaultClick();  // No: nothing happens
    EXPECT_EQ(Options.SendFont.FontName, QStringLiteral("Serif"));
    EXPECT_TRUE(dlg->chkHideoffline->isChecked());
    boxes.yes = true;
    QTest::mouseClick(dlg->btnDefault, Qt::LeftButton);
    // Default asked its own question, msgDefault, before it reset anything.
    ASSERT_EQ(boxes.asked.last(), UiText("msgDefault"));
    // The controls show the defaults.
    EXPECT_FALSE(dlg->chkHideoffline->isChecked());
    EXPECT_FALSE(dlg->chkShowGroup->isChecked());
    EXPECT_FALSE(dlg->chkIsUseProxy->isChecked());
    EXPECT_TRUE(dlg->txtProxyServer->text().isEmpty());
    EXPECT_EQ(dlg->cbProxyType->currentIndex(), 0);
    EXPECT_EQ(dlg->cbStatusInterval->currentIndex(), 1);
    EXPECT_TRUE(dlg->rdEveryone->isChecked());
    EXPECT_TRUE(dlg->rdAz->isChecked());
    EXPECT_TRUE(dlg->chkAutorun->isChecked());
    EXPECT_TRUE(dlg->chkturnofnotify->isChecked());  // not touched by Default
    EXPECT_TRUE(dlg->txtSoundMessage->text().endsWith(QStringLiteral("Sounds/NewMessage.wav")));
    EXPECT_TRUE(dlg->txtSoundSignin->text().endsWith(QStringLiteral("Sounds/SignIn.wav")));
    // The shortcut page is refilled from the default table, for example "Alt+C" with its switch
    // on.
    EXPECT_EQ(dlg->box(hkiOpenMain)->text(), QStringLiteral("Alt+C"));
    EXPECT_TRUE(dlg->hotkeyChecks[hkiOpenMain]->isChecked());
    // The fonts and the announcement switch changed at once.
    const TOption defaults;
    EXPECT_EQ(Options.SendFont.FontName, defaults.SendFont.FontName);
    EXPECT_EQ(Options.SendFont.Size, defaults.SendFont.Size);
    EXPECT_EQ(Options.RcvTitleFont.Color, defaults.RcvTitleFont.Color);
    EXPECT_TRUE(Options.IsShowAnnounce);

    // Cancelling after Default brings back every other setting and the shortcut table.
    dlg->reject();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(Options.HideOffline, before.HideOffline);
    EXPECT_EQ(Options.ShowGroup, before.ShowGroup);
    EXPECT_EQ(Options.SavedUseProxy, before.SavedUseProxy);
    EXPECT_EQ(Options.SavedProxyHost, before.SavedProxyHost);
    EXPECT_EQ(Options.StatusPrivacy, before.StatusPrivacy);
    EXPECT_EQ(hotkeys, keysBefore);
}

TEST_F(PreferencesTest, DefaultSelectsTheDetectedLanguageFile)
{
    open();
    // Needs a languages folder with several files; the folder is printed when this fails.
    ASSERT_GT(dlg->FileListBox1->count(), 1) << LangsFolder().toStdString();
    dlg->btnDefaultClick();
    ASSERT_TRUE(dlg->FileListBox1->currentItem());
    // Default picks the file for the locale detected in the fixture, "French".
    EXPECT_EQ(dlg->FileListBox1->currentItem()->text(), QStringLiteral("French.lang"));
}

TEST_F(PreferencesTest, LanguageChangeAppliesAtOnceWhenSignedOutAndAsksWhenSignedIn)
{
    const struct {
        bool signedIn, yes;
        QStringList calls;
        bool applied;
    } rows[] = {
        {false, true, {QStringLiteral("language French.lang")}, true},
        {true, false, {}, false},
        {true, true, {QStringLiteral("signOut")}, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.signedIn << r.yes);
        // Reset for each row, so every row starts from English.
        Options.CurrentLang = Options.AppliedLang = QStringLiteral("English.lang");
        host.signedIn = r.signedIn;
        host.calls.clear();
        boxes.asked.clear();
        boxes.yes = r.yes;
        dlg->FillFromOptions();
        EXPECT_EQ(dlg->FileListBox1->currentItem()->text(), QStringLiteral("English.lang"));
        const auto found =
            dlg->FileListBox1->findItems(QStringLiteral("French.lang"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        dlg->FileListBox1->setCurrentItem(found[0]);
        dlg->ApplyChanges();
        EXPECT_EQ(Options.CurrentLang, QStringLiteral("French.lang"));
        EXPECT_EQ(Options.AppliedLang == Options.CurrentLang, r.applied);
        // The question is asked only for a signed-in account.
        EXPECT_EQ(boxes.asked.size(), r.signedIn ? 1 : 0);
        for (const QString &c : r.calls)
            EXPECT_TRUE(host.calls.contains(c)) << c.toStdString();
        EXPECT_FALSE(host.calls.contains(QStringLiteral("signOut")) && !r.yes);
    }
    // The same language again asks nothing.
    host.signedIn = true;
    // With the chosen language already applied, applying it again asks nothing.
    Options.AppliedLang = Options.CurrentLang;
    boxes.asked.clear();
    dlg->FillFromOptions();
    dlg->ApplyChanges();
    EXPECT_TRUE(boxes.asked.isEmpty());
}

TEST_F(PreferencesTest, TheSpellingDictionaryIsChosenSavedAndReset)
{
    // Row 0 is the automatic choice; rows 1 and 2 are the fixture's dictionaries "en_US" and "fr".
    QComboBox *languages = dlg->spelling->cbSpellLanguage;
    struct Row {
        const char *saved;  // the value in the settings
        int shown;  // the row the list shows
        int picked;  // the row the user picks
        const char *stored;  // what OK stores
    };
    const Row rows[] = {
        {"", 0, 2, "fr"},
        {"fr", 2, 1, "en_US"},
        {"en_US", 1, 0, ""},  // back to the automatic choice
        {"de_DE", 0, 0, "de_DE"},  // a dictionary removed since: its choice is kept
    };
    // One automatic row plus the two dictionaries.
    ASSERT_EQ(languages->count(), 3);
    EXPECT_EQ(languages->itemData(2).toString(), QStringLiteral("fr"));
    for (const Row &r : rows) {
        Options.SpellLanguage = QString::fromLatin1(r.saved);
        open();
        EXPECT_EQ(languages->currentIndex(), r.shown) << r.saved;
        languages->setCurrentIndex(r.picked);
        // OK stores the choice both in Options and as the registry text "SpellLanguage".
        QTest::mouseClick(dlg->PreferencesOKBtn, Qt::LeftButton);
        EXPECT_EQ(Options.SpellLanguage, QString::fromLatin1(r.stored)) << r.saved;
        ASSERT_TRUE(registry.value(kSettingsKey, QStringLiteral("SpellLanguage")));
        EXPECT_EQ(registry.value(kSettingsKey, QStringLiteral("SpellLanguage"))->text,
                  QString::fromLatin1(r.stored));
    }
    EXPECT_TRUE(host.calls.contains(QStringLiteral("applied")));
    // Off, the list waits; Default turns checking on with the automatic choice.
    open();
    // Unticking spell checking disables the dictionary list.
    dlg->spelling->chkCheckSpelling->setChecked(false);
    EXPECT_FALSE(languages->isEnabled());
    languages->setCurrentIndex(2);
    // Default ticks spell checking again and goes back to row 0, undoing the pick just made.
    dlg->btnDefaultClick();
    EXPECT_TRUE(dlg->spelling->chkCheckSpelling->isChecked());
    EXPECT_EQ(languages->currentIndex(), 0);
    // The label is the list's buddy, so its mnemonic moves the focus to the list.
    EXPECT_EQ(dlg->spelling->lbSpellLanguage->buddy(), languages);
}

TEST_F(PreferencesTest, FrenchCaptionsReachEveryNamedControlAndTheTree)
{
    // The built-in captions speak of the desktop, not of Windows.
    for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>())
        EXPECT_FALSE(b->text().contains(QLatin1String("Windows"))) << b->objectName().toStdString();
    for (QLabel *l : dlg->findChildren<QLabel *>())
        EXPECT_FALSE(l->text().contains(QLatin1String("Windows"))) << l->objectName().toStdString();
    LanguageDocument doc;
    // Loads the French captions into the global Strings, which TearDown resets.
    ASSERT_TRUE(
        LoadLanguageStrings(QStringLiteral("French.lang"), doc, Strings, QStringLiteral("1.42")));
    dlg->ApplyLanguage(QStringLiteral("French.lang"));
    fontDlg->ApplyLanguage(QStringLiteral("French.lang"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Préférences"));
    EXPECT_EQ(dlg->TreeView1->topLevelItem(0)->text(0), QStringLiteral("Général"));
    EXPECT_EQ(dlg->TreeView1->topLevelItem(4)->text(0), QStringLiteral("Raccourcis"));
    EXPECT_EQ(dlg->chkAutorun->text(), QStringLiteral("Démarrer quand le bureau démarre."));
    EXPECT_EQ(dlg->PreferencesCancelBtn->text(), QStringLiteral("&Annuler"));
    EXPECT_EQ(dlg->hotkeyChecks[hkiChatBold]->text(), QStringLiteral("Gras"));
    EXPECT_EQ(dlg->gbSpecific->title(), QStringLiteral("Spécifiques"));
    EXPECT_EQ(fontDlg->chkItalic->text(), QStringLiteral("&Italique"));
    EXPECT_EQ(fontDlg->CancelBtn->text(), QStringLiteral("&Annuler"));
    EXPECT_EQ(dlg->spelling->chkCheckSpelling->text(),
              QStringLiteral("Vérifier l'orthographe pendant la saisie"));
    EXPECT_EQ(dlg->spelling->cbSpellLanguage->accessibleName(),
              QStringLiteral("Dictionnaire d'orthographe"));
    EXPECT_EQ(dlg->spelling->cbSpellLanguage->itemText(0),
              QStringLiteral("Automatique (la langue du programme)"));
    // The interval texts are set when the dialog is filled, so it is refilled to pick up the
    // French ones.
    dlg->FillFromOptions();
    EXPECT_EQ(dlg->cbStatusInterval->itemText(0), QStringLiteral("30 secondes"));
    // Every captioned control of both dialogs has its French text in the file.
    LanguageDocument french;
    // Loaded separately so that every caption control of both dialogs can be checked for a Caption
    // entry in the file.
    ASSERT_TRUE(french.load(LangsFolder() + QStringLiteral("French.lang")));
    for (const auto &c : dlg->captionControls())
        EXPECT_FALSE(ReadLanguageText(french, c.name, QStringLiteral("Caption")).isEmpty())
            << c.name.toStdString();
    for (const auto &c : fontDlg->captionControls())
        EXPECT_FALSE(ReadLanguageText(french, c.name, QStringLiteral("Caption")).isEmpty())
            << c.name.toStdString();
}
