/*
 * Converts Qt key codes and modifiers into the shortcut table's virtual-key codes and hotkey
 * modifier mask, and splits a stored shortcut into those two parts.
 */
#include "ui/conversation/ChatKeys.h"

namespace parloo {

namespace {

struct KeyPair {
    int vk;
    int qt;
};

constexpr KeyPair kNamedKeys[] = {
    {8, Qt::Key_Backspace}, {9, Qt::Key_Tab},     {13, Qt::Key_Return},   {27, Qt::Key_Escape},
    {32, Qt::Key_Space},    {33, Qt::Key_PageUp}, {34, Qt::Key_PageDown}, {35, Qt::Key_End},
    {36, Qt::Key_Home},     {37, Qt::Key_Left},   {38, Qt::Key_Up},       {39, Qt::Key_Right},
    {40, Qt::Key_Down},     {45, Qt::Key_Insert}, {46, Qt::Key_Delete},
};

}  // namespace

int VirtualKeyFromQtKey(int qtKey, bool keypad)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? 0x60 + (qtKey - Qt::Key_0) : qtKey;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey;
    // Function keys run on from 0x70 for F1, so F5 gives 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    if (qtKey == Qt::Key_Enter)
        return 13;
    // Any key neither in a range above nor in the table falls through to 0.
    for (const KeyPair &k : kNamedKeys)
        if (k.qt == qtKey)
            return k.vk;
    return 0;
}

int HotkeyModifiersFromQt(Qt::KeyboardModifiers modifiers)
{
    int mask = 0;
    if (modifiers & Qt::AltModifier)
        mask |= 1;
    if (modifiers & Qt::ControlModifier)
        mask |= 2;
    if (modifiers & Qt::ShiftModifier)
        mask |= 4;
    return mask;
}

void SplitShortcut(uint32_t shortcut, int &key, int &modifiers)
{
    // The key code is the low byte. For example, 0x4041 gives key 0x41 and mask 2 (Ctrl).
    key = shortcut & 0xFF;
    modifiers = 0;
    if (shortcut & 0x8000)
        modifiers |= 1;
    if (shortcut & 0x4000)
        modifiers |= 2;
    if (shortcut & 0x2000)
        modifiers |= 4;
}

}  // namespace parloo
