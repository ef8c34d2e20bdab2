// The spell checker against the system's English and French Hunspell dictionaries (installed
// by ./dev setup), the marks it leaves in the text boxes and the menu on a marked word.
#include "ui/common/SpellChecker.h"
#include "ui/common/SpellMarks.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace parloo;

namespace {

// The folder every checker in this file searches for dictionaries, unless a test passes folders of
// its own.
const QStringList kSystem = {QStringLiteral("/usr/share/hunspell")};

// Builds a checker over the given folders and personal word list, configures it with the
// dictionary named and with "English" and "C" as the two later arguments, and blocks until the
// load ends, so the caller can query Active(), Language() or IsMisspelled() at once.
std::unique_ptr<SpellChecker> LoadedChecker(const QString &dictionary,
                                            const QString &personal = QString(),
                                            const QStringList &folders = kSystem)
{
    auto checker = std::make_unique<SpellChecker>(folders, personal);
    checker->Configure(true, dictionary, QStringLiteral("English"), QStringLiteral("C"));
    checker->WaitForLoad();
    return checker;
}

// Compares marks with (start, length) pairs in order; {{10, 4}} means one mark from position 10,
// four characters long. The sizes are compared first, so the loop never indexes past either list.
bool Same(const QList<WordSpan> &a, const QList<std::pair<int, int>> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].first || a[i].length != b[i].second)
            return false;
    return true;
}

// Deletes any "spellMenu" left by an earlier call, so that findChild returns the menu this event
// builds, not a stale one. The event is a keyboard one, so the tests place the text cursor on the
// word first. The target is the viewport for a QTextEdit and the box itself for a QLineEdit. A
// null result means no spell menu was built and the box's own menu applies.
QMenu *OpenMenuAt(QWidget &target, QWidget &box)
{
    qDeleteAll(box.findChildren<QMenu *>(QStringLiteral("spellMenu")));
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(2, 2), box.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&target, &e);
    return box.findChild<QMenu *>(QStringLiteral("spellMenu"));
}

// The texts of the menu's actions with the given object name, in menu order; empty when none has
// it.
QStringList Captions(QMenu &menu, const char *name)
{
    QStringList out;
    for (QAction *a : menu.actions())
        if (a->objectName() == QLatin1String(name))
            out << a->text();
    return out;
}

// The first action with the given object name, or null when there is none.
QAction *Named(QMenu &menu, const char *name)
{
    for (QAction *a : menu.actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

// Counts the input method events that reach the object it is installed on. It returns false, so
// each event still goes on to the box.
struct InputMethodCount : QObject {
    int events = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The comparison adds 1 for an input method event and 0 for any other.
        events += e->type() == QEvent::InputMethod;
        return false;
    }
};

}  // namespace

TEST(SpellChecker, EnglishAndFrenchWordsAreMarkedAndSuggested)
{
    struct Row {
        const char *dictionary;
        const char16_t *word;
        bool wrong;
        const char16_t *suggested;  // among the first five, when wrong
    };
    // Each dictionary has right and wrong words, and a word right in one language is wrong in the
    // other ("bonjour", "receive"). A null suggestion means only the word's verdict is checked.
    const Row rows[] = {
        {"en_US", u"hello", false, nullptr},
        {"en_US", u"Thursday", false, nullptr},
        {"en_US", u"don't", false, nullptr},
        {"en_US", u"don’t", false, nullptr},  // the typographic apostrophe
        {"en_US", u"helo", true, u"hello"},
        {"en_US", u"recieve", true, u"receive"},
        {"en_US", u"bonjour", true, nullptr},
        {"fr", u"bonjour", false, nullptr},
        {"fr", u"écrire", false, nullptr},
        {"fr", u"l'homme", false, nullptr},
        {"fr", u"ecrire", true, u"écrire"},
        {"fr", u"bonjuor", true, u"bonjour"},
        {"fr", u"receive", true, nullptr},
    };
    // One checker per dictionary: operator[] gives a null pointer for a new key, so the checker is
    // loaded the first time a row names it and reused by the later rows.
    std::map<QString, std::unique_ptr<SpellChecker>> checkers;
    for (const Row &r : rows) {
        const QString dictionary = QString::fromLatin1(r.dictionary);
        const QString word = QString::fromUtf16(r.word);
        auto &checker = checkers[dictionary];
        if (!checker)
            checker = LoadedChecker(dictionary);
        // Stops the test at once on a missing dictionary, instead of failing every later row.
        ASSERT_TRUE(checker->Active()) << r.dictionary << " is not installed";
        EXPECT_EQ(checker->Language(), dictionary);
        EXPECT_EQ(checker->IsMisspelled(word), r.wrong)
            << r.dictionary << " " << word.toStdString();
        const QStringList suggestions = checker->Suggestions(word);
        // The five-suggestion limit holds for every word, right or wrong.
        EXPECT_LE(suggestions.size(), 5);
        if (r.suggested) {
            EXPECT_TRUE(suggestions.contains(QString::fromUtf16(r.suggested)))
                << word.toStdString() << ": " << suggestions.join(u',').toStdString();
        }
    }
}

TEST(SpellChecker, TheDictionaryFollowsTheChoiceThenTheProgramThenTheSystem)
{
    const QList<SpellDictionary> installed = {{QStringLiteral("en_US"), {}, {}},
                                              {QStringLiteral("fr"), {}, {}},
                                              {QStringLiteral("fr_CA"), {}, {}}};
    struct Row {
        const char *wanted, *program, *locale, *chosen;
    };
    // Traced: "German" with "fr_BE" has no German dictionary, so the locale's language gives "fr";
    // "French" with "fr_CA" prefers the regional "fr_CA" over "fr"; "nl" is not installed, so the
    // English program language gives "en_US".
    const Row rows[] = {
        {"", "French", "fr_CA", "fr_CA"},  // the program's language in the system's region
        {"", "French", "en_US", "fr"},
        {"", "English", "de_DE", "en_US"},
        {"", "German", "fr_BE", "fr"},  // no German dictionary: the system's language
        {"", "German", "de_DE", ""},  // none fits: off
        {"", "", "C", ""},
        {"fr", "English", "en_US", "fr"},
        {"nl", "English", "en_US", "en_US"},  // the chosen one was removed since
    };
    for (const Row &r : rows)
        EXPECT_EQ(ChooseDictionary(installed, QString::fromLatin1(r.wanted),
                                   QString::fromLatin1(r.program), QString::fromLatin1(r.locale)),
                  QString::fromLatin1(r.chosen))
            << r.wanted << "/" << r.program << "/" << r.locale;
}

TEST(SpellChecker, LinkedDictionariesAreListedOnce)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    // Empty files are enough here. "lonely.aff" has no ".dic" beside it and must not be listed.
    for (const char *name : {"xx_AA.aff", "xx_AA.dic", "lonely.aff"}) {
        QFile f(d + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The xx_BB files are links to the xx_AA ones: one dictionary under two names, which must give
    // a single entry.
    QFile::link(d + QStringLiteral("xx_AA.aff"), d + QStringLiteral("xx_BB.aff"));
    QFile::link(d + QStringLiteral("xx_AA.dic"), d + QStringLiteral("xx_BB.dic"));
    const QList<SpellDictionary> found = FindDictionaries({dir.path()});
    ASSERT_EQ(found.size(), 1);
    // The entry keeps the name of the files linked to, not the link's.
    EXPECT_EQ(found[0].name, QStringLiteral("xx_AA"));
}

TEST(SpellChecker, APersonalWordStaysRightAfterARestart)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("words.txt"));
    const QString word = QStringLiteral("Parloo");
    {
        auto checker = LoadedChecker(QStringLiteral("en_US"), list);
        ASSERT_TRUE(checker->IsMisspelled(word));
        // The spy is made before the addition, so it counts only the signal the addition sends.
        QSignalSpy changed(checker.get(), &SpellChecker::changed);
        checker->AddToDictionary(word);
        EXPECT_FALSE(checker->IsMisspelled(word));
        EXPECT_EQ(changed.count(), 1);
        // Ignored words last for the session only.
        checker->Ignore(QStringLiteral("Zorglub"));
        EXPECT_FALSE(checker->IsMisspelled(QStringLiteral("Zorglub")));
    }
    // The mask keeps every permission bit, so the list must be readable and writable by its owner
    // alone: no group, other or execute bits.
    EXPECT_EQ(QFile::permissions(list) & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadUser |
                                                     QFileDevice::WriteUser);
    // The first checker is gone at the block's end; this one reads the same list afresh.
    auto restarted = LoadedChecker(QStringLiteral("en_US"), list);
    EXPECT_FALSE(restarted->IsMisspelled(word));
    EXPECT_TRUE(restarted->IsMisspelled(QStringLiteral("Zorglub")));
    // In French too: the list is the user's, not the dictionary's.
    auto french = LoadedChecker(QStringLiteral("fr"), list);
    EXPECT_FALSE(french->IsMisspelled(word));
}

TEST(SpellMarks, MisspelledWordsAreMarkedInBothKindsOfBox)
{
    auto checker = LoadedChecker(QStringLiteral("en_US"));
    QTextEdit edit;
    AttachSpelling(edit, *checker);
    // Positions traced: "This is a " is 10 characters, so "tset" is at 10, length 4; the newline
    // is at 14 and "and " ends at 18, so "anothr" is at 19, length 6. The misspelled web address
    // gets no mark.
    edit.setPlainText(QStringLiteral("This is a tset\nand anothr line with www.exampel.org"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Same(MisspelledWords(edit), {{10, 4}, {19, 6}});
        },
        5000));
    QLineEdit line;
    AttachSpelling(line, *checker);
    line.setFocus();
    // "Wrting" opens the line: a mark at 0, length 6.
    QTest::keyClicks(&line, QStringLiteral("Wrting a status"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Same(MisspelledWords(line), {{0, 6}}); }, 5000));
    EXPECT_EQ(line.text(), QStringLiteral("Wrting a status"));

    // Marks are no edits: the box does not report a change of its text when they move.
    QSignalSpy editChanged(&edit, &QTextEdit::textChanged);
    QSignalSpy lineChanged(&line, &QLineEdit::textChanged);
    // Ignoring the two words leaves only "anothr" marked in the edit and nothing in the line.
    checker->Ignore(QStringLiteral("tset"));
    checker->Ignore(QStringLiteral("Wrting"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Same(MisspelledWords(edit), {{19, 6}}); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return MisspelledWords(line).isEmpty(); }, 5000));
    EXPECT_EQ(editChanged.count(), 0);
    EXPECT_EQ(lineChanged.count(), 0);
    // Nothing the marks did became an undo step in the edit's document.
    EXPECT_FALSE(edit.document()->isUndoAvailable());

    // While an input method composes, the marks wait for it to finish: the event that carries
    // them would end the composition.
    line.setText(QStringLiteral("Wrting a staus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Same(MisspelledWords(line), {{9, 5}}); }, 5000));
    // A preedit string with no commit opens a composition in the line.
    QInputMethodEvent composing(QStringLiteral("wrds"), {});
    QApplication::sendEvent(&line, &composing);
    // The filter is installed after the composing event, so it counts only events sent once the
    // marks change.
    InputMethodCount count;
    line.installEventFilter(&count);
    checker->Ignore(QStringLiteral("staus"));  // the marks change
    QTest::qWait(150);
    EXPECT_EQ(count.events, 0);
    // The filter is removed before the commit, so the event that ends the composition is not
    // counted.
    line.removeEventFilter(&count);
    QInputMethodEvent done;
    // Committing " wrds" ends the composition and appends the text.
    done.setCommitString(QStringLiteral(" wrds"));
    QApplication::sendEvent(&line, &done);
    EXPECT_EQ(line.text(), QStringLiteral("Wrting a staus wrds"));
    // "Wrting a staus " is 15 characters, so "wrds" is marked at 15, length 4; "staus" is ignored
    // now.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Same(MisspelledWords(line), {{15, 4}}); }, 5000));
}

// The dictionary is chosen at once but loaded only when a box is first written in; the marks
// come all the same.
TEST(SpellMarks, TheDictionaryLoadsWhenABoxIsFirstWrittenIn)
{
    // No WaitForLoad here: the load must come from the box.
    SpellChecker checker(kSystem, QString());
    checker.Configure(true, QStringLiteral("en_US"), QStringLiteral("English"),
                      QStringLiteral("C"));
    QTextEdit edit;
    AttachSpelling(edit, checker);
    // Given the time a load takes, no dictionary comes while the box stays empty.
    EXPECT_FALSE(QTest::qWaitFor([&] { return checker.Active(); }, 1000));
    edit.setPlainText(QStringLiteral("a tset"));
    // "a tset": the mark is at 2, length 4.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Same(MisspelledWords(edit), {{2, 4}}); }, 5000));
    EXPECT_EQ(checker.Language(), QStringLiteral("en_US"));
}

TEST(SpellMarks, ALongTextIsCheckedInSlicesAndCompletes)
{
    auto checker = LoadedChecker(QStringLiteral("en_US"));
    QTextEdit edit;
    AttachSpelling(edit, *checker);
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines
            << QStringLiteral("word%1 plain text wrng%2 sentence").arg(i).arg(QChar(u'a' + i % 26));
    // "wrnga" ... "wrngz" are wrong; the digits leave "word1" alone.
    edit.setPlainText(lines.join(QLatin1Char('\n')));
    // The count reaches 3000, one wrong word per line, only once every line has been checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return MisspelledWords(edit).size() == 3000; }, 20000));
}

TEST(SpellMarks, TheMenuReplacesAddsAndIgnores)
{
    QTemporaryDir dir;
    // The personal list is in a temporary folder, so "Add" writes no lasting file.
    auto checker = LoadedChecker(QStringLiteral("en_US"), dir.filePath(QStringLiteral("w.txt")));
    QTextEdit edit;
    edit.show();
    AttachSpelling(edit, *checker);
    // "tset" spans 2 to 5 and "Parloo" 10 to 15; the cursor at 4 lies inside "tset".
    edit.setPlainText(QStringLiteral("a tset of Parloo"));
    QTextCursor c = edit.textCursor();
    c.setPosition(4);
    edit.setTextCursor(c);
    QMenu *menu = OpenMenuAt(*edit.viewport(), edit);
    ASSERT_NE(menu, nullptr);
    const QStringList suggestions = Captions(*menu, "spellSuggestion");
    EXPECT_GE(suggestions.size(), 1);
    EXPECT_LE(suggestions.size(), 5);
    ASSERT_TRUE(suggestions.contains(QStringLiteral("test")))
        << suggestions.join(u',').toStdString();
    ASSERT_NE(Named(*menu, "spellAdd"), nullptr);
    ASSERT_NE(Named(*menu, "spellIgnore"), nullptr);
    // The box's own entries follow.
    EXPECT_GT(menu->actions().size(), suggestions.size() + 3);
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("spellSuggestion") &&
            a->text() == QLatin1String("test"))
            a->trigger();
    menu->close();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("a test of Parloo"));

    // Position 12 lies inside "Parloo", which is now the only mark.
    c.setPosition(12);
    edit.setTextCursor(c);
    menu = OpenMenuAt(*edit.viewport(), edit);
    ASSERT_NE(menu, nullptr);
    Named(*menu, "spellAdd")->trigger();
    menu->close();
    // With "tset" replaced and "Parloo" added, no mark remains.
    EXPECT_TRUE(QTest::qWaitFor([&] { return MisspelledWords(edit).isEmpty(); }, 5000));
    EXPECT_FALSE(checker->IsMisspelled(QStringLiteral("Parloo")));

    // A word spelled right keeps the box's own menu.
    c.setPosition(3);
    edit.setTextCursor(c);
    EXPECT_EQ(OpenMenuAt(*edit.viewport(), edit), nullptr);
    // Closes the edit shown by this test, so the next test starts with no window open.
    QApplication::closeAllWindows();
}

TEST(SpellMarks, TheLineBoxMenuReplacesTheWord)
{
    auto checker = LoadedChecker(QStringLiteral("fr"));
    QLineEdit line;
    line.show();
    AttachSpelling(line, *checker);
    // The cursor at 3 lies inside "bonjuor", which spans 0 to 6.
    line.setText(QStringLiteral("bonjuor tout le monde"));
    line.setCursorPosition(3);
    QMenu *menu = OpenMenuAt(line, line);
    ASSERT_NE(menu, nullptr);
    QAction *fix = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("spellSuggestion") &&
            a->text() == QLatin1String("bonjour"))
            fix = a;
    ASSERT_NE(fix, nullptr);
    fix->trigger();
    menu->close();
    EXPECT_EQ(line.text(), QStringLiteral("bonjour tout le monde"));
    QApplication::closeAllWindows();
}

TEST(SpellMarks, WithoutADictionaryTheBoxIsAsItWas)
{
    // An empty folder: no dictionary can be found.
    QTemporaryDir empty;
    SpellChecker checker({empty.path()}, QString());
    checker.Configure(true, QString(), QStringLiteral("English"), QStringLiteral("en_US"));
    checker.WaitForLoad();
    EXPECT_FALSE(checker.Active());
    EXPECT_TRUE(checker.Languages().isEmpty());
    // An inactive checker reports no word as misspelled.
    EXPECT_FALSE(checker.IsMisspelled(QStringLiteral("tset")));

    QTextEdit edit;
    QLineEdit line;
    // With this policy a right click makes the box emit customContextMenuRequested instead of
    // showing its menu; the spy counts those requests.
    edit.setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy ownMenu(&edit, &QWidget::customContextMenuRequested);
    AttachSpelling(edit, checker);
    AttachSpelling(line, checker);
    // Made after the checker is attached: only setPlainText may change the text, once.
    QSignalSpy editChanged(&edit, &QTextEdit::textChanged);
    edit.setPlainText(QStringLiteral("a tset"));
    line.setText(QStringLiteral("a tset"));
    QTest::qWait(50);  // nothing is to come: a short look
    EXPECT_TRUE(MisspelledWords(edit).isEmpty());
    EXPECT_TRUE(MisspelledWords(line).isEmpty());
    EXPECT_EQ(editChanged.count(), 1);
    // Any extra format in the first line's layout would be a mark.
    for (const QTextLayout::FormatRange &r : edit.document()->begin().layout()->formats())
        ADD_FAILURE() << "a format at " << r.start;
    QTextCursor c = edit.textCursor();
    c.setPosition(4);
    edit.setTextCursor(c);
    EXPECT_EQ(OpenMenuAt(*edit.viewport(), edit), nullptr);
    // The request still reaches the box: no spell menu stood in for it.
    EXPECT_EQ(ownMenu.count(), 1);  // the box's own menu, as without the checker
}
