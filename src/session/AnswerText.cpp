/*
 * Turns raw answer bytes into text and normalizes line ends. DecodeAnswerBody lets a real
 * byte-order mark win, then takes the Content-Type charset, then a meta charset, and decodes with
 * QStringDecoder or the built-in Windows-1252 table. PageTextOf is a separate step on text that is
 * already decoded.
 */
#include "session/AnswerText.h"

#include <QStringDecoder>

namespace parloo {

namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1. The five unassigned bytes
// map to the C1 control of the same value, as browsers do.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes allowed in a charset name; anything else, such as a closing quote, ';' or a blank, ends
// the name.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// Returns empty when no '=' follows. A missing closing quote does no harm because the name stops
// at the first non-token byte: ` = "utf-8">` gives utf-8.
QByteArray charsetAfter(const QByteArray &text, qsizetype from)
{
    // text[from..] starts right after "charset"; allow blanks, "=", blanks, an opening quote.
    qsizetype i = from;
    auto skipBlanks = [&] {
        while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t'))
            ++i;
    };
    skipBlanks();
    if (i >= text.size() || text.at(i) != '=')
        return QByteArray();
    ++i;
    skipBlanks();
    if (i < text.size() && (text.at(i) == '"' || text.at(i) == '\''))
        ++i;
    const qsizetype start = i;
    while (i < text.size() && isTokenChar(text.at(i)))
        ++i;
    return text.mid(start, i - start);
}

bool isWesternLabel(const QByteArray &lower)
{
    // Labels that browsers read as Windows-1252.
    static const char *const labels[] = {
        "windows-1252",   "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
        "iso_8859-1",     "latin1", "l1",       "us-ascii",   "ascii",
        "ansi_x3.4-1968", "cp819",  "ibm819",   "iso-ir-100", "csisolatin1"};
    for (const char *l : labels) {
        if (lower == l)
            return true;
    }
    return false;
}

}  // namespace

// One character per byte, so the text has exactly as many characters as the body has bytes; only
// bytes 0x80 to 0x9F go through the table.
QString DecodeWindows1252(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray CharsetFromContentType(const QByteArray &contentType)
{
    const QByteArray lower = contentType.toLower();
    // The lowercase copy also finds "Charset"; the name is then cut from the original at the same
    // offset, which toLower leaves unchanged, so "text/html; Charset=UTF-8" gives UTF-8 in its own
    // case.
    const qsizetype at = lower.indexOf("charset");
    if (at < 0)
        return QByteArray();
    return charsetAfter(contentType, at + 7);
}

QByteArray CharsetFromMeta(const QByteArray &body)
{
    // Only the first 4096 bytes are read, and they are lowercased, so a name found here is
    // lowercase.
    const QByteArray head = body.left(4096).toLower();
    qsizetype pos = 0;
    while ((pos = head.indexOf("<meta", pos)) >= 0) {
        const qsizetype end = head.indexOf('>', pos);
        const QByteArray tag = head.mid(pos, end < 0 ? -1 : end - pos);
        qsizetype c = 0;
        // An occurrence not followed by '=' is stepped over, and the next one in the same tag is
        // tried.
        while ((c = tag.indexOf("charset", c)) >= 0) {
            const QByteArray name = charsetAfter(tag, c + 7);
            if (!name.isEmpty())
                return name;
            c += 7;
        }
        // A tag with no '>' runs to the end of the head and ends the search.
        if (end < 0)
            break;
        pos = end;
    }
    return QByteArray();
}

QString DecodeAnswerBody(const QByteArray &body, const QByteArray &contentType)
{
    if (const auto bom = QStringConverter::encodingForData(body)) {
        // encodingForData also guesses UTF-16/32 from zero bytes; only a real mark decides here.
        const bool hasMark = body.startsWith("\xEF\xBB\xBF") || body.startsWith("\xFF\xFE") ||
                             body.startsWith("\xFE\xFF") ||
                             body.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
        if (hasMark) {
            QStringDecoder dec(*bom);
            return dec.decode(body);  // the decoder drops the mark itself
        }
    }
    QByteArray charset = CharsetFromContentType(contentType);
    if (charset.isEmpty())
        charset = CharsetFromMeta(body);
    const QByteArray lower = charset.toLower();
    // A charset named neither in the header nor in a meta tag, a Western label, or a name
    // QStringDecoder does not know all fall back to Windows-1252.
    if (charset.isEmpty() || isWesternLabel(lower))
        return DecodeWindows1252(body);
    QStringDecoder dec(charset.constData());
    if (!dec.isValid())
        return DecodeWindows1252(body);
    return dec.decode(body);
}

QString PageTextOf(const QString &decoded)
{
    QString text = decoded;
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Example: "a\r\nb\rc" becomes "a\r\nb\r\nc\r\n"; an empty text stays empty, and "\n\r" counts
    // as two line ends.
    while (i < n) {
        qsizetype j = i;
        while (j < n && text.at(j) != QLatin1Char('\r') && text.at(j) != QLatin1Char('\n'))
            ++j;
        out.append(QStringView(text).mid(i, j - i));
        out.append(QLatin1String("\r\n"));
        if (j < n && text.at(j) == QLatin1Char('\r') && j + 1 < n &&
            text.at(j + 1) == QLatin1Char('\n'))
            j += 2;
        else if (j < n)
            j += 1;
        i = j;
    }
    return out;
}

}  // namespace parloo
