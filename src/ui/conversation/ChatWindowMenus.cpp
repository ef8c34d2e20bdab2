// TChatDlg: the edit menu of the message box, and the keyboard: the eight commands' shortcuts,
// the controls of the active page they click, and the routing of every key of the window.
#include "ui/conversation/ChatWindow.h"

#include "settings/HotkeyKeys.h"
#include "ui/conversation/ChatKeys.h"
#include "ui/conversation/ConversationPage.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>

namespace parloo {

// --- context menu -------------------------------------------------------------------------

void TChatDlg::RichEdit1ContextPopup(TConversationPage *page)
{
    // Without a page there is nothing to look at, so the items keep whatever state the last popup
    // gave them.
    if (!page)
        return;
    TChatInput *input = page->RichEdit1;
    const bool selection = input->textCursor().hasSelection();
    // Each item is enabled again every time the menu opens, because the selection, the undo
    // history and the clipboard all change between popups. Paste needs text on the clipboard, and
    // a clipboard with no mime data counts as empty.
    Undo1->setEnabled(input->document()->isUndoAvailable());
    Cut1->setEnabled(selection);
    Copy1->setEnabled(selection);
    Delete1->setEnabled(selection);
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    Paste1->setEnabled(clip && clip->hasText());
}

// These commands act on the active page's message box, not on the page whose menu was opened. With
// no page they do nothing.
void TChatDlg::Undo1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->undo();
}
void TChatDlg::Cut1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->cut();
}
void TChatDlg::Copy1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->copy();
}
void TChatDlg::Delete1Click()
{
    // Delete removes the selection without touching the clipboard. The cursor returned is a copy,
    // but it still edits the box's document.
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->textCursor().removeSelectedText();
}
void TChatDlg::Paste1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->paste();
}
void TChatDlg::SelectAll1Click()
{
    if (TConversationPage *page = ActivePage())
        page->RichEdit1->selectAll();
}

// --- actions and keyboard -----------------------------------------------------------------

QWidget *TChatDlg::FindPanelControl(const QString &caption) const
{
    TConversationPage *page = ActivePage();
    if (!page)
        return nullptr;
    // Only direct children of the active page's two panels are searched, and each child is tried
    // as a label before a button. The first exact caption match wins, so widgets nested deeper are
    // never found.
    for (QFrame *panel : {page->toppanel, page->bottompanel}) {
        for (QObject *child : panel->children()) {
            if (auto *label = qobject_cast<QLabel *>(child); label && label->text() == caption)
                return label;
            if (auto *button = qobject_cast<QAbstractButton *>(child);
                button && button->text() == caption)
                return button;
        }
    }
    return nullptr;
}

void TChatDlg::ClickPanelControl(const QString &caption)
{
    QWidget *control = FindPanelControl(caption);
    // A disabled control is not clicked, so a shortcut cannot do what the greyed control would
    // refuse.
    if (!control || !control->isEnabled())
        return;
    // A link label has no click(), so its clicked signal is emitted directly. It is tested before
    // the button case.
    if (auto *link = qobject_cast<TLinkLabel *>(control))
        Q_EMIT link->clicked();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->click();
}

void TChatDlg::ApplyChatShortcuts(const HotkeyTable &table)
{
    // Position i of the array is bound to m_actions[i], so the hotkey entries must be listed in
    // the same order as the actions.
    ApplyChatShortcuts(std::array<uint32_t, ActionCount>{
        CommandShortcut(table[hkiOpenHistory]), CommandShortcut(table[hkiSaveChat]),
        CommandShortcut(table[hkiClearChat]), CommandShortcut(table[hkiNextTab]),
        CommandShortcut(table[hkiPreviousTab]), CommandShortcut(table[hkiChatBold]),
        CommandShortcut(table[hkiChatUnderline]), CommandShortcut(table[hkiMinimizeChat])});
}

void TChatDlg::ApplyChatShortcuts(const std::array<uint32_t, ActionCount> &shortcuts)
{
    // The raw values are kept so that RunShortcutAction and RouteKey can compare keys without key
    // sequences. A zero entry means no shortcut and is skipped by both.
    m_shortcuts = shortcuts;
    for (int i = 0; i < ActionCount; ++i)
        m_actions[i]->setShortcut(ShortcutKeySequence(shortcuts[i]));
}

bool TChatDlg::RunShortcutAction(int key, int modifiers)
{
    for (int i = 0; i < ActionCount; ++i) {
        if (!m_shortcuts[i])
            continue;
        int actionKey = 0, actionModifiers = 0;
        SplitShortcut(m_shortcuts[i], actionKey, actionModifiers);
        // The first action whose stored key and modifiers both equal the pressed ones is
        // triggered. Later duplicates are never reached.
        if (actionKey == key && actionModifiers == modifiers) {
            m_actions[i]->trigger();
            return true;
        }
    }
    return false;
}

bool TChatDlg::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Only key presses in widgets of this window are routed. Returning true consumes the key,
        // so the focused widget, such as the message box, never receives it.
        if (w && w->window() == this && RouteKey(watched, static_cast<QKeyEvent *>(e)))
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

bool TChatDlg::RouteKey(QObject *, QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool keypad = mods & Qt::KeypadModifier;
    const int vk = VirtualKeyFromQtKey(key->key(), keypad);
    // Ctrl+digit selects page 1 to 9, Ctrl+Alt+digit page 10 to 19 (Ctrl+0 none).
    if ((mods & Qt::ControlModifier) && vk >= '0' && vk <= '9') {
        // Ctrl+3 gives n = 3 and selects Page(2), while Ctrl+Alt+3 gives 13 and selects Page(12).
        // When n is out of range, the key falls through to the command table.
        const int n = (vk - '0') + ((mods & Qt::AltModifier) ? 10 : 0);
        if (n >= 1 && n <= PageCount()) {
            SetActivePageFromCode(Page(n - 1));
            return true;
        }
    }
    // Any key the table holds is a command, a function key without modifiers as well as a
    // Ctrl or Alt combination; the keypad digits are the digits (as the stored text writes them).
    const QKeyCombination pressed(
        mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), Qt::Key(key->key()));
    // Dropping the keypad and other modifiers makes a keypad digit equal the plain digit stored in
    // the table. The first matching action wins.
    for (int i = 0; i < ActionCount; ++i) {
        if (m_shortcuts[i] && ShortcutKeyCombination(m_shortcuts[i]) == pressed) {
            m_actions[i]->trigger();
            return true;
        }
    }
    // Returning false lets the key go on to the widget it was meant for.
    return false;
}

}  // namespace parloo
