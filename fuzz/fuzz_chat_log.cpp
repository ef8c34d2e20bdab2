// The chat log's line splitter and its file form: lines read from any text carry no line
// break, and writing them and reading them back gives the same lines; the viewer's pages, read
// back from the end of a log, give the lines of the whole file.
#include "FuzzText.h"

#include "conversation/ChatLog.h"

#include <QFile>
#include <QTemporaryDir>

using namespace parloo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString text = DecodeLogBytes(bytes);
    const QStringList lines = SplitLogLines(text);
    for (const QString &line : lines)
        fuzz::Check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
                    "a log line holds a line break", line);
    const QByteArray encoded = EncodeLogLines(lines);
    fuzz::Check(encoded.startsWith("\xFF\xFE"), "a log without its byte-order mark");
    fuzz::Check(SplitLogLines(DecodeLogBytes(encoded)) == lines,
                "log lines change through writing and reading", text);
    SplitLogLines(fuzz::Text(data, size));

    // A log as the writer makes it starts with its byte-order mark.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.htm"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(QByteArray("\xFF\xFE", 2) + bytes);
    file.close();
    const QStringList whole = SplitLogLines(DecodeLogBytes(QByteArray("\xFF\xFE", 2) + bytes));
    const int perPage = 1 + (size > 0 ? data[0] % 4 : 0);
    QStringList paged;
    qint64 end = -1;
    for (qsizetype pages = 0; pages <= whole.size() + 1; ++pages) {
        const std::optional<LogPage> page = ReadLogPage(path, end, perPage, 1 << 20);
        fuzz::Check(page.has_value(), "a log page cannot be read");
        paged = page->lines + paged;
        if (!page->hasEarlier)
            break;
        fuzz::Check(end < 0 || page->begin < end, "a log page does not move back", text);
        end = page->begin;
    }
    fuzz::Check(paged == whole, "the log's pages differ from its lines", text);
    return 0;
}
