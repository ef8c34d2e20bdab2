#include "session/Ids.h"
#include "conversation/ChatLog.h"

#include "conversation/DisplayDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

// The line with each of its own breaks (CR LF, a lone CR or LF) as CR LF.
QString WithLogBreaks(const QString &line)
{
    if (!line.contains(QChar(kCR)) && !line.contains(QChar(kLF)))
        return line;
    QString out;
    out.reserve(line.size() + 8);
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = line[i].unicode();
        if (u == kCR || u == kLF) {
            out += QLatin1String("\r\n");
            if (u == kCR && i + 1 < n && line[i + 1].unicode() == kLF)
                ++i;
        } else {
            out += line[i];
        }
    }
    return out;
}

// What must go before a new line in a file this writer did not write last, from its last
// character alone: the byte-order mark in an empty file, LF after a final lone CR, CR LF after
// a last line without its break. An odd last byte (half a character) is cut off first.
std::optional<QByteArray> RepairFor(QFile &file)
{
    const int fd = file.handle();
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    qint64 size = st.st_size;
    if (size % 2 != 0) {
        if (::ftruncate(fd, size - 1) != 0)
            return std::nullopt;
        --size;
    }
    if (size == 0)
        return kBom;
    char tail[2];
    if (::pread(fd, tail, 2, size - 2) != 2)
        return std::nullopt;
    const QByteArray last(tail, 2);
    if ((size == 2 && last == kBom) || last == QByteArray("\n\0", 2))
        return QByteArray();
    if (last == QByteArray("\r\0", 2))
        return QByteArray("\n\0", 2);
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
    // Read and write: the last character of a file met for the first time is looked at. A new
    // log is made readable by the user alone; an older one is tightened when opened.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, kPrivate))
        return nullptr;
    file->setPermissions(kPrivate);
    struct stat st {};
    if (::fstat(file->handle(), &st) != 0)
        return nullptr;
    QFile *raw = file.get();
    m_open.insert(path, OpenLog{std::move(file), quint64(st.st_dev), quint64(st.st_ino)});
    return raw;
}

std::optional<ChatLogWriter::Known> ChatLogWriter::Identify(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Known{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                 qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool ChatLogWriter::AppendLogLine(const QString &path, const QString &line)
{
    if (path.isEmpty())
        return false;
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto id = Identify(path);
    QFile *file = OpenFile(path, id);
    if (!file) {
        m_known.remove(path);
        return false;
    }
    QByteArray bytes;
    const auto known = m_known.constFind(path);
    if (!id || known == m_known.cend() || *known != *id) {
        const std::optional<QByteArray> repair = RepairFor(*file);
        if (!repair) {
            m_known.remove(path);
            m_open.remove(path);
            return false;
        }
        bytes = *repair;
    }
    bytes += Utf16Le(WithLogBreaks(line));
    bytes += kCrLf;
    // Unbuffered: the line is in the file when this returns, should the program die next.
    if (file->write(bytes) != bytes.size()) {
        m_known.remove(path);
        m_open.remove(path);
        return false;
    }
    if (const auto now = Identify(path))
        m_known.insert(path, *now);
    else
        m_known.remove(path);
    return true;
}

namespace {

// How the units of a log's text are stored.
struct LogEncoding {
    enum Kind { Utf8, Utf16Le, Utf16Be } kind = Utf8;
    qint64 start = 0;  // bytes of the byte-order mark
    qint64 unit() const { return kind == Utf8 ? 1 : 2; }
};

LogEncoding EncodingOf(const QByteArray &head)
{
    if (head.startsWith(QByteArray("\xFF\xFE", 2)))
        return {LogEncoding::Utf16Le, 2};
    if (head.startsWith(QByteArray("\xFE\xFF", 2)))
        return {LogEncoding::Utf16Be, 2};
    if (head.startsWith(QByteArray("\xEF\xBB\xBF", 3)))
        return {LogEncoding::Utf8, 3};
    return {LogEncoding::Utf8, 0};
}

QString DecodeUnits(const LogEncoding &e, const char *data, qsizetype bytes)
{
    if (e.kind == LogEncoding::Utf8)
        return QString::fromUtf8(data, bytes);
    const qsizetype units = bytes / 2;
    QString text(units, Qt::Uninitialized);
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = e.kind == LogEncoding::Utf16Le
                               ? char16_t(p[2 * i] | (p[2 * i + 1] << 8))
                               : char16_t((p[2 * i] << 8) | p[2 * i + 1]);
        text[i] = QChar(u);
    }
    return text;
}

}  // namespace

std::optional<LogPage> ReadLogPage(const QString &path, qint64 end, int maxLines, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    const LogEncoding e = EncodingOf(file.read(3));
    const qint64 unit = e.unit();
    if (end < 0 || end > size)
        end = size;
    if (end > e.start)
        end -= (end - e.start) % unit;  // half a character is none
    LogPage page;
    if (end <= e.start || maxLines <= 0) {
        page.begin = std::max(end, e.start);
        return page;
    }
    const qint64 span = std::min(end - e.start, std::max(maxBytes, unit)) / unit * unit;
    const qint64 from = end - span;
    if (!file.seek(from))
        return std::nullopt;
    const QByteArray window = file.read(span);
    if (window.size() != span)
        return std::nullopt;

    const auto *w = reinterpret_cast<const unsigned char *>(window.constData());
    const auto unitAt = [&](qint64 at) -> char16_t {  // the unit that starts at byte `at`
        if (e.kind == LogEncoding::Utf8)
            return w[at];
        if (e.kind == LogEncoding::Utf16Le)
            return char16_t(w[at] | (w[at + 1] << 8));
        return char16_t((w[at] << 8) | w[at + 1]);
    };
    // The break before `at` (CR LF, CR or LF): where it starts, or `at` when there is none.
    const auto breakBefore = [&](qint64 at) -> qint64 {
        if (at < unit)
            return at;
        const char16_t c = unitAt(at - unit);
        if (c == kLF)
            return at >= 2 * unit && unitAt(at - 2 * unit) == kCR ? at - 2 * unit : at - unit;
        return c == kCR ? at - unit : at;
    };

    QStringList newestFirst;
    qint64 lineEnd = breakBefore(span);  // the last line's own break ends it
    qint64 first = lineEnd;  // start of the earliest line taken
    qint64 at = lineEnd;
    while (at > 0 && newestFirst.size() < maxLines) {
        const qint64 b = breakBefore(at);
        if (b == at) {
            at -= unit;
            continue;
        }
        newestFirst << DecodeUnits(e, window.constData() + at, qsizetype(lineEnd - at));
        first = at;
        lineEnd = b;
        at = b;
    }
    // Text before the first break of the window: a whole line at the start of the text, else
    // part of a line that starts earlier (taken cut only when it is the one line).
    if (newestFirst.size() < maxLines && at == 0 && (from == e.start || newestFirst.isEmpty())) {
        newestFirst << DecodeUnits(e, window.constData(), qsizetype(lineEnd));
        first = 0;
    }
    page.lines.reserve(newestFirst.size());
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
        page.lines << *it;
    page.begin = from + first;
    page.hasEarlier = page.begin > e.start;
    return page;
}

QString LogPageDocument(const QStringList &lines)
{
    return QString(kDisplayHead) + lines.join(QLatin1String("\r\n")) + QString(kDisplayTail);
}

std::optional<QString> LogViewerDocument(const QString &path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    const std::optional<LogPage> page = ReadLogPage(path);
    if (!page)
        return std::nullopt;
    return LogPageDocument(page->lines);
}

}  // namespace parloo
