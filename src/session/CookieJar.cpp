/*
 * Keeps a bounded list of cookies behind one mutex and builds the Cookie header for later
 * requests. Two readers fill it from an answer's Set-Cookie lines. importCookies reads the domain,
 * expiry and path by text markers and gives a missing or unreadable expiry thirty days.
 * storeFromAnswer reads attribute by attribute, with Max-Age, Expires through curl's date parser
 * and a path that defaults to the request's directory. Both check a Domain attribute with
 * domainAllowed, drop the stored cookie of the same slot (name, domain, path), then append.
 * cookieHeader sends only the unexpired cookies whose domain, path and Secure flag fit the URL.
 */
#include "session/CookieJar.h"

#include "session/CurlLibrary.h"

#include <QRegularExpression>
#include <QStringList>
#include <arpa/inet.h>
#include <libpsl.h>

namespace parloo {

namespace {

// Trimmed, lowercased and stripped of leading dots, so " .Example.COM" and "example.com" compare
// equal.
QString bareDomain(const QString &domain)
{
    QString d = domain.trimmed().toLower();
    while (d.startsWith(QLatin1Char('.')))
        d.remove(0, 1);
    return d;
}

// The public suffix list (libpsl: the system's newest copy, else the one built in). Made once,
// read by any thread; it lives as long as the program.
const psl_ctx_t *publicSuffixes()
{
    // The lambda runs once, on the first call; C++ makes the initialisation of a function-local
    // static thread-safe.
    static const psl_ctx_t *const list = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

bool isIpAddress(const QString &host)
{
    QString h = host;
    // A URL host such as "[::1]" keeps its brackets, which inet_pton would not accept.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    const QByteArray text = h.toLatin1();
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, text.constData(), &v4) == 1 ||
           inet_pton(AF_INET6, text.constData(), &v6) == 1;
}

// A Domain attribute is kept only when it covers the host that set it and is neither a public
// suffix ("com", "co.uk": it would reach every site below it) nor an IP address (a host given as
// an address gets host-only cookies, and "0.0.1" must not stand for 127.0.0.1).
bool domainAllowed(const QString &domain, const QString &host)
{
    const QString d = bareDomain(domain);
    const QString h = host.toLower();
    if (d.isEmpty() || h.isEmpty() || isIpAddress(d) || isIpAddress(h))
        return false;
    const psl_ctx_t *list = publicSuffixes();
    // Without a suffix list no Domain attribute can be checked, so none is kept.
    if (!list)
        return false;
    const QByteArray dUtf8 = d.toUtf8();
    const QByteArray hUtf8 = h.toUtf8();
    if (psl_is_public_suffix2(list, dUtf8.constData(), PSL_TYPE_ANY))
        return false;
    return psl_is_cookie_domain_acceptable(list, hUtf8.constData(), dUtf8.constData()) != 0;
}

// Only line breaks and NUL are refused when a cookie is stored; SendableInHeader refuses every
// other control character when the header is built.
bool hasControlBreak(const QString &text)
{
    for (const QChar c : text)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    return false;
}

bool isSetCookieLine(const QString &line)
{
    // The header name must be the text before the first colon, trimmed and non-empty, so
    // "X-Set-Cookie: a=b" does not count.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon > 0 && QStringView(line).first(colon).trimmed().compare(
                            QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0;
}

bool domainMatches(const Cookie &c, const QString &host)
{
    // A host-only cookie (no Domain attribute) goes back only to the exact host that set it.
    const QString h = host.toLower();
    if (c.domain.isEmpty())
        return !c.originHost.isEmpty() && h == c.originHost.toLower();
    const QString d = bareDomain(c.domain);
    if (d.isEmpty())
        return false;
    // The dot keeps a domain from matching another name that merely ends the same way:
    // "a.example.com" matches "example.com", "badexample.com" does not.
    return h == d || h.endsWith(QLatin1Char('.') + d);
}

// An empty path on either side counts as "/".
bool pathMatches(const QString &cookiePath, QString requestPath)
{
    const QString cp = cookiePath.isEmpty() ? QStringLiteral("/") : cookiePath;
    if (requestPath.isEmpty())
        requestPath = QStringLiteral("/");
    if (requestPath == cp)
        return true;
    if (!requestPath.startsWith(cp))
        return false;
    // A prefix matches only at a segment boundary: "/app" matches "/app/x" but not "/apple". at()
    // stays in range because requestPath starts with cp and is not equal to it, so it is longer.
    return cp.endsWith(QLatin1Char('/')) || requestPath.at(cp.size()) == QLatin1Char('/');
}

bool sameSlot(const Cookie &a, const Cookie &b)
{
    // Two cookies share a slot when the name (in any case), the bare domain and the path (empty
    // read as "/") agree; host-only cookies also need the same origin host.
    if (a.name.compare(b.name, Qt::CaseInsensitive) != 0)
        return false;
    if (bareDomain(a.domain) != bareDomain(b.domain))
        return false;
    if (a.domain.isEmpty() && a.originHost.compare(b.originHost, Qt::CaseInsensitive) != 0)
        return false;
    const QString pa = a.path.isEmpty() ? QStringLiteral("/") : a.path;
    const QString pb = b.path.isEmpty() ? QStringLiteral("/") : b.path;
    return pa == pb;
}

// Header lines are kept as the raw bytes of the answer; Latin-1 maps them one to one.
QString lineText(const QByteArray &line)
{
    QString s = QString::fromLatin1(line);
    while (s.endsWith(QLatin1Char('\n')) || s.endsWith(QLatin1Char('\r')))
        s.chop(1);
    return s;
}

// Text after the first occurrence of marker up to its next occurrence (or the end), cut
// before its first ";".
QString markedValue(const QString &attributes, const QString &marker)
{
    const qsizetype at = attributes.indexOf(marker);
    if (at < 0)
        return QString();
    const qsizetype from = at + marker.size();
    const qsizetype next = attributes.indexOf(marker, from);
    QString v = attributes.mid(from, next < 0 ? -1 : next - from);
    const qsizetype semi = v.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        v.truncate(semi);
    return v;
}

int expandYear(int year, int digits)
{
    // Years given with three or four digits stand as given.
    if (digits > 2)
        return year;
    // Two-digit years fall within the 50 years on either side of now.
    const int base = QDate::currentDate().year() - 50;
    // With a base of 1975, year 30 first gives 1930, which lies below the base and so becomes
    // 2030; year 99 gives 1999.
    int y = (base / 100) * 100 + year;
    if (y < base)
        y += 100;
    return y;
}

}  // namespace

QString MonthNumber(const QString &abbreviation)
{
    // Only these exact English abbreviations match, case-sensitively; "Mar" gives "03", and
    // anything else gives "00", which QDate later refuses as a month.
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (abbreviation == QLatin1String(names[i]))
            return QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("00");
}

QDateTime ParseCookieExpiry(const QString &expiryText)
{
    // A form "Sun, DD-Mon-YY HH:MM:SS GMT" loses the weekday up to the comma and the GMT marker,
    // then the month text between the dashes becomes its number, which leaves "DD-03-YY HH:MM:SS"
    // for the pattern below.
    QString t = expiryText;
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0)
        t.remove(0, comma + 1);
    const qsizetype gmt = t.indexOf(QLatin1String("GMT"), 0, Qt::CaseInsensitive);
    if (gmt >= 0)
        t.remove(gmt, 3);
    t = t.trimmed();

    const qsizetype dash1 = t.indexOf(QLatin1Char('-'));
    if (dash1 >= 0) {
        const qsizetype dash2 = t.indexOf(QLatin1Char('-'), dash1 + 1);
        const QString month = t.mid(dash1 + 1, dash2 < 0 ? -1 : dash2 - dash1 - 1);
        if (!month.isEmpty()) {
            const qsizetype m = t.indexOf(month);
            t.replace(m, month.size(), MonthNumber(month));
        }
    }

    // Day, month and a year of one to four digits, with an optional time whose seconds may be left
    // out (they then read as 0).
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{1,2})-(\\d{1,2})-(\\d{1,4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(expandYear(m.captured(3).toInt(), int(m.captured(3).size())),
                     m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // A failed match or an out-of-range day or time gives an invalid QDateTime, which
    // importCookies replaces with its default.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

QList<Cookie> CookieJar::cookies() const
{
    std::lock_guard<std::mutex> g(m_lock);
    // A copy is returned, so the caller reads it without holding the lock.
    return m_cookies;
}

int CookieJar::size() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return int(m_cookies.size());
}

void CookieJar::clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_cookies.clear();
}

void CookieJar::append(const Cookie &cookie)
{
    std::lock_guard<std::mutex> g(m_lock);
    appendLocked(cookie);
}

// The caller must hold m_lock. The oldest cookies, at the front, are dropped until there is room,
// so the list never grows past kMaxCookies.
void CookieJar::appendLocked(const Cookie &cookie)
{
    while (m_cookies.size() >= kMaxCookies)
        m_cookies.removeFirst();
    m_cookies.append(cookie);
}

void CookieJar::importCookies(const QList<QByteArray> &headerLines, const QString &originHost,
                              const QDateTime &now)
{
    for (const QByteArray &raw : headerLines) {
        QString line = lineText(raw);
        // Only the header itself, in any case; a line that merely mentions it is no cookie.
        if (!isSetCookieLine(line))
            continue;
        line.remove(0, line.indexOf(QLatin1Char(':')) + 1);
        if (line.startsWith(QLatin1Char(' ')))
            line.remove(0, 1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        const QString attributes = line.mid(eq + 1);
        const qsizetype semi = attributes.indexOf(QLatin1Char(';'));
        // The value is the text between the "=" and the first ";".
        const QString value = semi < 0 ? QString() : attributes.left(semi);
        const QString domain = markedValue(attributes, QStringLiteral("domain="));
        const QString expiryText = markedValue(attributes, QStringLiteral("expires="));
        const QString path = markedValue(attributes, QStringLiteral("path="));
        // An expiry that does not read as a date gets the same default as a missing one, so
        // one odd cookie never stops the requests that import this answer again.
        QDateTime expires = expiryText.isEmpty() ? QDateTime() : ParseCookieExpiry(expiryText);
        if (!expires.isValid())
            expires = now.toLocalTime().addDays(30);
        if (name.isEmpty() || value.isEmpty() || hasControlBreak(name) || hasControlBreak(value))
            continue;
        if (!domain.isEmpty() && !domainAllowed(domain, originHost))
            continue;
        bool secure = false;
        // Any ";"-separated part reading "secure", in any case, marks the cookie secure.
        for (const QStringView attr : QStringView(attributes).split(u';'))
            secure =
                secure || attr.trimmed().compare(QLatin1String("secure"), Qt::CaseInsensitive) == 0;

        Cookie c;
        c.name = name;
        c.value = value;
        c.domain = domain;
        c.path = path;
        c.expires = expires;
        c.originHost = originHost;
        c.secure = secure;
        // Only the cookie of the same name, domain and path is replaced or deleted: a host met
        // on the way (a redirect, another service's page) cannot drop the session's cookie.
        std::lock_guard<std::mutex> g(m_lock);
        for (qsizetype i = 0; i < m_cookies.size(); ++i) {
            if (sameSlot(m_cookies.at(i), c)) {
                m_cookies.removeAt(i);
                break;
            }
        }
        // The value "deleted" only removes the stored cookie of that slot; nothing new is stored.
        if (value == QLatin1String("deleted"))
            continue;
        appendLocked(c);
    }
}

void CookieJar::storeFromAnswer(const QList<QByteArray> &headerLines, const QUrl &requestUrl,
                                const QDateTime &now)
{
    // The host is lowercased here, so originHost and the domainAllowed check compare lowercase
    // names.
    const QString host = requestUrl.host().toLower();
    for (const QByteArray &raw : headerLines) {
        const QString line = lineText(raw);
        if (!isSetCookieLine(line))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QStringList parts = line.mid(colon + 1).split(QLatin1Char(';'));
        const QString pair = parts.value(0);
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        Cookie c;
        c.name = pair.left(eq).trimmed();
        c.value = pair.mid(eq + 1).trimmed();
        if (c.name.isEmpty() || hasControlBreak(c.name) || hasControlBreak(c.value))
            continue;
        c.originHost = host;
        bool hasMaxAge = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString attr = parts.at(i);
            const qsizetype aeq = attr.indexOf(QLatin1Char('='));
            const QString key = (aeq < 0 ? attr : attr.left(aeq)).trimmed().toLower();
            const QString val = aeq < 0 ? QString() : attr.mid(aeq + 1).trimmed();
            if (key == QLatin1String("domain") && !val.isEmpty()) {
                // The stored domain keeps a leading dot; sameSlot and domainMatches compare it
                // without the dot.
                c.domain = QLatin1Char('.') + bareDomain(val);
            } else if (key == QLatin1String("path") && val.startsWith(QLatin1Char('/'))) {
                // A Path that does not start with "/" is ignored, and the default below takes its
                // place.
                c.path = val;
            } else if (key == QLatin1String("max-age")) {
                bool ok = false;
                const qlonglong secs = val.toLongLong(&ok);
                if (ok) {
                    hasMaxAge = true;
                    // Max-Age wins over Expires in either order: a later Expires is skipped, and a
                    // later Max-Age overwrites. Zero or less sets the expiry a second before now,
                    // so the check below deletes the stored slot and stores nothing.
                    c.expires = secs <= 0 ? now.addSecs(-1) : now.addSecs(secs);
                }
            } else if (key == QLatin1String("expires") && !hasMaxAge) {
                // Without the curl library, or with a date it cannot read, expires stays invalid,
                // and neither this method nor cookieHeader ever treats such a cookie as expired.
                const CurlLibrary *curl = Curl();
                const time_t t =
                    curl ? curl->getdate(val.toLatin1().constData(), nullptr) : time_t(-1);
                if (t != time_t(-1))
                    c.expires = QDateTime::fromSecsSinceEpoch(qint64(t));
            } else if (key == QLatin1String("secure")) {
                c.secure = true;
            }
        }
        if (!c.domain.isEmpty() && !domainAllowed(c.domain, host))
            continue;
        if (c.path.isEmpty()) {
            const QString p = requestUrl.path();
            const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
            // The default path is the request path's directory: "/a/b/c" gives "/a/b", while "/x"
            // or an empty path gives "/".
            c.path = slash <= 0 ? QStringLiteral("/") : p.left(slash);
        }
        std::lock_guard<std::mutex> g(m_lock);
        for (qsizetype i = 0; i < m_cookies.size(); ++i) {
            if (sameSlot(m_cookies.at(i), c)) {
                m_cookies.removeAt(i);
                break;
            }
        }
        // The old cookie of the slot is already gone, so an expired cookie acts as a deletion.
        if (c.expires.isValid() && c.expires <= now)
            continue;
        appendLocked(c);
    }
}

namespace {
// A control character (CR, LF, NUL, ...) in a cookie would end the Cookie header line early or
// start another header of the request: such a cookie is never sent.
bool SendableInHeader(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}
}  // namespace

QByteArray CookieJar::cookieHeader(const QUrl &url, const QDateTime &now) const
{
    const QString host = url.host();
    const QString path = url.path();
    // Secure cookies go out only when the URL's scheme is https, in any case.
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QByteArray out;
    std::lock_guard<std::mutex> g(m_lock);
    for (const Cookie &c : m_cookies) {
        if (c.expires.isValid() && c.expires <= now)
            continue;
        if ((c.secure && !https) || !domainMatches(c, host) || !pathMatches(c.path, path))
            continue;
        if (!SendableInHeader(c.name) || !SendableInHeader(c.value))
            continue;
        if (!out.isEmpty())
            out += "; ";
        // Cookies are joined as "a=1; b=2" in stored order, which is oldest first.
        out += c.name.toLatin1() + '=' + c.value.toLatin1();
    }
    return out;
}

}  // namespace parloo
