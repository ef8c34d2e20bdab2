#pragma once
// A cookie jar: cookies in insertion order, names compared without case. One thread may write
// a jar while another builds a Cookie header from it (the channel client's jar is filled by the
// session requests while the channel worker polls), so every access takes the jar's own lock.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <mutex>

namespace parloo {

struct Cookie {
    QString name;
    QString value;
    QString domain;  // as sent, leading dot kept; empty: only for originHost
    QString path;  // empty: every path
    QDateTime expires;  // invalid: kept for the jar's life
    QString originHost;  // host of the answer that set it (for cookies without a domain)
    bool secure = false;
};

// A jar keeps at most this many cookies; the oldest go first.
inline constexpr int kMaxCookies = 150;

class CookieJar {
public:
    CookieJar() = default;
    CookieJar(const CookieJar &) = delete;
    CookieJar &operator=(const CookieJar &) = delete;

    QList<Cookie> cookies() const;
    int size() const;
    void clear();
    void append(const Cookie &cookie);

    // The client's own handling of the "Set-Cookie" header lines of an answer to requestUrl:
    // the usual attributes (Domain, Path, Expires, Max-Age, Secure), a domain that does not
    // cover the host, a public suffix or an IP address is refused, an expired cookie is
    // removed.
    void storeFromAnswer(const QList<QByteArray> &headerLines, const QUrl &requestUrl,
                         const QDateTime &now = QDateTime::currentDateTime());

    // Applies every "Set-Cookie" header line with the session's own reading of them (name,
    // value, "domain=", "expires=", "path=", "secure"). A cookie replaces, and a value
    // "deleted" removes, only the cookie of the same name (any case), domain and path.
    // originHost is the host the answer came from; a domain must cover it and be neither a
    // public suffix nor an IP address. Names or values with CR, LF or NUL are refused.
    void importCookies(const QList<QByteArray> &headerLines, const QString &originHost,
                       const QDateTime &now = QDateTime::currentDateTime());

    // "name=value; name=value" of the cookies that apply to url at the moment now (domain,
    // path, expiry, secure), in jar order; empty when none.
    QByteArray cookieHeader(const QUrl &url,
                            const QDateTime &now = QDateTime::currentDateTime()) const;

private:
    void appendLocked(const Cookie &cookie);

    mutable std::mutex m_lock;
    QList<Cookie> m_cookies;
};

// "Jan" -> "01" ... "Dec" -> "12"; anything else "00" (case matters).
QString MonthNumber(const QString &abbreviation);

// The expiry text of a "Set-Cookie" line ("Sat, 11-Dec-2010 22:03:02 GMT") read as local date
// and time without any zone conversion; invalid when it does not read as a date.
QDateTime ParseCookieExpiry(const QString &text);

}  // namespace parloo
