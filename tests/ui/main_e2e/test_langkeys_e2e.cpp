// Key bindings and languages through the program object: the twelve commands of the main
// window and the eight of the conversation window from the saved table, a switched-off entry
// and a function key alone; a language file on every window, and a language chosen while
// signed in that takes effect at sign-out.
#include "ProgramFixture.h"

#include "app/ProductWindows.h"
#include "i18n/LanguageFile.h"
#include "i18n/StringTable.h"
#include "settings/Options.h"
#include "ui/common/AlertCenter.h"
#include "ui/common/SpellChecker.h"
#include "ui/common/SpellMarks.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/EmoticonPicker.h"
#include "ui/main/TGroupEditDlg.h"
#include "ui/main/TmsgDlg.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "unit/conversation/PrintQString.h"

namespace parloo::test {
namespace {

class LangKeysE2E : public ProgramE2E {
protected:
    void TearDown() override
    {
        ProgramE2E::TearDown();
        // The string table is process-wide: the next test starts from the built-in texts.
        LanguageDocument doc;
        LoadLanguageStrings(QStringLiteral("English.lang"), doc, Strings, QStringLiteral("1.42"));
    }

    void storeHotkey(const char *value, const QString &text)
    {
        m_registry.setValue(QStringLiteral("Software\\Facebook Chat Client"),
                            QString::fromLatin1(value), RegistryValue::fromString(text));
    }
    void storeSwitch(const char *value, bool on)
    {
        m_registry.setValue(QStringLiteral("Software\\Facebook Chat Client"),
                            QString::fromLatin1(value), RegistryValue::fromDword(on ? 1 : 0));
    }

    // command → the key sequence it has now
    QList<std::pair<QAction *, QKeySequence>> commandKeys()
    {
        TForm1 &w = form();
        TChatDlg &c = program->chatWindow();
        return {{w.SignOutAction, w.SignOutAction->shortcut()},
                {w.OptionAction, w.OptionAction->shortcut()},
                {w.CheckUpdate, w.CheckUpdate->shortcut()},
                {w.LoadHomePage, w.LoadHomePage->shortcut()},
                {w.LoadAbout, w.LoadAbout->shortcut()},
                {w.OpenSelectedHistory, w.OpenSelectedHistory->shortcut()},
                {w.Recommend, w.Recommend->shortcut()},
                {w.aSendMail, w.aSendMail->shortcut()},
                {w.aWriteWall, w.aWriteWall->shortcut()},
                {w.MultiMail, w.MultiMail->shortcut()},
                {w.MultiWall, w.MultiWall->shortcut()},
                {w.aMinimize, w.aMinimize->shortcut()},
                {c.aOpenHistory, c.aOpenHistory->shortcut()},
                {c.aSaveConversation, c.aSaveConversation->shortcut()},
                {c.aClearHistory, c.aClearHistory->shortcut()},
                {c.aNextTab, c.aNextTab->shortcut()},
                {c.aPreviousTab, c.aPreviousTab->shortcut()},
                {c.aBold, c.aBold->shortcut()},
                {c.aUnderline, c.aUnderline->shortcut()},
                {c.aMiniMize, c.aMiniMize->shortcut()}};
    }

    void expectCommandKeys(const QStringList &expected)
    {
        const auto keys = commandKeys();
        ASSERT_EQ(keys.size(), expected.size());
        for (int i = 0; i < keys.size(); ++i)
            EXPECT_EQ(keys[i].second.toString(QKeySequence::PortableText), expected[i])
                << keys[i].first->objectName().toStdString();
    }
};

const QStringList kFirstStartKeys = {"Ctrl+L",       "Ctrl+P", "Ctrl+U", "Ctrl+H", "Ctrl+A",
                                     "Ctrl+O",       "Ctrl+R", "Ctrl+E", "Ctrl+W", "Ctrl+Shift+E",
                                     "Ctrl+Shift+W", "Ctrl+M", "Ctrl+O", "Ctrl+S", "Ctrl+Q",
                                     "Alt+2",        "Alt+1",  "Ctrl+B", "Ctrl+U", "Ctrl+M"};

TEST_F(LangKeysE2E, FirstStartGivesEveryCommandItsDefault)
{
    makeProgram();
    expectCommandKeys(kFirstStartKeys);
    // Both system-wide hotkeys are off the table offscreen: there is no X server to grab on.
    EXPECT_EQ(form().HotkeyOpenMain, 0);
    EXPECT_EQ(form().HotkeyOpenChat, 0);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(LangKeysE2E, SavedTableAndSwitchesReachBothWindows)
{
    storeSwitch("isUseSignOut", false);  // a switched-off entry keeps its combination stored
    storeSwitch("isUseChatBold", false);
    storeHotkey("NextTab", QStringLiteral("F6"));  // a function key without modifiers
    storeHotkey("LoadAbout", QStringLiteral("Shift+Ctrl+F2"));
    storeSwitch("isUseMinimizeChat", false);  // an entry both windows share
    makeProgram();
    QStringList expected = kFirstStartKeys;
    expected[0] = QString();
    expected[4] = QStringLiteral("Ctrl+Shift+F2");
    expected[11] = QString();
    expected[15] = QStringLiteral("F6");
    expected[17] = QString();
    expected[19] = QString();
    expectCommandKeys(expected);
    EXPECT_EQ(program->hotkeys()[hkiSignOut].Shortcut, kCtrlBit | 'L');

    // F6 alone runs "next tab" from anywhere in the conversation window; Ctrl+B, switched off,
    // runs nothing.
    TChatDlg &c = program->chatWindow();
    QSignalSpy next(c.aNextTab, &QAction::triggered);
    QSignalSpy bold(c.aBold, &QAction::triggered);
    QTest::keyClick(c.PageControl1, Qt::Key_F6);
    QTest::keyClick(c.PageControl1, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(bold.count(), 0);
    // Typing a plain letter is not a command.
    QTest::keyClick(c.PageControl1, Qt::Key_F);
    EXPECT_EQ(next.count(), 1);

    // The preferences change the table and apply it: the switch on again, F6 moved to F7.
    program->hotkeys()[hkiSignOut].Enabled = true;
    program->hotkeys()[hkiNextTab].Shortcut = 0x76;
    program->ApplyHotkeysEverywhere();
    EXPECT_EQ(form().SignOutAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    QTest::keyClick(c.PageControl1, Qt::Key_F6);
    QTest::keyClick(c.PageControl1, Qt::Key_F7);
    EXPECT_EQ(next.count(), 2);
}

TEST_F(LangKeysE2E, MainWindowCommandRunsFromItsKeys)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    QSignalSpy multiWall(form().MultiWall, &QAction::triggered);
    QSignalSpy minimize(form().aMinimize, &QAction::triggered);
    QTest::keyClick(form().txtEmail, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(multiWall.count(), 1);
    form().aMinimize->setShortcut(QKeySequence(Qt::Key_F9));
    QTest::keyClick(form().txtEmail, Qt::Key_F9);
    EXPECT_EQ(minimize.count(), 1);
    program->productWeb().aboutBox().reject();
}

TEST_F(LangKeysE2E, EditingKeysKeepTheirMeaningInTheEditBoxes)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    QSignalSpy about(form().LoadAbout, &QAction::triggered);
    // Ctrl+A selects the text of the focused box, in each box of the window; so do copy, cut,
    // paste and undo: no command runs from them.
    for (QLineEdit *box : {form().txtEmail, form().txtPassword, form().txtStatus}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setText(QStringLiteral("someone@example.com"));
        box->deselect();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(box->selectedText(), QStringLiteral("someone@example.com"));
        for (const Qt::Key k : {Qt::Key_C, Qt::Key_X, Qt::Key_V, Qt::Key_Z})
            QTest::keyClick(box, k, Qt::ControlModifier);
    }
    EXPECT_EQ(about.count(), 0);
    // A command bound to an editing key keeps it outside the boxes.
    QTest::keyClick(form().TreeView1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(about.count(), 1);
    program->productWeb().aboutBox().reject();
}

// The visible text of a control as the language file sets it; empty for one without text.
QString shownCaption(QObject *o)
{
    if (auto *m = qobject_cast<QMenu *>(o))
        return m->title();
    if (auto *a = qobject_cast<QAction *>(o))
        return a->text();
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return g->title();
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->icon().isNull() ? b->text() : QString();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->pixmap().isNull() ? l->text() : QString();
    if (o->property("caption").isValid())
        return o->property("caption").toString();
    return {};
}

QList<QObject *> namedObjects(QWidget &window)
{
    QList<QObject *> out;
    WidgetCaptions target(window);
    for (const CaptionTarget::Control &c : target.captionControls())
        if (c.kind != ControlKind::Other)
            for (QObject *o : window.findChildren<QObject *>(c.name))
                if (!out.contains(o))
                    out << o;
    return out;
}

TEST_F(LangKeysE2E, FrenchReachesEveryCaptionOfEveryWindow)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    Options.CurrentLang = QStringLiteral("French.lang");
    ASSERT_TRUE(program->ApplyLanguageEverywhere());
    EXPECT_EQ(Options.AppliedLang, QStringLiteral("French.lang"));

    LanguageDocument english, french;
    ASSERT_TRUE(english.load(LangsFolder() + QStringLiteral("English.lang")));
    ASSERT_TRUE(french.load(LangsFolder() + QStringLiteral("French.lang")));
    ProductWebFront &p = program->productWeb();
    TChatDlg &c = program->chatWindow();
    // window, controls whose text is not a caption (a glyph, a name from outside)
    const std::pair<QWidget *, QStringList> windows[] = {
        {&form(), {"Label1"}},
        {program->tray().MainPopupMenu, {}},
        {&c, {}},
        {c.ChatLogViewer(), {}},
        {c.EmoticonPicker(), {}},
        {&program->composer(), {}},
        {&program->groupEditor(), {}},
        {&p.aboutBox(), {"Version"}},
        {&p.announcement(), {}},
        {&p.whatsNew(), {}},
        {&p.requirePrompt(), {"lbContent"}},
        {&p.optionalPrompt(), {"lbContent"}},
        {&program->host(), {}},
    };
    int checked = 0;
    for (const auto &[window, exempt] : windows) {
        for (QObject *o : namedObjects(*window)) {
            const QString name = o->objectName();
            const QString shown = shownCaption(o);
            if (shown.isEmpty() || exempt.contains(name))
                continue;
            const QString fr = french.attribute(name, QStringLiteral("Caption"));
            // Every caption a window shows is named by the file, and shows the file's text.
            EXPECT_FALSE(fr.isEmpty())
                << (window->objectName() + QLatin1Char(' ') + name + QLatin1Char(' ') + shown)
                       .toStdString();
            if (fr.isEmpty())
                continue;
            EXPECT_EQ(shown, fr) << name.toStdString();
            const QString en = english.attribute(name, QStringLiteral("Caption"));
            if (en != fr)
                EXPECT_NE(shown, en) << name.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
    // The texts the windows take from the string table follow too.
    EXPECT_EQ(form().lblIntro->text(), french.attribute("msgIntro", "Caption"));
    EXPECT_EQ(form().btnSetStatus->toolTip(), french.attribute("msgstatushint", "Caption"));
    EXPECT_EQ(p.aboutBox().windowTitle(), french.attribute("AboutCaption", "Caption"));
    EXPECT_EQ(form().Panel2->caption(), french.attribute("Panel2", "Caption"));
    EXPECT_EQ(c.EmoticonPicker()->windowTitle(), french.attribute("EmoticonCaption", "Caption"));

    // Qt's own texts follow the language too: a question asked in French is answered with
    // "Oui" or "Non", and back in English with "Yes" or "No".
    const auto buttons = [] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Parloo for Facebook"),
                        QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
        return QStringList{box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
                           box.button(QMessageBox::No)->text().remove(QLatin1Char('&'))};
    };
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("Oui"), QStringLiteral("Non")}));
    Options.CurrentLang = QStringLiteral("English.lang");
    ASSERT_TRUE(program->ApplyLanguageEverywhere());
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
}

// The status box, the composer's text and subject are checked in the program's language, and
// the preference switches checking off.
TEST_F(LangKeysE2E, SpellingFollowsTheLanguageAndThePreferences)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QLineEdit &status = *form().txtStatus;
    QTextEdit &text = *program->composer().RichEdit1;
    QLineEdit &subject = *program->composer().Edit1;
    const QString words = QStringLiteral("receive bonjour");
    status.setText(words);
    text.setPlainText(words);
    subject.setText(words);
    auto marked = [&](int start, int length) {
        return QTest::qWaitFor(
            [&] {
                for (const QList<WordSpan> &m :
                     {MisspelledWords(status), MisspelledWords(text), MisspelledWords(subject)})
                    if (m.size() != (length ? 1 : 0) ||
                        (length && (m[0].start != start || m[0].length != length)))
                        return false;
                return true;
            },
            10000);
    };
    EXPECT_TRUE(marked(8, 7)) << "English: bonjour";
    Options.CurrentLang = QStringLiteral("French.lang");
    ASSERT_TRUE(program->ApplyLanguageEverywhere());
    EXPECT_TRUE(marked(0, 7)) << "French: receive";
    Options.CheckSpelling = false;
    program->preferencesApplied();
    EXPECT_TRUE(marked(0, 0)) << "off";
    Options.CheckSpelling = true;
    Options.SpellLanguage = QStringLiteral("en_US");  // chosen over the program's language
    program->preferencesApplied();
    EXPECT_TRUE(marked(8, 7)) << "chosen: English";
}

TEST_F(LangKeysE2E, LanguageChosenWhileSignedInTakesEffectAtSignOut)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    // What the preferences do when signed in: only CurrentLang changes.
    Options.CurrentLang = QStringLiteral("French.lang");
    EXPECT_EQ(form().lbSignOut->text(), QStringLiteral("Sign out"));
    form().Signout1Click();
    ASSERT_TRUE(
        WaitUi([&] { return !sim.isSignedIn(me.id) && form().btnSignin->isEnabled(); }, 60000));
    EXPECT_EQ(form().PageControl1->currentWidget(), form().TabSheet1);
    EXPECT_EQ(form().btnSignin->text(), QStringLiteral("Se connecter"));
    EXPECT_EQ(form().chkremember->text(), QStringLiteral("Mémoriser l'e-mail et le mot de passe."));
    EXPECT_EQ(form().lblIntro->text(), Str("msgIntro"));
    EXPECT_TRUE(form().lblIntro->text().startsWith(QStringLiteral("Connectez-vous")));
    EXPECT_EQ(program->chatWindow().Copy1->text(), QStringLiteral("Copier"));
    EXPECT_EQ(Options.AppliedLang, QStringLiteral("French.lang"));
}

TEST_F(LangKeysE2E, UnreadableLanguageFileStaysPending)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString before = Options.AppliedLang;
    Options.CurrentLang = QStringLiteral("Missing.lang");
    EXPECT_FALSE(program->ApplyLanguageEverywhere());
    EXPECT_EQ(Options.AppliedLang, before);
    EXPECT_EQ(form().btnSignin->text(), QStringLiteral("Sign in"));
    // The sign-out tries again, and records nothing either.
    ASSERT_NO_FATAL_FAILURE(signIn());
    form().Signout1Click();
    ASSERT_TRUE(
        WaitUi([&] { return !sim.isSignedIn(me.id) && form().btnSignin->isEnabled(); }, 60000));
    EXPECT_EQ(Options.AppliedLang, before);
}

}  // namespace
}  // namespace parloo::test
