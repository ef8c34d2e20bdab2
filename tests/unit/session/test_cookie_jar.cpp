/*
 * Tests CookieJar's month table, its reading of Set-Cookie lines against a host (importCookies)
 * and against a URL (storeFromAnswer), the choice of cookies for a Cookie header, and one writer
 * racing one reader. Each test builds its own jar, fills it by append, importCookies or
 * storeFromAnswer, then reads it back through cookies(), size(), the names() helper or
 * cookieHeader. Every call that takes a time gets the fixed kNow, so default expiries, Max-Age
 * results and expiry checks give the same answer whenever the tests run. Most checks are tables,
 * each row naming its own case.
 */
#include "session/CookieJar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <thread>

using namespace parloo;

namespace {

// A fixed clock passed as "now" to every call that takes one, so that kNow.addSecs(...) and
// kIn30Days can be compared exactly with what the jar stores.
const QDateTime kNow(QDate(2010, 6, 1), QTime(12, 0, 0), Qt::LocalTime);
// The expiry importCookies is expected to give a cookie with no Expires, or with one it cannot
// read, as the table rows show.
const QDateTime kIn30Days = kNow.addDays(30);

// Builds answer lines from C strings; QByteArray(const char *) stops at the first NUL, so tests
// that need a NUL inside a line build that QByteArray with an explicit length or by appending '\0'
// instead.
QList<QByteArray> lines(std::initializer_list<const char *> l)
{
    QList<QByteArray> out;
    for (const char *s : l)
        out << QByteArray(s);
    return out;
}

// Lists "name=value" for every cookie in jar order, comma-joined; order matters because several
// tests check that a replacing cookie moves to the end, e.g. "a=1,b=2" then "b=2,A=3".
QString names(const CookieJar &jar)
{
    QStringList out;
    for (const Cookie &c : jar.cookies())
        out << c.name + QLatin1Char('=') + c.value;
    return out.join(QLatin1Char(','));
}

// A cookie "n=v" with the given domain, path, expiry and origin host; with an empty domain and a
// non-empty origin it stands for a host-only cookie in the sending table.
Cookie make(const char *domain, const char *path = "", QDateTime expires = {},
            const char *origin = "")
{
    Cookie c;
    c.name = QStringLiteral("n");
    c.value = QStringLiteral("v");
    c.domain = QLatin1String(domain);
    c.path = QLatin1String(path);
    c.expires = expires;
    c.originHost = QLatin1String(origin);
    return c;
}

// Same as make with only a domain, but with a chosen name and value, for tests that track several
// cookies by name.
Cookie named(const char *name, const char *value, const char *domain)
{
    Cookie c = make(domain);
    c.name = QLatin1String(name);
    c.value = QLatin1String(value);
    return c;
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_': "two-digit year" becomes "two_digit_year". The cast to unsigned char keeps
// std::isalnum defined for bytes above 127.
std::string caseName(std::string n)
{
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

}  // namespace

// Only the twelve exact three-letter English abbreviations map to "01".."12"; other case, length
// or text gives "00".
TEST(MonthNumber, TableOfAbbreviations)
{
    const std::pair<const char *, const char *> rows[] = {
        {"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"},  {"May", "05"},
        {"Jun", "06"}, {"Jul", "07"}, {"Aug", "08"}, {"Sep", "09"},  {"Oct", "10"},
        {"Nov", "11"}, {"Dec", "12"}, {"jan", "00"}, {"DEC", "00"},  {"", "00"},
        {"Janu", "00"}, {"13", "00"}, {"Ja", "00"},
    };
    for (const auto &[abbreviation, number] : rows)
        EXPECT_EQ(MonthNumber(QLatin1String(abbreviation)), QLatin1String(number))
            << abbreviation;
}

struct ImportCase {
    const char *name;
    const char *line;
    const char *cookieName;  // nullptr: nothing is stored
    const char *value;
    const char *domain;
    const char *path;
    QDateTime expires;
};

class ImportCookiesTable : public ::testing::TestWithParam<ImportCase> {};

// A nullptr cookieName means the jar must stay empty; names(jar) is printed so a wrongly stored
// cookie shows up in the failure.
TEST_P(ImportCookiesTable, ReadsOneLine)
{
    const ImportCase &c = GetParam();
    CookieJar jar;
    jar.importCookies(lines({c.line}), QStringLiteral("www.example.test"), kNow);
    if (!c.cookieName) {
        EXPECT_EQ(jar.size(), 0) << names(jar).toStdString();
        return;
    }
    ASSERT_EQ(jar.size(), 1);
    const Cookie got = jar.cookies().first();
    EXPECT_EQ(got.name, QLatin1String(c.cookieName));
    EXPECT_EQ(got.value, QLatin1String(c.value));
    EXPECT_EQ(got.domain, QLatin1String(c.domain));
    EXPECT_EQ(got.path, QLatin1String(c.path));
    EXPECT_EQ(got.expires, c.expires);
}

// Rules the rows pin down: the value needs a ';' after it; the lowercase markers are matched
// case-sensitively and even inside the value ("a=path=/v" gets path "/v"); only a line starting
// with the header name counts, in any case; a domain must be the host or end it at a dot and be
// wider than the top level; an unreadable date falls back to kIn30Days.
INSTANTIATE_TEST_SUITE_P(
    Lines, ImportCookiesTable,
    ::testing::Values(
        ImportCase{"full",
                   "Set-Cookie: c_user=100001; expires=Sat, 11-Dec-2010 22:03:02 GMT; path=/; "
                   "domain=.example.test",
                   "c_user", "100001", ".example.test", "/",
                   QDateTime(QDate(2010, 12, 11), QTime(22, 3, 2), Qt::LocalTime)},
        ImportCase{"no expiry gets thirty days", "Set-Cookie: lu=abc; path=/; domain=.example.test",
                   "lu", "abc", ".example.test", "/", kIn30Days},
        ImportCase{"no attributes after the value", "Set-Cookie: a=b;", "a", "b", "", "",
                   kIn30Days},
        ImportCase{
            "value without semicolon is ignored", "Set-Cookie: a=b", nullptr, "", "", "", {}},
        ImportCase{"no equals sign", "Set-Cookie: garbage; path=/", nullptr, "", "", "", {}},
        ImportCase{"empty name", "Set-Cookie: =v; path=/", nullptr, "", "", "", {}},
        ImportCase{"not a cookie header", "X-Cookie-Note: a=b;", nullptr, "", "", "", {}},
        ImportCase{"deleted value stores nothing",
                   "Set-Cookie: a=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/",
                   nullptr,
                   "",
                   "",
                   "",
                   {}},
        ImportCase{"unknown month gets thirty days",
                   "Set-Cookie: a=b; expires=Sat, 11-Foo-2010 22:03:02 GMT; path=/", "a", "b", "",
                   "/", kIn30Days},
        ImportCase{"RFC 1123 date does not read, thirty days",
                   "Set-Cookie: a=b; expires=Sat, 11 Dec 2010 22:03:02 GMT", "a", "b", "", "",
                   kIn30Days},
        ImportCase{"two-digit year",
                   "Set-Cookie: a=b; expires=Sat, 11-Dec-10 22:03:02 GMT; path=/x", "a", "b", "",
                   "/x", QDateTime(QDate(2010, 12, 11), QTime(22, 3, 2), Qt::LocalTime)},
        ImportCase{
            "markers are case-sensitive",
            "Set-Cookie: a=b; Domain=.x.test; Path=/p; Expires=Sat, 11-Dec-2010 22:03:02 GMT", "a",
            "b", "", "", kIn30Days},
        ImportCase{"marker inside the value counts", "Set-Cookie: a=path=/v; domain=.example.test",
                   "a", "path=/v", ".example.test", "/v", kIn30Days},
        ImportCase{"header line that only mentions it",
                   "X-Note: Set-Cookie: a=b; path=/",
                   nullptr,
                   "",
                   "",
                   "",
                   {}},
        ImportCase{"domain of another site",
                   "Set-Cookie: a=b; path=/; domain=.other.test",
                   nullptr,
                   "",
                   "",
                   "",
                   {}},
        ImportCase{"domain that merely ends like the host",
                   "Set-Cookie: a=b; path=/; domain=ample.test",
                   nullptr,
                   "",
                   "",
                   "",
                   {}},
        ImportCase{
            "top-level domain", "Set-Cookie: a=b; path=/; domain=.test", nullptr, "", "", "", {}},
        ImportCase{"host itself as domain", "Set-Cookie: a=b; path=/; domain=www.example.test", "a",
                   "b", "www.example.test", "/", kIn30Days},
        ImportCase{"header name in another case", "set-cookie: a=b; path=/", "a", "b", "", "/",
                   kIn30Days}),
    [](const auto &info) { return caseName(info.param.name); });

// The status line is skipped; the second identical import replaces a and b instead of adding
// copies; "A=3" replaces "a" despite the case and goes to the end; "B=deleted" removes b and
// stores nothing.
TEST(ImportCookies, ReplacesByNameWithoutCaseAndKeepsOrder)
{
    CookieJar jar;
    const auto answer =
        lines({"HTTP/1.1 200 OK", "Set-Cookie: a=1; path=/", "Set-Cookie: b=2; path=/"});
    jar.importCookies(answer, QStringLiteral("h"), kNow);
    jar.importCookies(answer, QStringLiteral("h"), kNow);
    EXPECT_EQ(names(jar), QStringLiteral("a=1,b=2"));

    jar.importCookies(lines({"Set-Cookie: A=3; path=/"}), QStringLiteral("h"), kNow);
    EXPECT_EQ(names(jar), QStringLiteral("b=2,A=3"));

    jar.importCookies(lines({"Set-Cookie: B=deleted; path=/"}), QStringLiteral("h"), kNow);
    EXPECT_EQ(names(jar), QStringLiteral("A=3"));
}

// Of x=1 and X=3, both on .a.test with the same empty path, only the first match is removed: x=1
// goes, X=3 stays, and the new x=4 is appended, giving "y=2,X=3,x=4".
TEST(ImportCookies, DuplicateNameLosesOnlyItsFirstOccurrence)
{
    CookieJar jar;
    jar.append(named("x", "1", ".a.test"));
    jar.append(named("y", "2", ".a.test"));
    jar.append(named("X", "3", ".a.test"));
    jar.importCookies(lines({"Set-Cookie: x=4; domain=.a.test"}), QStringLiteral("www.a.test"),
                      kNow);
    EXPECT_EQ(names(jar), QStringLiteral("y=2,X=3,x=4"));
}

// A cookie replaces, and "deleted" removes, only the cookie of its own name, domain and path:
// a host met on the way (a redirect, a picture host) cannot drop the session's cookie.
TEST(ImportCookies, ReplacesOrDeletesOnlyTheSameNameDomainAndPath)
{
    const struct {
        const char *what;
        const char *line;
        const char *origin;
        const char *after;
    } rows[] = {
        {"same name in another case, domain and path",
         "Set-Cookie: C_USER=2; domain=.a.test; path=/", "www.a.test", "xs=1,C_USER=2"},
        {"deleted by another domain", "Set-Cookie: c_user=deleted; domain=.b.test; path=/",
         "www.b.test", "c_user=1,xs=1"},
        {"deleted by a host-only cookie of a host below", "Set-Cookie: c_user=deleted; path=/",
         "www.a.test", "c_user=1,xs=1"},
        {"another path", "Set-Cookie: c_user=2; domain=.a.test; path=/ajax", "www.a.test",
         "c_user=1,xs=1,c_user=2"},
        {"deleted by the same name, domain and path",
         "Set-Cookie: c_user=deleted; domain=.a.test; path=/", "www.a.test", "xs=1"},
    };
    for (const auto &r : rows) {
        CookieJar jar;
        for (const char *n : {"c_user", "xs"}) {
            Cookie c = named(n, "1", ".a.test");
            c.path = QStringLiteral("/");
            jar.append(c);
        }
        jar.importCookies(lines({r.line}), QLatin1String(r.origin), kNow);
        EXPECT_EQ(names(jar), QLatin1String(r.after)) << r.what;
    }
}

// A domain wider than one site (a public suffix of the list libcurl uses, with or without a
// dot) or an IP address is refused, by the session's reading and by the client's own.
TEST(CookieDomains, PublicSuffixesAndAddressesAreRefused)
{
    // The same rows are checked through both readers; kept says whether exactly one cookie is
    // stored, otherwise none.
    const struct {
        const char *host;
        const char *domain;
        bool kept;
    } rows[] = {
        {"www.facebook.com", ".facebook.com", true},
        {"www.service.localhost", ".service.localhost", true},
        {"www.example.co.uk", ".example.co.uk", true},
        {"www.example.co.uk", ".co.uk", false},
        {"www.example.co.uk", ".uk", false},
        {"www.facebook.com", ".com", false},
        {"parloo.github.io", ".github.io", false},
        {"127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1", ".0.0.1", false},
        {"10.1.2.3", "1.2.3", false},
        {"::1", "::1", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.host) + " sets " + r.domain);
        // One line per row, fed unchanged to importCookies and to storeFromAnswer.
        const QByteArray line = QByteArray("Set-Cookie: c=1; path=/; domain=") + r.domain;
        CookieJar imported;
        imported.importCookies({line}, QLatin1String(r.host), kNow);
        EXPECT_EQ(imported.size(), r.kept ? 1 : 0);
        CookieJar stored;
        // An IPv6 host must be bracketed inside a URL, so "::1" becomes "[::1]" before QUrl reads
        // it.
        const QString host = QLatin1String(r.host).contains(QLatin1Char(':'))
                                 ? QLatin1Char('[') + QLatin1String(r.host) + QLatin1Char(']')
                                 : QLatin1String(r.host);
        stored.storeFromAnswer({line}, QUrl(QStringLiteral("http://") + host + QLatin1Char('/')),
                               kNow);
        EXPECT_EQ(stored.size(), r.kept ? 1 : 0);
    }
}

TEST(ImportCookies, SecureKeptControlCharactersAndFloodsRefused)
{
    // A secure cookie is stored but sent only on https, while lines with a NUL, CR or LF inside
    // the value are refused at import.
    CookieJar jar;
    QList<QByteArray> answer =
        lines({"Set-Cookie: s=1; path=/; secure", "Set-Cookie: p=2; path=/"});
    // The explicit length 27 keeps the NUL and the bytes after it: 12 for the header name and
    // blank, 5 for "nul=a", 1 for the NUL, 9 for "b; path=/".
    answer.append(QByteArray("Set-Cookie: nul=a\0b; path=/", 27));
    answer.append(QByteArray("Set-Cookie: cr=a\rInjected: 1; path=/"));
    answer.append(QByteArray("Set-Cookie: lf=a\nb; path=/"));
    jar.importCookies(answer, QStringLiteral("www.a.test"), kNow);
    EXPECT_EQ(names(jar), QStringLiteral("s=1,p=2"));
    EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("http://www.a.test/")), kNow), "p=2");
    EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("https://www.a.test/")), kNow), "s=1; p=2");

    // A flood of cookies keeps the jar bounded; the newest ones stay.
    QList<QByteArray> flood;
    // 5000 distinct names through both import paths must leave at most kMaxCookies in the jar,
    // with the last one imported, n4999, at the end.
    for (int i = 0; i < 5000; ++i)
        flood.append("Set-Cookie: n" + QByteArray::number(i) + "=v; path=/");
    jar.importCookies(flood, QStringLiteral("www.a.test"), kNow);
    jar.storeFromAnswer(flood, QUrl(QStringLiteral("http://www.a.test/")), kNow);
    EXPECT_LE(jar.size(), kMaxCookies);
    EXPECT_TRUE(names(jar).endsWith(QStringLiteral("n4999=v")));
}

// One cookie put straight into the jar, a URL to ask for, and whether any header should come back.
struct SendCase {
    const char *name;
    Cookie cookie;
    const char *url;
    bool sent;
};

class CookieSending : public ::testing::TestWithParam<SendCase> {};

// A non-empty header is taken as "the cookie was sent"; the header is printed when that disagrees.
TEST_P(CookieSending, ByDomainPathExpiry)
{
    CookieJar jar;
    jar.append(GetParam().cookie);
    const QByteArray header = jar.cookieHeader(QUrl(QLatin1String(GetParam().url)), kNow);
    EXPECT_EQ(!header.isEmpty(), GetParam().sent) << header.constData();
}

// A leading-dot domain matches itself and hosts below it, but only at a dot ("book.com" is not
// below "facebook.com"); a host-only cookie goes only to its origin host; a path matches whole
// segments ("/ajax" not "/ajaxy"); a cookie one second past kNow is not sent.
INSTANTIATE_TEST_SUITE_P(
    Rules, CookieSending,
    ::testing::Values(
        SendCase{"dot_domain_subhost", make(".facebook.com"), "http://www.facebook.com/x", true},
        SendCase{"dot_domain_itself", make(".facebook.com"), "http://facebook.com/", true},
        SendCase{"channel_host", make(".facebook.com"), "http://0.channel12.facebook.com/x/1/2",
                 true},
        SendCase{"other_domain", make(".facebook.com"), "http://notfacebook.com/", false},
        SendCase{"suffix_without_dot", make(".book.com"), "http://facebook.com/", false},
        SendCase{"host_only_same_host", make("", "", {}, "www.a.test"), "http://www.a.test/", true},
        SendCase{"host_only_other_host", make("", "", {}, "www.a.test"), "http://0.ch.a.test/",
                 false},
        SendCase{"path_prefix", make(".a.test", "/ajax"), "http://www.a.test/ajax/chat.php", true},
        SendCase{"path_partial_segment", make(".a.test", "/ajax"), "http://www.a.test/ajaxy",
                 false},
        SendCase{"path_other", make(".a.test", "/ajax"), "http://www.a.test/home.php", false},
        SendCase{"expired", make(".a.test", "/", kNow.addSecs(-1)), "http://www.a.test/", false},
        SendCase{"not_yet_expired", make(".a.test", "/", kNow.addSecs(60)), "http://www.a.test/",
                 true}),
    [](const auto &info) { return std::string(info.param.name); });

// The header joins "name=value" with "; " in the order cookies entered the jar, not sorted.
TEST(CookieSending, HeaderKeepsJarOrder)
{
    CookieJar jar;
    for (const char *n : {"c_user", "xs", "lu"})
        jar.append(named(n, "1", ".a.test"));
    EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("http://www.a.test/")), kNow),
              QByteArray("c_user=1; xs=1; lu=1"));
}

// A cookie the answer set with a control character in it would break the request's header
// lines: it is left out of the Cookie header, the others are still sent.
TEST(CookieSending, LeavesOutCookiesWithControlCharacters)
{
    // Each bad string is tried both as a value and as a name; both cookies are left out while
    // c_user and lu around them are still sent.
    for (const char *bad : {"a\rb", "a\nX-Injected: 1", "a\tb", "a\x7f"}) {
        CookieJar jar;
        jar.append(named("c_user", "1", ".a.test"));
        jar.append(named("xs", bad, ".a.test"));
        jar.append(named(bad, "2", ".a.test"));
        jar.append(named("lu", "3", ".a.test"));
        EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("http://www.a.test/")), kNow),
                  QByteArray("c_user=1; lu=3"))
            << bad;
    }
    // The same through the session's import of an answer: a NUL inside a value.
    CookieJar jar;
    // The NUL is appended as a char because a string literal would end at it; the import keeps
    // c_user only, so the header carries just that one.
    jar.importCookies({QByteArray("Set-Cookie: c_user=1; path=/; domain=.a.test"),
                       QByteArray("Set-Cookie: xs=8") + '\0' + "a; path=/; domain=.a.test"},
                      QStringLiteral("www.a.test"), kNow);
    EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("http://www.a.test/")), kNow),
              QByteArray("c_user=1"));
}

// Through storeFromAnswer: a Domain without a dot is stored with one, Max-Age counts from kNow, a
// cookie without Path gets the URL's directory ("/dir" from "/dir/page.php"); foreign, top-level,
// CR and already-expired cookies are dropped, leaving keep, here and safe.
TEST(StoreFromAnswer, UsualAttributes)
{
    CookieJar jar;
    const QUrl url(QStringLiteral("http://www.a.test/dir/page.php"));
    jar.storeFromAnswer(
        lines({"HTTP/1.1 200 OK", "Set-Cookie: keep=1; Domain=a.test; Path=/; Max-Age=3600",
               "Set-Cookie: here=2", "Set-Cookie: foreign=3; Domain=other.test",
               "Set-Cookie: tld=6; Domain=.test", "Set-Cookie: cr=7\rX; Path=/",
               "Set-Cookie: gone=4; Expires=Thu, 01 Jan 1970 00:00:01 GMT",
               "Set-Cookie: safe=5; Secure"}),
        url, kNow);
    const QList<Cookie> got = jar.cookies();
    ASSERT_EQ(got.size(), 3) << names(jar).toStdString();
    EXPECT_EQ(got[0].domain, QStringLiteral(".a.test"));
    EXPECT_EQ(got[0].expires, kNow.addSecs(3600));
    EXPECT_EQ(got[1].name, QStringLiteral("here"));
    EXPECT_EQ(got[1].path, QStringLiteral("/dir"));
    EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("http://www.a.test/dir/x")), kNow),
              QByteArray("keep=1; here=2"));
    EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("https://www.a.test/dir/x")), kNow),
              QByteArray("keep=1; here=2; safe=5"));

    // Max-Age=0 with the same name, domain and path removes keep; the empty value is not stored.
    jar.storeFromAnswer(lines({"Set-Cookie: keep=; Domain=a.test; Path=/; Max-Age=0"}), url, kNow);
    EXPECT_EQ(names(jar), QStringLiteral("here=2,safe=5"));
}

// A cookie is one of a name, a domain (or the host that set it) and a path: two of one name
// with another path or another host live side by side, and each goes where it belongs.
TEST(StoreFromAnswer, OneNameWithAnotherPathOrHostLivesBeside)
{
    // Two id cookies on different paths of one host and a third set host-only by another host: all
    // three stay, and each URL gets only those whose host and path match.
    CookieJar jar;
    jar.storeFromAnswer(lines({"Set-Cookie: id=root; Path=/", "Set-Cookie: id=ajax; Path=/ajax"}),
                        QUrl(QStringLiteral("http://www.a.test/index.php")), kNow);
    jar.storeFromAnswer(lines({"Set-Cookie: id=chat"}),
                        QUrl(QStringLiteral("http://chat.a.test/index.php")), kNow);
    EXPECT_EQ(names(jar), QStringLiteral("id=root,id=ajax,id=chat"));
    EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("http://www.a.test/home.php")), kNow),
              QByteArray("id=root"));
    EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("http://www.a.test/ajax/send.php")), kNow),
              QByteArray("id=root; id=ajax"));
    EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("http://chat.a.test/home.php")), kNow),
              QByteArray("id=chat"));
    // A new value replaces only the cookie of its own path.
    jar.storeFromAnswer(lines({"Set-Cookie: id=ajax2; Path=/ajax"}),
                        QUrl(QStringLiteral("http://www.a.test/index.php")), kNow);
    EXPECT_EQ(names(jar), QStringLiteral("id=root,id=chat,id=ajax2"));
}

// Expires is read by curl's date parser in each of the forms servers send; Max-Age, when
// there is one, decides over Expires wherever it stands in the line.
TEST(StoreFromAnswer, ExpiresAndMaxAge)
{
    // One Expires or Max-Age combination and the expiry it should give.
    struct Row {
        const char *line;
        QDateTime expires;  // invalid: the cookie is gone
    };
    const QDateTime june2021 = QDateTime::fromSecsSinceEpoch(1623233894);  // 09 Jun 2021 10:18:14
    const Row rows[] = {
        {"Set-Cookie: a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT", june2021},
        {"Set-Cookie: a=1; Expires=Wednesday, 09-Jun-21 10:18:14 GMT", june2021},
        {"Set-Cookie: a=1; Expires=Wed Jun  9 10:18:14 2021", june2021},
        {"Set-Cookie: a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=60", kNow.addSecs(60)},
        {"Set-Cookie: a=1; Max-Age=60; Expires=Wed, 09 Jun 2021 10:18:14 GMT", kNow.addSecs(60)},
        {"Set-Cookie: a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=0", {}},
        {"Set-Cookie: a=1; Max-Age=0; Expires=Wed, 09 Jun 2021 10:18:14 GMT", {}},
        {"Set-Cookie: a=1; Max-Age=soon; Expires=Wed, 09 Jun 2021 10:18:14 GMT", june2021},
    };
    // Three date forms give the same instant; Max-Age wins whether it comes before or after
    // Expires, Max-Age=0 deletes, and a non-numeric Max-Age is ignored so Expires is used; every
    // kept expiry lies after kNow, so the cookie is still sent.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        CookieJar jar;
        jar.storeFromAnswer(lines({r.line}), QUrl(QStringLiteral("http://www.a.test/")), kNow);
        const QList<Cookie> got = jar.cookies();
        if (!r.expires.isValid()) {
            EXPECT_TRUE(got.isEmpty());
            continue;
        }
        ASSERT_EQ(got.size(), 1);
        // Compared as whole seconds since the epoch, so only the instant counts, to the second.
        EXPECT_EQ(got[0].expires.toSecsSinceEpoch(), r.expires.toSecsSinceEpoch());
        EXPECT_EQ(jar.cookieHeader(QUrl(QStringLiteral("http://www.a.test/")), kNow),
                  QByteArray("a=1"));
    }
}

// The channel jar is filled by the session's requests while the channel worker reads it.
TEST(CookieJarThreads, OneWriterOneReader)
{
    // Neither call passes a time here, so both use their default for "now".
    CookieJar jar;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        const QUrl url(QStringLiteral("http://0.ch.a.test/x"));
        while (!done.load())
            (void)jar.cookieHeader(url);
    });
    // The writer imports the same two cookies 300 times; each import replaces them in place of
    // adding, so exactly two remain.
    for (int i = 0; i < 300; ++i)
        jar.importCookies(
            lines({"Set-Cookie: c=1; domain=.a.test", "Set-Cookie: d=2; domain=.a.test"}),
            QStringLiteral("www.a.test"));
    // The reader only stops once the flag is set after the writer's loop, and is joined before the
    // size is checked; its headers are thrown away.
    done.store(true);
    reader.join();
    EXPECT_EQ(jar.size(), 2);
}
