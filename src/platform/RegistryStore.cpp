/*
 * Holds registry keys and values of HKEY_CURRENT_USER in memory and moves them to and from
 * regedit's .reg text. MemoryRegistryStore keeps a flat list of keys by path, each with its named
 * values, compares names without case, guards every public call with m_mutex, and records each
 * setValue and commit for inspection. FileRegistryStore backs the same store with a file: it loads
 * the file when built, reloads it before reads when it changed on disk and nothing is unsaved, and
 * commit writes the whole export atomically as UTF-8 with owner-only permissions.
 */
#include "platform/RegistryStore.h"

#include "platform/SpecialFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace parloo {

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHive = QStringLiteral("HKEY_CURRENT_USER");

// Key paths and value names match without case, as in the registry: "Software" and "SOFTWARE" are
// one key.
bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Backslashes and quotes get a backslash in front: C:\x becomes C:\\x, which readQuoted turns
// back.
QString escapeQuoted(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    for (QChar c : s) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    return out;
}

// Control characters, newlines among them, cannot sit inside a quoted one-line string, so such
// text is written as hex(1) instead.
bool needsHexString(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// Two lower-case hex digits per byte, separated by commas: bytes 10 and 255 give "0a,ff".
QString hexBytes(const QByteArray &b)
{
    QStringList parts;
    parts.reserve(b.size());
    for (char c : b)
        parts << QStringLiteral("%1").arg(uint8_t(c), 2, 16, QLatin1Char('0'));
    return parts.join(u',');
}

// Reads `"..."` starting at pos; on success pos is just past the closing quote.
std::optional<QString> readQuoted(const QString &line, qsizetype &pos)
{
    // A backslash takes the next character as it is; a line that ends before the closing quote, or
    // right after a backslash, gives nothing.
    if (pos >= line.size() || line[pos] != u'"')
        return std::nullopt;
    QString out;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        QChar c = line[i];
        if (c == u'\\') {
            if (i + 1 >= line.size())
                return std::nullopt;
            out += line[++i];
        } else if (c == u'"') {
            pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> parseHexList(const QString &text)
{
    QByteArray out;
    const QString t = text.trimmed();
    // No bytes at all, as in "hex:", is a valid empty value.
    if (t.isEmpty())
        return out;
    for (const QString &part : t.split(u',')) {
        bool ok = false;
        const QString p = part.trimmed();
        // Each part is one or two hex digits, so "100" or an empty part between commas rejects the
        // whole list.
        if (p.isEmpty() || p.size() > 2)
            return std::nullopt;
        uint v = p.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out.append(char(v));
    }
    return out;
}

std::optional<RegistryValue> parseData(const QString &data)
{
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        auto s = readQuoted(data, pos);
        // Anything but blanks after the closing quote makes the data invalid.
        if (!s || !data.mid(pos).trimmed().isEmpty())
            return std::nullopt;
        return RegistryValue::fromString(*s);
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString hex = data.mid(6).trimmed();
        bool ok = false;
        uint v = hex.toUInt(&ok, 16);
        // At most eight digits keeps the value within 32 bits: "dword:0000002a" is 42.
        if (!ok || hex.size() > 8)
            return std::nullopt;
        return RegistryValue::fromDword(v);
    }
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        auto b = parseHexList(data.mid(4));
        if (!b)
            return std::nullopt;
        return RegistryValue::fromBinary(*b);
    }
    if (data.startsWith(QLatin1String("hex(1):"), Qt::CaseInsensitive)) {
        auto b = parseHexList(data.mid(7));
        if (!b || b->size() % 2)
            return std::nullopt;
        // The bytes are UTF-16 in the machine's byte order, as exportTextLocked writes them; an
        // odd count cannot be UTF-16 and is refused.
        QString s =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(b->constData()), b->size() / 2);
        // Export ends the text with one NUL, dropped here so the string comes back unchanged.
        if (s.endsWith(QChar(0)))
            s.chop(1);
        return RegistryValue::fromString(s);
    }
    // Other types, such as hex(2) or hex(7), are not parsed, and the import skips their lines.
    return std::nullopt;
}

}  // namespace

bool RegistryValue::operator==(const RegistryValue &o) const
{
    if (type != o.type)
        return false;
    // Only the field that belongs to the type is compared.
    switch (type) {
    case RegistryType::Dword:
        return dword == o.dword;
    case RegistryType::String:
        return text == o.text;
    case RegistryType::Binary:
        return bytes == o.bytes;
    }
    return false;
}

// ---- MemoryRegistryStore

QString MemoryRegistryStore::normalizeKey(const QString &key)
{
    QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
    return parts.join(u'\\');
}

// A linear search over all keys; it takes no lock, and each caller here holds m_mutex already.
MemoryRegistryStore::Key *MemoryRegistryStore::findKey(const QString &path)
{
    const QString p = normalizeKey(path);
    for (Key &k : m_keys)
        if (sameName(k.path, p))
            return &k;
    return nullptr;
}

// Creates every missing ancestor too, parents before children: A\B\C adds A, A\B and A\B\C in that
// order, which is also the order export writes them in.
MemoryRegistryStore::Key &MemoryRegistryStore::ensureKey(const QString &path)
{
    const QStringList parts = normalizeKey(path).split(u'\\', Qt::SkipEmptyParts);
    QString prefix;
    Key *k = nullptr;
    for (const QString &part : parts) {
        prefix = prefix.isEmpty() ? part : prefix + u'\\' + part;
        k = findKey(prefix);
        if (!k) {
            m_keys.append(Key{prefix, {}});
            m_dirty = true;
            k = &m_keys.last();
        }
    }
    // An empty path names the hive's root, kept as a key with an empty path.
    if (!k) {  // the hive's root itself
        k = findKey(QString());
        if (!k) {
            m_keys.append(Key{QString(), {}});
            k = &m_keys.last();
        }
    }
    return *k;
}

bool MemoryRegistryStore::keyExists(const QString &key)
{
    std::lock_guard lock(m_mutex);
    return findKey(key) != nullptr;
}

void MemoryRegistryStore::createKey(const QString &key)
{
    std::lock_guard lock(m_mutex);
    ensureKey(key);
}

std::optional<RegistryValue> MemoryRegistryStore::value(const QString &key, const QString &name)
{
    std::lock_guard lock(m_mutex);
    Key *k = findKey(key);
    if (!k)
        return std::nullopt;
    for (const Entry &e : k->values)
        if (sameName(e.name, name))
            return e.value;
    return std::nullopt;
}

void MemoryRegistryStore::setValue(const QString &key, const QString &name, const RegistryValue &v)
{
    std::lock_guard lock(m_mutex);
    Key &k = ensureKey(key);
    // Every call is logged, even one that changes nothing.
    m_writeLog.append(Write{normalizeKey(key), name, v.type});
    for (Entry &e : k.values) {
        if (sameName(e.name, name)) {
            // The same value again leaves nothing to save: a window being resized writes its
            // size at every step, and the file is not rewritten for each one.
            if (!(e.value == v)) {
                e.value = v;
                m_dirty = true;
            }
            return;
        }
    }
    k.values.append(Entry{name, v});
    m_dirty = true;
}

bool MemoryRegistryStore::deleteValue(const QString &key, const QString &name)
{
    std::lock_guard lock(m_mutex);
    Key *k = findKey(key);
    if (!k)
        return false;
    // Only the first value with the name is removed; setValue and import never keep two under one
    // name.
    for (qsizetype i = 0; i < k->values.size(); ++i) {
        if (sameName(k->values[i].name, name)) {
            k->values.removeAt(i);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

QStringList MemoryRegistryStore::valueNames(const QString &key)
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    if (Key *k = findKey(key))
        for (const Entry &e : k->values)
            out << e.name;
    return out;
}

bool MemoryRegistryStore::commit()
{
    std::lock_guard lock(m_mutex);
    // Nothing is kept anywhere else, so committing only counts the call and clears the unsaved
    // mark.
    ++m_commits;
    m_dirty = false;
    return true;
}

QStringList MemoryRegistryStore::keys()
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const Key &k : m_keys)
        out << k.path;
    return out;
}

QList<MemoryRegistryStore::Write> MemoryRegistryStore::writeLog()
{
    std::lock_guard lock(m_mutex);
    return m_writeLog;
}

void MemoryRegistryStore::clearWriteLog()
{
    std::lock_guard lock(m_mutex);
    m_writeLog.clear();
}

int MemoryRegistryStore::commitCount()
{
    std::lock_guard lock(m_mutex);
    return m_commits;
}

QString MemoryRegistryStore::exportText()
{
    std::lock_guard lock(m_mutex);
    return exportTextLocked();
}

void MemoryRegistryStore::importText(const QString &text)
{
    std::lock_guard lock(m_mutex);
    importTextLocked(text);
}

QString MemoryRegistryStore::exportTextLocked() const
{
    // Lines end in CRLF, and a blank line follows the header and each key.
    QString out = kHeader + QStringLiteral("\r\n\r\n");
    for (const Key &k : m_keys) {
        out += u'[' + kHive + (k.path.isEmpty() ? QString() : u'\\' + k.path) +
               QStringLiteral("]\r\n");
        for (const Entry &e : k.values) {
            // The default value, the one with an empty name, is written as @.
            out += e.name.isEmpty() ? QStringLiteral("@") : u'"' + escapeQuoted(e.name) + u'"';
            out += u'=';
            switch (e.value.type) {
            case RegistryType::Dword:
                // Eight hex digits with leading zeros: 42 gives dword:0000002a.
                out += QStringLiteral("dword:%1").arg(e.value.dword, 8, 16, QLatin1Char('0'));
                break;
            case RegistryType::String:
                if (needsHexString(e.value.text)) {
                    // The raw UTF-16 units plus a two-byte NUL: "a" followed by a newline gives
                    // hex(1):61,00,0a,00,00,00 on a little-endian machine.
                    QByteArray utf16(reinterpret_cast<const char *>(e.value.text.utf16()),
                                     e.value.text.size() * 2);
                    utf16.append(2, '\0');
                    out += QStringLiteral("hex(1):") + hexBytes(utf16);
                } else {
                    out += u'"' + escapeQuoted(e.value.text) + u'"';
                }
                break;
            case RegistryType::Binary:
                out += QStringLiteral("hex:") + hexBytes(e.value.bytes);
                break;
            }
            out += QStringLiteral("\r\n");
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

void MemoryRegistryStore::importTextLocked(const QString &text)
{
    // Lines are split on LF and any trailing CR is dropped, so LF and CRLF files read alike.
    QStringList raw = text.split(u'\n');
    // Join continuation lines: regedit wraps long hex data with a trailing backslash.
    QStringList lines;
    QString pending;
    for (QString line : raw) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!pending.isEmpty())
            line = pending + line.trimmed();
        pending.clear();
        const QString t = line.trimmed();
        if (t.endsWith(u'\\') && !t.startsWith(u'[') &&
            t.contains(QLatin1String("=hex"), Qt::CaseInsensitive)) {
            pending = t.chopped(1);
            continue;
        }
        lines << line;
    }
    // A continuation cut off by the end of the text is still parsed as it stands.
    if (!pending.isEmpty())
        lines << pending;

    Key *current = nullptr;
    QString currentPath;
    bool haveKey = false;
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t == kHeader || t == QLatin1String("REGEDIT4"))
            continue;
        if (t.startsWith(u'[')) {
            // Any section line, valid or not, ends the previous key, so values under a skipped
            // section never land in the key above it.
            haveKey = false;
            // Deletion sections [-...] are not applied; they and their values are skipped.
            if (!t.endsWith(u']') || t.startsWith(QLatin1String("[-")))
                continue;
            const QString path = t.mid(1, t.size() - 2);
            QString rest;
            if (sameName(path, kHive))
                rest = QString();
            else if (path.startsWith(kHive + u'\\', Qt::CaseInsensitive))
                rest = path.mid(kHive.size() + 1);
            else
                continue;  // another hive: not ours
            currentPath = normalizeKey(rest);
            ensureKey(currentPath);
            haveKey = true;
            continue;
        }
        if (!haveKey)
            continue;
        QString name;
        qsizetype pos = 0;
        // @ is the default value, stored under the empty name.
        if (t.startsWith(u'@')) {
            pos = 1;
        } else {
            auto n = readQuoted(t, pos);
            if (!n)
                continue;
            name = *n;
        }
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
        if (pos >= t.size() || t[pos] != u'=')
            continue;
        const QString data = t.mid(pos + 1).trimmed();
        auto v = parseData(data);
        if (!v)
            continue;
        current = findKey(currentPath);
        if (!current)
            continue;
        // A name given twice keeps the later value. Imported values set neither m_dirty nor the
        // write log.
        bool replaced = false;
        for (Entry &e : current->values) {
            if (sameName(e.name, name)) {
                e.value = *v;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->values.append(Entry{name, *v});
    }
}

// ---- FileRegistryStore

FileRegistryStore::FileRegistryStore(const QString &path) : m_path(path)
{
    // The file is read once when the store is built; a missing or unreadable file leaves the store
    // empty.
    std::lock_guard lock(m_mutex);
    load();
}

QString FileRegistryStore::defaultPath() { return ConfigFolder() + QStringLiteral("registry.reg"); }

void FileRegistryStore::load()
{
    m_keys.clear();
    QFile f(m_path);
    QFileInfo info(m_path);
    // Size and modification time are recorded before reading, -1 for a missing file, so
    // reloadIfChanged can tell when the file is later made or changed.
    m_loadedSize = info.exists() ? info.size() : -1;
    m_loadedTime = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    QString text;
    // A UTF-16 byte order mark picks that encoding, so a file saved by regedit in UTF-16 reads
    // too; otherwise the text is UTF-8, with its byte order mark removed when present.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                   : QStringDecoder::Utf16BE);
        text = decoder(bytes.mid(2));
    } else {
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    }
    importTextLocked(text);
    // New keys made during the import set m_dirty, but what was just read from the file has
    // nothing to save.
    m_dirty = false;
}

void FileRegistryStore::reloadIfChanged()
{
    // Unsaved changes are not replaced by the file's content here; they stay until the next commit
    // writes them.
    if (m_dirty)
        return;
    QFileInfo info(m_path);
    const qint64 size = info.exists() ? info.size() : -1;
    const qint64 time = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    // Any difference in size or time, including the file vanishing, triggers a full reload, which
    // drops all keys first.
    if (size != m_loadedSize || time != m_loadedTime)
        load();
}

std::optional<RegistryValue> FileRegistryStore::value(const QString &key, const QString &name)
{
    std::lock_guard lock(m_mutex);
    reloadIfChanged();
    return MemoryRegistryStore::value(key, name);
}

bool FileRegistryStore::keyExists(const QString &key)
{
    std::lock_guard lock(m_mutex);
    reloadIfChanged();
    return MemoryRegistryStore::keyExists(key);
}

bool FileRegistryStore::commit()
{
    std::lock_guard lock(m_mutex);
    ++m_commits;
    // Every call counts, but the file is written only when something changed.
    if (!m_dirty)
        return true;
    // A folder that cannot be made shows up as the failed open below.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one only on commit, so a failed
    // or short write leaves the old file whole.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // UTF-8 without a byte order mark, which load reads back.
    const QByteArray data = exportTextLocked().toUtf8();
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    // The store names the user's account: private after every save, whatever mode an older
    // file had (a new file takes the old one's mode otherwise).
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit())
        return false;
    m_dirty = false;
    // The store's own save is recorded as loaded, so the next read does not reload it as an
    // outside change.
    QFileInfo info(m_path);
    m_loadedSize = info.size();
    m_loadedTime = info.lastModified().toMSecsSinceEpoch();
    return true;
}

}  // namespace parloo
