#include "ui/preferences/ShortcutBox.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>

namespace parloo {

namespace {

// The modifier state after the event: a modifier key's own press or release counts.
void heldModifiers(const QKeyEvent *e, bool pressed, bool &shift, bool &ctrl, bool &alt)
{
    const Qt::KeyboardModifiers m = e->modifiers();
    shift = m & Qt::ShiftModifier;
    ctrl = m & Qt::ControlModifier;
    alt = m & Qt::AltModifier;
    switch (e->key()) {
    case Qt::Key_Shift:
        shift = pressed;
        break;
    case Qt::Key_Control:
        ctrl = pressed;
        break;
    case Qt::Key_Alt:
        alt = pressed;
        break;
    default:
        break;
    }
}

}  // namespace

ShortcutBox::ShortcutBox(const QString &name, QWidget *parent) : QLineEdit(parent)
{
    setObjectName(name);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void ShortcutBox::captureKeyDown(uint32_t key, bool shift, bool ctrl, bool alt)
{
    const uint32_t shortcut = ShortcutFromKey(key, shift, ctrl, alt);
    if ((shortcut & kModifierMask) != (m_last & kModifierMask) || !IsModifierKey(shortcut)) {
        const ShortcutDisplay shown = ShortcutText(shortcut);
        setText(shown.text);
        setCursorPosition(int(text().size()));
        m_last = shortcut;
        if (shown.notice != ShortcutNotice::None)
            Q_EMIT keyRefused(shown.notice);
    }
}

void ShortcutBox::captureKeyUp(bool shiftHeld, bool ctrlHeld, bool altHeld)
{
    if (shiftHeld || ctrlHeld || altHeld)
        return;
    if (m_last != 0 && IsModifierKey(m_last))
        clear();
    m_last = 0;
}

void ShortcutBox::keyPressEvent(QKeyEvent *e)
{
    bool shift, ctrl, alt;
    heldModifiers(e, true, shift, ctrl, alt);
    // The key as the keyboard layout means it: on a French keyboard Alt with the key that
    // types "&" is "Alt+&".
    captureKeyDown(KeyFromQtKey(e->key(), e->modifiers() & Qt::KeypadModifier), shift, ctrl, alt);
    e->accept();
}

void ShortcutBox::keyReleaseEvent(QKeyEvent *e)
{
    if (e->isAutoRepeat()) {
        e->accept();
        return;
    }
    bool shift, ctrl, alt;
    heldModifiers(e, false, shift, ctrl, alt);
    captureKeyUp(shift, ctrl, alt);
    e->accept();
}

void ShortcutBox::inputMethodEvent(QInputMethodEvent *e) { e->accept(); }

void ShortcutBox::contextMenuEvent(QContextMenuEvent *e) { e->accept(); }

void ShortcutBox::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    Q_EMIT left(this);
}

bool ShortcutBox::event(QEvent *e)
{
    // The window's own shortcuts do not fire while a combination is captured here; Tab still
    // moves on to the next control.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

}  // namespace parloo
