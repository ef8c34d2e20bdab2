#pragma once
// Search across the chat logs: a text is found whatever its case and accents, across the tags
// of a logged line and across the line breaks inside a message (any run of blanks and breaks
// matches any other). Runs on the caller's thread, which is never the interface thread: it
// reports its hits in batches as it goes and stops when asked.
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace parloo {

// A text folded for comparing: case and accents gone (one character for one, so positions
// carry over), every run of blanks a single space.
class SearchFolding {
public:
    // The folded text; map, when given, receives for each folded character the position of
    // the character it came from.
    static QString Fold(QStringView text, std::vector<int> *map = nullptr);
    // Where the folded query occurs in text: (start, length) in the text's own positions.
    static QList<std::pair<int, int>> FindAll(QStringView text, const QString &foldedQuery);
};

// The text a log line shows: tags dropped, a <br> a line break, character references decoded.
QString LogLineText(QStringView htmlLine);

// The sender and the date stamp of a log line's text "Name (date time): message" (empty when
// the line has no such title).
struct LogLineTitle {
    QString name;
    QString date;
    int end = 0;  // where the message starts
};
LogLineTitle ParseLogLineTitle(const QString &lineText);

struct LogFile {
    QString path;
    QString accountId;  // empty when the file's name does not tell
    QString buddyId;  // the rest of the file's name when the account is known
};

// The logs in the folder: those of the account (its id starts the file's name), or every log
// (accountId empty).
QList<LogFile> ChatLogFiles(const QString &dataFolder, const QString &accountId);

struct LogHit {
    LogFile file;
    QString
        buddyName;  // the first sender in the log who is not ownName (the buddy's id without one)
    QString date;  // the line's date stamp
    int line = 0;  // the line in the log, from 0
    int occurrence = 0;  // how many matches in the log come before this one
    // How many come after it: the viewer, which reads a log from its end, opens it there.
    int occurrencesAfter = 0;
    QString context;  // the line's text around the hit
    int contextStart = 0;  // the hit within context
    int contextLength = 0;
};

struct LogSearchRequest {
    QList<LogFile> files;
    QString query;
    QString ownName;  // the signed-in user's name, never taken for the buddy's
    int contextChars = 60;  // on each side of the hit
};

// Searches every file, line by line, one hit per matching line. deliver gets the hits of the
// files searched so far every interval milliseconds (and the rest at the end, when there are
// any); cancel stops the search between lines. True when it ran to the end.
bool SearchLogs(const LogSearchRequest &request, const std::atomic<bool> &cancel,
                const std::function<void(QList<LogHit>)> &deliver, int intervalMs = 50);

}  // namespace parloo
