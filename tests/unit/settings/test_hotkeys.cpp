/*
 * Tests how a hotkey shortcut, modifier bits OR'd onto a key code, is written as text, read back,
 * shown while being captured, split into platform hotkey flags, turned into Qt key combinations
 * and kept in the registry. The stored text is what ShortcutToText writes and TextToShortcut
 * reads, and the reader also takes looser input, while ShortcutText is the capture box's display
 * with its notices. DefaultHotkeys, kHotkeyInfo and the Load and Save functions share one table of
 * kHotkeyCount entries, each a shortcut plus an enabled switch. Keys that a keyboard layout adds
 * outside the virtual-key codes carry their character and go through the same functions.
 */
#include "platform/RegistryStore.h"
#include "settings/HotkeyKeys.h"
#include "settings/Hotkeys.h"
#include "settings/OptionsStore.h"

#include <gtest/gtest.h>

using namespace parloo;

namespace {
// Short names for the modifier bits, so each row reads like its key: S | A | 'C' is Shift+Alt+C.
constexpr uint16_t S = kShiftBit, C = kCtrlBit, A = kAltBit;
}

TEST(ShortcutTextForm, WrittenAndReadBack)
{
    // shortcut, stored text
    const std::pair<uint16_t, const char *> rows[] = {
        {A | 'C', "Alt+C"},
        {S | A | 'C', "Shift+Alt+C"},
        {S | C | A | 'Z', "Shift+Ctrl+Alt+Z"},
        {C | '5', "Ctrl+5"},
        {C | 0x70, "Ctrl+F1"},
        {0x87, "F24"},
        {C | 0x08, "Ctrl+BkSp"},
        {A | 0x09, "Alt+Tab"},
        {0x1B, "Esc"},
        {C | 0x0D, "Ctrl+Enter"},
        {C | 0x20, "Ctrl+Space"},
        {C | 0x21, "Ctrl+PgUp"},
        {C | 0x22, "Ctrl+PgDn"},
        {C | 0x23, "Ctrl+End"},
        {C | 0x24, "Ctrl+Home"},
        {A | 0x25, "Alt+Left"},
        {A | 0x26, "Alt+Up"},
        {A | 0x27, "Alt+Right"},
        {A | 0x28, "Alt+Down"},
        {S | 0x2D, "Shift+Ins"},
        {S | 0x2E, "Shift+Del"},
        {C | 0xBC, "Ctrl+,"},
        {C | 0x6B, "Ctrl+Num +"},
        {A | 0xAF, "Alt+Volume Up (MM)"},
        {0, ""},
    };
    // Each row must convert both ways, so only forms that read back to the same code belong in the
    // table; the keypad digit after it is written as a plain digit and would read back as the
    // non-keypad code, so it is checked in one direction only. Modifiers are written in Shift,
    // Ctrl, Alt order, and 0 is the empty text.
    for (const auto &[shortcut, text] : rows) {
        EXPECT_EQ(ShortcutToText(shortcut), QLatin1String(text)) << text;
        EXPECT_EQ(TextToShortcut(QLatin1String(text)), shortcut) << text;
    }
    // Keypad digits are written as the digits themselves.
    EXPECT_EQ(ShortcutToText(C | 0x65), QStringLiteral("Ctrl+5"));
    // A key without a name has no text.
    EXPECT_EQ(ShortcutToText(C | 0xFF), QString());
}

TEST(ShortcutTextForm, ReadingIsLenient)
{
    // Reading ignores case, modifier order and surrounding spaces, and accepts the key names the
    // capture box shows; text without exactly one known key after the modifiers, or with an
    // unknown modifier, gives 0.
    const std::pair<const char *, uint16_t> rows[] = {
        {"Alt+Shift+C", S | A | 'C'},
        {"ctrl+shift+e", S | C | 'E'},
        {"ALT+CTRL+SHIFT+f5", S | C | A | 0x74},
        {"  Ctrl+P  ", C | 'P'},
        {"Ctrl+Shift+Alt+Z", S | C | A | 'Z'},  // the capture box's order
        {"Ctrl+Page Up", C | 0x21},  // the key names shown while capturing
        {"Ctrl+Num *", C | 0x6A},
        {"", 0},
        {"Ctrl+", 0},
        {"Ctrl+Shift+", 0},
        {"Ctrl+NoSuchKey", 0},
        {"Hyper+C", 0},
        {"Ctrl+F25", 0},
        {"Ctrl+CC", 0},
    };
    for (const auto &[text, shortcut] : rows)
        EXPECT_EQ(TextToShortcut(QString::fromUtf8(text)), shortcut) << text;
}

TEST(ShortcutCapture, KeyPartRules)
{
    struct Row {
        uint16_t shortcut;
        const char *text;
        ShortcutNotice notice;
    };
    using N = ShortcutNotice;
    // The capture display lists modifiers as Ctrl, Shift, Alt, unlike the stored text, and ends in
    // "+" while only modifiers are held; a modifier key without modifier bits shows nothing. A key
    // that cannot be used drops out of the text but its modifiers stay (Home under Ctrl gives
    // "Ctrl+"), keypad 5 gets its own notice with Num Lock on or off, and a code without a name
    // shows as "(unknown)" with no notice.
    const Row rows[] = {
        {C | 'E', "Ctrl+E", N::None},
        {C | S | A | 'E', "Ctrl+Shift+Alt+E", N::None},
        {C | 0x11, "Ctrl+", N::None},  // Ctrl held alone
        {C | S | 0x10, "Ctrl+Shift+", N::None},
        {0xA2, "", N::None},  // left Ctrl
        {0x5B, "", N::None},  // Windows key
        {C | 0x24, "Ctrl+", N::KeyCannotBeUsed},  // Home
        {0x08, "", N::KeyCannotBeUsed},
        {0x13, "", N::KeyCannotBeUsed},
        {0x20, "", N::KeyCannotBeUsed},
        {0x2E, "", N::KeyCannotBeUsed},
        {0x90, "", N::KeyCannotBeUsed},
        {A | 0x65, "Alt+", N::KeyCannotBeUsedFixed},  // keypad 5 with Num Lock on
        {0x0C, "", N::KeyCannotBeUsedFixed},  // keypad 5 with Num Lock off
        {C | 0xA6, "Ctrl+Backward (MM)", N::None},
        {0xB7, "App2 (MM)", N::None},
        {C | 0x70, "Ctrl+F1", N::None},
        {C | 0x6A, "Ctrl+Num *", N::None},
        {C | 0x0E, "Ctrl+(unknown)", N::None},
    };
    for (const Row &r : rows) {
        const ShortcutDisplay d = ShortcutText(r.shortcut);
        EXPECT_EQ(d.text, QLatin1String(r.text)) << std::hex << r.shortcut;
        EXPECT_EQ(d.notice, r.notice) << std::hex << r.shortcut;
    }
}

TEST(ShortcutParts, ModifiersAndKeys)
{
    // The flags are taken in Shift, Ctrl, Alt order: ('E', true, true, false) gives Shift+Ctrl+E.
    EXPECT_EQ(ShortcutFromKey('E', true, true, false), S | C | 'E');
    EXPECT_EQ(ShortcutFromKey('1', false, false, true), A | '1');
    // ToHotkeyModifiers splits a shortcut into its bare key and the platform's MOD_ flags, one
    // flag per modifier bit.
    const HotkeyParts p = ToHotkeyModifiers(S | C | A | 'C');
    EXPECT_EQ(p.key, 'C');
    EXPECT_EQ(p.modifiers, MOD_ALT | MOD_CONTROL | MOD_SHIFT);
    EXPECT_EQ(ToHotkeyModifiers(A | 'C').modifiers, MOD_ALT);
    EXPECT_EQ(ToHotkeyModifiers(C | 'C').modifiers, MOD_CONTROL);
    EXPECT_EQ(ToHotkeyModifiers(S | 'C').modifiers, MOD_SHIFT);
    // With the Ctrl bit set, IsModifierKey must answer from the key code alone: true for exactly
    // the listed codes, false for every other code below 256.
    for (int vk = 0; vk < 256; ++vk) {
        const bool modifier =
            vk == 16 || vk == 17 || vk == 18 || vk == 91 || vk == 92 || (vk >= 160 && vk <= 165);
        EXPECT_EQ(IsModifierKey(uint16_t(C | vk)), modifier) << vk;
    }
}

TEST(HotkeyDefaults, TheTwentyEntries)
{
    const HotkeyTable t = DefaultHotkeys();
    // Twenty defaults in table order, all enabled; Ctrl+U sits at both position 10 and position
    // 19, so defaults need not differ.
    const uint16_t expected[kHotkeyCount] = {A | 'C', S | A | 'C', C | 'P',     C | 'L', C | 'O',
                                             C | 'S', C | 'Q',     C | 'M',     A | '2', A | '1',
                                             C | 'U', C | 'H',     C | 'A',     C | 'R', C | 'E',
                                             C | 'W', S | C | 'E', S | C | 'W', C | 'B', C | 'U'};
    for (int i = 0; i < kHotkeyCount; ++i) {
        EXPECT_EQ(t[i].Shortcut, expected[i]) << kHotkeyInfo[i].valueName;
        EXPECT_TRUE(t[i].Enabled) << kHotkeyInfo[i].valueName;
    }
    EXPECT_STREQ(kHotkeyInfo[hkiOpenMain].boxName, "hkOpenMain");
    EXPECT_STREQ(kHotkeyInfo[hkiChatUnderline].switchName, "isUseChatUnderline");
    EXPECT_STREQ(kHotkeyInfo[hkiCheckUpdate].boxName, "mhkUpdate");
}

TEST(HotkeyRegistry, SavedAndLoaded)
{
    MemoryRegistryStore registry;
    HotkeyTable t;
    LoadHotkeys(registry, t);
    EXPECT_EQ(t, DefaultHotkeys());  // no key: every default

    t[hkiSignOut] = {uint16_t(C | S | 'X'), true};
    t[hkiChatBold].Enabled = false;  // off, but the combination is kept
    // Saving writes every shortcut as a string in table order, then every switch as a dword, 40
    // writes for the 20 entries; the disabled ChatBold still keeps its Ctrl+B text.
    SaveHotkeys(registry, t);
    const auto log = registry.writeLog();
    ASSERT_EQ(log.size(), 40);
    for (int i = 0; i < kHotkeyCount; ++i) {
        EXPECT_EQ(log[i].name, QLatin1String(kHotkeyInfo[i].valueName));
        EXPECT_EQ(log[i].type, RegistryType::String);
        EXPECT_EQ(log[kHotkeyCount + i].name, QLatin1String(kHotkeyInfo[i].switchName));
        EXPECT_EQ(log[kHotkeyCount + i].type, RegistryType::Dword);
    }
    EXPECT_EQ(registry.value(kSettingsKey, QStringLiteral("OpenChat"))->text,
              QStringLiteral("Shift+Alt+C"));
    EXPECT_EQ(registry.value(kSettingsKey, QStringLiteral("SignOut"))->text,
              QStringLiteral("Shift+Ctrl+X"));
    EXPECT_EQ(registry.value(kSettingsKey, QStringLiteral("ChatBold"))->text,
              QStringLiteral("Ctrl+B"));

    HotkeyTable loaded;
    LoadHotkeys(registry, loaded);
    // Loading gives back the saved table unchanged, and CommandShortcut returns 0 for a disabled
    // entry but the shortcut of an enabled one.
    EXPECT_EQ(loaded, t);
    EXPECT_EQ(CommandShortcut(loaded[hkiChatBold]), 0);
    EXPECT_EQ(CommandShortcut(loaded[hkiSignOut]), C | S | 'X');
}

TEST(HotkeyRegistry, UnreadableValuesGiveNoShortcutOrKeepTheDefault)
{
    MemoryRegistryStore registry;
    // Each value is broken in its own way: text that does not parse, a dword where text is
    // expected, a switch stored as text, and a switch under an all-lower-case name.
    registry.setValue(kSettingsKey, QStringLiteral("OpenMain"),
                      RegistryValue::fromString(QStringLiteral("nonsense")));
    registry.setValue(kSettingsKey, QStringLiteral("OpenChat"), RegistryValue::fromDword(5));
    registry.setValue(kSettingsKey, QStringLiteral("isUseSaveChat"),
                      RegistryValue::fromString(QStringLiteral("0")));
    registry.setValue(kSettingsKey, QStringLiteral("isusenexttab"), RegistryValue::fromDword(0));
    HotkeyTable t;
    LoadHotkeys(registry, t);
    EXPECT_EQ(t[hkiOpenMain].Shortcut, 0);  // text that does not parse
    EXPECT_EQ(t[hkiOpenChat].Shortcut, S | A | 'C');  // another type: skipped
    // The switch stored as text is skipped and stays on, while the dword 0 under the lower-case
    // name is still read and turns NextTab off.
    EXPECT_TRUE(t[hkiSaveChat].Enabled);
    EXPECT_FALSE(t[hkiNextTab].Enabled);
}

TEST(HotkeyKeys, QtKeysGiveTheVirtualKeyCodesOfTheTable)
{
    const struct {
        int qtKey;
        bool keypad;
        uint8_t vk;
    } rows[] = {
        {Qt::Key_E, false, 'E'},          {Qt::Key_5, false, '5'},
        {Qt::Key_5, true, 0x65},          {Qt::Key_0, true, 0x60},
        {Qt::Key_F1, false, 0x70},        {Qt::Key_F12, false, 0x7B},
        {Qt::Key_F24, false, 0x87},       {Qt::Key_Home, false, 0x24},
        {Qt::Key_Home, true, 0x24},       {Qt::Key_Backspace, false, 0x08},
        {Qt::Key_Return, false, 0x0D},    {Qt::Key_Enter, true, 0x0D},
        {Qt::Key_Control, false, 0x11},   {Qt::Key_Shift, false, 0x10},
        {Qt::Key_Alt, false, 0x12},       {Qt::Key_Super_L, false, 0x5B},
        {Qt::Key_Asterisk, true, 0x6A},   {Qt::Key_Exclam, false, '1'},
        {Qt::Key_Semicolon, false, 0xBA}, {Qt::Key_MediaNext, false, 176},
        {Qt::Key_Launch1, false, 183},    {Qt::Key_NumLock, false, 0x90},
        {Qt::Key_unknown, false, 0},
    };
    // The keypad flag turns digits into keypad codes (Key_5 gives 0x65, Key_0 gives 0x60) but
    // leaves Home and Enter on their usual codes; Key_Exclam gives '1', and an unknown key gives
    // 0.
    for (const auto &r : rows)
        EXPECT_EQ(QtKeyToVirtualKey(r.qtKey, r.keypad), r.vk) << std::hex << r.qtKey;
}

TEST(HotkeyKeys, ConflictCheckTellsTheTwoScopesAndCtrlDigits)
{
    const QList<ShortcutBoxText> boxes = {
        {QStringLiteral("hkBold"), QStringLiteral("Ctrl+B")},
        {QStringLiteral("mhkUpdate"), QStringLiteral("Ctrl+U")},
        {QStringLiteral("hkUnderline"), QStringLiteral("Ctrl+U")},
        {QStringLiteral("hkSignout"), QStringLiteral("Shift+Ctrl+E")},
        {QStringLiteral("hkMinimize"), QString()},
    };
    const struct {
        const char *name;
        const char *text;
        bool inUse;
    } rows[] = {
        {"hkSignout", "Ctrl+B", true},  // the same text in the same scope
        {"mhkSendMail", "Ctrl+B", false},  // the other scope
        {"hkBold", "Ctrl+B", false},  // never compared with itself
        {"mhkLoadAbout", "Ctrl+U", true},
        {"hkOpenMain", "Ctrl+Shift+E", false},  // shown in another order: not the same text
        {"hkOpenMain", "Ctrl+5", true},  // Ctrl with a digit, in any box
        {"mhkHomepage", "Ctrl+0", true},
        {"hkOpenMain", "Ctrl+Shift+5", false},
        {"hkOpenMain", "Alt+5", false},
        {"hkOpenMain", "F5", false},
    };
    // The rows treat hk and mhk names as two scopes, and texts are compared as written. Only Ctrl
    // with a digit and no other modifier is refused in every box; Ctrl+Shift+5, Alt+5 and F5 pass
    // while no box holds them.
    for (const auto &r : rows)
        EXPECT_EQ(IsShortcutInUse({QLatin1String(r.name), QLatin1String(r.text)}, boxes), r.inUse)
            << r.name << " " << r.text;
}

// The stored shortcut as the key combination the windows and the key grabs use.
TEST(ShortcutKeys, QtCombinationOfStoredShortcut)
{
    // Modifier bits come back as Qt's modifier flags and the code as Qt's key; keypad digits come
    // back as plain digits, and the shortcuts listed after the table, which have no key to press,
    // give Key_unknown.
    const Qt::KeyboardModifiers Sh = Qt::ShiftModifier, Ct = Qt::ControlModifier,
                                Al = Qt::AltModifier, none = Qt::NoModifier;
    // shortcut, modifiers, key
    const std::tuple<uint16_t, Qt::KeyboardModifiers, Qt::Key> rows[] = {
        {A | 'C', Al, Qt::Key_C},
        {S | A | 'C', Sh | Al, Qt::Key_C},
        {S | C | 'E', Sh | Ct, Qt::Key_E},
        {S | C | A | 'Z', Sh | Ct | Al, Qt::Key_Z},
        {A | '2', Al, Qt::Key_2},
        {0x70, none, Qt::Key_F1},  // a function key alone
        {0x75, none, Qt::Key_F6},
        {S | 0x87, Sh, Qt::Key_F24},
        {C | 0x60, Ct, Qt::Key_0},  // keypad 0 is stored and read back as the digit
        {C | 0x69, Ct, Qt::Key_9},
        {C | 0x08, Ct, Qt::Key_Backspace},
        {A | 0x09, Al, Qt::Key_Tab},
        {0x1B, none, Qt::Key_Escape},
        {C | 0x0D, Ct, Qt::Key_Return},
        {C | 0x20, Ct, Qt::Key_Space},
        {C | 0x21, Ct, Qt::Key_PageUp},
        {C | 0x22, Ct, Qt::Key_PageDown},
        {C | 0x23, Ct, Qt::Key_End},
        {C | 0x24, Ct, Qt::Key_Home},
        {A | 0x25, Al, Qt::Key_Left},
        {A | 0x26, Al, Qt::Key_Up},
        {A | 0x27, Al, Qt::Key_Right},
        {A | 0x28, Al, Qt::Key_Down},
        {S | 0x2D, Sh, Qt::Key_Insert},
        {S | 0x2E, Sh, Qt::Key_Delete},
        {0x13, none, Qt::Key_Pause},
        {C | 0x6B, Ct, Qt::Key_Plus},
        {C | 0xBC, Ct, Qt::Key_Comma},
        {C | 0xBD, Ct, Qt::Key_Minus},
        {C | 0xDE, Ct, Qt::Key_Apostrophe},
        {A | 0xAF, Al, Qt::Key_VolumeUp},
        {0xB3, none, Qt::Key_MediaTogglePlayPause},
    };
    for (const auto &[shortcut, modifiers, key] : rows) {
        const QKeyCombination keys = ShortcutKeyCombination(shortcut);
        EXPECT_EQ(keys.key(), key) << std::hex << shortcut;
        EXPECT_EQ(keys.keyboardModifiers(), modifiers) << std::hex << shortcut;
    }
    // Nothing to press: no shortcut, a modifier alone, a code without a key.
    for (uint16_t shortcut :
         {uint16_t(0), uint16_t(C), uint16_t(C | 0x11), uint16_t(S | 0x10), uint16_t(A | 0xA4),
          uint16_t(0x5B), uint16_t(C | 0x07), uint16_t(C | 0xFF)})
        EXPECT_EQ(ShortcutKeyCombination(shortcut).key(), Qt::Key_unknown) << std::hex << shortcut;
}

TEST(ShortcutKeys, EveryDefaultHasAKey)
{
    const HotkeyTable table = DefaultHotkeys();
    // Runs over the whole default table, so a default added without a Qt key fails here.
    for (int i = 0; i < kHotkeyCount; ++i)
        EXPECT_NE(ShortcutKeyCombination(table[i].Shortcut).key(), Qt::Key_unknown)
            << kHotkeyInfo[i].valueName;
}

TEST(ShortcutKeys, TheLayoutsOwnKeysKeepTheirCharacter)
{
    // Qt's key of a press is what the layout types with the key: a French keyboard's "&", "é"
    // and ")", a German one's "ß" and "#". Each stays that key in every form, and the
    // combination given back to Qt is the one the layout produces again.
    const struct {
        int qtKey;
        uint32_t modifiers;
        const char *shown;
        Qt::Key key;
    } rows[] = {
        {Qt::Key_Ampersand, kAltBit, "Alt+&", Qt::Key_Ampersand},
        {Qt::Key_Eacute, kAltBit, "Alt+\u00C9", Qt::Key_Eacute},
        {Qt::Key_ParenRight, kCtrlBit, "Ctrl+)", Qt::Key_ParenRight},
        {Qt::Key_ssharp, kCtrlBit, "Ctrl+\u00DF", Qt::Key_ssharp},
        {Qt::Key_NumberSign, kCtrlBit | kShiftBit, "Ctrl+Shift+#", Qt::Key_NumberSign},
        {Qt::Key_Exclam, kShiftBit, "Shift+!", Qt::Key_Exclam},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.shown);
        const uint32_t key = KeyFromQtKey(r.qtKey, false);
        // Every check after this one relies on the key carrying a layout character, so the row
        // stops here if it does not.
        ASSERT_NE(LayoutCharacter(key), 0);
        const uint32_t shortcut = key | r.modifiers;
        EXPECT_EQ(ShortcutText(shortcut).text, QString::fromUtf8(r.shown));
        EXPECT_EQ(ShortcutText(shortcut).notice, ShortcutNotice::None);
        // Both texts must read back to the same code: the stored form and the form shown while
        // capturing.
        EXPECT_EQ(TextToShortcut(ShortcutToText(shortcut)), shortcut);
        EXPECT_EQ(TextToShortcut(QString::fromUtf8(r.shown)), shortcut);
        EXPECT_EQ(ShortcutKeyCombination(shortcut).key(), r.key);
        EXPECT_FALSE(IsModifierKey(shortcut));
    }
    // A letter typed in lower case reads as the key's upper-case name, like the Latin ones.
    EXPECT_EQ(TextToShortcut(QStringLiteral("Alt+\u00E9")), kAltBit | LayoutKey(u'\u00C9'));
    // Letters, digits and the keypad keep their virtual-key codes.
    EXPECT_EQ(KeyFromQtKey(Qt::Key_Z, false), uint32_t('Z'));
    EXPECT_EQ(KeyFromQtKey(Qt::Key_1, false), uint32_t('1'));
    EXPECT_EQ(KeyFromQtKey(Qt::Key_Plus, true), 0x6Bu);
    // Space also stays on its virtual-key code, 0x20, the value the tables above use for it.
    EXPECT_EQ(KeyFromQtKey(Qt::Key_Space, false), 0x20u);
    // A text stored by an earlier capture ("Ctrl+;") still gives the same key.
    EXPECT_EQ(ShortcutKeyCombination(TextToShortcut(QStringLiteral("Ctrl+;"))),
              QKeyCombination(Qt::ControlModifier, Qt::Key_Semicolon));
}
