// The two system-wide hotkeys of the program object on Xvfb: another X client presses the
// combinations through XTEST, as a person's keyboard would, whichever window has the focus.
#include "ui/ProgramOnScreen.h"

#include "ui/preferences/ShortcutBox.h"
#include "ui/preferences/TOptionDlg.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

namespace parloo::test {
namespace {

constexpr uint32_t kAltL = 0xffe9, kShiftL = 0xffe1, kCapsLock = 0xffe5, kNumLock = 0xff7f,
                   kC = 'c';

// Another client of the X server: a keyboard through XTEST, and key grabs of its own.
class XClient {
public:
    XClient() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_c);
    }
    ~XClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }

    xcb_keycode_t code(uint32_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t c = codes ? codes[0] : 0;
        std::free(codes);
        return c;
    }

    // Presses the keys in order and lets them go in the opposite order.
    void press(const std::vector<uint32_t> &keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (uint32_t k : keysyms)
            codes.push_back(code(k));
        pressCodes(codes);
    }
    // The same by the keys' places on the keyboard, whatever the layout makes of them.
    void pressCodes(const std::vector<xcb_keycode_t> &codes)
    {
        for (xcb_keycode_t c : codes)
            xcb_test_fake_input(m_c, XCB_KEY_PRESS, c, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(m_c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    bool grab(uint32_t keysym, uint16_t modifiers)
    {
        xcb_generic_error_t *error =
            xcb_request_check(m_c, xcb_grab_key_checked(m_c, 1, m_root, modifiers, code(keysym),
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t *m_symbols = nullptr;
};

class GlobalHotkeysOnX11 : public ProgramOnScreen {};

TEST_F(GlobalHotkeysOnX11, OpenMainBringsTheHiddenMainWindowBack)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    EXPECT_EQ(form().HotkeyOpenMain, 1);
    EXPECT_EQ(form().HotkeyOpenChat, 2);
    XClient keyboard;
    form().hide();  // as closing it does when the desktop has a tray
    ASSERT_TRUE(WaitUi([&] { return !form().isVisible(); }));
    keyboard.press({kAltL, kC});
    ASSERT_TRUE(WaitUi([&] { return form().isVisible() && form().isActiveWindow(); }, 5000));

    // With Caps Lock on the same combination still reaches the program.
    form().hide();
    ASSERT_TRUE(WaitUi([&] { return !form().isVisible(); }));
    keyboard.press({kCapsLock});
    keyboard.press({kAltL, kC});
    const bool shown = WaitUi([&] { return form().isVisible(); }, 5000);
    keyboard.press({kCapsLock});
    EXPECT_TRUE(shown);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(GlobalHotkeysOnX11, OpenChatRaisesTheConversationWindowOnly)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    XClient keyboard;
    // A hidden conversation window stays hidden. The keys reach the program in order: once the
    // main window's combination pressed after it has brought that window back, this one has
    // been handled too.
    form().hide();  // as closing it does when the desktop has a tray
    ASSERT_TRUE(WaitUi([&] { return !form().isVisible(); }));
    keyboard.press({kAltL, kShiftL, kC});
    keyboard.press({kAltL, kC});
    ASSERT_TRUE(WaitUi([&] { return form().isVisible(); }, 5000));
    EXPECT_FALSE(chat().isVisible());

    chat().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat()));
    form().activateWindow();
    ASSERT_TRUE(WaitUi([&] { return form().isActiveWindow(); }, 5000));
    keyboard.press({kNumLock});  // and with Num Lock on
    keyboard.press({kAltL, kShiftL, kC});
    const bool raised = WaitUi([&] { return chat().isActiveWindow(); }, 5000);
    keyboard.press({kNumLock});
    EXPECT_TRUE(raised);
}

TEST_F(GlobalHotkeysOnX11, CombinationHeldByAnotherProgramIsLeftSilently)
{
    XClient other;
    ASSERT_TRUE(other.grab(kC, XCB_MOD_MASK_1));  // Alt+C, before the program starts
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    EXPECT_EQ(form().HotkeyOpenMain, 0);
    EXPECT_EQ(form().HotkeyOpenChat, 2);  // the other one is the program's
    EXPECT_TRUE(boxes.shown.isEmpty());

    // A switched-off entry gives its combination back to the X server at once.
    EXPECT_FALSE(other.grab(kC, XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT));
    program->hotkeys()[hkiOpenChat].Enabled = false;
    program->ApplyHotkeysEverywhere();
    EXPECT_EQ(form().HotkeyOpenChat, 0);
    EXPECT_TRUE(other.grab(kC, XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT));
}

// Key codes of a PC keyboard (evdev), by place: what they type depends on the layout.
constexpr xcb_keycode_t kCodeAltL = 64, kCodeControlL = 37, kCodeRow1 = 10, kCodeRow2 = 11,
                        kCodeQ = 24, kCodeY = 29, kCodeMinus = 20, kCodeBackslash = 51;

// The X server's keyboard layout for the length of a test (setxkbmap); US again at the end.
class KeyboardLayout {
public:
    ~KeyboardLayout() { set(QStringLiteral("us")); }
    static bool set(const QString &layout)
    {
        return QProcess::execute(QStringLiteral("setxkbmap"), {layout}) == 0;
    }
};

TEST_F(GlobalHotkeysOnX11, ShortcutBoxesTakeTheKeyAsTheLayoutTypesIt)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    XClient keyboard;
    KeyboardLayout restore;
    TOptionDlg &prefs = program->preferences();
    form().Option1->trigger();
    ASSERT_TRUE(WaitUi([&] { return prefs.isVisible(); }));
    prefs.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prefs));
    ShortcutBox *box = prefs.box(hkiLoadHomePage);
    prefs.hotkeyChecks[hkiLoadHomePage]->setChecked(true);
    box->setFocus();
    const struct {
        const char *layout;
        xcb_keycode_t modifier;
        xcb_keycode_t key;
        const char *shown;
    } rows[] = {
        {"fr", kCodeAltL, kCodeRow1, "Alt+&"},
        {"fr", kCodeAltL, kCodeRow2, "Alt+\u00C9"},
        {"fr", kCodeControlL, kCodeQ, "Ctrl+A"},
        {"de", kCodeControlL, kCodeMinus, "Ctrl+\u00DF"},
        {"de", kCodeControlL, kCodeBackslash, "Ctrl+#"},
        {"de", kCodeControlL, kCodeY, "Ctrl+Z"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.layout) + " " + r.shown);
        ASSERT_TRUE(KeyboardLayout::set(QLatin1String(r.layout))) << "setxkbmap";
        const QString shown = QString::fromUtf8(r.shown);
        // The program reads the new layout when the server announces it: until then a press
        // still has the old meaning, and the press is made again.
        WaitUi(
            [&] {
                box->clear();
                keyboard.pressCodes({r.modifier, r.key});
                return WaitUi([&] { return !box->text().endsWith(u'+') && !box->text().isEmpty(); },
                              500) &&
                       box->text() == shown;
            },
            10000);
        EXPECT_EQ(box->text(), shown);
    }

    // What was captured works: on the French keyboard Alt with the key that types "&"
    // minimizes the windows once the combination is that command's.
    ASSERT_TRUE(KeyboardLayout::set(QStringLiteral("fr")));
    prefs.reject();
    program->hotkeys()[hkiMinimizeChat].Shortcut = TextToShortcut(QStringLiteral("Alt+&"));
    program->ApplyHotkeysEverywhere();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    EXPECT_TRUE(WaitUi(
        [&] {
            keyboard.pressCodes({kCodeAltL, kCodeRow1});
            return WaitUi([&] { return form().isMinimized(); }, 500);
        },
        10000));
}

}  // namespace
}  // namespace parloo::test
