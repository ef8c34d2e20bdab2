// The preferences through the program object that `parloo` runs, against parloo-sim.
#include "ui/main_e2e/ProgramFixture.h"

#include "i18n/StringTable.h"
#include "app/ProductWindows.h"
#include "protocol/SettingsBinding.h"
#include "ui/preferences/TFontDlg.h"
#include "ui/preferences/TOptionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

using namespace parloo;
using namespace parloo::test;

TEST_F(ProgramE2E, PreferencesOpenFromTheMenuAndOkSavesAndApplies)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    TOptionDlg &prefs = program->preferences();
    EXPECT_FALSE(prefs.isVisible());
    form().Option1->trigger();
    ASSERT_TRUE(WaitUi([&] { return prefs.isVisible(); }));
    EXPECT_FALSE(
        boxes.shown.contains(QStringLiteral("This command is not available in this version.")));
    EXPECT_TRUE(prefs.chkShowLastMsg->isChecked() == Options.ShowLastMsg);
    EXPECT_TRUE(chat().aBold->shortcut() == QKeySequence(QStringLiteral("Ctrl+B")));

    prefs.hotkeyChecks[hkiChatBold]->setChecked(false);
    prefs.cbStatusInterval->setCurrentIndex(3);
    prefs.chkDesktopNotify->setChecked(true);
    prefs.rdMostrecent->setChecked(true);
    QTest::mouseClick(prefs.PreferencesOKBtn, Qt::LeftButton);
    EXPECT_FALSE(prefs.isVisible());

    // Saved to the registry store.
    const QString key = QStringLiteral("Software\\Facebook Chat Client");
    ASSERT_TRUE(m_registry.value(key, QStringLiteral("isUseChatBold")));
    EXPECT_EQ(m_registry.value(key, QStringLiteral("isUseChatBold"))->dword, 0u);
    EXPECT_EQ(m_registry.value(key, QStringLiteral("ChatBold"))->text, QStringLiteral("Ctrl+B"));
    EXPECT_EQ(m_registry.value(key, QStringLiteral("StatusInterval"))->dword, 3u);
    EXPECT_EQ(m_registry.value(key, QStringLiteral("isDesktopNotify"))->dword, 1u);
    // In effect: the conversation window's bold command has no shortcut any more, the music
    // status runs every three minutes, and the tree is sorted by sign-on.
    EXPECT_TRUE(chat().aBold->shortcut().isEmpty());
    EXPECT_EQ(form().tmSoundStatus->interval(), 3 * 60000);
    EXPECT_FALSE(Options.SortList);
    EXPECT_TRUE(Options.DesktopNotify);
    // Signed in with the proxy page untouched: no notice.
    EXPECT_FALSE(boxes.shown.contains(Str("msgProxy")));
}

TEST_F(ProgramE2E, LanguageChosenWhileSignedOutReachesThePreferencesAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    TOptionDlg &prefs = program->preferences();
    form().Option1->trigger();
    ASSERT_TRUE(WaitUi([&] { return prefs.isVisible(); }));
    const auto french =
        prefs.FileListBox1->findItems(QStringLiteral("French.lang"), Qt::MatchExactly);
    ASSERT_EQ(french.size(), 1);
    prefs.FileListBox1->setCurrentItem(french[0]);
    QTest::mouseClick(prefs.PreferencesOKBtn, Qt::LeftButton);
    EXPECT_EQ(Options.AppliedLang, QStringLiteral("French.lang"));
    EXPECT_EQ(
        m_registry
            .value(QStringLiteral("Software\\Facebook Chat Client"), QStringLiteral("CurrentLang"))
            ->text,
        QStringLiteral("French.lang"));
    EXPECT_EQ(prefs.windowTitle(), QStringLiteral("Préférences"));
    EXPECT_EQ(prefs.chkAutorun->text(), QStringLiteral("Démarrer quand le bureau démarre."));
    EXPECT_EQ(form().lblIntro->text(), Str("msgIntro"));
    Strings.reset();
    Options.CurrentLang = Options.AppliedLang = QStringLiteral("English.lang");
}

namespace {
// A click as the desktop delivers it: through the window, so that a modal dialog can refuse it.
void ClickThroughWindow(QWidget *control)
{
    QWidget *window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(window, control->rect().center()));
}
}  // namespace

TEST_F(ProgramE2E, ModalDialogsBlockTheirOwners)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(WaitUi([&] { return form().isVisible(); }));
    TOptionDlg &prefs = program->preferences();
    TFontDlg &font = program->fontDialog();
    // Preferences: the main window takes no click and no key. Without the block the click on
    // "Sign in" with empty fields would show the incorrect-password box, and Ctrl+P would fill
    // the dialog again and drop the edit.
    form().Option1->trigger();
    ASSERT_TRUE(WaitUi([&] { return prefs.isVisible(); }));
    EXPECT_EQ(prefs.parentWidget(), &form());
    const bool edited = !prefs.chkShowLastMsg->isChecked();
    prefs.chkShowLastMsg->setChecked(edited);
    ClickThroughWindow(form().btnSignin);
    QTest::keyClick(form().windowHandle(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(u'|').toStdString();
    EXPECT_EQ(prefs.chkShowLastMsg->isChecked(), edited);
    EXPECT_TRUE(form().btnSignin->isEnabled());

    // The font dialog over the preferences: the preferences take no click.
    QTest::mouseClick(prefs.lbSendTitle, Qt::LeftButton);
    ASSERT_TRUE(WaitUi([&] { return font.isVisible(); }));
    EXPECT_EQ(font.parentWidget(), &prefs);
    ClickThroughWindow(prefs.PreferencesCancelBtn);  // unblocked, it would ask about the edit
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(u'|').toStdString();
    EXPECT_TRUE(prefs.isVisible());
    font.reject();
    QTest::mouseClick(prefs.PreferencesCancelBtn, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1);  // the edit is dropped only after a question
    boxes.yes = true;
    QTest::mouseClick(prefs.PreferencesCancelBtn, Qt::LeftButton);
    boxes.yes = false;
    boxes.shown.clear();
    ASSERT_TRUE(WaitUi([&] { return !prefs.isVisible(); }));

    // The about box.
    TAboutBox &about = program->productWeb().aboutBox();
    form().About1->trigger();
    ASSERT_TRUE(WaitUi([&] { return about.isVisible(); }));
    ClickThroughWindow(form().btnSignin);
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(u'|').toStdString();
    about.reject();
    // Once they are closed the owner takes its clicks again.
    ASSERT_TRUE(WaitUi([&] { return !about.isVisible(); }));
    ClickThroughWindow(form().btnSignin);
    EXPECT_EQ(boxes.shown.size(), 1);
}

// A proxy changed in the preferences takes effect at once while signed out; while signed in,
// the session keeps its way to the service and the next sign-in takes the new proxy.
TEST_F(ProgramE2E, AProxyChangedWhileSignedInWaitsForTheNextSignIn)
{
    const auto direct = qScopeGuard([] {
        Options.UseProxy = Options.SavedUseProxy = false;
        ApplyProxyOptions();
    });
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        ASSERT_NO_FATAL_FAILURE(startProgram());
        if (signedIn) {
            ASSERT_NO_FATAL_FAILURE(signIn());
        }
        TOptionDlg &prefs = program->preferences();
        form().Option1->trigger();
        ASSERT_TRUE(WaitUi([&] { return prefs.isVisible(); }));
        prefs.chkIsUseProxy->setChecked(true);
        prefs.txtProxyServer->setText(QStringLiteral("proxy.invalid"));
        prefs.txtProxyPort->setText(QStringLiteral("3128"));
        QTest::mouseClick(prefs.PreferencesOKBtn, Qt::LeftButton);
        EXPECT_TRUE(Options.SavedUseProxy);
        EXPECT_EQ(Options.UseProxy, !signedIn);  // the proxy in force
        if (!signedIn)
            EXPECT_EQ(Options.ProxyHost, QStringLiteral("proxy.invalid"));
        EXPECT_EQ(boxes.shown.contains(Str("msgProxy")), signedIn);
        if (signedIn) {
            form().Signout1->trigger();
            ASSERT_TRUE(WaitUi([&] { return form().btnSignin->isEnabled(); }, 30000));
            EXPECT_FALSE(Options.UseProxy);
            // The next sign-in goes through the proxy (which is not there).
            QTest::mouseClick(form().btnSignin, Qt::LeftButton);
            EXPECT_TRUE(Options.UseProxy);
            EXPECT_EQ(Options.ProxyHost, QStringLiteral("proxy.invalid"));
            ASSERT_TRUE(WaitUi([&] { return form().btnSignin->isEnabled(); }, 30000));
        }
        program->host().FormClose();
        program.reset();
        boxes.shown.clear();
        Options.UseProxy = Options.SavedUseProxy = false;
        m_registry.setValue(QStringLiteral("Software\\Facebook Chat Client"),
                            QStringLiteral("isUsingProxy"), RegistryValue::fromDword(0));
    }
}

// The buddy selected under Online stays selected after the preferences' OK, which orders the
// tree anew: here a friend who came online last moves in the most-recent order, and the
// selected buddy beside it moves with it.
TEST_F(ProgramE2E, TheSelectedBuddyStaysSelectedAfterPreferencesOk)
{
    SetBuddyPollTiming({50ms, 300ms});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    sim::Account late;
    for (const sim::Account &a : sim.world().accounts)
        if (me.friends.contains(a.id) && !a.alwaysOnline && !a.bot && late.id.isEmpty())
            late = a;
    ASSERT_FALSE(late.id.isEmpty());
    sim.setOnline(late.id, true);
    ASSERT_TRUE(WaitUi([&] {
        BuddyNode *n = treeNode(late.id);
        return n && BuddyTree::NodeImage(n) == 0;
    }));
    BuddyNode *online = form().buddyTree()->onlineGroup();
    const int lateRow = treeNode(late.id)->row();
    // A neighbour of the late friend, whose row changes when the late friend moves.
    BuddyNode *node = online->child(lateRow + 1 < online->childCount() ? lateRow + 1 : lateRow - 1);
    ASSERT_NE(node, nullptr);
    const int row = node->row();
    const QString id = BuddyTree::NodeId(node);
    form().buddyTree()->SetCurrentNode(node);
    ASSERT_EQ(form().buddyTree()->CurrentNode(), node);
    TOptionDlg &prefs = program->preferences();
    form().Option1->trigger();
    ASSERT_TRUE(WaitUi([&] { return prefs.isVisible(); }));
    prefs.rdMostrecent->setChecked(true);
    QTest::mouseClick(prefs.PreferencesOKBtn, Qt::LeftButton);
    ASSERT_FALSE(prefs.isVisible());
    ASSERT_NE(treeNode(id)->row(), row) << "the order around the selected buddy changed";
    BuddyNode *current = form().buddyTree()->CurrentNode();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(BuddyTree::NodeId(current), id);
    EXPECT_TRUE(form().buddyTree()->IsSelected(current));
}
