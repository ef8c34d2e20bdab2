#include "session/JsonText.h"

#include "session/HexDigits.h"

namespace parloo {

namespace {

// Four hexadecimal digits at text[at..at+3], or -1.
int hex4(QStringView text, qsizetype at)
{
    // The bound check comes first, so a cut-off escape near the end gives -1 instead of reading
    // past the text.
    if (at + 4 > text.size())
        return -1;
    int v = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const int h = hexValue(text[i]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

}  // namespace

QString UnescapeUnicode(const QString &text)
{
    if (text.size() <= 5)
        return text;
    QString out;
    out.reserve(text.size());
    const QStringView v(text);
    const qsizetype n = v.size();
    for (qsizetype i = 0; i < n;) {
        if (v[i] == u'\\' && i + 1 < n) {
            if (v[i + 1] == u'u') {
                const int code = hex4(v, i + 2);
                if (code >= 0) {
                    out.append(QChar(char16_t(code)));
                    i += 6;
                    continue;
                }
            } else if (v[i + 1] == u'\\' && i + 2 < n && v[i + 2] == u'u') {
                const int code = hex4(v, i + 3);
                if (code >= 0) {
                    out.append(QChar(char16_t(code)));
                    i += 7;
                    continue;
                }
            }
        }
        out.append(v[i++]);
    }
    return out;
}

QString EscapeUnicode(const QString &text)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 256) {
            out.append(c);
            continue;
        }
        out.append(u'\\');
        out.append(u'u');
        for (int shift = 12; shift >= 0; shift -= 4)
            out.append(QLatin1Char(digits[(u >> shift) & 0xF]));
    }
    return out;
}

QString DropEscapes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\\') {
            out.append(c);
        } else if (i + 1 < n) {
            if (text[i + 1] == u'u') {
                out.append(c);  // left for UnescapeUnicode
            } else {
                out.append(text[i + 1]);
                ++i;
            }
        }
    }
    return out;
}

QString DecodeJsonEscapes(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A backslash that ends the text is kept as text.
        if (c != u'\\' || i + 1 == n) {
            out.append(c);
            continue;
        }
        const QChar e = text[++i];
        switch (e.unicode()) {
        case u'b':
            out.append(QChar(u'\b'));
            break;
        case u'f':
            out.append(QChar(u'\f'));
            break;
        case u'n':
            out.append(QChar(u'\n'));
            break;
        case u'r':
            out.append(QChar(u'\r'));
            break;
        case u't':
            out.append(QChar(u'\t'));
            break;
        case u'u': {
            const int code = hex4(text, i + 1);
            if (code >= 0) {
                out.append(QChar(char16_t(code)));
                i += 4;
            } else {
                out.append(e);
            }
            break;
        }
        default:  // \" \\ \/ and anything unknown: the character itself
            out.append(e);
        }
    }
    return out;
}

bool ReadJsonString(QStringView text, qsizetype from, QString &out, qsizetype *end, qsizetype stop)
{
    const qsizetype n = stop < 0 || stop > text.size() ? text.size() : stop;
    qsizetype close = from;
    while (close < n && text[close] != u'"')
        close += text[close] == u'\\' ? 2 : 1;
    // Reaching n, or jumping past it by a backslash's step of two, means there is no closing quote
    // before stop.
    if (close >= n)
        return false;
    out = DecodeJsonEscapes(text.mid(from, close - from));
    if (end)
        *end = close + 1;
    return true;
}

bool JsonStringAfter(QStringView text, qsizetype &pos, QLatin1String marker, QString &out,
                     qsizetype stop)
{
    const qsizetype n = stop < 0 || stop > text.size() ? text.size() : stop;
    // The search covers only the first n characters, so the marker itself lies before stop. The
    // string read after it uses the same bound.
    const qsizetype m = text.first(n).indexOf(marker, pos);
    if (m < 0)
        return false;
    qsizetype end = 0;
    if (!ReadJsonString(text, m + marker.size(), out, &end, n))
        return false;
    // pos moves only on success, so a failed lookup leaves the caller's position where it was.
    pos = end;
    return true;
}

}  // namespace parloo
