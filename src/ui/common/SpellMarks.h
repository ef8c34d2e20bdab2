#pragma once
// The checker's marks in a text box: misspelled words get the desktop's wavy underline as the
// user types, and the context menu (right click, the menu key or Shift+F10) on one offers up to
// five suggestions, "Add to dictionary" and "Ignore" above the box's usual entries. Words are
// checked on the interface thread a slice at a time: a slice stops after a few milliseconds
// and the rest follows from the event loop, so typing never waits on the checker.
#include <QList>
#include <QString>

#include <functional>

class QLineEdit;
class QMenu;
class QTextEdit;
class QWidget;

namespace parloo {

class SpellChecker;
struct WordSpan;

// Marks the box's text and extends its context menu; the marks go with the box. The box keeps
// its own menu entries (a box with a menu of its own, CustomContextMenu, gets it where no
// misspelled word is under the pointer).
void AttachSpelling(QTextEdit &box, SpellChecker &checker);
void AttachSpelling(QLineEdit &box, SpellChecker &checker);

// The misspelled words of the text as the box shows them now (tests, and the line box's
// painting); complete once every word has been checked.
QList<WordSpan> MisspelledWords(QTextEdit &box);
QList<WordSpan> MisspelledWords(QLineEdit &box);

// The spelling entries for the word at position in text (replacing it through replace), put
// at the top of menu; false when the word there is not misspelled (nothing added).
bool AddSpellingEntries(QMenu &menu, SpellChecker &checker, const QString &text, int position,
                        const std::function<void(WordSpan, const QString &)> &replace);

}  // namespace parloo
