#pragma once
// The twenty key bindings: their table, defaults and registry form, and the text forms of a
// key combination. A shortcut holds the Windows virtual-key code in the low byte and 0x2000
// Shift, 0x4000 Ctrl, 0x8000 Alt; 0 is no shortcut. A key that the keyboard layout names by a
// character of its own, and that has no fixed code (the "&" and "é" of a French keyboard, the
// "ß" and "#" of a German one), has 0 in the low byte and its character in the high 16 bits.
#include <QList>
#include <QString>
#include <array>
#include <cstdint>

namespace parloo {

class RegistryStore;

constexpr uint32_t kShiftBit = 0x2000;
constexpr uint32_t kCtrlBit = 0x4000;
constexpr uint32_t kAltBit = 0x8000;
constexpr uint32_t kModifierMask = 0xF000;

// Windows hotkey modifier mask bits.
constexpr uint32_t MOD_ALT = 1;
constexpr uint32_t MOD_CONTROL = 2;
constexpr uint32_t MOD_SHIFT = 4;

struct HotkeyEntry {
    uint32_t Shortcut = 0;
    bool Enabled = true;
    bool operator==(const HotkeyEntry &) const = default;
};

constexpr int kHotkeyCount = 20;
using HotkeyTable = std::array<HotkeyEntry, kHotkeyCount>;

// Entries by their place in the table.
enum HotkeyId {
    hkiOpenMain,
    hkiOpenChat,
    hkiOpenPreferences,
    hkiSignOut,
    hkiOpenHistory,
    hkiSaveChat,
    hkiClearChat,
    hkiMinimizeChat,
    hkiNextTab,
    hkiPreviousTab,
    hkiCheckUpdate,
    hkiLoadHomePage,
    hkiLoadAbout,
    hkiRecommend,
    hkiSendMail,
    hkiWriteWall,
    hkiMultiMail,
    hkiMultiWall,
    hkiChatBold,
    hkiChatUnderline
};

enum class HotkeyScope { SystemWide, MainWindow, ChatWindow, BothWindows };

struct HotkeyInfo {
    const char *valueName;  // registry value of the shortcut text
    const char *switchName;  // registry value of the on/off switch
    const char *defaultText;  // default shortcut in its stored text form
    HotkeyScope scope;
    const char *boxName;  // preferences key-capture box
    const char *checkBoxName;  // preferences switch
};

extern const std::array<HotkeyInfo, kHotkeyCount> kHotkeyInfo;

// Every default with every switch on.
HotkeyTable DefaultHotkeys();

// `key`: a virtual-key code, or a layout's key (LayoutKey).
uint32_t ShortcutFromKey(uint32_t key, bool shift, bool ctrl, bool alt);
// The key of a layout that types `c` (no modifiers).
constexpr uint32_t LayoutKey(char16_t c) { return uint32_t(c) << 16; }
// The character of a layout's key; 0 for a key with a virtual-key code.
inline char16_t LayoutCharacter(uint32_t shortcut) { return char16_t(shortcut >> 16); }
// The key of a key press as the keyboard layout means it (Qt's key): the letters, digits,
// function, keypad and named keys by their virtual-key code, any other key that types a
// character by that character. 0 for a key without either (a dead key).
uint32_t KeyFromQtKey(int qtKey, bool keypad);
struct HotkeyParts {
    uint8_t key;
    uint32_t modifiers;  // MOD_ALT | MOD_CONTROL | MOD_SHIFT
};
HotkeyParts ToHotkeyModifiers(uint32_t shortcut);
// Shift, Ctrl, Alt, the Windows keys, and the left/right Shift, Ctrl and Alt keys.
bool IsModifierKey(uint32_t shortcut);

// The text shown while a key is captured: the key part with "Ctrl+", "Shift+", "Alt+" before
// it. Some keys cannot be bound: the key part is then empty and `notice` says which message
// the capture box shows.
enum class ShortcutNotice {
    None,
    KeyCannotBeUsed,  // the language text "msgKeycannotuse"
    KeyCannotBeUsedFixed,  // the fixed English "This key cannot be used" (keypad digits)
};
struct ShortcutDisplay {
    QString text;
    ShortcutNotice notice = ShortcutNotice::None;
};
ShortcutDisplay ShortcutText(uint32_t shortcut);

// Our own stand-in for the Windows key names; empty for a key without a name.
QString KeyName(uint8_t virtualKey);

// The stored text form: "Shift+", "Ctrl+", "Alt+" in that order, then the key name; empty
// for 0 or a key without a name.
QString ShortcutToText(uint32_t shortcut);
// Reads a stored or shown text: prefixes in any order, case ignored; 0 when unreadable.
uint32_t TextToShortcut(const QString &text);

// The Windows virtual-key code of a Qt key (Qt::Key); `keypad` for a key of the numeric keypad.
// Shifted symbols of a US keyboard give the code of their key ("!" is the key 1). 0 for a key
// without a code.
uint8_t QtKeyToVirtualKey(int qtKey, bool keypad);

// One shortcut box of the preferences as the conflict check sees it: its name (the scope is
// told by the name: "hk" or "mhk") and the text it shows.
struct ShortcutBoxText {
    QString name;
    QString text;
};
// True when the box's text is Ctrl with a digit (those belong to the conversation window's
// tabs), or when another box of the same scope shows the very same text.
bool IsShortcutInUse(const ShortcutBoxText &box, const QList<ShortcutBoxText> &boxes);

// Defaults first, then every value present in "Software\\Facebook Chat Client".
void LoadHotkeys(RegistryStore &registry, HotkeyTable &table);
// The twenty shortcut texts in table order, then the twenty switches.
void SaveHotkeys(RegistryStore &registry, const HotkeyTable &table);

// The shortcut a window command gets: the entry's shortcut when it is on, else 0.
inline uint32_t CommandShortcut(const HotkeyEntry &e) { return e.Enabled ? e.Shortcut : 0; }

}  // namespace parloo
