/*
 * Reads XML language files into a table of the root's direct children, each mapped to its
 * attributes. It copies the "Caption" attributes into the string table or onto a window's
 * controls. load consults a process-wide cache of parsed files, keyed by path and checked against
 * the file's size and change time, before parsing. Every load starts with clear, so a failed load
 * leaves the document unloaded and attribute returns empty text. loadNamed accepts only a bare
 * file name inside the languages folder.
 */
#include "i18n/LanguageFile.h"

#include "i18n/StringTable.h"
#include "platform/SpecialFolders.h"

#include <QFile>
#include <QXmlStreamReader>

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <utility>

namespace parloo {

namespace {

// Every window reads the language file when it is made, most of them while the splash is up:
// a file is parsed once and read again only when its size or its time of change differ.
struct ParsedFile {
    // -1 never equals a real size, so a default entry never passes the freshness check.
    qint64 size = -1;
    qint64 modifiedNs = -1;
    QHash<QString, QHash<QString, QString>> elements;
};
std::mutex g_parsedLock;
// Guarded by g_parsedLock; each entry is replaced when its file is parsed again.
QHash<QString, ParsedFile> g_parsed;  // by path: the few language files there are

// Size and time of change (ns), or nothing for what is not a readable regular file.
std::optional<std::pair<qint64, qint64>> fileStamp(const QString &path)
{
    // Anything that cannot be stat'ed, or is not a regular file, gives no stamp and so never uses
    // the cache.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::pair<qint64, qint64>{qint64(st.st_size),
                                     qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

void LanguageDocument::clear()
{
    m_loaded = false;
    m_elements.clear();
}

bool LanguageDocument::load(const QString &path)
{
    clear();
    const auto stamp = fileStamp(path);
    // The file must match both its size and its change time; a change to either forces a new
    // parse.
    if (stamp) {
        std::lock_guard lock(g_parsedLock);
        const auto it = g_parsed.constFind(path);
        if (it != g_parsed.constEnd() && it->size == stamp->first &&
            it->modifiedNs == stamp->second) {
            m_elements = it->elements;
            m_loaded = true;
            return true;
        }
    }
    QFile f(path);
    // Without a stamp the file is still read and parsed, but the result is not cached.
    if (!f.open(QIODevice::ReadOnly) || !loadFromData(f.readAll()))
        return false;
    if (stamp) {
        std::lock_guard lock(g_parsedLock);
        g_parsed.insert(path, ParsedFile{stamp->first, stamp->second, m_elements});
    }
    return true;
}

bool LanguageDocument::loadFromData(const QByteArray &data)
{
    clear();
    QXmlStreamReader xml(data);
    QHash<QString, QHash<QString, QString>> elements;
    int depth = 0;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // A DTD that declares entities or notations rejects the whole file.
        if (token == QXmlStreamReader::DTD) {
            if (!xml.entityDeclarations().isEmpty() || !xml.notationDeclarations().isEmpty())
                return false;
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Depth 1 is the root; only depth-2 elements are kept, and anything nested deeper is
            // ignored.
            if (depth == 1) {
                sawRoot = true;
            } else if (depth == 2) {
                const QString name = xml.name().toString();
                // For a repeated element name, the first occurrence wins. Attributes are keyed by
                // their qualified name, with any prefix.
                if (!elements.contains(name)) {
                    QHash<QString, QString> attrs;
                    for (const QXmlStreamAttribute &a : xml.attributes())
                        attrs.insert(a.qualifiedName().toString(), a.value().toString());
                    elements.insert(name, attrs);
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::EntityReference) {
            return false;  // an entity we did not resolve: never guess its text
        }
    }
    if (xml.hasError() || !sawRoot)
        return false;
    // Elements are stored only once the whole file has parsed without error and had a root.
    m_elements = std::move(elements);
    m_loaded = true;
    return true;
}

QString LanguageDocument::attribute(const QString &element, const QString &attribute) const
{
    if (!m_loaded)
        return {};
    // A missing element or attribute gives empty text, the same as an unloaded document.
    auto it = m_elements.constFind(element);
    if (it == m_elements.constEnd())
        return {};
    return it->value(attribute);
}

QString ReadLanguageText(const LanguageDocument &doc, const QString &element,
                         const QString &attribute)
{
    return doc.attribute(element, attribute);
}

QString LangsFolder() { return ProgramFolder() + QStringLiteral("Langs/"); }

namespace {
const QString kCaption = QStringLiteral("Caption");

bool loadNamed(const QString &name, LanguageDocument &doc, const QString &langsFolder)
{
    // A bare file name only: the name comes from the settings file.
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String("..") ||
        name == QLatin1String("."))
        return false;
    const QString path = langsFolder + name;
    if (!QFile::exists(path))
        return false;
    return doc.load(path);
}
}  // namespace

bool LoadLanguageStrings(const QString &name, LanguageDocument &doc, StringTable &table,
                         const QString &installedVersion, const QString &langsFolder)
{
    if (!loadNamed(name, doc, langsFolder))
        return false;
    // Ids whose Caption is empty or missing keep the table's current text. The version is set even
    // when no text changed.
    for (const QString &id : StringTable::Ids()) {
        const QString text = ReadLanguageText(doc, id, kCaption);
        if (!text.isEmpty())
            table.setText(id, text);
    }
    table.setCurrentVersion(installedVersion);
    return true;
}

bool ApplyCaptions(const QString &name, LanguageDocument &doc, CaptionTarget &window,
                   const QString &langsFolder)
{
    if (!loadNamed(name, doc, langsFolder))
        return false;
    for (const CaptionTarget::Control &c : window.captionControls()) {
        // Controls of kind Other never get a caption. As above, an empty caption leaves the
        // control's current text.
        if (c.kind == ControlKind::Other)
            continue;
        const QString text = ReadLanguageText(doc, c.name, kCaption);
        if (!text.isEmpty())
            window.setControlCaption(c.name, text);
    }
    return true;
}

}  // namespace parloo
