#pragma once
// A key-capture box of the preferences' shortcut page: a key combination pressed in it is shown
// as text; the box's own editing never runs.
#include "settings/Hotkeys.h"

#include <QLineEdit>

namespace parloo {

class ShortcutBox : public QLineEdit {
    Q_OBJECT
public:
    explicit ShortcutBox(const QString &name, QWidget *parent = nullptr);

    // The shortcut last displayed (0: none remembered).
    uint32_t remembered() const { return m_last; }

    // A key pressed or released, as the box handles it (the events call these).
    // `key`: a virtual-key code, or a layout's key (LayoutKey).
    void captureKeyDown(uint32_t key, bool shift, bool ctrl, bool alt);
    void captureKeyUp(bool shiftHeld, bool ctrlHeld, bool altHeld);

Q_SIGNALS:
    // The pressed key cannot be bound; the dialog shows the message.
    void keyRefused(ShortcutNotice notice);
    // The focus left the box.
    void left(ShortcutBox *box);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool event(QEvent *e) override;

private:
    uint32_t m_last = 0;
};

}  // namespace parloo
