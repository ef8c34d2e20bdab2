// The twenty key-capture boxes: what a key shows while captured, and the check on leaving a box.
#include "PreferencesFixture.h"

#include "ui/common/UiText.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace parloo;
using namespace parloo::test;

namespace {

// One step of a capture: a key pressed or released with the modifiers held after it.
struct Step {
    bool press;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *shown;  // the box's text afterwards
};

// Sends a focus-out event straight to the box, with the Tab reason, so the box runs its leaving
// check without focus having to move to another widget.
void leave(ShortcutBox *box)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
}

}  // namespace

// Each test starts with the preferences dialog open and the tree's top-level item at index 4
// chosen, so the shortcut page is the one shown.
class ShortcutBoxTest : public PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        open();
        dlg->TreeView1->setCurrentItem(dlg->TreeView1->topLevelItem(4));
    }

    // Plays the steps in order on one box and checks the box's text after each press or release; a
    // failure names the step's kind and its key code in hex.
    void run(ShortcutBox *box, std::initializer_list<Step> steps)
    {
        for (const Step &s : steps) {
            if (s.press)
                QTest::keyPress(box, s.key, s.modifiers);
            else
                QTest::keyRelease(box, s.key, s.modifiers);
            EXPECT_EQ(box->text(), QLatin1String(s.shown))
                << (s.press ? "press " : "release ") << std::hex << s.key;
        }
    }
};

TEST_F(ShortcutBoxTest, CaptureShowsTheCombinationAsItIsPressed)
{
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    const Qt::KeyboardModifiers none;
    // The preset "Ctrl+L" is replaced by the first step's "Ctrl+", so pressing a modifier starts a
    // new capture and drops the old text.
    ShortcutBox *box = dlg->box(hkiSignOut);
    box->setText(QStringLiteral("Ctrl+L"));
    // Ctrl, then Shift, then E.
    run(box, {{true, Qt::Key_Control, C, "Ctrl+"},
              {true, Qt::Key_Shift, C | S, "Ctrl+Shift+"},
              {true, Qt::Key_E, C | S, "Ctrl+Shift+E"},
              {false, Qt::Key_E, C | S, "Ctrl+Shift+E"},
              {false, Qt::Key_Shift, C, "Ctrl+Shift+E"},
              {false, Qt::Key_Control, none, "Ctrl+Shift+E"}});
    // Ctrl alone, released: nothing.
    run(box, {{true, Qt::Key_Control, C, "Ctrl+"}, {false, Qt::Key_Control, none, ""}});
    // Alt and Shift: the capture order is Ctrl, Shift, Alt.
    run(box, {{true, Qt::Key_Alt, A, "Alt+"},
              {true, Qt::Key_Shift, A | S, "Shift+Alt+"},
              {true, Qt::Key_C, A | S, "Shift+Alt+C"},
              {false, Qt::Key_C, A | S, "Shift+Alt+C"},
              {false, Qt::Key_Shift, A, "Shift+Alt+C"},
              {false, Qt::Key_Alt, none, "Shift+Alt+C"}});
    // A function key alone is a shortcut.
    run(box, {{true, Qt::Key_F7, none, "F7"}, {false, Qt::Key_F7, none, "F7"}});
    // Holding a modifier again does not wipe the shown key until the modifiers change.
    run(box, {{true, Qt::Key_Control, C, "Ctrl+"},
              {true, Qt::Key_Control, C, "Ctrl+"},
              {true, Qt::Key_2, C, "Ctrl+2"}});
    // None of the captures above was refused, so no message was shown.
    EXPECT_TRUE(boxes.informed.isEmpty());
    // Typed characters never reach the box as text.
    box->clear();
    // Each letter is captured as a key on its own and replaces the one before, so after "a" then
    // "b" the box holds only "B" with the cursor after it, at position 1.
    QTest::keyClicks(box, QStringLiteral("ab"));
    EXPECT_EQ(box->text(), QStringLiteral("B"));
    EXPECT_EQ(box->cursorPosition(), 1);
    EXPECT_EQ(box->contextMenuPolicy(), Qt::PreventContextMenu);
}

TEST_F(ShortcutBoxTest, KeysThatCannotBeUsed)
{
    // Each row is one key press on an empty box: the text it leaves and the message expected. A
    // null message means none. "fixed" means the built-in English text. Any other value is a
    // string-table key, here given a French text.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *shown;
        const char *message;  // null: none
    } rows[] = {
        {Qt::Key_Home, {}, "", "msgKeycannotuse"},
        {Qt::Key_Home, Qt::ControlModifier, "Ctrl+", "msgKeycannotuse"},
        {Qt::Key_Space, Qt::AltModifier, "Alt+", "msgKeycannotuse"},
        {Qt::Key_Backspace, {}, "", "msgKeycannotuse"},
        {Qt::Key_Delete, {}, "", "msgKeycannotuse"},
        {Qt::Key_5, Qt::KeypadModifier, "", "fixed"},
        {Qt::Key_0, Qt::KeypadModifier | Qt::ShiftModifier, "Shift+", "fixed"},
        {Qt::Key_Asterisk, Qt::KeypadModifier, "Num *", nullptr},
        {Qt::Key_MediaPlay, {}, "Play / Pause (MM)", nullptr},
        {Qt::Key_Escape, {}, "Esc", nullptr},
    };
    // A French message text shows that the language's text is used, not the fixed one.
    Strings.setText(QStringLiteral("msgKeycannotuse"), QStringLiteral("Touche interdite"));
    // The same box is reused for every row, so both its text and the message list are cleared
    // first. That way each row is checked on its own.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.shown);
        boxes.informed.clear();
        ShortcutBox *box = dlg->box(hkiOpenChat);
        box->clear();
        // For example, Ctrl+Home keeps the "Ctrl+" that the modifier put in, but refuses Home with
        // the language's message "Touche interdite".
        QTest::keyPress(box, r.key, r.modifiers);
        EXPECT_EQ(box->text(), QLatin1String(r.shown));
        if (!r.message)
            EXPECT_TRUE(boxes.informed.isEmpty());
        else if (QLatin1String(r.message) == QLatin1String("fixed"))
            EXPECT_EQ(boxes.informed, QStringList{QStringLiteral("This key cannot be used")});
        else
            EXPECT_EQ(boxes.informed, QStringList{QStringLiteral("Touche interdite")});
        // Released with no modifiers, so no key is still held when the next row starts.
        QTest::keyRelease(box, r.key, {});
    }
}

TEST_F(ShortcutBoxTest, LeavingABoxClearsAnUnfinishedCombinationSilently)
{
    ShortcutBox *box = dlg->box(hkiMinimizeChat);
    QTest::keyPress(box, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(box, Qt::Key_Home, Qt::ControlModifier);
    // Pressing Home has just shown a refusal. Clearing the list here means only the leaving step
    // is checked for silence.
    boxes.informed.clear();
    EXPECT_EQ(box->text(), QStringLiteral("Ctrl+"));
    // Reset, so that only the clearing done on leaving can set the flag again.
    dlg->Changed = false;
    leave(box);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_TRUE(boxes.informed.isEmpty());
    EXPECT_TRUE(dlg->Changed);
}

TEST_F(ShortcutBoxTest, CtrlWithADigitIsRefusedInEveryBox)
{
    // Ctrl+5 is shown in full while it is being captured. It is refused only when the box is left,
    // and then the text is emptied with the "hotkey in use" message.
    for (int i = 0; i < kHotkeyCount; ++i) {
        ShortcutBox *box = dlg->hotkeyBoxes[i];
        SCOPED_TRACE(box->objectName().toStdString());
        boxes.informed.clear();
        QTest::keyPress(box, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(box, Qt::Key_5, Qt::ControlModifier);
        QTest::keyRelease(box, Qt::Key_5, Qt::ControlModifier);
        QTest::keyRelease(box, Qt::Key_Control, {});
        EXPECT_EQ(box->text(), QStringLiteral("Ctrl+5"));
        leave(box);
        EXPECT_TRUE(box->text().isEmpty());
        EXPECT_EQ(boxes.informed, QStringList{UiText("msgHotKeyInUse")});
    }
}

TEST_F(ShortcutBoxTest, TheSameCombinationIsRefusedInTheSameScopeOnly)
{
    // Precondition: Ctrl+B is already taken by the chat-bold box, so each row tests a clash with
    // it.
    ASSERT_EQ(dlg->box(hkiChatBold)->text(), QStringLiteral("Ctrl+B"));
    const struct {
        HotkeyId box;
        bool refused;
    } rows[] = {{hkiSignOut, true},
                {hkiOpenMain, true},
                {hkiSendMail, false},
                // now taken by mhkSendMail in the menu commands' scope
                {hkiMultiWall, true}};
    // A refused box is emptied with exactly one message. An accepted box keeps "Ctrl+B" and shows
    // nothing.
    for (const auto &r : rows) {
        ShortcutBox *box = dlg->box(r.box);
        SCOPED_TRACE(box->objectName().toStdString());
        boxes.informed.clear();
        QTest::keyPress(box, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(box, Qt::Key_B, Qt::ControlModifier);
        QTest::keyRelease(box, Qt::Key_Control, {});
        leave(box);
        EXPECT_EQ(box->text().isEmpty(), r.refused);
        EXPECT_EQ(boxes.informed.size(), r.refused ? 1 : 0);
    }
    // The stored form "Shift+Ctrl+E" and the captured "Ctrl+Shift+E" are not the same text.
    ASSERT_EQ(dlg->box(hkiMultiMail)->text(), QStringLiteral("Shift+Ctrl+E"));
    // The recommend box captures "Ctrl+Shift+E", which matches the multi-mail box's stored
    // "Shift+Ctrl+E" only as keys, not as text. Because the comparison is by text, nothing clashes
    // and the box keeps its capture.
    ShortcutBox *box = dlg->box(hkiRecommend);
    QTest::keyPress(box, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(box, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyPress(box, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyRelease(box, Qt::Key_Control, {});
    // Cleared after the presses, so only the check made on leaving is counted.
    boxes.informed.clear();
    leave(box);
    EXPECT_EQ(box->text(), QStringLiteral("Ctrl+Shift+E"));
    EXPECT_TRUE(boxes.informed.isEmpty());
}

TEST_F(ShortcutBoxTest, CapturedCombinationsReachTheTableOnOk)
{
    // Each row gives the box, the key it captures, and the value the hotkey table must hold after
    // OK. That value is the modifier bits ORed with the key's code, for example kCtrlBit | kAltBit
    // | 'K' for Ctrl+Alt+K.
    const struct {
        HotkeyId box;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint32_t shortcut;
    } rows[] = {
        {hkiOpenMain, Qt::Key_F9, {}, 0x78},
        {hkiOpenChat, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, kCtrlBit | kAltBit | 'K'},
        // The symbols as the layout gives them, not as the keys of a US keyboard.
        {hkiCheckUpdate, Qt::Key_Exclam, Qt::ShiftModifier, kShiftBit | LayoutKey(u'!')},
        {hkiChatUnderline, Qt::Key_Period, Qt::ControlModifier, kCtrlBit | 0xBE},
        {hkiLoadHomePage, Qt::Key_Ampersand, Qt::AltModifier, kAltBit | LayoutKey(u'&')},
        {hkiRecommend, Qt::Key_Eacute, Qt::AltModifier, kAltBit | LayoutKey(u'\u00C9')},
    };
    // Each box is cleared, given one press and release, then left, so that the leaving check runs
    // before OK.
    for (const auto &r : rows) {
        ShortcutBox *box = dlg->box(r.box);
        box->clear();
        QTest::keyPress(box, r.key, r.modifiers);
        QTest::keyRelease(box, r.key, {});
        leave(box);
    }
    // A refusal here would have emptied a box, and its table entry would then not match the
    // expected shortcut.
    EXPECT_TRUE(boxes.informed.isEmpty()) << boxes.informed.join('|').toStdString();
    // Only OK writes the captured boxes into the hotkeys table. The loop that follows reads each
    // entry back, and names the box on a mismatch.
    QTest::mouseClick(dlg->PreferencesOKBtn, Qt::LeftButton);
    for (const auto &r : rows)
        EXPECT_EQ(hotkeys[r.box].Shortcut, r.shortcut) << kHotkeyInfo[r.box].boxName;
}
