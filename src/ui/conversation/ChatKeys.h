#pragma once
// Key codes of the shortcut table (Windows virtual-key codes with the Shift 0x2000, Ctrl
// 0x4000, Alt 0x8000 bits) and Qt's keys.
#include "ui/common/ShortcutKeys.h"

#include <QKeySequence>
#include <Qt>
#include <cstdint>

namespace parloo {

// Windows virtual-key code of a Qt key; 0 when it has none.
int VirtualKeyFromQtKey(int qtKey, bool keypad = false);
// Hotkey modifier mask of Qt modifiers: Alt 1, Ctrl 2, Shift 4.
int HotkeyModifiersFromQt(Qt::KeyboardModifiers modifiers);
// Splits a shortcut into its key code and its hotkey modifier mask.
void SplitShortcut(uint32_t shortcut, int &key, int &modifiers);

}  // namespace parloo
