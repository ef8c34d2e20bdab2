#pragma once
// A stored shortcut (Windows virtual-key code with the Shift, Ctrl and Alt bits) as the key
// combination Qt names, for the windows' key sequences and the system-wide key grabs.
#include <QKeyCombination>
#include <cstdint>

namespace parloo {

// The Qt key of a virtual-key code; Qt::Key_unknown for a code without one. The keypad
// digits give the digits themselves (the stored text form writes them that way too).
Qt::Key QtKeyFromVirtualKey(uint8_t virtualKey);

// The shortcut as a Qt key combination; Qt::Key_unknown as its key for 0, a modifier key
// alone, or a key Qt cannot name.
QKeyCombination ShortcutKeyCombination(uint32_t shortcut);

}  // namespace parloo
