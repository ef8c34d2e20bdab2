/*
 * Finds Hunspell dictionaries in a list of folders and picks one from the user's choice, the
 * program language and the system locale. The chosen dictionary is loaded on a worker thread when
 * Use is first called after Configure chose it. The worker hands the engine back through
 * m_mailbox, and it is adopted only if no later Configure has changed m_generation in the
 * meantime. IsMisspelled checks ignored words, personal words and then the engine, and caches each
 * answer per word until the dictionary or the word lists change. CheckableWords picks out the
 * spans of a text that are worth checking.
 */
#include "ui/common/SpellChecker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBoundaryFinder>

#include <hunspell.hxx>

#include <algorithm>

namespace parloo {

// One Hunspell dictionary. Hunspell is not made for use from two threads at once: the engine
// is built on the loader's thread and used on the interface thread only after it is handed
// over.
class SpellEngine {
public:
    // Hunspell reads both files in its constructor; the paths are passed in the local file-name
    // encoding.
    explicit SpellEngine(const SpellDictionary &d)
        : m_hunspell(QFile::encodeName(d.affPath).constData(),
                     QFile::encodeName(d.dicPath).constData())
    {
        // Words are exchanged with Hunspell in the encoding the .aff file names. A name
        // QStringConverter does not know falls back to Latin1.
        const QByteArray encoding = QByteArray::fromStdString(m_hunspell.get_dict_encoding());
        const auto known = QStringConverter::encodingForName(encoding.constData());
        m_encoding = known.value_or(QStringConverter::Latin1);
    }

    bool Correct(const QString &word) { return m_hunspell.spell(Encode(word)); }

    QStringList Suggest(const QString &word, int max)
    {
        QStringList out;
        // Hunspell returns every suggestion and only the first max are kept: with max 5 and 12
        // suggestions, the first five; with max 0 or less, none.
        for (const std::string &s : m_hunspell.suggest(Encode(word))) {
            if (out.size() >= max)
                break;
            out << Decode(s);
        }
        return out;
    }

    // Adds the word to the loaded engine only; nothing is written to the dictionary files.
    void Add(const QString &word) { m_hunspell.add(Encode(word)); }

private:
    std::string Encode(const QString &s)
    {
        QStringEncoder encoder(m_encoding);
        const QByteArray bytes = encoder.encode(s);
        return bytes.toStdString();
    }
    QString Decode(const std::string &s)
    {
        QStringDecoder decoder(m_encoding);
        return decoder.decode(QByteArray::fromStdString(s));
    }

    Hunspell m_hunspell;
    QStringConverter::Encoding m_encoding = QStringConverter::Utf8;
};

QStringList SystemDictionaryFolders()
{
    QStringList folders;
    // DICPATH folders, split on colons with empty entries skipped, come before the standard
    // folders. Since the first of any duplicate name wins, they take precedence.
    const QByteArray env = qgetenv("DICPATH");
    for (const QString &f : QString::fromLocal8Bit(env).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << f;
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/local/share/hunspell")
            << QStringLiteral("/usr/share/myspell/dicts") << QStringLiteral("/usr/share/myspell");
    return folders;
}

QList<SpellDictionary> FindDictionaries(const QStringList &folders)
{
    QList<SpellDictionary> found;
    QSet<QString> seenFiles;
    QSet<QString> seenNames;
    // Real files first, so that a name linking to them is the one left out.
    QList<QFileInfo> affs;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QFileInfo &aff : dir.entryInfoList({QStringLiteral("*.aff")}, QDir::Files))
            affs << aff;
    }
    // The stable sort moves symlinks after real files but keeps folder order otherwise. So a
    // symlinked en_US.aff that resolves to the same files as a real en_GB.aff is the entry that
    // gets dropped.
    std::stable_sort(affs.begin(), affs.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return !a.isSymLink() && b.isSymLink();
    });
    for (const QFileInfo &aff : affs) {
        const QString name = aff.completeBaseName();
        const QFileInfo dic(aff.dir().filePath(name + QStringLiteral(".dic")));
        // A matching .dic must exist and be readable beside the .aff. A name that has already been
        // taken is skipped.
        if (!dic.isFile() || !dic.isReadable() || seenNames.contains(name))
            continue;
        // The key pairs both canonical paths, so two names that resolve to the same pair of files
        // give only one entry.
        const QString key = aff.canonicalFilePath() + QLatin1Char('|') + dic.canonicalFilePath();
        if (seenFiles.contains(key))
            continue;
        seenFiles.insert(key);
        seenNames.insert(name);
        found.append({name, aff.absoluteFilePath(), dic.absoluteFilePath()});
    }
    // Sorted by name; Languages() and Fitting's language fallback rely on this order.
    std::sort(found.begin(), found.end(),
              [](const SpellDictionary &a, const SpellDictionary &b) { return a.name < b.name; });
    return found;
}

namespace {

// "English" -> "en": the language file's name read as a language's English name.
QString LanguageCode(const QString &languageName)
{
    if (languageName.isEmpty())
        return {};
    // Scans every QLocale language, comparing English names case-insensitively: "english" matches
    // English and yields "en". A name with no match yields an empty string.
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = QLocale::Language(l);
        if (QLocale::languageToString(language).compare(languageName, Qt::CaseInsensitive) == 0)
            return QLocale::languageToCode(language);
    }
    return {};
}

QString Fitting(const QList<SpellDictionary> &installed, const QString &locale)
{
    if (locale.isEmpty())
        return {};
    // Accepts "en-US" as well as "en_US"; here wanted is "en_US" and language is "en".
    const QString wanted = QString(locale).replace(QLatin1Char('-'), QLatin1Char('_'));
    const QString language = wanted.section(QLatin1Char('_'), 0, 0);
    for (const SpellDictionary &d : installed)
        if (d.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return d.name;
    // Fallback to any dictionary of the same language, taken in name order: locale en_ZA with
    // en_AU, en_GB and en_US installed gives en_AU.
    for (const SpellDictionary &d : installed)
        if (d.name.section(QLatin1Char('_'), 0, 0).compare(language, Qt::CaseInsensitive) == 0)
            return d.name;
    return {};
}

bool IsApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }

}  // namespace

QString ChooseDictionary(const QList<SpellDictionary> &installed, const QString &wanted,
                         const QString &programLanguage, const QString &systemLocale)
{
    // A user's choice wins only on an exact, case-sensitive name match; otherwise the choice falls
    // through.
    if (!wanted.isEmpty()) {
        for (const SpellDictionary &d : installed)
            if (d.name == wanted)
                return d.name;
    }
    const QString systemCode = systemLocale.section(QLatin1Char('_'), 0, 0);
    const QString programCode = LanguageCode(programLanguage);
    // The program's language, in the system's region when the two agree.
    if (!programCode.isEmpty()) {
        // Program German and locale de_AT try de_AT first, then any de_ dictionary. Program German
        // and locale en_US go straight to "de".
        if (programCode.compare(systemCode, Qt::CaseInsensitive) == 0)
            if (QString name = Fitting(installed, systemLocale); !name.isEmpty())
                return name;
        if (QString name = Fitting(installed, programCode); !name.isEmpty())
            return name;
    }
    // With no usable program language, the system locale decides on its own.
    return Fitting(installed, systemLocale);
}

QList<WordSpan> CheckableWords(const QString &text)
{
    QList<WordSpan> words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        const auto reasons = finder.boundaryReasons();
        // Only segments that end a word are examined; runs of spaces and punctuation are skipped.
        if (reasons & QTextBoundaryFinder::EndOfItem) {
            const QStringView word = QStringView(text).mid(start, end - start);
            bool letter = false;
            bool digit = false;
            for (QChar c : word) {
                letter = letter || c.isLetter();
                // An underscore counts as a digit, so tokens such as "mp3" or "foo_bar" are never
                // checked.
                digit = digit || c.isDigit() || c == QLatin1Char('_');
            }
            // A web address or an e-mail address around the word leaves it alone.
            qsizetype left = start;
            // The word is widened to its whitespace-delimited chunk. In "me@host", both "me" and
            // "host" are skipped because the chunk contains '@'.
            while (left > 0 && !text.at(left - 1).isSpace())
                --left;
            qsizetype right = end;
            while (right < text.size() && !text.at(right).isSpace())
                ++right;
            const QStringView chunk = QStringView(text).mid(left, right - left);
            const bool address = chunk.contains(QLatin1Char('@')) ||
                                 chunk.contains(QLatin1String("://")) ||
                                 chunk.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
            if (letter && !digit && !address) {
                int s = int(start);
                int e = int(end);
                // Leading and trailing apostrophes are trimmed, so 'word' is checked as word while
                // don't keeps its inner apostrophe. A span that is all apostrophes is dropped.
                while (s < e && IsApostrophe(text.at(s)))
                    ++s;
                while (e > s && IsApostrophe(text.at(e - 1)))
                    --e;
                if (e > s)
                    words.append({s, e - s});
            }
        }
        // The next segment starts here, whatever the reason for this boundary.
        start = end;
    }
    return words;
}

SpellChecker::SpellChecker(QStringList dictionaryFolders, QString personalWordsPath,
                           QObject *parent)
    : QObject(parent),
      m_folders(std::move(dictionaryFolders)),
      m_personalPath(std::move(personalWordsPath))
{
    m_installed = FindDictionaries(m_folders);
    LoadPersonalWords();
}

SpellChecker::~SpellChecker()
{
    // The worker captures this, so it is joined before the members go away.
    if (m_loader.joinable())
        m_loader.join();
}

QStringList SpellChecker::Languages() const
{
    QStringList names;
    for (const SpellDictionary &d : m_installed)
        names << d.name;
    return names;
}

void SpellChecker::LoadPersonalWords()
{
    QFile file(m_personalPath);
    // A missing path or an unreadable file leaves the personal list empty. The file holds one word
    // per line, trimmed, with blank lines skipped.
    if (m_personalPath.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (const QString word = line.trimmed(); !word.isEmpty())
            m_personal.insert(word);
}

void SpellChecker::Configure(bool enabled, const QString &wanted, const QString &programLanguage,
                             const QString &systemLocale)
{
    m_enabled = enabled;
    const QString name =
        enabled ? ChooseDictionary(m_installed, wanted, programLanguage, systemLocale) : QString();
    // The same dictionary, already loaded or with none chosen, needs no reload. changed() is still
    // emitted because m_enabled may have changed.
    if (name == m_language && (m_engine || name.isEmpty())) {
        Q_EMIT changed();
        return;
    }
    // Bumping the generation makes Adopt discard any load already running.
    ++m_generation;
    m_engine.reset();
    m_language.clear();
    m_cache.clear();
    m_pending = SpellDictionary();
    Q_EMIT changed();
    if (name.isEmpty())
        return;
    // Loaded when a box is first written in (Use): a dictionary holds megabytes, and the
    // start does not wait for it.
    for (const SpellDictionary &d : m_installed)
        if (d.name == name)
            m_pending = d;
}

void SpellChecker::Use()
{
    // Returns at once when nothing is pending, so Use is cheap to call on every keystroke.
    if (m_pending.name.isEmpty())
        return;
    // Pending is cleared before the thread starts, so a second Use does not start another load.
    const SpellDictionary dictionary = std::exchange(m_pending, SpellDictionary());
    // Assigning to a std::thread that is still joinable would terminate the program, so the
    // previous loader is joined first.
    if (m_loader.joinable())
        m_loader.join();
    // The generation is captured now; a Configure that runs before Adopt makes the two differ, and
    // the engine is then dropped.
    const int generation = m_generation;
    m_loader = std::thread([this, dictionary, generation] {
        auto engine = std::make_shared<SpellEngine>(dictionary);
        m_mailbox.post([this, engine, name = dictionary.name, generation] {
            Adopt(engine, name, generation);
        });
    });
}

void SpellChecker::Adopt(std::shared_ptr<SpellEngine> engine, const QString &language,
                         int generation)
{
    // A stale or since-disabled engine is discarded here and freed with its last shared_ptr.
    if (generation != m_generation || !m_enabled)
        return;
    for (const QString &word : std::as_const(m_personal))
        engine->Add(word);
    m_engine = std::move(engine);
    m_language = language;
    // Cached answers came from the previous dictionary, or from having none.
    m_cache.clear();
    Q_EMIT changed();
}

void SpellChecker::WaitForLoad()
{
    Use();
    if (m_loader.joinable())
        m_loader.join();
    // Delivers the meta-call events waiting for m_mailbox, so a posted adoption can run before
    // WaitForLoad returns.
    QCoreApplication::sendPostedEvents(&m_mailbox, QEvent::MetaCall);
}

bool SpellChecker::IsMisspelled(const QString &word)
{
    // While inactive, every word counts as correct.
    if (!Active())
        return false;
    if (const auto hit = m_cache.constFind(word); hit != m_cache.cend())
        return *hit;
    // The word is tried with U+2019 turned into an ASCII apostrophe, then as typed, so "don’t"
    // also matches "don't". The cache key stays the original word.
    QString plain = word;
    plain.replace(QChar(0x2019), QLatin1Char('\''));
    bool wrong = !m_ignored.contains(word) && !m_personal.contains(word) &&
                 !m_engine->Correct(plain) && !m_engine->Correct(word);
    m_cache.insert(word, wrong);
    return wrong;
}

QStringList SpellChecker::Suggestions(const QString &word, int max)
{
    if (!Active())
        return {};
    return m_engine->Suggest(word, max);
}

void SpellChecker::AddToDictionary(const QString &word)
{
    // Empty words, multi-line words and words already known are ignored; a newline would break the
    // one-word-per-line file.
    if (word.isEmpty() || word.contains(QLatin1Char('\n')) || m_personal.contains(word))
        return;
    m_personal.insert(word);
    if (m_engine)
        m_engine->Add(word);
    if (!m_personalPath.isEmpty()) {
        // A new list is made readable by the user alone; an older one is tightened.
        QFile file(m_personalPath);
        constexpr auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (file.open(QIODevice::WriteOnly | QIODevice::Append, kPrivate)) {
            file.setPermissions(kPrivate);
            // Written in UTF-8, one word per line, the format LoadPersonalWords reads. If the file
            // cannot be opened, the word is kept in memory for this run only.
            file.write(word.toUtf8() + '\n');
        }
    }
    m_cache.remove(word);
    Q_EMIT changed();
}

void SpellChecker::Ignore(const QString &word)
{
    // Kept for this run only and never saved. Dropping the cache entry makes the next check see
    // the word as ignored.
    m_ignored.insert(word);
    m_cache.remove(word);
    Q_EMIT changed();
}

}  // namespace parloo
