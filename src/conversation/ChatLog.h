#pragma once
// Chat log files: one UTF-16 little-endian text file per account and buddy, with a byte-order
// mark, one HTML line per logged message, every line ended by CR LF.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace parloo {

// dataFolder + "/" (only when missing) + userId + buddyId + ".htm"; empty when either id is
// not a decimal number, so an id from the network never steers the path.
QString ChatLogPath(const QString &dataFolder, const QString &userId, const QString &buddyId);

// Lines as the log format reads them: broken at CR LF, CR or LF; a final break ends the last
// line rather than starting an empty one.
QStringList SplitLogLines(QStringView text);

// The bytes of a log holding these lines: FF FE, then each line in UTF-16LE followed by CR LF.
QByteArray EncodeLogLines(const QStringList &lines);

// The file's text as the log format reads it: UTF-16LE, a leading FF FE skipped.
QString DecodeLogBytes(const QByteArray &bytes);

// Appends log lines without reading the log, so the cost of a line never grows with the log.
// A line's own breaks (CR LF, a lone CR or LF) are written as CR LF, the log's one break, so
// the file stays in the form it is read in. Of a file this writer has not written last it looks
// at the last character only: a last line cut short (a crash, another program) gets its break
// first, and half a character left at the end goes, as reading the file drops it.
// A log stays open between lines (each line is written through at once, nothing waits in a
// buffer) until Close, or until the file at the path is another one (deleted, replaced).
class ChatLogWriter {
public:
    ~ChatLogWriter();
    // False when the file cannot be written; the file then holds at most a part of the line.
    bool AppendLogLine(const QString &path, const QString &line);
    // The conversation's page closed: its log need not stay open.
    void Close(const QString &path);

private:
    // A file is recognised by its device, inode, size and modification time: a change by
    // anyone else shows in one of them (short of a same-size edit within one clock tick).
    struct Known {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Known &) const = default;
    };
    static std::optional<Known> Identify(const QString &path);
    // The open file for the path, opened (created) when it is not the file now at the path
    // (id: what is there, nothing when the path names no file).
    QFile *OpenFile(const QString &path, const std::optional<Known> &id);

    // A flood of senders without pages leaves no more logs than this open.
    static constexpr int kMaxOpenLogs = 32;
    struct OpenLog {
        std::shared_ptr<QFile> file;
        quint64 device = 0;
        quint64 inode = 0;
    };

    std::mutex m_mutex;
    QHash<QString, Known> m_known;  // files as this writer left them
    QHash<QString, OpenLog> m_open;
};

// The whole-file method: read all lines, add one, write everything back. The reference the
// writer's tests compare its lines with.
bool RewriteLogLine(const QString &path, const QString &line);

// The log viewer reads a log a page at a time from its end, so a log of any length opens at
// once: at most this many lines, and about this many bytes of them.
inline constexpr int kLogPageLines = 300;
inline constexpr qint64 kLogPageBytes = 1024 * 1024;

struct LogPage {
    QStringList lines;  // whole lines, oldest first
    qint64 begin = 0;  // byte offset of the first line in the file: an earlier page ends there
    bool hasEarlier = false;  // lines come before begin
};

// The last lines of the log that end at byte offset `end` (-1: the end of the file): at most
// maxLines, and none that starts more than maxBytes before `end`, except that one line longer
// than that comes cut to its last maxBytes. Lines break at CR LF, CR or LF; the encoding comes
// from the byte-order mark (UTF-16 LE or BE, UTF-8 with or without one). Only the page is
// read. Nothing when the file cannot be read.
std::optional<LogPage> ReadLogPage(const QString &path, qint64 end = -1,
                                   int maxLines = kLogPageLines, qint64 maxBytes = kLogPageBytes);

// The log viewer's document for some lines of a log: the display head, the lines joined with
// CR LF, and the display tail.
QString LogPageDocument(const QStringList &lines);

// The viewer's document for the last page of a log file; nothing when the file does not exist.
std::optional<QString> LogViewerDocument(const QString &path);

}  // namespace parloo
