/*
 * Turns a stored shortcut into the Qt key combination that window key sequences and system-wide
 * grabs use. The low byte goes through QtKeyFromVirtualKey, a layout key's character is used as
 * Qt's key directly, and the Shift, Ctrl and Alt bits become Qt modifiers.
 */
#include "settings/HotkeyKeys.h"

#include "settings/Hotkeys.h"

namespace parloo {

namespace {

struct KeyPair {
    uint8_t vk;
    Qt::Key qt;
};

// Codes that the ranges in QtKeyFromVirtualKey do not cover. The table is searched in order, so
// the first entry for a code wins. Two codes can give one Qt key: 0x6D and 0xBD both give
// Key_Minus.
constexpr KeyPair kKeys[] = {
    {0x08, Qt::Key_Backspace},
    {0x09, Qt::Key_Tab},
    {0x0C, Qt::Key_Clear},
    {0x0D, Qt::Key_Return},
    {0x13, Qt::Key_Pause},
    {0x14, Qt::Key_CapsLock},
    {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space},
    {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},
    {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},
    {0x2C, Qt::Key_Print},
    {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},
    {0x2F, Qt::Key_Help},
    {0x5D, Qt::Key_Menu},
    {0x6A, Qt::Key_Asterisk},
    {0x6B, Qt::Key_Plus},
    {0x6D, Qt::Key_Minus},
    {0x6E, Qt::Key_Period},
    {0x6F, Qt::Key_Slash},
    {0x90, Qt::Key_NumLock},
    {0x91, Qt::Key_ScrollLock},
    // The multimedia and browser keys.
    {0xA6, Qt::Key_Back},
    {0xA7, Qt::Key_Forward},
    {0xA8, Qt::Key_Refresh},
    {0xA9, Qt::Key_Stop},
    {0xAA, Qt::Key_Search},
    {0xAB, Qt::Key_Favorites},
    {0xAC, Qt::Key_HomePage},
    {0xAD, Qt::Key_VolumeMute},
    {0xAE, Qt::Key_VolumeDown},
    {0xAF, Qt::Key_VolumeUp},
    {0xB0, Qt::Key_MediaNext},
    {0xB1, Qt::Key_MediaPrevious},
    {0xB2, Qt::Key_MediaStop},
    {0xB3, Qt::Key_MediaTogglePlayPause},
    {0xB4, Qt::Key_LaunchMail},
    {0xB5, Qt::Key_LaunchMedia},
    {0xB6, Qt::Key_Launch0},
    {0xB7, Qt::Key_Launch1},
    // The punctuation keys of a US keyboard.
    {0xBA, Qt::Key_Semicolon},
    {0xBB, Qt::Key_Equal},
    {0xBC, Qt::Key_Comma},
    {0xBD, Qt::Key_Minus},
    {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},
    {0xC0, Qt::Key_QuoteLeft},
    {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash},
    {0xDD, Qt::Key_BracketRight},
    {0xDE, Qt::Key_Apostrophe},
};

}  // namespace

Qt::Key QtKeyFromVirtualKey(uint8_t vk)
{
    // Letter and digit codes equal their ASCII values, which are also Qt's key values, so the code
    // passes through unchanged.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return Qt::Key(vk);
    // Keypad digits map onto Qt's plain digit keys, so 0x65 gives Key_0 + 5.
    if (vk >= 0x60 && vk <= 0x69)
        return Qt::Key(Qt::Key_0 + (vk - 0x60));
    // Twenty-four function keys counted from Key_F1, so 0x70 is F1 and 0x87 is F24.
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key(Qt::Key_F1 + (vk - 0x70));
    for (const KeyPair &k : kKeys)
        if (k.vk == vk)
            return k.qt;
    return Qt::Key_unknown;
}

QKeyCombination ShortcutKeyCombination(uint32_t shortcut)
{
    const uint8_t vk = shortcut & 0xFF;
    const char16_t character = LayoutCharacter(shortcut);
    // There is nothing to bind, or a modifier was pressed alone, so an empty combination is
    // returned.
    if ((!vk && !character) || IsModifierKey(shortcut))
        return {};
    // A layout's key is Qt's key of its character (the upper-case letter for a letter).
    const Qt::Key key = vk ? QtKeyFromVirtualKey(vk) : Qt::Key(character);
    if (key == Qt::Key_unknown)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (shortcut & kShiftBit)
        modifiers |= Qt::ShiftModifier;
    if (shortcut & kCtrlBit)
        modifiers |= Qt::ControlModifier;
    if (shortcut & kAltBit)
        modifiers |= Qt::AltModifier;
    return QKeyCombination(modifiers, key);
}

}  // namespace parloo
