/*
 * Checks the session's HTTP layer end to end against a local test server: which headers each kind
 * of client sends, how form fields are encoded, how redirects are followed or refused, cookie
 * sharing between jars, time-outs and size limits, closing connections, TLS trust, and proxy
 * settings. Each test installs a handler on the fixture's TestHttpServer, runs the public calls
 * (SessionGet, SessionPost, ChannelGet, FetchPage, FetchImage, AJAX clients), then checks the
 * returned text and the requests the server recorded. The fixture makes fresh session and channel
 * clients before every test and resets Options. Some tests change globals such as endpoints,
 * request limits, trusted authorities and proxy settings, and restore them before ending.
 */
#include "session/Endpoints.h"
#include "session/CookieJar.h"
#include "session/Http.h"
#include "session/HttpClient.h"
#include "session/Session.h"
#include "protocol/SettingsBinding.h"
#include "settings/Options.h"
#include "support/TestHttpServer.h"
#include "support/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace parloo;
using parloo::test::TestHttpRequest;
using parloo::test::TestHttpResponse;
using parloo::test::TestHttpServer;

namespace {

// These strings are compared byte for byte with the headers the server received; kHtmlAccept is
// also what the session and channel GETs are expected to send as their Content-Type.
const std::string kHtmlAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
// The shorter agent is expected from the session client's GET and POST; the channel, AJAX and
// FetchPage clients are expected to send kFullAgent.
const std::string kShortAgent = "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.7)";
const std::string kFullAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.7) Gecko/2009021910 Firefox/3.0.7";
const std::string kCharsets = "ISO-8859-1,utf-8;q=0.7,*;q=0.7";
const std::string kLanguages = "en-us,en;q=0.5";

// Shorthand used throughout to turn the server's std::string URLs into the QString the client
// calls take.
QString q(const std::string &s) { return QString::fromStdString(s); }

// Fixture with one plain-http test server plus freshly made session and channel clients, so
// requests recorded in one test never belong to another.
class HttpLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ":443" must not occur in the server's own address for the ":443" cases to mean
        // something.
        while (q(server->url()).contains(QLatin1String(":443")))
            server = std::make_unique<TestHttpServer>();
        // Options is reset before the clients are made so they start from default settings,
        // including no proxy.
        Options = TOption{};
        CreateSessionHttp();
        CreateChannelHttp();
    }
    void TearDown() override
    {
        // Held answers are released first so a request still waiting on the server can finish
        // before its client is released.
        server->releaseHeld();
        ReleaseSessionClients();
        Options = TOption{};
    }
    // Full URL on the fixture's server for a path.
    QString url(const std::string &path) const { return q(server->url(path)); }
    // Copies the recorded requests and returns an empty TestHttpRequest when the index is past the
    // end, so a missing request fails an expectation instead of reading out of range.
    TestHttpRequest nth(size_t index = 0) const
    {
        const auto all = server->requests();
        return index < all.size() ? all[index] : TestHttpRequest{};
    }
    // Answers by path; anything else 404.
    void routes(std::map<std::string, TestHttpResponse> table)
    {
        // The table is captured by value, so the handler keeps its own copy after routes returns
        // and can run on the server's threads.
        server->setHandler([table](const TestHttpRequest &r) {
            const auto it = table.find(r.path());
            if (it != table.end())
                return it->second;
            TestHttpResponse nf = TestHttpResponse::text("no such page");
            nf.status = 404;
            nf.reason = "Not Found";
            return nf;
        });
    }

    std::unique_ptr<TestHttpServer> server = std::make_unique<TestHttpServer>();
};

// One row of the header test: kind labels failures, call makes exactly one request to the given
// URL, present maps header names to their exact expected values, absent lists headers that must
// not be sent at all.
struct HeaderCase {
    const char *kind;
    std::function<void(const QString &url)> call;
    std::map<std::string, std::string> present;
    std::vector<std::string> absent;
};

}  // namespace

TEST_F(HttpLayer, HeaderSetOfEachClientKind)
{
    server->setHandler([](const TestHttpRequest &) { return TestHttpResponse::text("ok"); });
    const QString ref = QStringLiteral("http://www.a.test/ref");
    // A case with empty present and only an absent entry checks just that header, here that
    // Referer is left out when no referer is passed.
    const std::vector<HeaderCase> cases = {
        {"SessionGet",
         [&](const QString &u) { SessionGet(u, ref); },
         {{"User-Agent", kShortAgent},
          {"Accept", kHtmlAccept},
          {"Accept-Charset", kCharsets},
          {"Accept-Language", kLanguages},
          {"Keep-Alive", "115"},
          {"Connection", "keep-alive"},
          {"Content-Type", kHtmlAccept},
          {"Referer", "http://www.a.test/ref"}},
         {"Cache-Control", "Pragma"}},
        {"SessionGet without referer", [&](const QString &u) { SessionGet(u); }, {}, {"Referer"}},
        {"SessionPost",
         [&](const QString &u) {
             // The Expect header is listed as absent for this case, so the POST body must go out
             // without a "100-continue" handshake.
             SessionPost(u, ref, {{QStringLiteral("a"), QStringLiteral("1")}});
         },
         {{"User-Agent", kShortAgent},
          {"Accept", kHtmlAccept},
          {"Accept-Charset", kCharsets},
          {"Accept-Language", kLanguages},
          {"Keep-Alive", "115"},
          {"Connection", "keep-alive"},
          {"Content-Type", "application/x-www-form-urlencoded"},
          {"Referer", "http://www.a.test/ref"}},
         {"Cache-Control", "Pragma", "Expect"}},
        {"ChannelGet",
         [&](const QString &u) { ChannelGet(u, ref); },
         {{"User-Agent", kFullAgent},
          {"Accept", kHtmlAccept},
          {"Accept-Charset", kCharsets},
          {"Accept-Language", kLanguages},
          {"Keep-Alive", "300"},
          {"Content-Type", kHtmlAccept},
          {"Pragma", "no-cache"},
          {"Referer", "http://www.a.test/ref"}},
         {"Connection", "Cache-Control"}},
        {"AJAX post with content type",
         [&](const QString &u) {
             // The content type given here is expected verbatim as the request's Content-Type.
             auto c =
                 NewAjaxClient(QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
             c->addField(QStringLiteral("a"), QStringLiteral("1"));
             c->post(u, ref);
         },
         {{"User-Agent", kFullAgent},
          {"Accept", kHtmlAccept},
          {"Accept-Charset", kCharsets},
          {"Accept-Language", kLanguages},
          {"Keep-Alive", "300"},
          {"Pragma", "no-cache"},
          {"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"},
          {"Referer", "http://www.a.test/ref"}},
         {"Connection", "Cache-Control"}},
        {"FetchPage",
         [&](const QString &u) { FetchPage(u); },
         {{"User-Agent", kFullAgent},
          {"Accept", kHtmlAccept},
          {"Accept-Charset", kCharsets},
          {"Accept-Language", kLanguages},
          {"Connection", "keep-alive"},
          {"Cache-Control", "no-cache"},
          {"Content-Type", "Text/html"}},
         {"Keep-Alive", "Pragma", "Referer"}},
        {"FetchImage",
         [&](const QString &u) { FetchImage(u, ref); },
         {{"Accept", "image/png,image/*"},
          {"Content-Type", "image/png,image/*;q=0.8,*/*;q=0.5"},
          {"Referer", "http://www.a.test/ref"}},
         {"User-Agent", "Accept-Charset", "Accept-Language", "Keep-Alive", "Pragma",
          "Cache-Control", "Connection"}},
    };
    // Requests are cleared before each case, so nth() with its default index is always the request
    // made by that case.
    for (const HeaderCase &c : cases) {
        server->clearRequests();
        c.call(url("/h"));
        // On a time-out the case label is printed and the test stops, since nth() would otherwise
        // return an empty request.
        ASSERT_TRUE(server->waitForRequests(1)) << c.kind;
        const TestHttpRequest r = nth();
        // Each failure names both the client kind and the header, so one run shows every mismatch
        // across all cases.
        for (const auto &[name, value] : c.present)
            EXPECT_EQ(r.header(name), value) << c.kind << ": " << name;
        for (const std::string &name : c.absent)
            EXPECT_FALSE(r.hasHeader(name)) << c.kind << ": " << name << " = " << r.header(name);
    }
}

// The same three fields go through the session POST and the AJAX client, and both bodies must
// match one encoding.
TEST_F(HttpLayer, FormFieldsGoInOrderUrlEncodedAsUtf8AndAreClearedAfterThePost)
{
    server->setHandler([](const TestHttpRequest &) { return TestHttpResponse::text("ok"); });
    const FormFieldList fields = {
        {QStringLiteral("email"), QStringLiteral("a+b@c.test")},
        {QStringLiteral("pass"), QStringLiteral("p\u00E4ss w&rd")},
        {QStringLiteral("charset_test"), QStringLiteral("\u20AC,\u00B4,\u20AC")}};
    // Traced: "+" becomes %2B, "@" %40, a blank "+", "&" %26, and each non-ASCII character its
    // UTF-8 bytes in percent form, for example the a-umlaut as %C3%A4; fields keep their given
    // order, joined by "&".
    const std::string expected =
        "email=a%2Bb%40c.test&pass=p%C3%A4ss+w%26rd&charset_test=%E2%82%AC%2C%C2%B4%2C%E2%82%AC";
    // Session answers come back as text with CR LF ending each line, so the body "ok" returns as
    // "ok\r\n".
    EXPECT_EQ(SessionPost(url("/login"), QString(), fields), QStringLiteral("ok\r\n"));
    // An empty field list must give an empty body, which also proves the first post's fields were
    // not kept for this one.
    EXPECT_EQ(SessionPost(url("/again"), QString(), {}), QStringLiteral("ok\r\n"));

    auto ajax = NewAjaxClient();
    for (const FormField &f : fields)
        ajax->addField(f.name, f.value);
    EXPECT_EQ(ajax->post(url("/ajax")), QStringLiteral("ok"));  // raw text: no CR LF added

    // The three posts are /login, /again and /ajax, in that order; the indexes below rely on that.
    ASSERT_TRUE(server->waitForRequests(3));
    EXPECT_EQ(nth(0).method, "POST");
    EXPECT_EQ(nth(0).body, expected);
    EXPECT_EQ(nth(1).body, "");
    EXPECT_EQ(nth(2).body, expected);
}

// Checks the pure URL function: ":443" is dropped only where it is the port right after the host.
// ":4430", a ":443" inside the path or query, and a relative URL are left alone.
TEST(Port443, OnlyThePortAfterTheHostGoes)
{
    const struct {
        const char *location;
        const char *expected;
    } rows[] = {
        {"https://login.a.test:443/login.php", "https://login.a.test/login.php"},
        {"http://www.a.test:443:8080/home.php", "http://www.a.test:8080/home.php"},
        {"http://www.a.test:443", "http://www.a.test"},
        {"http://www.a.test:443?x=1", "http://www.a.test?x=1"},
        {"http://www.a.test:4430/home.php", "http://www.a.test:4430/home.php"},
        {"http://www.a.test:4431", "http://www.a.test:4431"},
        {"http://www.a.test/a:443/b", "http://www.a.test/a:443/b"},
        {"http://www.a.test/?port=:443", "http://www.a.test/?port=:443"},
        {"/relative:443", "/relative:443"},
    };
    // The location is printed on failure, since several rows differ only in a few characters.
    for (const auto &r : rows)
        EXPECT_EQ(WithoutPort443(QLatin1String(r.location)), QLatin1String(r.expected))
            << r.location;
}

TEST_F(HttpLayer, RedirectsLoseA443AfterTheHostOnly)
{
    // Once the ":443" after the host is dropped, this prefix becomes the server's real address, so
    // the redirect only reaches the server if exactly that part is removed.
    const std::string with443 = "http://127.0.0.1:443:" + std::to_string(server->port());
    routes({{"/start", TestHttpResponse::redirect(with443 + "/a:443/b:443")},
            {"/a:443/b:443", TestHttpResponse::text("arrived")}});
    // The redirect's path keeps its own ":443" parts and must still match the routed path exactly.
    EXPECT_EQ(SessionGet(url("/start"), QStringLiteral("http://r.test/")),
              QStringLiteral("arrived\r\n"));
    EXPECT_EQ(ChannelGet(url("/start"), QStringLiteral("http://r.test/")),
              QStringLiteral("arrived\r\n"));
    const auto reqs = server->requests();
    // Two requests for each client: /start and then the redirected path.
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[1].target, "/a:443/b:443");
    // The referer given to the first request is expected again on the redirected one.
    EXPECT_EQ(reqs[1].header("Referer"), "http://r.test/");
    EXPECT_EQ(reqs[3].target, "/a:443/b:443");
}

TEST_F(HttpLayer, PostRedirectIsFollowedByAGetOfTheLocation)
{
    // An empty path gives the server's base URL, so base + "/home:443" is an absolute location
    // whose ":443" is only in the path.
    const std::string base = server->url("");
    const std::string with443 = "http://127.0.0.1:443:" + std::to_string(server->port());
    // The second hop uses the with443 form, so the chain checks both a path-only ":443" and a port
    // ":443" after a POST.
    routes({{"/login", TestHttpResponse::redirect(base + "/home:443")},
            {"/home:443", TestHttpResponse::redirect(with443 + "/final:443")},
            {"/final:443", TestHttpResponse::text("signed in")}});
    EXPECT_EQ(
        SessionPost(url("/login"), QString(), {{QStringLiteral("email"), QStringLiteral("x")}}),
        QStringLiteral("signed in\r\n"));
    const auto reqs = server->requests();
    // Three requests: the POST, then GETs of both locations; a redirect after a POST must not
    // resend the form.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[1].method, "GET");
    EXPECT_EQ(reqs[1].target, "/home:443");
    EXPECT_EQ(reqs[2].target, "/final:443");
}

TEST_F(HttpLayer, RedirectChainsAreCappedAtFive)
{
    // /rN redirects to /r(N+1) while N < length, then answers.
    auto chain = [this](int length) {
        // Clearing the requests lets the counts below cover only the chain just installed.
        server->clearRequests();
        const std::string base = server->url("");
        // The handler is replaced on every call, so one server can serve chains of different
        // lengths in turn.
        server->setHandler([base, length](const TestHttpRequest &r) {
            // substr(2) skips "/r", so "/r3" gives 3; every path the client requests must have
            // this form.
            const int n = std::stoi(r.path().substr(2));
            if (n < length)
                return TestHttpResponse::redirect(base + "/r" + std::to_string(n + 1));
            return TestHttpResponse::text("end");
        });
    };
    // Only these three kinds are checked for the redirect cap.
    const struct {
        const char *kind;
        std::function<QString(const QString &)> get;
    } kinds[] = {{"SessionGet", [](const QString &u) { return SessionGet(u); }},
                 {"ChannelGet", [](const QString &u) { return ChannelGet(u, QString()); }},
                 {"FetchPage", [](const QString &u) { return FetchPage(u); }}};
    for (const auto &k : kinds) {
        // A chain of 5 is /r0 to /r5: five redirects and six requests, the most that is still
        // expected to succeed.
        chain(5);
        EXPECT_EQ(k.get(url("/r0")), QStringLiteral("end\r\n")) << k.kind;
        EXPECT_EQ(server->requests().size(), 6u) << k.kind;
        // With a chain of 1000, the client again makes six requests, /r0 to /r5, then gives up and
        // returns empty text instead of following a sixth redirect.
        chain(1000);
        EXPECT_EQ(k.get(url("/r0")), QString()) << k.kind;
        EXPECT_EQ(server->requests().size(), 6u) << k.kind;
    }
}

TEST_F(HttpLayer, FailuresGiveEmptyText)
{
    // A 5xx answer with a body must still give empty text; the error page is never returned as if
    // it were the page.
    TestHttpResponse error = TestHttpResponse::text("<html>error page</html>");
    error.status = 500;
    error.reason = "Internal Server Error";
    TestHttpResponse portal = TestHttpResponse::text("<html>sign in to the network</html>");
    portal.status = 511;
    portal.reason = "Network Authentication Required";
    // A 511 with a Location header tests that FetchPage does not treat it as a redirect.
    portal.with("Location", "http://portal.example/login");
    routes({{"/error", error},
            {"/portal", portal},
            {"/ftp", TestHttpResponse::redirect("ftp://127.0.0.1/file")},
            {"/file", TestHttpResponse::redirect("file:///etc/passwd")}});
    // Seven calls hit /error or /portal here, each recorded by the server.
    EXPECT_EQ(SessionGet(url("/error")), QString());
    EXPECT_EQ(SessionPost(url("/error"), QString(), {}), QString());
    EXPECT_EQ(ChannelGet(url("/error"), QString()), QString());
    EXPECT_EQ(FetchPage(url("/error")), QString());
    EXPECT_EQ(FetchPage(url("/portal")), QString());  // its Location is no page either
    EXPECT_EQ(FetchImage(url("/error")), QByteArray());
    EXPECT_EQ(NewAjaxClient()->post(url("/error")), QString());
    // Redirects go to http and https only.
    EXPECT_EQ(SessionGet(url("/ftp")), QString());
    // The ftp and file redirects add three recorded requests, the starting ones, bringing the
    // total to ten; none of the redirect targets is fetched.
    EXPECT_EQ(SessionGet(url("/file")), QString());
    EXPECT_EQ(FetchPage(url("/file")), QString());
    EXPECT_EQ(server->requests().size(), 10u) << "no request left the http scheme";
    // Nothing listens on a port just freed.
    const int dead = parloo::test::FreeLoopbackPort();
    // Connecting to a port with nothing listening must also give empty text, not hang or throw.
    EXPECT_EQ(SessionGet(QStringLiteral("http://127.0.0.1:%1/").arg(dead)), QString());
    // An unsupported scheme fails before any request is made.
    EXPECT_EQ(SessionGet(QStringLiteral("gopher://127.0.0.1/")), QString());
}

TEST_F(HttpLayer, ATrailingBlankGoesOutPercentEncoded)
{
    server->setHandler([](const TestHttpRequest &) { return TestHttpResponse::text("{}"); });
    // The URL ends in a blank that the caller left in; the request must still be made with it
    // encoded.
    EXPECT_EQ(ChannelGet(url("/x/1/2?seq=5&x=1 "), QString()), QStringLiteral("{}\r\n"));
    // target is the raw request target, so the encoded "%20" is checked as sent.
    EXPECT_EQ(nth().target, "/x/1/2?seq=5&x=1%20");
}

TEST_F(HttpLayer, AnswersAreDecodedByTheirCharset)
{
    routes(
        {{"/utf8", TestHttpResponse::text("Andr\xC3\xA9\nB\xC3\xBC", "text/html; charset=utf-8")},
         {"/plain", TestHttpResponse::text("Andr\xE9", "text/html")}});
    // Decoding follows the charset in Content-Type, and the session text gets CR LF after every
    // line, including the last.
    EXPECT_EQ(SessionGet(url("/utf8")), QStringLiteral("Andr\u00E9\r\nB\u00FC\r\n"));
    // Without a charset the test expects each byte to become one character, so a single byte gives
    // the accented letter.
    EXPECT_EQ(SessionGet(url("/plain")), QStringLiteral("Andr\u00E9\r\n"));
    // The AJAX answer is the raw decoded text: its "\n" stays and no CR LF is added.
    EXPECT_EQ(NewAjaxClient()->post(url("/utf8")), QStringLiteral("Andr\u00E9\nB\u00FC"));
}

TEST_F(HttpLayer, CookiesAreImportedIntoBothJarsAndSent)
{
    // The three cookies test a normal expiry, a value with percent escapes kept as is, and an
    // expiry that cannot be parsed.
    routes({{"/set",
             TestHttpResponse::text("set")
                 .with("Set-Cookie", "c_user=100001; expires=Sat, 11-Dec-2038 22:03:02 GMT; "
                                     "path=/; domain=.service.localhost")
                 .with("Set-Cookie", "xs=abc%3D; path=/; domain=.service.localhost")
                 .with("Set-Cookie", "odd=1; expires=someday; path=/; domain=.service.localhost")},
            {"/unset", TestHttpResponse::text("unset").with(
                           "Set-Cookie", "XS=deleted; path=/; domain=.service.localhost")},
            {"/check", TestHttpResponse::text("ok")}});
    // The session and channel hosts differ but share the cookie domain, so both jars' cookies
    // apply to both.
    const QString host = QStringLiteral("http://www.service.localhost:%1").arg(server->port());
    const QString channel =
        QStringLiteral("http://0.channel1.service.localhost:%1").arg(server->port());
    // Request 0 is this GET, which stores the three cookies in the session jar.
    SessionGet(host + QStringLiteral("/set"));
    // The channel client never sees the answer that set them; it gets them at the next
    // session GET.
    ChannelGet(channel + QStringLiteral("/check"), QString());
    // Request 2: the session client sends the cookies, and this GET is where the channel jar
    // receives its copy.
    SessionGet(host + QStringLiteral("/check"));
    ChannelGet(channel + QStringLiteral("/check"), QString());
    SessionPost(host + QStringLiteral("/unset"), QString(), {});
    SessionPost(host + QStringLiteral("/check"), QString(), {});
    ASSERT_TRUE(server->waitForRequests(6));
    const auto reqs = server->requests();
    // Request 1, the channel GET made before the import, carries no Cookie header.
    EXPECT_FALSE(reqs[1].hasHeader("Cookie"));
    EXPECT_EQ(reqs[2].header("Cookie"), "c_user=100001; xs=abc%3D; odd=1");
    // Request 3 shows the channel client now sends what it was given, in the same order.
    EXPECT_EQ(reqs[3].header("Cookie"), "c_user=100001; xs=abc%3D; odd=1");
    // The test expects the upper-case "XS=deleted" answer to /unset (request 4) to remove "xs"
    // from the session jar, leaving the other two.
    EXPECT_EQ(reqs[5].header("Cookie"), "c_user=100001; odd=1");

    // The channel jar still holds all three cookies, because the removal came through a session
    // POST.
    const QList<Cookie> channelJar = Session.ChannelHttp->cookieJar()->cookies();
    ASSERT_EQ(channelJar.size(), 3);
    EXPECT_EQ(channelJar[0].domain, QStringLiteral(".service.localhost"));
    // An explicit expiry is kept as local time to the second.
    EXPECT_EQ(channelJar[0].expires,
              QDateTime(QDate(2038, 12, 11), QTime(22, 3, 2), Qt::LocalTime));
    // The cookie with an unreadable expiry ("odd") is expected to get a lifetime of more than 29
    // days rather than be dropped or made a session cookie.
    EXPECT_GT(channelJar[2].expires, QDateTime::currentDateTime().addDays(29));
}

TEST_F(HttpLayer, OneShotClientGetsACopyOfTheSessionCookiesForTheServiceDomain)
{
    // The endpoints are global, so they are saved here and set back before the assertions, which
    // may end the test early.
    const TEndpoints saved = CurrentEndpoints();
    TEndpoints e = saved;
    e.CookieDomain = QStringLiteral(".ajax.localhost");
    SetEndpoints(e);
    routes({{"/set", TestHttpResponse::text("set")
                         .with("Set-Cookie", "c_user=7; path=/; domain=.www.localhost")
                         .with("Set-Cookie", "sct=9; path=/home; domain=.www.localhost")},
            {"/send", TestHttpResponse::text("{\"error\":0}")}});
    SessionGet(QStringLiteral("http://www.localhost:%1/set").arg(server->port()));
    // An empty content type is passed; this case checks only the Cookie header.
    auto ajax = NewAjaxClient(QString());
    ajax->addField(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(ajax->post(QStringLiteral("http://www.ajax.localhost:%1/send").arg(server->port())),
              QStringLiteral("{\"error\":0}"));
    SetEndpoints(saved);
    ASSERT_TRUE(server->waitForRequests(2));
    // Domain set to the service's, path and expiry not copied: "sct" goes to every path now.
    EXPECT_EQ(nth(1).header("Cookie"), "c_user=7; sct=9");
}

TEST_F(HttpLayer, CloseConnectionsEndsARequestInProgressAtOnce)
{
    // Each case pairs a client kind with where the held answer stops: before any body byte, or
    // part way through it.
    const struct {
        const char *what;
        bool channel;
        bool midBody;
    } cases[] = {{"channel waiting", true, false},
                 {"channel reading", true, true},
                 {"session waiting", false, false},
                 {"session reading", false, true}};
    for (const auto &c : cases) {
        // New clients for every case, since CloseConnections leaves the channel client unable to
        // make further requests.
        CreateSessionHttp();
        CreateChannelHttp();
        server->clearRequests();
        // The count is taken before the case, so the wait below looks for exactly one more
        // abandoned connection.
        const int abandonedBefore = server->abandonedCount();
        const bool midBody = c.midBody;
        // Each answer is 1000 bytes held by the server, either before sending or mid-body, so the
        // client stays blocked in a read.
        server->setHandler([midBody](const TestHttpRequest &) {
            TestHttpResponse r = TestHttpResponse::text(std::string(1000, 'x'));
            r.hold = true;
            r.holdMidBody = midBody;
            return r;
        });
        const QString u = url("/pull");
        const bool channel = c.channel;
        // The request runs on its own thread because it blocks until the close ends it.
        auto pending = std::async(std::launch::async, [u, channel] {
            return channel ? ChannelGet(u, QString()) : SessionGet(u);
        });
        // CloseConnections is only called once the server holds the answer, so the close always
        // hits a request already in progress.
        ASSERT_TRUE(server->waitForHeld(1)) << c.what;
        CloseConnections();
        // Without the close, the request would wait for its minute-long time-out.
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.what;
        EXPECT_EQ(pending.get(), QString()) << c.what;
        // The server must see its side of the connection dropped, not just the client return.
        EXPECT_TRUE(server->waitForAbandoned(abandonedBefore + 1)) << c.what;
        // Held answers are released so the server's threads can finish before the next case.
        server->releaseHeld();

        // Sign-out still speaks on the session client; the channel client is done.
        server->setHandler([](const TestHttpRequest &) { return TestHttpResponse::text("bye"); });
        // The session client is expected to work again right after the close.
        EXPECT_EQ(SessionGet(url("/logout")), QStringLiteral("bye\r\n")) << c.what;
        // The channel client refuses further requests after a close and returns empty text without
        // waiting.
        EXPECT_EQ(ChannelGet(url("/pull"), QString()), QString()) << c.what;
    }
}

namespace {

// Outgoing connections to 127.0.0.1:port that are still being set up (SYN sent, no answer).
int connectingTo(int port)
{
    // Reads the kernel's table of IPv4 TCP sockets; the first line is a header and is skipped
    // below.
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    int count = 0;
    std::getline(in, line);
    while (std::getline(in, line)) {
        char local[64], remote[64], state[8];
        // The fields after the slot number are local address, remote address and state; state "02"
        // is a connection still waiting for the handshake's answer.
        if (std::sscanf(line.c_str(), "%*s %63s %63s %7s", local, remote, state) == 3 &&
            std::string(remote) == wanted && std::string(state) == "02")
            ++count;
    }
    return count;
}

// Polls the condition every 5 ms for up to 10 s and returns false at the deadline; the condition
// variable is only used as a timed sleep and is never notified.
bool waitFor(const std::function<bool()> &condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> g(m);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        cv.wait_for(g, std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

// A listener that never accepts, with its queue full: a new connection stays "connecting".
TEST_F(HttpLayer, CloseConnectionsEndsAConnectInProgress)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // A backlog of 0 lets the queue fill after very few connections, after which new ones stay in
    // the handshake since nothing ever accepts.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
    // Port 0 in bind picked a free port; getsockname reads back which one.
    const int port = ntohs(addr.sin_port);
    std::vector<int> fillers;
    // Non-blocking connects are made, at most three, until one stays unanswered; from then on the
    // queue is full.
    for (int i = 0; i < 3 && connectingTo(port) == 0; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    // The baseline count, so the client's own connection shows up as one more.
    const int before = connectingTo(port);
    // Some kernels answer every loopback connection at once, and then the test cannot make one
    // stay connecting.
    if (before == 0) {
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
        GTEST_SKIP() << "this system completes every loopback connection at once";
    }
    const QString u = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    // ChannelGet runs on a thread since its connect blocks.
    auto pending = std::async(std::launch::async, [u] { return ChannelGet(u, QString()); });
    // The close is only made once the client's own connection is seen half-open, so it is a
    // connect in progress that gets ended.
    EXPECT_TRUE(waitFor([&] { return connectingTo(port) > before; }));
    CloseConnections();
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(pending.get(), QString());
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST_F(HttpLayer, SessionRequestsHoldHttpLockAndChannelRequestsDoNot)
{
    server->setHandler([](const TestHttpRequest &) {
        TestHttpResponse r = TestHttpResponse::text("late");
        r.hold = true;
        return r;
    });
    auto tryLockElsewhere = [] {
        return std::async(std::launch::async,
                          [] {
                              // The lock is tried from a new thread and released at once when
                              // taken, so the check never blocks the request under test.
                              const bool got = HttpLock.try_lock();
                              if (got)
                                  HttpLock.unlock();
                              return got;
                          })
            .get();
    };
    const QString s = url("/s");
    // The session GET is held at the server, so its request is still in progress when the lock is
    // tried.
    auto session = std::async(std::launch::async, [s] { return SessionGet(s); });
    ASSERT_TRUE(server->waitForHeld(1));
    // The lock is taken while a session request waits on the server, so code that needs the lock
    // waits for it too.
    EXPECT_FALSE(tryLockElsewhere());
    server->releaseHeld();
    EXPECT_EQ(session.get(), QStringLiteral("late\r\n"));

    const QString c = url("/c");
    auto channel = std::async(std::launch::async, [c] { return ChannelGet(c, QString()); });
    ASSERT_TRUE(server->waitForHeld(1));
    // A channel long poll leaves the lock free.
    EXPECT_TRUE(tryLockElsewhere());
    // A session request runs while the long-poll waits.
    server->setHandler([](const TestHttpRequest &) { return TestHttpResponse::text("page"); });
    // This GET uses the new handler and returns while the earlier channel answer is still held.
    EXPECT_EQ(SessionGet(url("/page")), QStringLiteral("page\r\n"));
    server->releaseHeld();
    EXPECT_EQ(channel.get(), QStringLiteral("late\r\n"));
}

TEST_F(HttpLayer, EveryKindHasATotalTimeOutAndABodyLimit)
{
    // Every request kind must have a time-out above zero and below twice the default, and a body
    // limit below the default cap.
    for (const RequestKind kind : {RequestKind::SessionPage, RequestKind::Channel,
                                   RequestKind::Ajax, RequestKind::Page, RequestKind::Image}) {
        EXPECT_GT(RequestLimits(kind).TimeoutMs, 0);
        EXPECT_LT(RequestLimits(kind).TimeoutMs, kDefaultTimeoutMs * 2);
        EXPECT_LT(RequestLimits(kind).BodyLimit, kDefaultBodyLimit);
    }
    // The picture limit is capped separately at 4 MiB.
    EXPECT_LE(RequestLimits(RequestKind::Image).BodyLimit, 4 * 1024 * 1024);

    // An answer that trickles one byte at a time never ends before the time-out.
    for (const RequestKind kind : {RequestKind::SessionPage, RequestKind::Channel,
                                   RequestKind::Ajax, RequestKind::Page, RequestKind::Image})
        SetRequestLimits(kind, {400, RequestLimits(kind).BodyLimit});
    // The clients are made again so they pick up the 400 ms limits just set.
    CreateSessionHttp();
    CreateChannelHttp();
    TestHttpResponse slow = TestHttpResponse::text(std::string(200, 's'));
    // 200 bytes at one every 50 ms takes 10 s, far longer than the 400 ms limit, so only a total
    // time-out, not a per-read one, ends it.
    slow.trickleMs = 50;
    routes({{"/slow", slow}});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(SessionGet(url("/slow")), QString());
    EXPECT_EQ(ChannelGet(url("/slow"), QString()), QString());
    EXPECT_EQ(NewAjaxClient()->post(url("/slow")), QString());
    EXPECT_EQ(FetchPage(url("/slow")), QString());
    EXPECT_EQ(FetchImage(url("/slow")), QByteArray());
    // Five requests of 10 s each without the time-out; generous bound, only to catch a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    // The default limits are restored before the size checks, so those use the picture's normal
    // limit.
    ResetRequestLimits();

    // A picture over its own limit fails long before the general cap.
    const qint64 imageLimit = RequestLimits(RequestKind::Image).BodyLimit;
    // The two pictures differ by one byte, placing the limit exactly: one byte over fails, exactly
    // the limit is kept whole.
    routes({{"/big.jpg", TestHttpResponse::text(std::string(size_t(imageLimit) + 1, 'p'))},
            {"/fits.jpg", TestHttpResponse::text(std::string(size_t(imageLimit), 'p'))}});
    EXPECT_EQ(FetchImage(url("/big.jpg")), QByteArray());
    EXPECT_EQ(FetchImage(url("/fits.jpg")).size(), imageLimit);
}

// A held answer, the channel's long poll: the waiting thread sleeps until the answer or the
// request's time-out, which ends it even though no byte ever comes.
TEST_F(HttpLayer, AHeldRequestSleepsUntilItsAnswerOrItsTimeOut)
{
    server->setHandler([](const TestHttpRequest &) {
        TestHttpResponse r = TestHttpResponse::text("late");
        r.hold = true;
        return r;
    });
    const QString u = url("/pull");
    std::atomic<pid_t> waiter{0};
    auto answered = std::async(std::launch::async, [u, &waiter] {
        // The thread's id is recorded so its wake-ups can be counted while it waits.
        waiter = test::CurrentThreadId();
        return ChannelGet(u, QString());
    });
    ASSERT_TRUE(server->waitForHeld(1));
    // Nothing arrives, so the thread has no reason to wake.
    const long wakeups = test::WakeupsWhileWatched(waiter, std::chrono::seconds(3));
    // Over three seconds of waiting the thread may wake at most once, which shows the wait is not
    // a busy poll.
    EXPECT_GE(wakeups, 0);
    EXPECT_LE(wakeups, 1);
    server->releaseHeld();
    EXPECT_EQ(answered.get(), QStringLiteral("late\r\n"));

    // With a 400 ms channel time-out and a new channel client, the next held request must end by
    // its time-out alone.
    SetRequestLimits(RequestKind::Channel, {400, RequestLimits(RequestKind::Channel).BodyLimit});
    CreateChannelHttp();
    auto timedOut = std::async(std::launch::async, [u] { return ChannelGet(u, QString()); });
    ASSERT_TRUE(server->waitForHeld(1));
    // Generous bound, only to catch a wait for anything but the time-out.
    ASSERT_EQ(timedOut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // A timed-out long poll gives empty text.
    EXPECT_EQ(timedOut.get(), QString());
    // The limits are global, so they are set back for the tests that follow.
    ResetRequestLimits();
}

TEST_F(HttpLayer, AHeaderFloodFails)
{
    TestHttpResponse flood = TestHttpResponse::text("body");
    // About 2000 headers of some 75 bytes each make well over 100 KB of header lines before the
    // body.
    for (int i = 0; i < 2000; ++i)
        flood.with("X-Filler-" + std::to_string(i), std::string(60, 'f'));
    // The cookie comes after the flood, so an empty jar shows the headers were abandoned before
    // this one was read.
    flood.with("Set-Cookie", "late=1; path=/");
    routes({{"/flood", flood}});
    EXPECT_EQ(SessionGet(url("/flood")), QString());
    EXPECT_EQ(FetchPage(url("/flood")), QString());
    // Neither failed request may store anything in the session jar.
    EXPECT_EQ(Session.SessionHttp->cookieJar()->size(), 0);
}

TEST_F(HttpLayer, CloseConnectionsEndsPicturesAndOneShotPostsToo)
{
    server->setHandler([](const TestHttpRequest &) {
        TestHttpResponse r = TestHttpResponse::text(std::string(1000, 'x'));
        r.hold = true;
        return r;
    });
    const QString u = url("/held");
    auto picture = std::async(std::launch::async, [u] { return FetchImage(u); });
    // Each AJAX client is made inside its thread and lives only for its one post.
    auto post = std::async(std::launch::async, [u] { return NewAjaxClient()->post(u); });
    auto page = std::async(std::launch::async, [u] { return FetchPage(u); });
    // All three requests are held at the server before the close, so one close must end every one
    // of them.
    ASSERT_TRUE(server->waitForHeld(3));
    // One-shot picture, AJAX and page clients are ended by the close as well, not only the session
    // and channel clients.
    CloseConnections();
    ASSERT_EQ(picture.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ASSERT_EQ(post.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ASSERT_EQ(page.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(picture.get(), QByteArray());
    EXPECT_EQ(post.get(), QString());
    EXPECT_EQ(page.get(), QString());
}

// A one-shot client made before a close whose request starts after it: the request fails at
// once instead of waiting at a server that never answers. A client made after the close, and
// the session client, go ahead.
TEST_F(HttpLayer, AOneShotClientMadeBeforeACloseIsRefusedAfterIt)
{
    const struct {
        const char *what;
        std::function<void()> close;
    } closes[] = {{"CloseConnections", [] { CloseConnections(); }},
                  {"closeEveryConnection", [] { HttpClient::closeEveryConnection(); }}};
    // Each row makes a client at once and returns a call that starts its request later, so the
    // client's creation and its request fall on opposite sides of the close.
    const struct {
        const char *what;
        // Makes the client now; the returned call starts its request.
        std::function<std::function<QString(const QString &)>()> make;
    } clients[] = {
        {"AJAX post",
         [] {
             // The shared_ptr is copied into the returned call, keeping the client alive until its
             // request has run.
             std::shared_ptr<AjaxClient> c = NewAjaxClient();
             return [c](const QString &u) { return c->post(u); };
         }},
        {"AJAX get",
         [] {
             std::shared_ptr<AjaxClient> c = NewAjaxClient();
             return [c](const QString &u) { return c->get(u); };
         }},
        {"plain client",
         [] {
             // A client made straight from a default config, outside the session's helpers.
             auto c = std::make_shared<HttpClient>(HttpClientConfig{});
             // get reports success and rawText gives the body; a failed get becomes empty text.
             return [c](const QString &u) { return c->get(u) ? c->rawText() : QString(); };
         }},
    };
    server->setHandler([](const TestHttpRequest &r) {
        TestHttpResponse answer = TestHttpResponse::text("answer");
        // Only "/hang" is held, so a refused early client would otherwise block, while "/now" and
        // "/logout" answer at once.
        answer.hold = r.path() == "/hang";
        return answer;
    });
    for (const auto &close : closes) {
        for (const auto &client : clients) {
            // Failures name both the kind of close and the kind of client.
            SCOPED_TRACE(std::string(close.what) + ", " + client.what);
            server->clearRequests();
            // Made before the close.
            auto early = client.make();
            close.close();
            // Made after the close, to show that new clients still work.
            auto late = client.make();
            const QString hang = url("/hang");
            auto pending = std::async(std::launch::async, [early, hang] { return early(hang); });
            // Without the refusal it would wait at the server for its 30 s time-out.
            ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
            EXPECT_EQ(pending.get(), QString());
            // The refusal happens before connecting, so the server records nothing for the early
            // client.
            EXPECT_TRUE(server->requests().empty()) << "the refused request never left";
            // The late client's answer is raw text, with no CR LF added.
            EXPECT_EQ(late(url("/now")), QStringLiteral("answer"));
            // Sign-out still speaks on the session client.
            EXPECT_EQ(SessionGet(url("/logout")), QStringLiteral("answer\r\n"));
        }
    }
}

TEST_F(HttpLayer, AnswersOverTheCapFail)
{
    // One byte over the default cap.
    const std::string big(size_t(kDefaultBodyLimit) + 1, 'a');
    TestHttpResponse sized = TestHttpResponse::text(big);
    TestHttpResponse chunked = TestHttpResponse::text(big);
    // The chunked copy sends no length up front, so the cap must be enforced while the body is
    // read.
    chunked.chunked = true;
    routes({{"/sized", sized}, {"/chunked", chunked}});
    // Both forms of the oversized answer fail for every client shown.
    EXPECT_EQ(SessionGet(url("/sized")), QString());
    EXPECT_EQ(FetchPage(url("/chunked")), QString());
    EXPECT_EQ(FetchImage(url("/chunked")), QByteArray());
}

TEST_F(HttpLayer, FetchImageGivesTheBytes)
{
    // Binary bytes that include zero bytes; the explicit length of 14 keeps them, which a plain
    // C-string constructor would cut at the first zero.
    const std::string png("\x89PNG\r\n\x1a\n\0\0data", 14);
    routes({{"/p.png", TestHttpResponse::text(png, "image/png")},
            {"/moved.png", TestHttpResponse::redirect(server->url("/p.png"))}});
    // FetchImage follows the redirect and returns the bytes unchanged, zero bytes included.
    EXPECT_EQ(FetchImage(url("/moved.png")), QByteArray(png.data(), qsizetype(png.size())));
}

namespace {

// The session's clients against an https server of the test authority, which they trust.
class HttpsLayer : public HttpLayer {
protected:
    void SetUp() override
    {
        // The authority is set before the base SetUp, so the session and channel clients made
        // there already trust the test certificate.
        SetTrustedAuthorities(q(parloo::test::TestCertificateAuthorityFile()));
        HttpLayer::SetUp();
    }
    void TearDown() override
    {
        HttpLayer::TearDown();
        // The trusted list is cleared after the base TearDown, so later tests start with it empty.
        SetTrustedAuthorities(QString());
    }

    // A second server speaking https, beside the fixture's plain http one, so redirects can go
    // between the two schemes.
    TestHttpServer https{parloo::test::TestServerIdentity()};
};

}  // namespace

// A redirect from https down to http would hand the next request, its cookies and the page to
// anyone on the way: every client refuses it. One that stays on https, or goes up to it, is
// followed.
TEST_F(HttpsLayer, RedirectsDownToHttpAreRefusedAndOthersFollowed)
{
    // The same /next path exists on both servers, so the recorded requests tell which scheme a
    // redirect used.
    const std::string plainNext = server->url("/next");
    const std::string secureNext = https.url("/next");
    // Both servers get the same handler: "/down" points to plain http, "/across" to https, and any
    // other path answers.
    const auto answer = [](const std::string &plain, const std::string &secure) {
        return [plain, secure](const TestHttpRequest &r) {
            if (r.path() == "/down")
                return TestHttpResponse::redirect(plain);
            if (r.path() == "/across")
                return TestHttpResponse::redirect(secure);
            return TestHttpResponse::text("arrived");
        };
    };
    https.setHandler(answer(plainNext, secureNext));
    server->setHandler(answer(plainNext, secureNext));
    const struct {
        const char *kind;
        std::function<QString(const QString &)> call;
    } kinds[] = {
        {"SessionGet", [](const QString &u) { return SessionGet(u); }},
        {"SessionPost",
         [](const QString &u) {
             return SessionPost(u, QString(), {{QStringLiteral("pass"), QStringLiteral("secret")}});
         }},
        {"ChannelGet", [](const QString &u) { return ChannelGet(u, QString()); }},
        // These two follow redirects by themselves.
        {"FetchPage", [](const QString &u) { return FetchPage(u); }},
        {"FetchImage",
         [](const QString &u) {
             const QByteArray bytes = FetchImage(u);
             // The bytes are turned into text with "\r\n" added, so the image call can be compared
             // with the same expected text as the others.
             return bytes.isEmpty() ? QString() : QString::fromLatin1(bytes + "\r\n");
         }},
    };
    const struct {
        const char *what;
        std::string start;
        bool arrives;
    } rows[] = {
        {"https to http", https.url("/down"), false},
        {"https to https", https.url("/across"), true},
        {"http to https", server->url("/across"), true},
    };
    for (const auto &k : kinds) {
        for (const auto &r : rows) {
            SCOPED_TRACE(std::string(k.kind) + ": " + r.what);
            server->clearRequests();
            https.clearRequests();
            // A refused downgrade returns empty text; a followed redirect returns the text of
            // /next.
            EXPECT_EQ(k.call(q(r.start)), r.arrives ? QStringLiteral("arrived\r\n") : QString());
            const auto secure = https.requests();
            const auto plain = server->requests();
            if (r.arrives) {
                // The last https request must be /next, whether the chain started on http or on
                // https.
                ASSERT_FALSE(secure.empty());
                EXPECT_EQ(secure.back().path(), "/next");
            } else {
                // Only the first request, /down, reaches the https server.
                ASSERT_EQ(secure.size(), 1u);
                EXPECT_TRUE(plain.empty()) << "nothing went out over http";
            }
        }
    }
}

// The login form posts over https and its answer sends the browser on to the service's home
// page over http. That redirect is followed with a GET: the form and its password are not sent
// again, and a cookie marked secure stays behind. A post's redirect down to http anywhere but
// the service's own hosts, and every other downgrade, stays refused.
TEST_F(HttpsLayer, ALoginPostMayLeadDownToTheServicesHomePage)
{
    const TEndpoints before = CurrentEndpoints();
    TEndpoints endpoints;
    // The web host is set to the plain server's own address, which makes its /home.php the
    // service's home page.
    endpoints.WebHost = QStringLiteral("127.0.0.1:%1").arg(server->port());
    endpoints.CookieDomain = QStringLiteral(".service.localhost");
    SetEndpoints(endpoints);
    const std::string home = server->url("/home.php");
    // The same server reached by another host name, which does not match the web host.
    const std::string elsewhere =
        "http://localhost:" + std::to_string(server->port()) + "/home.php";
    // The https handler sends "/login-home" to the home page and every other path elsewhere,
    // setting a secure and a plain cookie each time.
    https.setHandler([&](const TestHttpRequest &r) {
        const std::string to = r.path() == "/login-home" ? home : elsewhere;
        return TestHttpResponse::redirect(to)
            .with("Set-Cookie", "secret_s=1; path=/; secure")
            .with("Set-Cookie", "c_user=7; path=/");
    });
    server->setHandler([](const TestHttpRequest &) { return TestHttpResponse::text("home"); });
    const FormFieldList login = {{QStringLiteral("email"), QStringLiteral("a@b.test")},
                                 {QStringLiteral("pass"), QStringLiteral("secret")}};
    const struct {
        const char *what;
        std::function<QString()> call;
        bool arrives;
    } rows[] = {
        {"login post to the service's home",
         [&] { return SessionPost(q(https.url("/login-home")), QString(), login); }, true},
        {"login post to another host",
         [&] { return SessionPost(q(https.url("/login-elsewhere")), QString(), login); }, false},
        {"page to the service's home", [&] { return SessionGet(q(https.url("/login-home"))); },
         false},
        {"channel to the service's home",
         [&] { return ChannelGet(q(https.url("/login-home")), QString()); }, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // New clients for each row, so cookies from one row never reach the next.
        CreateSessionHttp();
        CreateChannelHttp();
        server->clearRequests();
        https.clearRequests();
        const QString answer = r.call();
        const auto plain = server->requests();
        // For refused rows the answer must not be the home page and nothing may reach the plain
        // server.
        if (!r.arrives) {
            EXPECT_NE(answer, QStringLiteral("home\r\n"));
            EXPECT_TRUE(plain.empty()) << "nothing went out over http";
            continue;
        }
        EXPECT_EQ(answer, QStringLiteral("home\r\n"));
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_EQ(plain[0].method, "GET");
        EXPECT_EQ(plain[0].path(), "/home.php");
        EXPECT_EQ(plain[0].body, "");
        // The password is not in the URL of the GET either.
        EXPECT_EQ(plain[0].target.find("secret"), std::string::npos);
        // Only the cookie not marked secure goes over http.
        EXPECT_EQ(plain[0].header("Cookie"), "c_user=7");
    }
    // The endpoints are global; they are set back once all rows have run.
    SetEndpoints(before);
}

// The trusted authorities replace the system's, and nothing turns the check off: a client made
// without the test authority refuses the same server before sending anything.
TEST_F(HttpsLayer, AServerOfAnAuthorityNotTrustedIsRefused)
{
    https.setHandler([](const TestHttpRequest &) { return TestHttpResponse::text("secret"); });
    // With the test authority trusted, the server is reached normally.
    EXPECT_EQ(SessionGet(q(https.url("/page"))), QStringLiteral("secret\r\n"));
    // An empty trusted list leaves the test authority out, and the session client is made again
    // below to use it.
    SetTrustedAuthorities(QString());
    CreateSessionHttp();
    https.clearRequests();
    // The refused TLS handshake gives empty text.
    EXPECT_EQ(SessionGet(q(https.url("/page"))), QString());
    // FetchPage, made after the change, refuses the server too.
    EXPECT_EQ(FetchPage(q(https.url("/page"))), QString());
    // Nothing was sent, since the check fails before any request.
    EXPECT_TRUE(https.requests().empty());
}

TEST(ProxyFromOptions, TheInForceProxyReachesEveryNewClient)
{
    // Each row sets the proxy options, applies them and checks the settings a new client ends up
    // with.
    const struct {
        const char *what;
        bool use;
        const char *host;
        const char *port;
        int type;
        ProxyKind kind;
        int expectedPort;
    } rows[] = {
        {"off", false, "p.test", "8080", 0, ProxyKind::None, 0},
        {"http", true, "p.test", "8080", 0, ProxyKind::Http, 8080},
        {"socks4", true, "p.test", "1080", 1, ProxyKind::Socks4, 1080},
        {"socks5", true, "p.test", "1080", 2, ProxyKind::Socks5, 1080},
        {"type 7 is socks5", true, "p.test", "1080", 7, ProxyKind::Socks5, 1080},
        {"empty port", true, "p.test", "", 0, ProxyKind::None, 0},
        {"empty host", true, "", "8080", 0, ProxyKind::None, 0},
        {"port not a number", true, "p.test", "80a", 0, ProxyKind::None, 0},
        {"port out of range", true, "p.test", "70000", 0, ProxyKind::None, 0},
    };
    // Options is reset on every row so no field carries over from the last.
    for (const auto &r : rows) {
        Options = TOption{};
        Options.UseProxy = r.use;
        Options.ProxyHost = QLatin1String(r.host);
        Options.ProxyPort = QLatin1String(r.port);
        Options.ProxyType = r.type;
        Options.ProxyUserName = QStringLiteral("u");
        Options.ProxyPassword = QStringLiteral("pw");
        // Turns the options into the proxy settings in force for the clients made after it.
        ApplyProxyOptions();
        HttpClient client{HttpClientConfig{}};
        // A stale proxy is set first, so each row proves ApplyProxy replaces it, including setting
        // it to none.
        client.setProxy(ProxySettings{ProxyKind::Http, QStringLiteral("stale"), 1, {}, {}});
        // Per the rows, type 0 gives http, 1 socks4, and 2 or 7 socks5, while an empty host, an
        // empty port, a port that is not a number or one above 65535 leaves no proxy and port 0.
        ApplyProxy(client);
        const ProxySettings p = client.proxy();
        EXPECT_EQ(p.kind, r.kind) << r.what;
        EXPECT_EQ(p.port, r.expectedPort) << r.what;
        // Host, user and password only count when a proxy is in force.
        if (r.kind != ProxyKind::None) {
            EXPECT_EQ(p.host, QLatin1String(r.host)) << r.what;
            EXPECT_EQ(p.userName, QStringLiteral("u")) << r.what;
            EXPECT_EQ(p.password, QStringLiteral("pw")) << r.what;
        }
    }
    Options = TOption{};
    // The proxy in force is global, so it is cleared for the tests that follow.
    SetProxySettings({});
}

// Every client goes through the proxy the user set, the session's own (login, pages) as well:
// with a proxy that does not exist every request fails, and nothing reaches the server direct.
TEST_F(HttpLayer, EveryClientGoesThroughTheProxy)
{
    Options.UseProxy = true;
    Options.ProxyHost = QStringLiteral("127.0.0.1");
    // A just-freed port with nothing listening stands as the proxy, so a request sent through it
    // fails.
    Options.ProxyPort = QString::number(parloo::test::FreeLoopbackPort());
    ApplyProxyOptions();
    // Clients are made again after applying the proxy so they use it.
    CreateSessionHttp();
    CreateChannelHttp();
    server->setHandler([](const TestHttpRequest &) { return TestHttpResponse::text("direct"); });
    EXPECT_EQ(SessionGet(url("/")), QString());
    EXPECT_EQ(SessionPost(url("/"), QString(), {}), QString());
    EXPECT_EQ(ChannelGet(url("/"), QString()), QString());
    EXPECT_EQ(FetchPage(url("/")), QString());
    EXPECT_EQ(FetchImage(url("/")), QByteArray());
    EXPECT_EQ(NewAjaxClient()->post(url("/")), QString());
    EXPECT_EQ(NewAjaxClient()->get(url("/")), QString());
    // No request reached the server directly, so not one client bypassed the proxy.
    EXPECT_TRUE(server->requests().empty());

    // An empty port gives no proxy, as in the options table above.
    Options.ProxyPort.clear();
    ApplyProxyOptions();
    // Only the session client is made again; FetchPage makes its own client per call, and both now
    // go direct.
    CreateSessionHttp();
    EXPECT_EQ(FetchPage(url("/")), QStringLiteral("direct\r\n"));
    EXPECT_EQ(SessionGet(url("/")), QStringLiteral("direct\r\n"));
    // Options and the proxy in force are reset so the next test starts without a proxy.
    Options = TOption{};
    SetProxySettings({});
}
