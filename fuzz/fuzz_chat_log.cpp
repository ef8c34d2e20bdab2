// The chat log's line splitter and its file form: lines read from any text carry no line
// break, and writing them and reading them back gives the same lines.
#include "FuzzText.h"

#include "conversation/ChatLog.h"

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
    return 0;
}
