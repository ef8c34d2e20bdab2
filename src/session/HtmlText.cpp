/*
 * Scrapes HTML text for what the session needs to submit a form: it finds the form by a marker
 * string, resolves and entity-decodes its action, and collects its fields as records joined by
 * kFieldSeparator. TagAttribute reads one attribute out of a raw tag and is reused for every
 * input, select and option the form reader meets. DecodeEntities chains three single-pass decoders
 * (named entities, then decimal references, then backslash-x escapes), each working on the
 * previous one's output, so "&amp;#65;" becomes "&#65;" and then "A". All scanning is done by hand
 * over QStringView, without regular expressions.
 */
#include "session/HtmlText.h"

#include "session/HexDigits.h"
#include "session/TextPieces.h"

#include <QSet>
#include <QStringView>

namespace parloo {

namespace {

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool startsWithAt(QStringView text, qsizetype at, QLatin1StringView what,
                  Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    // Prefix test at an offset that first checks enough characters remain, so callers may probe
    // just past a match (as at i + 5) without slicing out of range.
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
    // Code points above 0xFFFF are appended through fromUcs4 as a surrogate pair; smaller ones as
    // a single unit.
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
    // Example: "&AMP;LT;" gives "<" because the &amp; branch looks ahead for "lt;" or "gt;" only;
    // "&amp;quot;" gives "&quot;", since quote is not part of that lookahead.
    for (qsizetype i = 0; i < n;) {
        if (v[i] != u'&') {
            out.append(v[i++]);
            continue;
        }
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
            // An "&" that starts no known entity is copied alone, and scanning resumes at the
            // character after it.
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
            // The value is capped at 0x110000 as digits accumulate, so a long run such as
            // "&#99999999999;" cannot wrap around into a valid code.
            while (j < n && isDigit(v[j])) {
                code = code * 10 + (v[j].unicode() - '0');
                if (code > 0x10FFFF) {
                    inRange = false;
                    code = 0x110000;  // stays out of range without overflowing
                }
                ++j;
            }
            // A reference needs at least one digit, a closing ";" and a code within range;
            // otherwise only the "&" is copied and scanning restarts at the "#". So "&#65;" gives
            // "A", while "&#65" and "&#;" stay unchanged.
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
        // Both characters after "\x" must exist (i + 3 < n) and be accepted by hexValue; the pair
        // then becomes one UTF-16 unit of value hi * 16 + lo, not a UTF-8 byte sequence.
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

// FormFields reads the name back as piece 1 of such a record when it collects the names already in
// the list.
QString makeRecord(const QString &type, const QString &name, const QString &value)
{
    return type + kFieldSeparator + name + kFieldSeparator + value;
}

}  // namespace

QString TagAttribute(const QString &tag, const QString &name)
{
    if (tag.isEmpty())
        return {};
    // Works on a normalised copy: \" becomes a plain quote, and tabs and line breaks become
    // blanks, so quoted values and separators need checking against only one blank character.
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
    // A leading "<" and any trailing ">" or blanks turn into blanks, and one blank is appended, so
    // every unquoted value ends at a blank inside the string.
    if (!s.isEmpty() && s[0] == u'<')
        s[0] = u' ';
    for (qsizetype j = s.size() - 1; j >= 0 && (s[j] == u' ' || s[j] == u'>'); --j)
        s[j] = u' ';
    s.append(u' ');

    const QStringView v(s);
    const qsizetype n = v.size();
    qsizetype i = 0;
    // Walks name[=value] pairs; a name without "=" is skipped and the next word is read as a new
    // name. A value is double- or single-quoted (an unclosed quote runs to the end) or bare up to
    // the next blank. The first name matching without regard to case wins: for `<input TYPE=text
    // name="q">` and "type" the result is "text".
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
        if (i >= n || v[i] != u'=')
            continue;
        ++i;
        while (i < n && v[i] == u' ')
            ++i;
        QStringView value;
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
        if (attr.compare(name, Qt::CaseInsensitive) == 0)
            return value.toString();
    }
    return {};
}

QString ResolveUrl(const QString &link, const QString &base)
{
    QString l = link.trimmed();
    QString b = base.trimmed();
    if (l.isEmpty())
        return {};
    QString result;
    // A link starting with "?" replaces the base's query and keeps any "#" part it has; the other
    // branch cuts fragments.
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
    // Every "&amp;", in any case, becomes "&", so query separators written as entities work in the
    // resolved address.
    result.replace(QLatin1StringView("&amp;"), QLatin1StringView("&"), Qt::CaseInsensitive);
    return result;
}

QString DecodeEntities(const QString &text)
{
    return decodeHexEscapes(decodeDecimalReferences(decodeNamedEntities(text)));
}

QString FindForm(const QString &page, const QString &marker)
{
    const QLatin1StringView open("<form");
    const QLatin1StringView close("</form");
    // Each "<form" starts a piece that runs to the next "<form" or the page end and is cut at its
    // first "</form". The first piece containing marker (case-sensitive) is returned without the
    // "<form" text itself, so it begins with the rest of the opening tag, e.g. ' action="/x">…'.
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

void FormFields(const QString &form, QStringList &list)
{
    // Names already in list are collected first, so a field is added only when neither list nor an
    // earlier tag of this form has its name, and the first occurrence wins.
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

        // The text between "<" and ">" is kept together with the ">". Control characters and
        // blanks become plain blanks, and letters are lower-cased only up to the first blank. The
        // tag name then matches "input " and the others while attribute values keep their case. A
        // tag without attributes, such as "<input>", matches none of them.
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
            // A textarea always yields an empty value, since the text between its tags is not
            // read.
            QString value = isTextarea ? QString() : TagAttribute(tag, QStringLiteral("value"));
            // A checkbox counts only when "checked" appears anywhere in its tag, and its value
            // defaults to "on"; every type except "button" is added, hidden and submit included.
            if (type == QLatin1StringView("checkbox")) {
                if (!tag.contains(QLatin1StringView("checked"), Qt::CaseInsensitive))
                    continue;
                if (value.isEmpty())
                    value = QStringLiteral("on");
            }
            if (type.compare(QLatin1StringView("button"), Qt::CaseInsensitive) != 0)
                add(type, name, value);
        } else if (tag.startsWith(QLatin1StringView("select "))) {
            inSelect = true;
            selectName = TagAttribute(tag, QStringLiteral("name"));
            haveOption = false;
            optionValue.clear();
        } else if (tag.startsWith(QLatin1StringView("option "))) {
            // A select keeps the value of the last option whose tag contains "selected", or of its
            // first option when none does.
            if (!haveOption) {
                haveOption = true;
                optionValue = TagAttribute(tag, QStringLiteral("value"));
            } else if (tag.contains(QLatin1StringView("selected"), Qt::CaseInsensitive)) {
                optionValue = TagAttribute(tag, QStringLiteral("value"));
            }
        } else if (tag.startsWith(QLatin1StringView("/select>")) ||
                   tag.startsWith(QLatin1StringView("/select "))) {
            // The select becomes one record with an empty type, added only at its closing tag; a
            // select never closed adds nothing.
            if (inSelect)
                add(QString(), selectName, optionValue);
            inSelect = false;
        }
    }
}

QString ReadForm(const QString &form, const QString &base, QStringList &list)
{
    // The opening tag's attributes come before the first ">", which matches the text FindForm
    // returns. The action is resolved against base before entities are decoded.
    const qsizetype gt = form.indexOf(u'>');
    const QString openingTag = gt < 0 ? form : form.left(gt + 1);
    const QString action =
        DecodeEntities(ResolveUrl(TagAttribute(openingTag, QStringLiteral("action")), base));
    // list is cleared first, so FormFields starts with no earlier names and keeps only the first
    // of any repeated field in this form.
    list.clear();
    FormFields(form, list);
    return action;
}

}  // namespace parloo
