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

// Appends log lines. The result is always byte for byte what reading the whole file, adding
// the line and writing the whole file back gives (RewriteLogLine), but a file this writer has
// already checked or written is only appended to, so the cost does not grow with the log.
// A log stays open between lines (each line is written through at once, nothing waits in a
// buffer) until Close, or until the file at the path is another one (deleted, replaced).
class ChatLogWriter {
public:
    ~ChatLogWriter();
    // False when the file cannot be read or written; the file is then left as it was or holds
    // a complete prefix of the new content.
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
    // Appends through the open file, opening it when it is not the file now at the path (id:
    // what is there, nothing when the path names no file).
    bool AppendInPlace(const QString &path, const QByteArray &bytes,
                       const std::optional<Known> &id);
    QFile *OpenFile(const QString &path, const std::optional<Known> &id);
    void Remember(const QString &path, const QString &line);

    // A flood of senders without pages leaves no more logs than this open.
    static constexpr int kMaxOpenLogs = 32;
    struct OpenLog {
        std::shared_ptr<QFile> file;
        quint64 device = 0;
        quint64 inode = 0;
    };

    std::mutex m_mutex;
    QHash<QString, Known> m_known;  // files whose whole content is known to be canonical
    QHash<QString, OpenLog> m_open;
};

// The whole-file method: read all lines, add one, write everything back. The reference for
// ChatLogWriter and the baseline of its benchmark.
bool RewriteLogLine(const QString &path, const QString &line);

// The log viewer's document for a log file: the display head, the file's lines (encoding from
// its byte-order mark, UTF-8 without one) joined with CR LF, and the display tail. Nothing
// when the file does not exist.
std::optional<QString> LogViewerDocument(const QString &path);

}  // namespace parloo
