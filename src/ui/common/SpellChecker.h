#pragma once
// Spell checking for the text boxes the user writes in: the installed Hunspell dictionaries,
// the one chosen for the program's language, the user's own word list and the words ignored
// for the session. The dictionary is loaded off the interface thread; the words are checked on
// it, a slice at a time (SpellMarks), and each answer is remembered until the dictionary or the
// word lists change.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/ThreadMailbox.h"

#include <memory>
#include <thread>

namespace parloo {

struct SpellDictionary {
    QString name;  // "en_US", "fr"
    QString affPath;
    QString dicPath;
};

// The folders the system keeps its Hunspell dictionaries in.
QStringList SystemDictionaryFolders();

// The dictionaries found in the folders (a .aff beside a .dic of the same name), one for each
// pair of files: a name that only links to another one's files is left out. Sorted by name.
QList<SpellDictionary> FindDictionaries(const QStringList &folders);

// The dictionary to use: the one named by wanted when installed; otherwise (wanted empty) the
// one for the program's language ("English", "French": the language file's name), else the
// one for the system locale ("fr_CA"); the exact region first, then any of the language. Empty
// when none fits.
QString ChooseDictionary(const QList<SpellDictionary> &installed, const QString &wanted,
                         const QString &programLanguage, const QString &systemLocale);

// A word of a text: where it starts and how long it is.
struct WordSpan {
    int start = 0;
    int length = 0;
};

// The words of a text worth checking: letters (with inner apostrophes and hyphens), never a
// piece with a digit, a web address or an e-mail address.
QList<WordSpan> CheckableWords(const QString &text);

class SpellEngine;

class SpellChecker : public QObject {
    Q_OBJECT
public:
    // personalWordsPath: the user's word list, one word a line (made readable by the user
    // alone); empty keeps added words for the session only.
    SpellChecker(QStringList dictionaryFolders, QString personalWordsPath,
                 QObject *parent = nullptr);
    ~SpellChecker() override;

    // The installed dictionaries' names.
    QStringList Languages() const;

    // Switches checking on or off and picks the dictionary (see ChooseDictionary); it is loaded
    // on a thread of its own when first used (Use), and changed() follows once it is in use.
    void Configure(bool enabled, const QString &wanted, const QString &programLanguage,
                   const QString &systemLocale);

    // Checking is on and a dictionary is loaded.
    bool Active() const { return m_enabled && m_engine != nullptr; }
    // The loaded dictionary's name (empty while none is).
    QString Language() const { return m_language; }

    // Whether the word is wrong: false while inactive. Answers come from the cache when the
    // word was checked before; otherwise only while the slice's budget lasts (Known).
    bool IsKnown(const QString &word) const { return m_cache.contains(word); }
    bool IsMisspelled(const QString &word);
    // Up to max suggestions, best first.
    QStringList Suggestions(const QString &word, int max = 5);

    // The word is right from now on, and after a restart (the personal word list).
    void AddToDictionary(const QString &word);
    // The word is right until the program ends.
    void Ignore(const QString &word);

    // A box is written in: the chosen dictionary starts loading, unless it is loaded or
    // loading already.
    void Use();
    // Starts the load if it is still to come, and blocks until it has ended (tests, and the
    // end of the program).
    void WaitForLoad();

Q_SIGNALS:
    // The answers may have changed (a dictionary loaded or dropped, a word added): every
    // marked box checks its text again.
    void changed();

private:
    void Adopt(std::shared_ptr<SpellEngine> engine, const QString &language, int generation);
    void LoadPersonalWords();

    QStringList m_folders;
    QString m_personalPath;
    QList<SpellDictionary> m_installed;
    bool m_enabled = false;
    QString m_language;
    SpellDictionary m_pending;  // chosen, not loaded yet
    std::shared_ptr<SpellEngine> m_engine;
    QSet<QString> m_personal;
    QSet<QString> m_ignored;
    QHash<QString, bool> m_cache;  // word -> misspelled
    ThreadMailbox m_mailbox;  // the loaded dictionary comes back through it
    std::thread m_loader;
    int m_generation = 0;
};

}  // namespace parloo
