/*
 * Puts the checker's answers into text boxes and their context menus. A multi-line box gets a
 * SpellHighlighter on its document. A line box gets a LineMarks child that hands the marks to the
 * box's layout as an input-method event. Both markers go through Check, which shares one time
 * slice across all boxes, so a word not yet cached is looked up only while the slice lasts, and
 * each marker's zero-interval timer finishes the rest on a later turn of the event loop; the
 * checker's changed() makes every marker check again. A MenuFilter on each box shows
 * AddSpellingEntries' entries above the box's standard menu when a misspelled word is under the
 * pointer or cursor.
 */
#include "ui/common/SpellMarks.h"

#include "ui/common/SpellChecker.h"
#include "ui/common/UiText.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <functional>

namespace parloo {

namespace {

// How long one slice of checking may take before the rest waits for the next turn of the
// event loop.
constexpr qint64 kSliceNs = 6'000'000;

// The underline given to misspelled words in both kinds of box; MisspelledWords for a QTextEdit
// finds the marks by this SpellCheckUnderline style, so the two must agree.
QTextCharFormat MisspelledFormat()
{
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    f.setUnderlineColor(QColor(220, 0, 0));
    return f;
}

// The time left in the current slice: a slice opens with the first check after the event
// loop turned and closes once its time is spent.
class Slice {
public:
    // The first call after the event loop turned starts the timer and posts a zero-delay reset;
    // later calls in the same turn measure from that same start. Calls at 0, 2 and 7 ms into one
    // turn return true, true and false, and the first call on the next turn opens a fresh 6 ms.
    bool Open()
    {
        if (!m_open) {
            m_open = true;
            m_timer.start();
            // The reset runs once control is back in the event loop, which is what closes the
            // slice; the slice is a function-local static, so it is still there when the lambda
            // runs.
            QTimer::singleShot(0, [this] { m_open = false; });
        }
        return m_timer.nsecsElapsed() < kSliceNs;
    }

private:
    bool m_open = false;
    QElapsedTimer m_timer;
};

// One slice for every box, so several boxes highlighting in the same turn share the 6 ms instead
// of each taking its own.
Slice &SharedSlice()
{
    static Slice slice;
    return slice;
}

// The misspelled words of text as far as the slice allows; pending is set when some words
// are left for later.
QList<WordSpan> Check(SpellChecker &checker, const QString &text, bool &pending)
{
    QList<WordSpan> wrong;
    // Use starts the dictionary load on the first non-empty text; until the dictionary is loaded
    // Active is false and nothing is marked, and the changed() that follows the load makes each
    // marker check again.
    if (!text.isEmpty())
        checker.Use();
    if (!checker.Active())
        return wrong;
    for (const WordSpan &w : CheckableWords(text)) {
        const QString word = text.mid(w.start, w.length);
        // A cached word is answered even after the slice is spent; only a word that needs the
        // dictionary is skipped, and pending tells the caller to come back for it.
        if (!checker.IsKnown(word) && !SharedSlice().Open()) {
            pending = true;
            continue;
        }
        if (checker.IsMisspelled(word))
            wrong.append(w);
    }
    return wrong;
}

// Marks a QTextEdit block by block; built with the document as its parent, so it goes away with
// the document.
class SpellHighlighter final : public QSyntaxHighlighter {
public:
    SpellHighlighter(QTextDocument *document, SpellChecker &checker)
        : QSyntaxHighlighter(document), m_checker(checker)
    {
        setObjectName(QStringLiteral("spellMarks"));
        // One zero-interval single-shot timer gathers every block left pending during a pass into
        // a single Refresh on the next turn.
        m_again.setSingleShot(true);
        m_again.setInterval(0);
        connect(&m_again, &QTimer::timeout, this, &SpellHighlighter::Refresh);
        connect(&checker, &SpellChecker::changed, this, &SpellHighlighter::Refresh);
    }

protected:
    // Called by Qt for each block, with that block's text only, so the word starts here and the
    // formats set are relative to the block.
    void highlightBlock(const QString &text) override
    {
        bool pending = false;
        for (const WordSpan &w : Check(m_checker, text, pending))
            setFormat(w.start, w.length, m_format);
        // Starting a single-shot timer that is already running only restarts it, so many pending
        // blocks in one pass still give one Refresh.
        if (pending)
            m_again.start();
    }

private:
    // Marks again without an edit: a rehighlight ends in an edit block of the document, whose
    // "contents changed" would tell the box (and whoever listens for typing) that the text
    // changed. The layout is told directly, so the marks show all the same.
    void Refresh()
    {
        QTextDocument *doc = document();
        if (!doc)
            return;
        const QSignalBlocker quiet(doc);
        // Every block is highlighted again: cached words come back at once and the rest join the
        // next slice.
        rehighlight();
    }

    SpellChecker &m_checker;
    QTextCharFormat m_format = MisspelledFormat();
    QTimer m_again;
};

// A line box has no document to highlight: its layout takes the marks as the formats of an
// input-method event with nothing to insert.
class LineMarks final : public QObject {
public:
    // Parented to the box, so it is destroyed with it, and MisspelledWords for a line box finds it
    // among the box's children. The start at the end checks text already in the box.
    LineMarks(QLineEdit &box, SpellChecker &checker) : QObject(&box), m_box(box), m_checker(checker)
    {
        setObjectName(QStringLiteral("spellMarks"));
        m_again.setSingleShot(true);
        m_again.setInterval(0);
        connect(&m_again, &QTimer::timeout, this, &LineMarks::Recheck);
        // Typing and changed() only restart the zero timer, so a burst of edits in one turn leads
        // to one Recheck.
        connect(&box, &QLineEdit::textChanged, &m_again, qOverload<>(&QTimer::start));
        connect(&checker, &SpellChecker::changed, &m_again, qOverload<>(&QTimer::start));
        box.installEventFilter(this);
        m_again.start();
    }
    QList<WordSpan> Marks() const { return m_marks; }

protected:
    // While an input method composes a word in the box, the marks wait: the event that
    // carries them would end the composition.
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The marks' own event, sent from Recheck, passes through this filter too; m_sending keeps
        // it from being read as a change in composition.
        if (e->type() == QEvent::InputMethod && !m_sending)
            m_composing = !static_cast<QInputMethodEvent *>(e)->preeditString().isEmpty();
        else if (e->type() == QEvent::FocusOut)
            m_composing = false;
        // Only watches: every event still reaches the box.
        return false;
    }

private:
    void Recheck()
    {
        if (m_composing) {
            // While a composition is open, it tries again every 100 ms.
            m_again.start(100);
            return;
        }
        // start(100) left the interval at 100, so it is set back to 0 for the normal case.
        m_again.setInterval(0);
        bool pending = false;
        const QString text = m_box.text();
        // A password or other hidden echo mode gets an empty list, so its text is never looked up
        // and any earlier marks are cleared.
        const QList<WordSpan> marks = m_box.echoMode() == QLineEdit::Normal
                                          ? Check(m_checker, text, pending)
                                          : QList<WordSpan>();
        if (pending)
            m_again.start();
        // When both the spans and the text match the last event's, nothing is sent.
        if (marks.size() == m_marks.size() && text == m_text &&
            std::equal(marks.begin(), marks.end(), m_marks.begin(),
                       [](const WordSpan &a, const WordSpan &b) {
                           return a.start == b.start && a.length == b.length;
                       }))
            return;
        m_marks = marks;
        m_text = text;
        QList<QInputMethodEvent::Attribute> attributes;
        const QTextCharFormat format = MisspelledFormat();
        // Input-method attributes count from the cursor: with the cursor at 10, a word at 3 of
        // length 4 is sent as start -7, length 4.
        const int cursor = m_box.cursorPosition();
        for (const WordSpan &w : marks)
            attributes.append({QInputMethodEvent::TextFormat, w.start - cursor, w.length, format});
        // No commit string and no preedit, so the box's text stays as it is and only the formats
        // reach its layout.
        QInputMethodEvent event(QString(), attributes);
        m_sending = true;
        QCoreApplication::sendEvent(&m_box, &event);
        m_sending = false;
    }

    QLineEdit &m_box;
    SpellChecker &m_checker;
    QList<WordSpan> m_marks;
    QString m_text;
    QTimer m_again;
    bool m_sending = false;
    bool m_composing = false;
};

// Moves the standard menu's actions under a separator in menu. The standard menu becomes menu's
// child and WA_DeleteOnClose deletes menu once closed, so both are freed together. popup returns
// at once rather than waiting for a choice.
void ShowMenu(QWidget &box, QMenu *standard, QMenu *menu, const QPoint &global)
{
    menu->addSeparator();
    // The two-argument setParent keeps the standard menu's window flags, so it stays a popup
    // instead of becoming a child widget of menu.
    standard->setParent(menu, standard->windowFlags());
    for (QAction *a : standard->actions())
        menu->addAction(a);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Q_UNUSED(box);
    menu->popup(global);
}

// Opens the spelling menu for a context-menu event on the box when a misspelled word is there.
class MenuFilter final : public QObject {
public:
    MenuFilter(QObject *owner, std::function<bool(QContextMenuEvent *)> handle)
        : QObject(owner), m_handle(std::move(handle))
    {}

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // True only when the handler showed the spelling menu, which consumes the event; otherwise
        // the box gets it and shows its own menu, standard or custom.
        return e->type() == QEvent::ContextMenu && m_handle(static_cast<QContextMenuEvent *>(e));
    }

private:
    std::function<bool(QContextMenuEvent *)> m_handle;
};

}  // namespace

// The word must contain position, both ends included, so a cursor just after a word still counts:
// in "helo world", position 4 picks "helo" (0 to 4).
bool AddSpellingEntries(QMenu &menu, SpellChecker &checker, const QString &text, int position,
                        const std::function<void(WordSpan, const QString &)> &replace)
{
    if (!checker.Active())
        return false;
    for (const WordSpan &w : CheckableWords(text)) {
        if (position < w.start || position > w.start + w.length)
            continue;
        const QString word = text.mid(w.start, w.length);
        if (!checker.IsMisspelled(word))
            return false;
        // Every entry is inserted before the box's first existing entry, so the new ones keep
        // their insertion order above it: suggestions, separator, Add, Ignore. With an empty menu,
        // first is null and they are appended.
        QAction *first = menu.actions().isEmpty() ? nullptr : menu.actions().first();
        auto add = [&](const QString &caption, const char *name) {
            auto *a = new QAction(caption, &menu);
            a->setObjectName(QLatin1String(name));
            menu.insertAction(first, a);
            return a;
        };
        const QStringList suggestions = checker.Suggestions(word, 5);
        for (const QString &s : suggestions) {
            QAction *a = add(s, "spellSuggestion");
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
            // The span and the suggestion are captured by value: the replacement hits the word as
            // it stood when the menu opened.
            QObject::connect(a, &QAction::triggered, [replace, w, s] { replace(w, s); });
        }
        if (suggestions.isEmpty())
            add(UiText("msgSpellNoSuggestions"), "spellNoSuggestions")->setEnabled(false);
        // A click that comes after the checker is destroyed does nothing.
        QPointer<SpellChecker> guard(&checker);
        menu.insertSeparator(first);
        QObject::connect(add(UiText("msgSpellAdd"), "spellAdd"), &QAction::triggered,
                         [guard, word] {
                             if (guard)
                                 guard->AddToDictionary(word);
                         });
        QObject::connect(add(UiText("msgSpellIgnore"), "spellIgnore"), &QAction::triggered,
                         [guard, word] {
                             if (guard)
                                 guard->Ignore(word);
                         });
        // Only the first word containing position is offered.
        return true;
    }
    return false;
}

void AttachSpelling(QTextEdit &box, SpellChecker &checker)
{
    new SpellHighlighter(box.document(), checker);
    QPointer<QTextEdit> guard(&box);
    // The checker is captured by reference, so it has to outlive the box.
    auto handle = [guard, &checker](QContextMenuEvent *e) {
        // A read-only box, or one already destroyed, gets only its own menu.
        if (!guard || guard->isReadOnly())
            return false;
        QTextEdit &box = *guard;
        // A menu opened from the keyboard uses the text cursor; one opened by mouse uses the place
        // under the pointer.
        const QTextCursor at = e->reason() == QContextMenuEvent::Keyboard
                                   ? box.textCursor()
                                   : box.cursorForPosition(e->pos());
        const QTextBlock block = at.block();
        auto *menu = new QMenu(&box);
        menu->setObjectName(QStringLiteral("spellMenu"));
        // Spans are relative to the block; replace adds the block's position. A block at 120 with
        // a word at 5 of length 4 selects 125 to 129.
        const int blockStart = block.position();
        auto replace = [guard, blockStart](WordSpan w, const QString &s) {
            if (!guard)
                return;
            QTextCursor c(guard->document());
            c.setPosition(blockStart + w.start);
            c.setPosition(blockStart + w.start + w.length, QTextCursor::KeepAnchor);
            c.insertText(s);
        };
        if (!AddSpellingEntries(*menu, checker, block.text(), at.positionInBlock(), replace)) {
            // Without entries the menu is dropped, and false lets the box show its usual menu.
            delete menu;
            return false;
        }
        const QPoint global = e->reason() == QContextMenuEvent::Keyboard
                                  ? box.viewport()->mapToGlobal(box.cursorRect(at).bottomLeft())
                                  : e->globalPos();
        ShowMenu(box, box.createStandardContextMenu(), menu, global);
        return true;
    };
    // The filter goes on the viewport, which is where a QTextEdit receives its context-menu
    // events.
    box.viewport()->installEventFilter(new MenuFilter(&box, handle));
}

void AttachSpelling(QLineEdit &box, SpellChecker &checker)
{
    new LineMarks(box, checker);
    QPointer<QLineEdit> guard(&box);
    auto handle = [guard, &checker](QContextMenuEvent *e) {
        if (!guard || guard->isReadOnly())
            return false;
        QLineEdit &box = *guard;
        const int position = e->reason() == QContextMenuEvent::Keyboard
                                 ? box.cursorPosition()
                                 : box.cursorPositionAt(e->pos());
        auto *menu = new QMenu(&box);
        menu->setObjectName(QStringLiteral("spellMenu"));
        auto replace = [guard](WordSpan w, const QString &s) {
            if (!guard)
                return;
            // Line-box spans are already positions in the box's text; the insert replaces the
            // selected word, and the resulting textChanged makes LineMarks check again.
            guard->setSelection(w.start, w.length);
            guard->insert(s);
        };
        if (!AddSpellingEntries(*menu, checker, box.text(), position, replace)) {
            delete menu;
            return false;
        }
        const QPoint global =
            e->reason() == QContextMenuEvent::Keyboard
                ? box.mapToGlobal(box.inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft())
                : e->globalPos();
        ShowMenu(box, box.createStandardContextMenu(), menu, global);
        return true;
    };
    box.installEventFilter(new MenuFilter(&box, handle));
}

// Reads back the formats the highlighter left in each block's layout and turns them into document
// positions; words still pending are not included.
QList<WordSpan> MisspelledWords(QTextEdit &box)
{
    QList<WordSpan> spans;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        for (const QTextLayout::FormatRange &r : b.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                spans.append({b.position() + r.start, r.length});
    }
    return spans;
}

QList<WordSpan> MisspelledWords(QLineEdit &box)
{
    // The first LineMarks child holds the spans of the last event it sent; a box without one gives
    // an empty list.
    for (QObject *child : box.children())
        if (auto *marks = dynamic_cast<LineMarks *>(child))
            return marks->Marks();
    return {};
}

}  // namespace parloo
