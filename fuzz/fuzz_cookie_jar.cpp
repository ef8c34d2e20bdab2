// The session's own reading of "Set-Cookie" header lines (one header line per input line),
// the client's standard reading of the same lines, and the Cookie headers built from the jars.
#include "FuzzText.h"

#include "session/CookieJar.h"

#include <QSet>

using namespace parloo;

namespace {

void CheckJar(const CookieJar &jar, const QDateTime &now, const char *which)
{
    for (const char *url : {"http://www.service.localhost/home.php",
                            "http://0.channel05.service.localhost:8080/x/0/true/p_1=0",
                            "https://service.localhost/", "http://other.example/"}) {
        const QByteArray header = jar.cookieHeader(QUrl(QLatin1String(url)), now);
        // A header value with a line break would end the header and start a new one.
        if (header.contains('\r') || header.contains('\n') || header.contains('\0'))
            fuzz::Fail(which, QString::fromLatin1(header.toPercentEncoding(" =;")));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    // As the HTTP client hands them over: split at LF, the line ends taken off.
    QList<QByteArray> lines = input.split('\n');
    for (QByteArray &line : lines) {
        while (line.endsWith('\r'))
            line.chop(1);
    }
    const QDateTime now(QDate(2010, 12, 1), QTime(12, 0));
    const QString origin = QStringLiteral("www.service.localhost");

    CookieJar session;
    session.importCookies(lines, origin, now);
    const int once = session.size();
    // The same answer is read again before the next request: one cookie per name, domain and
    // path, still.
    session.importCookies(lines, origin, now);
    fuzz::Check(session.size() == once, "importing an answer twice changes the jar's size");
    QSet<QString> seen;
    for (const Cookie &c : session.cookies()) {
        fuzz::Check(!c.name.isEmpty() && !c.value.isEmpty(), "cookie without name or value");
        QString domain = c.domain.trimmed().toLower();
        while (domain.startsWith(QLatin1Char('.')))
            domain.remove(0, 1);
        const QString slot = c.name.toLower() + QLatin1Char('\n') + domain + QLatin1Char('\n') +
                             (c.path.isEmpty() ? QStringLiteral("/") : c.path);
        fuzz::Check(!seen.contains(slot), "two cookies of one name, domain and path", c.name);
        seen.insert(slot);
    }
    CheckJar(session, now, "Cookie header from imported cookies holds CR, LF or NUL");

    CookieJar client;
    client.storeFromAnswer(lines, QUrl(QStringLiteral("http://www.service.localhost/login.php")),
                           now);
    CheckJar(client, now, "Cookie header from stored cookies holds CR, LF or NUL");

    for (const QByteArray &line : lines)
        ParseCookieExpiry(QString::fromLatin1(line));
    MonthNumber(QString::fromLatin1(input.left(8)));
    return 0;
}
