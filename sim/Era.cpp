/*
 * Builds the byte strings the simulated service sends: JSON string escapes, an HTML text escape,
 * the AJAX envelope with its "for (;;);" prefix, form-body decoding and cookie expiry dates. Both
 * envelope builders append the same Bootload constant, so every AJAX answer, success or error,
 * ends with one fixed bootload entry. The functions are free and keep no state between calls.
 */
#include "Era.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

namespace parloo::sim {

QByteArray jsonEscape(const QString &text)
{
    QByteArray out;
    // Reserves the input length plus a little slack; escapes can still make the output longer, and
    // QByteArray then grows as needed.
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        // Slashes are escaped as well, so "a/b" comes out as "a\/b".
        case u'/':
            out += "\\/";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x80)
                out += "\\u" + QByteArray::number(c, 16).rightJustified(4, '0');
            else
                out += char(c);
        }
    }
    return out;
}

// Unlike jsonEscape, quotes, backslashes and control characters pass through unchanged; only units
// from 0x80 up are escaped.
QByteArray asciiEscape(const QString &text)
{
    QByteArray out;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x80)
            out += "\\u" + QByteArray::number(c, 16).rightJustified(4, '0');
        else
            out += char(c);
    }
    return out;
}

QByteArray htmlEscape(const QString &text)
{
    // The ampersand is replaced first, so the '&' of the entities added afterwards is not escaped
    // a second time. Single quotes are left as they are.
    QString s = text;
    s.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"));
    return s.toUtf8();
}

namespace {
// Appended after the payload of every envelope, so it sits inside the outer object just before its
// closing brace.
const QByteArray Bootload =
    ",\"bootload\":[{\"name\":\"js\\/common.js.pkg.php\",\"type\":\"js\","
    "\"src\":\"http:\\/\\/static.service.localhost\\/rsrc.php\\/z1\\/common.js\"}]";
}

QByteArray ajaxOk(const QByteArray &payloadJson)
{
    // payloadJson is inserted exactly as given, so it must already be valid JSON; a reader has to
    // strip "for (;;);" before parsing.
    return "for (;;);{\"error\":0,\"errorSummary\":\"\",\"errorDescription\":\"No "
           "error.\",\"payload\":" +
           payloadJson + Bootload + "}";
}

QByteArray ajaxError(int code, const QString &summary, const QString &description)
{
    // Summary and description are JSON-escaped here, unlike the payload of ajaxOk; the payload is
    // always null.
    return "for (;;);{\"error\":" + QByteArray::number(code) + ",\"errorSummary\":\"" +
           jsonEscape(summary) + "\",\"errorDescription\":\"" + jsonEscape(description) +
           "\",\"payload\":null" + Bootload + "}";
}

QByteArray notLoggedIn()
{
    return ajaxError(1357001, QStringLiteral("Not Logged In"),
                     QStringLiteral("You must be logged in to do that."));
}

QList<QPair<QString, QString>> decodeForm(const QByteArray &body)
{
    QList<QPair<QString, QString>> fields;
    // An empty body gives an empty list rather than one empty pair.
    if (body.isEmpty())
        return fields;
    for (const QByteArray &pair : body.split('&')) {
        // Empty pieces, as in "a=1&&b=2" or after a trailing '&', are skipped.
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        // A piece without '=' becomes a name with an empty value: "flag" gives ("flag", "").
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // '+' becomes a space before percent-decoding, so an encoded "%2B" still ends up as a
        // literal plus: "a+b%2Bc" gives "a b+c".
        name.replace('+', ' ');
        value.replace('+', ' ');
        // Pairs keep their order and duplicate names are all kept; invalid UTF-8 turns into
        // replacement characters.
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return fields;
}

QByteArray cookieDate(qint64 secondsSinceEpoch)
{
    // Read as UTC, so the printed time does not depend on the machine's time zone.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC);
    static const char *days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = t.date();
    // dayOfWeek runs 1 (Monday) to 7 and month 1 to 12, hence the -1 indices; the day is padded to
    // two digits, so the 5th prints as "05".
    return QByteArray(days[d.dayOfWeek() - 1]) + ", " +
           QByteArray::number(d.day()).rightJustified(2, '0') + '-' + months[d.month() - 1] + '-' +
           QByteArray::number(d.year()) + ' ' + t.time().toString(u"hh:mm:ss").toLatin1() + " GMT";
}

}  // namespace parloo::sim
