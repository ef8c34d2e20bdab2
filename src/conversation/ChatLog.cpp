#include "session/Ids.h"
#include "conversation/ChatLog.h"

#include "conversation/DisplayDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>

namespace parloo {

namespace {

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

QByteArray Utf16Le(QStringView text)
{
    QByteArray bytes;
    bytes.resize(text.size() * 2);
    char *p = bytes.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *p++ = char(u & 0xFF);
        *p++ = char(u >> 8);
    }
    return bytes;
}

const QByteArray kBom("\xFF\xFE", 2);
const QByteArray kCrLf("\r\0\n\0", 4);
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool HasBreak(const QString &line)
{
    return line.contains(QChar(kCR)) || line.contains(QChar(kLF));
}

// What must be appended to canonical content before a new line: nothing when it ends with
// CR LF (or is empty), LF after a final lone CR, CR LF after a last line without its break.
// Empty optional when the content is not canonical (a break other than CR LF inside it).
std::optional<QByteArray> RepairFor(QStringView content)
{
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = content[i].unicode();
        if (u == kLF)
            return std::nullopt;  // a LF not taken by the CR before it
        if (u == kCR) {
            if (i + 1 == n)
                return QByteArray("\n\0", 2);
            if (content[i + 1].unicode() != kLF)
                return std::nullopt;
            ++i;
        }
    }
    if (n == 0 || (n >= 2 && content[n - 2] == QChar(kCR) && content[n - 1] == QChar(kLF)))
        return QByteArray();
    return kCrLf;
}

}  // namespace

QString ChatLogPath(const QString &dataFolder, const QString &userId, const QString &buddyId)
{
    if (!IsUnsignedDecimalId(userId) || !IsUnsignedDecimalId(buddyId) || dataFolder.isEmpty())
        return {};
    QString path = dataFolder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + userId + buddyId + QLatin1String(".htm");
}

QStringList SplitLogLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t u = text[i].unicode();
        if (u == kCR || u == kLF) {
            lines << text.mid(start, i - start).toString();
            if (u == kCR && i + 1 < n && text[i + 1].unicode() == kLF)
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines << text.mid(start).toString();
    return lines;
}

QByteArray EncodeLogLines(const QStringList &lines)
{
    QByteArray bytes = kBom;
    for (const QString &line : lines) {
        bytes += Utf16Le(line);
        bytes += kCrLf;
    }
    return bytes;
}

QString DecodeLogBytes(const QByteArray &bytes)
{
    qsizetype start = bytes.startsWith(kBom) ? 2 : 0;
    const qsizetype units = (bytes.size() - start) / 2;  // an odd last byte is no character
    QString text(units, Qt::Uninitialized);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + start);
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
    return text;
}

bool RewriteLogLine(const QString &path, const QString &line)
{
    QStringList lines;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        lines = SplitLogLines(DecodeLogBytes(in.readAll()));
        in.close();
    }
    lines << line;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = EncodeLogLines(lines);
    if (out.write(bytes) != bytes.size())
        return false;
    if (!out.commit())
        return false;
    QFile::setPermissions(path, kPrivate);
    return true;
}

ChatLogWriter::~ChatLogWriter() = default;

void ChatLogWriter::Close(const QString &path)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_open.remove(path);
}

QFile *ChatLogWriter::OpenFile(const QString &path, const std::optional<Known> &id)
{
    auto open = m_open.find(path);
    if (open != m_open.end() && id && open->device == id->device && open->inode == id->inode)
        return open->file.get();
    if (open != m_open.end())
        m_open.erase(open);
    if (m_open.size() >= kMaxOpenLogs)
        m_open.erase(m_open.begin());
    auto file = std::make_shared<QFile>(path);
    // A new log is made readable by the user alone; an older one is tightened when opened.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, kPrivate))
        return nullptr;
    file->setPermissions(kPrivate);
    struct stat st {};
    if (::fstat(file->handle(), &st) != 0)
        return nullptr;
    QFile *raw = file.get();
    m_open.insert(path, OpenLog{std::move(file), quint64(st.st_dev), quint64(st.st_ino)});
    return raw;
}

bool ChatLogWriter::AppendInPlace(const QString &path, const QByteArray &bytes,
                                  const std::optional<Known> &id)
{
    QFile *file = OpenFile(path, id);
    // Unbuffered: the line is in the file when this returns, should the program die next.
    if (file && file->write(bytes) == bytes.size())
        return true;
    m_open.remove(path);
    return false;
}

std::optional<ChatLogWriter::Known> ChatLogWriter::Identify(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Known{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                 qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void ChatLogWriter::Remember(const QString &path, const QString &line)
{
    // A line carrying its own break is split by the next reading of the file: from then on
    // the file is no longer in the form the in-place append relies on.
    const auto id = Identify(path);
    if (HasBreak(line) || !id) {
        m_known.remove(path);
        return;
    }
    m_known.insert(path, *id);
}

bool ChatLogWriter::AppendLogLine(const QString &path, const QString &line)
{
    if (path.isEmpty())
        return false;
    std::lock_guard<std::mutex> guard(m_mutex);
    const QByteArray lineBytes = Utf16Le(line) + kCrLf;
    const auto id = Identify(path);

    if (!id) {
        m_known.remove(path);
        const bool ok = AppendInPlace(path, kBom + lineBytes, id);
        if (ok)
            Remember(path, line);
        return ok;
    }

    const auto known = m_known.constFind(path);
    if (known != m_known.cend() && *known == *id) {
        const bool ok = AppendInPlace(path, lineBytes, id);
        if (ok)
            Remember(path, line);
        else
            m_known.remove(path);
        return ok;
    }

    // Not written by this writer since it last looked: check the whole content once.
    m_known.remove(path);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray existing = in.readAll();
    in.close();

    std::optional<QByteArray> repair;
    if (existing.isEmpty())
        repair = kBom;
    else if (existing.startsWith(kBom) && existing.size() % 2 == 0)
        repair = RepairFor(DecodeLogBytes(existing));
    if (!repair) {
        const bool ok = RewriteLogLine(path, line);
        if (ok)
            Remember(path, line);
        return ok;
    }
    const bool ok = AppendInPlace(path, *repair + lineBytes, id);
    if (ok)
        Remember(path, line);
    return ok;
}

std::optional<QString> LogViewerDocument(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith(kBom)) {
        text = DecodeLogBytes(bytes);
    } else {
        const auto encoding = QStringConverter::encodingForData(bytes);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));  // drops a BOM
        text = decoder.decode(bytes);
    }
    return QString(kDisplayHead) + SplitLogLines(text).join(QLatin1String("\r\n")) +
           QString(kDisplayTail);
}

}  // namespace parloo
