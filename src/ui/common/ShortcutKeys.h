#pragma once
// A stored shortcut as the key sequence of a window command.
#include "settings/HotkeyKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace parloo {

// Empty for 0, a modifier key alone or a key Qt cannot name.
inline QKeySequence ShortcutKeySequence(uint32_t shortcut)
{
    const QKeyCombination keys = ShortcutKeyCombination(shortcut);
    if (keys.key() == Qt::Key_unknown)
        return {};
    return QKeySequence(keys);
}

// The standard editing keys of a text box as the desktop binds them: select all, copy, cut,
// paste, undo, redo.
inline bool IsEditingKey(const QKeyEvent &e)
{
    for (const QKeySequence::StandardKey k :
         {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
          QKeySequence::Undo, QKeySequence::Redo})
        if (e.matches(k))
            return true;
    return false;
}

}  // namespace parloo
