#pragma once
// A stored shortcut as the key sequence of a window command.
#include "settings/HotkeyKeys.h"

#include <QKeySequence>

namespace parloo {

// Empty for 0, a modifier key alone or a key Qt cannot name.
inline QKeySequence ShortcutKeySequence(uint16_t shortcut)
{
    const QKeyCombination keys = ShortcutKeyCombination(shortcut);
    if (keys.key() == Qt::Key_unknown)
        return {};
    return QKeySequence(keys);
}

}  // namespace parloo
