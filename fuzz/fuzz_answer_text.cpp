// Answer bodies to text: the charset of the Content-Type header (the input's first line) or of
// a meta tag, a byte-order mark, else Windows-1252; then the page text's line rules.
#include "FuzzText.h"

#include "session/AnswerText.h"

using namespace parloo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    const qsizetype eol = input.indexOf('\n');
    const QByteArray contentType = eol < 0 ? QByteArray() : input.left(eol);
    const QByteArray body = eol < 0 ? input : input.mid(eol + 1);

    CharsetFromContentType(contentType);
    CharsetFromMeta(body);
    DecodeWindows1252(body);
    const QString decoded = DecodeAnswerBody(body, contentType);
    const QString page = PageTextOf(decoded);

    // Page text: no NUL, every line (the last one included) ended by CR LF and no other break.
    fuzz::Check(!page.contains(QChar(0)), "page text holds a NUL", page);
    fuzz::Check(page.isEmpty() || page.endsWith(QLatin1String("\r\n")),
                "page text does not end with CR LF", page);
    for (qsizetype i = 0; i < page.size(); ++i) {
        if (page[i] == QLatin1Char('\r'))
            fuzz::Check(i + 1 < page.size() && page[i + 1] == QLatin1Char('\n'),
                        "lone CR in page text", page);
        if (page[i] == QLatin1Char('\n'))
            fuzz::Check(i > 0 && page[i - 1] == QLatin1Char('\r'), "lone LF in page text", page);
    }
    fuzz::Check(PageTextOf(page) == page, "page text changes when read again", page);
    return 0;
}
