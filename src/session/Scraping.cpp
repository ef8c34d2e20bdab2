/*
 * Pulls values out of the service's HTML and script pages by plain text search, and decodes their
 * entities and escapes. The values are form fields and form actions, session tokens, the channel
 * address, the sign-out link and profile pictures. Helpers in the anonymous namespace do the
 * marker searches, find the host and directory of an address, and decode entities. ReadForm
 * resolves a form's action against the page address and calls FormFields, which builds type, name
 * and value records joined by kFieldSeparator. ExtractSessionTokens scrapes with
 * ScrapeSessionTokens and stores the result in the shared Session under its DataLock.
 * ExtractPhotosPicture may follow a script redirect through a fetcher.
 */
#include "session/Scraping.h"

#include "session/Http.h"
#include "session/Session.h"

#include <QSet>
#include <QStringView>
#include <mutex>
#include <optional>

namespace parloo {

namespace {

// Markers are matched exactly and case-sensitively. Each one ends where its value begins, or where
// the quote before its value begins.
constexpr QLatin1StringView kUserInput{"name=\"user\" value=\""};
constexpr QLatin1StringView kUserMember{"user:"};
constexpr QLatin1StringView kFormIdMember{"post_form_id:"};
constexpr QLatin1StringView kTokenMember{"fb_dtsg:"};
constexpr QLatin1StringView kAccountName{"id=\"navAccountName\""};
constexpr QLatin1StringView kLinkEnd{"</a>"};
constexpr QLatin1StringView kAccountPicture{"id=\"navAccountPic\"><img class=\"img\" src=\""};
constexpr QLatin1StringView kChannelFrame{"channelManager.iframeLoad(\""};
constexpr QLatin1StringView kArgumentSeparator{"\", \""};
constexpr QLatin1StringView kLastArgumentEnd{"\", "};
constexpr QLatin1StringView kHostMember{"\"host\":"};
constexpr QLatin1StringView kSignOutItem{"<li class=\"fb_menu\" id=\"fb_menu_logout\"><a href="};
constexpr QLatin1StringView kLogoutForm{"id=\"logout_form\""};
constexpr QLatin1StringView kHandheldLink{"<link rel=\"alternate\" media=\"handheld\" href=\""};
constexpr QLatin1StringView kPageRedirect{"</script><script>window.location.replace(\""};
constexpr QLatin1StringView kRedirectEnd{"\")"};
// This form matches the same picture tag inside a JavaScript string, where each quote is written
// as backslash-quote.
constexpr QLatin1StringView kEscapedBarPicture{
    "id=\\\"top_bar_pic\\\"><img class=\\\"UIProfileImage UIProfileImage_LARGE img\\\" src=\\\""};
constexpr QLatin1StringView kBarPicture{
    "id=\"top_bar_pic\"><img class=\"UIProfileImage UIProfileImage_LARGE img\" src=\""};

// Returns the text after the n-th occurrence of marker, up to the next occurrence or the end. For
// "a|b|c" with marker "|", n 1 gives "b" and n 2 gives "c". An empty marker, n below 1, or fewer
// than n occurrences give an empty string.
QString pieceAfter(const QString &text, QStringView marker, int n, Qt::CaseSensitivity cs)
{
    if (marker.isEmpty() || n < 1)
        return {};
    qsizetype from = 0;
    for (int k = 0; k < n; ++k) {
        const qsizetype pos = text.indexOf(marker, from, cs);
        if (pos < 0)
            return {};
        // The next search starts after the whole marker, so occurrences never overlap: in "aaa"
        // with marker "aa" only one is found.
        from = pos + marker.size();
    }
    const qsizetype end = text.indexOf(marker, from, cs);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

// The text after the first occurrence of marker up to the next occurrence of close; nothing
// when either is missing.
std::optional<QString> between(const QString &text, QLatin1StringView marker,
                               QLatin1StringView close)
{
    const qsizetype m = text.indexOf(marker);
    if (m < 0)
        return {};
    const qsizetype from = m + marker.size();
    const qsizetype end = text.indexOf(close, from);
    if (end < 0)
        return {};
    return text.mid(from, end - from);
}

// The text between the first two quote characters after marker; nothing when missing.
std::optional<QString> quotedAfter(const QString &text, QLatin1StringView marker)
{
    const qsizetype m = text.indexOf(marker);
    if (m < 0)
        return {};
    // The opening quote may come anywhere after the marker, so a blank between the marker and the
    // quote does no harm.
    const qsizetype open = text.indexOf(u'"', m + marker.size());
    if (open < 0)
        return {};
    const qsizetype close = text.indexOf(u'"', open + 1);
    if (close < 0)
        return {};
    return text.mid(open + 1, close - open - 1);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Four hexadecimal digits at text[at..at+3], or -1.
int hex4(QStringView text, qsizetype at)
{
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

bool startsWithAt(QStringView text, qsizetype at, QLatin1StringView what,
                  Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    // The size check comes first, so sliced never reads past the end; near the end the match
    // simply fails.
    return text.size() - at >= what.size() && text.sliced(at, what.size()).compare(what, cs) == 0;
}

// Host of an address: after "://" (or from the start when there is none) up to the first
// "/" or "?"; lower-cased and without its port for "http://" addresses.
QString hostOf(const QString &address, qsizetype *pathStart = nullptr)
{
    const qsizetype sep = address.indexOf(QLatin1StringView("://"));
    const qsizetype start = sep < 0 ? 0 : sep + 3;
    qsizetype end = start;
    while (end < address.size() && address[end] != u'/' && address[end] != u'?')
        ++end;
    if (pathStart)
        *pathStart = end;
    QString host = address.mid(start, end - start);
    if (address.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive)) {
        host = host.toLower();
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0)
            host.truncate(colon);
    }
    return host;
}

// Path of an address (without its query) up to and including its last "/", or "/".
QString directoryOf(const QString &address)
{
    qsizetype start = 0;
    hostOf(address, &start);
    if (start >= address.size() || address[start] != u'/')
        return QStringLiteral("/");
    qsizetype end = address.indexOf(u'?', start);
    if (end < 0)
        end = address.size();
    const qsizetype slash = address.lastIndexOf(u'/', end - 1);
    return address.mid(start, slash - start + 1);
}

void appendCodeUnitOrPair(QString &out, char32_t code)
{
    // A code above the basic plane becomes a surrogate pair through fromUcs4.
    if (code <= 0xFFFF)
        out.append(QChar(char16_t(code)));
    else
        out.append(QChar::fromUcs4(code));
}

// "&quot;" "&nbsp;" "&amp;" "&lt;" "&gt;" without regard to case. Replacing each entity in
// turn over the whole text lets "&amp;lt;" and "&amp;gt;" become "<" and ">" (the "&" that
// "&amp;" leaves forms a new "&lt;"), but no other pair: quote and blank are replaced before
// "&amp;", and one pass never rescans its own output. One scan gives the same text.
QString decodeNamedEntities(const QString &s)
{
    QString out;
    out.reserve(s.size());
    const QStringView v(s);
    const qsizetype n = v.size();
    for (qsizetype i = 0; i < n;) {
        if (v[i] != u'&') {
            out.append(v[i++]);
            continue;
        }
        // Each branch tests for its entity at i without regard to case and skips the entity's full
        // length. For example, "&amp;quot;" gives "&quot;", because only lt and gt are joined to a
        // leading "&amp;".
        if (startsWithAt(v, i, QLatin1StringView("&quot;"), Qt::CaseInsensitive)) {
            out.append(u'"');
            i += 6;
        } else if (startsWithAt(v, i, QLatin1StringView("&nbsp;"), Qt::CaseInsensitive)) {
            out.append(u' ');
            i += 6;
        } else if (startsWithAt(v, i, QLatin1StringView("&amp;"), Qt::CaseInsensitive)) {
            if (startsWithAt(v, i + 5, QLatin1StringView("lt;"), Qt::CaseInsensitive)) {
                out.append(u'<');
                i += 8;
            } else if (startsWithAt(v, i + 5, QLatin1StringView("gt;"), Qt::CaseInsensitive)) {
                out.append(u'>');
                i += 8;
            } else {
                out.append(u'&');
                i += 5;
            }
        } else if (startsWithAt(v, i, QLatin1StringView("&lt;"), Qt::CaseInsensitive)) {
            out.append(u'<');
            i += 4;
        } else if (startsWithAt(v, i, QLatin1StringView("&gt;"), Qt::CaseInsensitive)) {
            out.append(u'>');
            i += 4;
        } else {
            // An "&" that starts no known entity is copied on its own, and the scan goes on from
            // the next character.
            out.append(v[i++]);
        }
    }
    return out;
}

// "&#" digits ";" becomes the character with that code. Each reference of the text is decoded
// once, where it stands: a decoded "&", "#", digit or ";" never joins the text around it into a
// further reference (no double decoding).
QString decodeDecimalReferences(const QString &s)
{
    QString out;
    out.reserve(s.size());
    const QStringView v(s);
    const qsizetype n = v.size();
    for (qsizetype i = 0; i < n;) {
        if (v[i] == u'&' && i + 1 < n && v[i + 1] == u'#') {
            qsizetype j = i + 2;
            char32_t code = 0;
            bool inRange = true;
            // The value is capped while digits are added: once it passes 0x10FFFF it is pinned to
            // 0x110000, so a long run of digits cannot overflow char32_t.
            while (j < n && isDigit(v[j])) {
                code = code * 10 + (v[j].unicode() - '0');
                if (code > 0x10FFFF) {
                    inRange = false;
                    code = 0x110000;  // stays out of range without overflowing
                }
                ++j;
            }
            // A reference needs at least one digit, a closing ";" and a code in range. Otherwise
            // only the "&" is copied and the scan resumes at "#". So "&#65;" gives "A", while
            // "&#65" without ";" stays as text.
            if (j > i + 2 && j < n && v[j] == u';' && inRange) {
                appendCodeUnitOrPair(out, code);
                i = j + 1;
                continue;
            }
        }
        out.append(v[i++]);
    }
    return out;
}

// "\x" and two hexadecimal digits, decoded once where they stand.
QString decodeHexEscapes(const QString &s)
{
    QString out;
    out.reserve(s.size());
    const QStringView v(s);
    const qsizetype n = v.size();
    for (qsizetype i = 0; i < n;) {
        // All four characters must be present: "\x41" gives "A", but "\x4" at the end stays as it
        // is.
        if (v[i] == u'\\' && i + 3 < n && v[i + 1] == u'x') {
            const int hi = hexValue(v[i + 2]);
            const int lo = hexValue(v[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.append(QChar(char16_t(hi * 16 + lo)));
                i += 4;
                continue;
            }
        }
        out.append(v[i++]);
    }
    return out;
}

// FormFields reads the name back as the piece after the first separator, so a separator inside a
// type would shift it.
QString makeRecord(const QString &type, const QString &name, const QString &value)
{
    return type + kFieldSeparator + name + kFieldSeparator + value;
}

bool isHttpAddress(const QString &url)
{
    return url.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive);
}

}  // namespace

QString PieceAfter(const QString &text, const QString &marker, int n)
{
    return pieceAfter(text, marker, n, Qt::CaseSensitive);
}

QString PieceAfterNoCase(const QString &text, const QString &marker, int n)
{
    return pieceAfter(text, marker, n, Qt::CaseInsensitive);
}

// Counts the pieces that marker splits the text into, which is the number of occurrences plus one.
// A text without the marker, or an empty marker, counts 1; "a,b,c" with "," counts 3.
int PieceCount(const QString &text, const QString &marker)
{
    if (marker.isEmpty())
        return 1;
    int count = 1;
    for (qsizetype pos = text.indexOf(marker); pos >= 0;
         pos = text.indexOf(marker, pos + marker.size()))
        ++count;
    return count;
}

QString TagAttribute(const QString &tag, const QString &name)
{
    if (tag.isEmpty())
        return {};
    // First the tag becomes a blank-separated string: backslash-quote turns into a quote, and tabs
    // and line breaks turn into blanks. Then a leading "<" and any trailing blanks or ">" are
    // blanked, and one blank is added at the end, so every unquoted value stops at a blank.
    QString s;
    s.reserve(tag.size() + 1);
    for (qsizetype i = 0; i < tag.size(); ++i) {
        const QChar c = tag[i];
        if (c == u'\\' && i + 1 < tag.size() && tag[i + 1] == u'"') {
            s.append(u'"');
            ++i;
        } else if (c == u'\t' || c == u'\n' || c == u'\r') {
            s.append(u' ');
        } else {
            s.append(c);
        }
    }
    if (!s.isEmpty() && s[0] == u'<')
        s[0] = u' ';
    for (qsizetype j = s.size() - 1; j >= 0 && (s[j] == u' ' || s[j] == u'>'); --j)
        s[j] = u' ';
    s.append(u' ');

    const QStringView v(s);
    const qsizetype n = v.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && v[i] == u' ')
            ++i;
        if (i >= n)
            break;
        const qsizetype nameStart = i;
        while (i < n && v[i] != u' ' && v[i] != u'=')
            ++i;
        const QStringView attr = v.sliced(nameStart, i - nameStart);
        while (i < n && v[i] == u' ')
            ++i;
        // A name without "=" is a bare attribute such as checked. It has no value, and the scan
        // moves on to the next name.
        if (i >= n || v[i] != u'=')
            continue;
        ++i;
        while (i < n && v[i] == u' ')
            ++i;
        QStringView value;
        // A quoted value runs to the next quote of the same kind and may hold blanks; an unclosed
        // quote takes the rest. An unquoted value stops at the next blank.
        if (i < n && (v[i] == u'"' || v[i] == u'\'')) {
            const QChar quote = v[i++];
            const qsizetype start = i;
            while (i < n && v[i] != quote)
                ++i;
            value = v.sliced(start, i - start);
            if (i < n)
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && v[i] != u' ')
                ++i;
            value = v.sliced(start, i - start);
        }
        // Names are compared without regard to case and the first match wins: asking for "TYPE" on
        // type="text" gives "text".
        if (attr.compare(name, Qt::CaseInsensitive) == 0)
            return value.toString();
    }
    return {};
}

QString ResolveUrl(const QString &link, const QString &base)
{
    // Builds an absolute address. A link that starts with "?" replaces the base's query. A link
    // with no scheme before "://" takes the base's scheme and host, with its own root path or the
    // base's directory. Any other link is used as given. The fragment is dropped in all but the
    // query case.
    QString l = link.trimmed();
    QString b = base.trimmed();
    if (l.isEmpty())
        return {};
    QString result;
    if (l.startsWith(u'?')) {
        const qsizetype q = b.indexOf(u'?');
        if (q >= 0)
            b.truncate(q);
        result = b + l;
    } else {
        const qsizetype sep = l.indexOf(QLatin1StringView("://"));
        if (sep <= 0) {
            if (l.startsWith(QLatin1StringView("./")))
                l.remove(0, 2);
            const qsizetype baseSep = b.indexOf(QLatin1StringView("://"));
            result = baseSep >= 0 ? b.left(baseSep + 3) : QStringLiteral("http://");
            result += hostOf(b);
            result += l.startsWith(u'/') ? l : directoryOf(b) + l;
        } else {
            result = l;
        }
        const qsizetype hash = result.indexOf(u'#');
        if (hash >= 0)
            result.truncate(hash);
    }
    result = result.trimmed();
    result.replace(QLatin1StringView("&amp;"), QLatin1StringView("&"), Qt::CaseInsensitive);
    return result;
}

QString DecodeEntities(const QString &text)
{
    // Named entities go first, then decimal references, then "\x" escapes, each pass working on
    // the output of the one before. So "&amp;#65;" ends as "A".
    return decodeHexEscapes(decodeDecimalReferences(decodeNamedEntities(text)));
}

// Walks the page one form at a time. Each piece runs from just after "<form" to the next "<form"
// and is cut at "</form" when that is found. The first piece that contains marker, searched
// case-sensitively, is returned without its "<form".
QString FindForm(const QString &page, const QString &marker)
{
    const QLatin1StringView open("<form");
    const QLatin1StringView close("</form");
    qsizetype pos = page.indexOf(open, 0, Qt::CaseInsensitive);
    while (pos >= 0) {
        const qsizetype start = pos + open.size();
        const qsizetype next = page.indexOf(open, start, Qt::CaseInsensitive);
        QStringView piece =
            QStringView(page).sliced(start, (next < 0 ? page.size() : next) - start);
        const qsizetype end = piece.indexOf(close, 0, Qt::CaseInsensitive);
        if (end > 0)
            piece = piece.first(end);
        if (piece.contains(marker))
            return piece.toString();
        pos = next;
    }
    return {};
}

// Names already in the list, including those of records the caller passed in, are skipped, so the
// first field of a name wins.
void FormFields(const QString &form, QStringList &list)
{
    QSet<QString> names;
    for (const QString &record : list)
        names.insert(PieceAfter(record, kFieldSeparator, 1));
    auto add = [&](const QString &type, const QString &name, const QString &value) {
        if (names.contains(name))
            return;
        names.insert(name);
        list.append(makeRecord(type, name, value));
    };

    bool inSelect = false;
    QString selectName;
    bool haveOption = false;
    QString optionValue;

    qsizetype from = 0;
    for (;;) {
        const qsizetype lt = form.indexOf(u'<', from);
        if (lt < 0)
            break;
        const qsizetype gt = form.indexOf(u'>', lt + 1);
        if (gt < 0)
            break;
        from = gt + 1;

        // The tag text runs from just after "<" through ">". Every control character or blank
        // becomes a blank, and letters before the first blank are lower-cased, so
        // "<INPUT\ttype=x>" starts with "input ".
        QString tag = form.mid(lt + 1, gt - lt);
        bool seenBlank = false;
        for (QChar &c : tag) {
            if (c.unicode() <= 32) {
                c = u' ';
                seenBlank = true;
            } else if (!seenBlank && c.unicode() >= 'A' && c.unicode() <= 'Z') {
                c = QChar(char16_t(c.unicode() + ('a' - 'A')));
            }
        }

        const bool isInput = tag.startsWith(QLatin1StringView("input "));
        const bool isTextarea = tag.startsWith(QLatin1StringView("textarea "));
        if (isInput || isTextarea) {
            const QString type = TagAttribute(tag, QStringLiteral("type"));
            const QString name = TagAttribute(tag, QStringLiteral("name"));
            // The content of a textarea is not read; its record has an empty value.
            QString value = isTextarea ? QString() : TagAttribute(tag, QStringLiteral("value"));
            // An unchecked checkbox is skipped, and a checked one without a value is sent as "on".
            // The test for "checked" is a plain substring search over the whole tag.
            if (type == QLatin1StringView("checkbox")) {
                if (!tag.contains(QLatin1StringView("checked"), Qt::CaseInsensitive))
                    continue;
                if (value.isEmpty())
                    value = QStringLiteral("on");
            }
            // Buttons are never recorded; every other input type, submit included, is.
            if (type.compare(QLatin1StringView("button"), Qt::CaseInsensitive) != 0)
                add(type, name, value);
        } else if (tag.startsWith(QLatin1StringView("select "))) {
            inSelect = true;
            selectName = TagAttribute(tag, QStringLiteral("name"));
            haveOption = false;
            optionValue.clear();
        } else if (tag.startsWith(QLatin1StringView("option "))) {
            if (!haveOption) {
                haveOption = true;
                optionValue = TagAttribute(tag, QStringLiteral("value"));
            } else if (tag.contains(QLatin1StringView("selected"), Qt::CaseInsensitive)) {
                optionValue = TagAttribute(tag, QStringLiteral("value"));
            }
        } else if (tag.startsWith(QLatin1StringView("/select>")) ||
                   tag.startsWith(QLatin1StringView("/select "))) {
            // The closing tag adds the select with its chosen value and an empty type, but only
            // when a select is open.
            if (inSelect)
                add(QString(), selectName, optionValue);
            inSelect = false;
        }
    }
}

QString ReadForm(const QString &form, const QString &base, QStringList &list)
{
    // The action attribute is read only from the opening tag, so an action attribute on an inner
    // element is never used.
    const qsizetype gt = form.indexOf(u'>');
    const QString openingTag = gt < 0 ? form : form.left(gt + 1);
    const QString action =
        DecodeEntities(ResolveUrl(TagAttribute(openingTag, QStringLiteral("action")), base));
    // The list is cleared first, so records from earlier calls cannot suppress this form's fields.
    list.clear();
    FormFields(form, list);
    return action;
}

QString UnescapeUnicode(const QString &text)
{
    // A text of five characters or fewer is too short to hold a six-character escape.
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

QString HandheldLink(const QString &page)
{
    const qsizetype m = page.indexOf(kHandheldLink);
    // Without the link marker the result is "0". A marker with no closing quote gives an empty
    // string, so the two cases can be told apart.
    if (m < 0)
        return QStringLiteral("0");
    const qsizetype from = m + kHandheldLink.size();
    const qsizetype end = page.indexOf(u'"', from);
    if (end < 0)
        return {};
    return page.mid(from, end - from).replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
}

SessionTokens ScrapeSessionTokens(const QString &page)
{
    SessionTokens t;
    QString text = page;
    // Backslash-quote is turned into a plain quote first, so the markers match whether the values
    // sit in HTML or inside escaped script strings.
    text.replace(QLatin1StringView("\\\""), QLatin1StringView("\""));

    // Each step that finds its marker but not the delimiter after it ends the extraction.
    std::optional<QString> userId;
    // The form input is tried before the script member. The member's value runs up to the next
    // comma and keeps any blanks or quotes before it.
    if (text.contains(kUserInput))
        userId = between(text, kUserInput, QLatin1StringView("\""));
    else if (text.contains(kUserMember))
        userId = between(text, kUserMember, QLatin1StringView(","));
    // Without a user id every token stays empty. The later fields are optional, but a marker found
    // without its delimiter stops the scan, and only what was read so far is kept.
    if (!userId)
        return t;
    t.UserId = *userId;

    if (text.contains(kFormIdMember)) {
        const auto id = quotedAfter(text, kFormIdMember);
        if (!id)
            return t;
        t.PostFormId = *id;
    }
    if (text.contains(kTokenMember)) {
        const auto token = quotedAfter(text, kTokenMember);
        if (!token)
            return t;
        t.FbDtsg = *token;
    }
    if (const qsizetype m = text.indexOf(kAccountName); m >= 0) {
        const qsizetype gt = text.indexOf(u'>', m + kAccountName.size());
        if (gt < 0)
            return t;
        const qsizetype end = text.indexOf(kLinkEnd, gt + 1);
        if (end < 0)
            return t;
        // The name is the text between the end of the account tag and the next "</a>". CapName
        // limits its length and blanks out control characters.
        t.UserName = CapName(text.mid(gt + 1, end - gt - 1));
    }
    if (text.contains(kAccountPicture)) {
        const auto url = between(text, kAccountPicture, QLatin1StringView("\""));
        if (!url)
            return t;
        // Backslashes left in the picture address, such as those of escaped slashes, are removed.
        t.PictureUrl = QString(*url).remove(u'\\');
    }
    return t;
}

void ExtractSessionTokens(const QString &page)
{
    const SessionTokens t = ScrapeSessionTokens(page);
    // All fields are written under the data lock, so no other thread reads a half-written set. The
    // first name and channel name are cleared, and the picture address is kept when none was
    // found.
    std::lock_guard lock(Session.DataLock);
    Session.UserId = t.UserId;
    Session.PostFormId = t.PostFormId;
    Session.FbDtsg = t.FbDtsg;
    Session.UserName = t.UserName;
    Session.FirstName.clear();
    Session.ChannelName.clear();
    if (!t.PictureUrl.isEmpty())
        Session.PictureUrl = t.PictureUrl;
}

QString ExtractChannelPage(const QString &page, const QString &domain)
{
    const qsizetype m = page.indexOf(kChannelFrame);
    if (m < 0)
        return {};
    const qsizetype pathStart = m + kChannelFrame.size();
    const qsizetype sep = page.indexOf(kArgumentSeparator, pathStart);
    if (sep < 0)
        return {};
    const qsizetype nameStart = sep + kArgumentSeparator.size();
    const qsizetype nameEnd = page.indexOf(kLastArgumentEnd, nameStart);
    if (nameEnd < 0)
        return {};
    const QString path = page.mid(pathStart, sep - pathStart)
                             .replace(QLatin1StringView("\\/"), QLatin1StringView("/"));
    return QStringLiteral("http://0.") + page.mid(nameStart, nameEnd - nameStart) + u'.' + domain +
           path;
}

QString ExtractChannelPage(const QString &page)
{
    return ExtractChannelPage(page, QString(kDefaultChannelDomain));
}

QString ExtractHost(const QString &text)
{
    // The first quoted string after the host member, or empty when there is none.
    return quotedAfter(text, kHostMember).value_or(QString());
}

QString ExtractLogoutLink(const QString &page)
{
    // The quoted href of the sign-out menu item with "&amp;" made "&"; empty when it is missing.
    return quotedAfter(page, kSignOutItem)
        .value_or(QString())
        .replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
}

QString ExtractLogoutForm(const QString &page) { return FindForm(page, QString(kLogoutForm)); }

QString ExtractPhotosPicture(const QString &page, const PageFetcher &fetch)
{
    QString text = page;
    // For a script redirect page, the picture is looked for in the target page. A target that is
    // not a web address, or no fetcher, gives empty text and so an empty result.
    if (page.contains(kPageRedirect)) {
        QString target = between(page, kPageRedirect, kRedirectEnd).value_or(QString());
        target.replace(QLatin1StringView("\\/"), QLatin1StringView("/"));
        // The address comes from the page: only web addresses are fetched, never file: or
        // other schemes the transfer library would otherwise open.
        text = isHttpAddress(target) && fetch ? fetch(target) : QString();
    }
    QString result;
    // The escaped form is tried first; it ends at backslash-quote, while the plain form ends at a
    // bare quote.
    if (text.contains(kEscapedBarPicture))
        result = between(text, kEscapedBarPicture, QLatin1StringView("\\\"")).value_or(QString());
    else if (text.contains(kBarPicture))
        result = between(text, kBarPicture, QLatin1StringView("\"")).value_or(QString());
    return result.replace(QLatin1StringView("\\/"), QLatin1StringView("/"));
}

QString ExtractPhotosPicture(const QString &page)
{
    return ExtractPhotosPicture(page, [](const QString &url) { return SessionGet(url); });
}

QString FirstWord(const QString &text)
{
    const qsizetype blank = text.indexOf(u' ');
    // A text without a blank gives an empty string, not the whole text.
    return blank < 0 ? QString() : text.left(blank);
}

QString CapName(const QString &name)
{
    qsizetype end = std::min(name.size(), kMaxNameLength);
    if (end < name.size()) {
        // An escape cut in two would show as text: the cut goes before it.
        for (qsizetype at = std::max<qsizetype>(0, end - 5); at < end; ++at) {
            if (name.at(at) == u'\\' && at + 1 < name.size() && name.at(at + 1) == u'u') {
                end = at;
                break;
            }
        }
        // This check runs after the escape check, so a pair split by the moved cut is caught as
        // well.
        if (end > 0 && name.at(end - 1).isHighSurrogate())
            --end;
    }
    QString out = name.left(end);
    for (QChar &c : out) {
        // C0 and C1 controls, DEL, and the line and paragraph separators all become blanks, which
        // keeps the name on one line.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            c = u' ';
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
        // A backslash that ends the text is copied as it is.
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
    // A negative stop, or one past the end, means the whole text.
    const qsizetype n = stop < 0 || stop > text.size() ? text.size() : stop;
    qsizetype close = from;
    while (close < n && text[close] != u'"')
        close += text[close] == u'\\' ? 2 : 1;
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
    const qsizetype m = text.first(n).indexOf(marker, pos);
    if (m < 0)
        return false;
    qsizetype end = 0;
    if (!ReadJsonString(text, m + marker.size(), out, &end, n))
        return false;
    pos = end;
    return true;
}

// Takes the text between marker and the next delimiter. Unlike JsonStringAfter, pos is set to the
// start of the value, not past the delimiter, so a search from pos can match again inside this
// value. On failure pos and out are left unchanged.
bool CutAfterMarker(QStringView text, qsizetype &pos, QLatin1String marker, QLatin1String delimiter,
                    QString &out)
{
    const qsizetype m = text.indexOf(marker, pos);
    if (m < 0)
        return false;
    const qsizetype start = m + marker.size();
    const qsizetype end = text.indexOf(delimiter, start);
    if (end < 0)
        return false;
    out = text.mid(start, end - start).toString();
    pos = start;
    return true;
}

}  // namespace parloo
