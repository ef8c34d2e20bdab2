// The simulator over a real socket: routes, sessions, the long-poll, faults, pictures.
#include "Simulator.h"

#include <QImage>
#include <QSet>
#include <QRegularExpression>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

using namespace parloo::sim;
using namespace std::chrono_literals;

namespace {

// Starts a Simulator for each test and talks to it over real loopback TCP connections, checking
// its HTTP answers: sign-in, tokens, messaging, the held long-poll, the directory, recorded
// actions, pictures, update and banner hosts, control routes and every fault kind. Client sends
// one request per connection, reads until the server closes, then parses a Reply and folds
// Set-Cookie into its jar. Person holds a Client and the tokens signIn scrapes in order: login,
// home page, then reconnect; poll and send rely on them. Long-poll tests poll on a thread and wait
// for waitForHeldPoll before acting. SimFaultTest runs each FaultRow's request and check lambdas.
struct Reply {
    int status = 0;  // 0: no answer (connection closed or failed)
    // Header pairs in arrival order with names and values trimmed; repeated names such as several
    // Set-Cookie lines are all kept, which all() relies on.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Returns the value of the first header whose name matches regardless of case, or an empty
    // array when none does, so a missing Location compares unequal to any real URL.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
    // Collects every value of a header in order; Set-Cookie is read this way because one sign-in
    // answer carries at least two of them.
    QList<QByteArray> all(const QByteArray &name) const
    {
        QList<QByteArray> out;
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                out.append(h.second);
        return out;
    }
    QString text() const { return QString::fromUtf8(body); }
};

// A blocking HTTP/1.1 client with a cookie jar of names and values: one connection per request.
class Client {
public:
    explicit Client(quint16 port) : m_port(port) {}

    // A GET carries an empty body, so request() adds neither Content-Type nor Content-Length.
    Reply get(const QString &host, const QByteArray &target)
    {
        return request("GET", host, target, {});
    }
    // Builds a form body by percent-encoding each name and value and joining the pairs with '&' in
    // the given order; for example {email: "a b", pass: "x"} becomes email=a%20b&pass=x. An empty
    // field list posts an empty body with Content-Length 0.
    Reply post(const QString &host, const QByteArray &target,
               const QList<QPair<QString, QString>> &fields)
    {
        QByteArray body;
        for (const auto &f : fields)
            body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(f.first) + '=' +
                    QUrl::toPercentEncoding(f.second);
        return request("POST", host, target, body);
    }

    // Opens a fresh connection for every call, so nothing carries over between requests except
    // m_cookies. A failed connect returns a Reply with status 0, the same result as an answer
    // whose headers never finish.
    Reply request(const QByteArray &method, const QString &host, const QByteArray &target,
                  const QByteArray &body)
    {
        Reply reply;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // Each recv waits at most twenty seconds; on timeout the read loop ends with whatever has
        // arrived, so a poll held longer than that without headers yields status 0.
        timeval tv{20, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(m_port);
        // Always the loopback address: the host name travels only in the Host header, which is how
        // one port serves the web, channel, picture, update and other hosts.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return reply;
        }
        // Connection: close makes the server end the stream after its answer, and the read loop
        // below takes that end as the complete reply.
        QByteArray req = method + ' ' + target + " HTTP/1.1\r\nHost: " + host.toUtf8() +
                         "\r\nConnection: close\r\n";
        QByteArray cookies;
        // QMap iterates in key order, so cookies go out sorted by name and joined with "; ".
        for (auto it = m_cookies.cbegin(); it != m_cookies.cend(); ++it)
            cookies += (cookies.isEmpty() ? "" : "; ") + it.key() + '=' + it.value();
        if (!cookies.isEmpty())
            req += "Cookie: " + cookies + "\r\n";
        // Only POST gets the form headers, with the length of the encoded body.
        if (method == "POST")
            req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n";
        req += "\r\n" + body;
        ::send(fd, req.constData(), req.size(), MSG_NOSIGNAL);
        QByteArray raw;
        char buf[65536];
        ssize_t n;
        // Reads until the server closes, an error or the receive timeout; Content-Length is never
        // consulted, so the close alone marks the end of the answer.
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            raw.append(buf, n);
        ::close(fd);
        // Without the blank line ending the headers the reply counts as no answer with status 0,
        // which is how dropped connections show up in the tests.
        const qsizetype end = raw.indexOf("\r\n\r\n");
        if (end < 0)
            return reply;
        // Splitting on '\n' leaves a trailing '\r' on each header line, which trimmed() removes
        // below.
        const QList<QByteArray> lines = raw.left(end).split('\n');
        // The status is the second space-separated word of the first line, so "HTTP/1.1 302 Found"
        // gives 302; a line with no second word yields an empty array and so 0.
        reply.status = lines[0].split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // A line without a colon gives -1, so left(-1) keeps the whole line as the name and
            // mid(0) repeats it as the value.
            const qsizetype colon = lines[i].indexOf(':');
            reply.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        // Everything after the blank line is kept byte for byte as the body.
        reply.body = raw.mid(end + 4);
        // Keeps only the name=value part before the first ';', dropping expires, path and domain;
        // the value "deleted" removes the cookie, which is how logout clears c_user here, and any
        // other value replaces the stored one.
        for (const QByteArray &c : reply.all("Set-Cookie")) {
            const QByteArray pair = c.left(c.indexOf(';'));
            const QByteArray name = pair.left(pair.indexOf('=')),
                             value = pair.mid(pair.indexOf('=') + 1);
            if (value == "deleted")
                m_cookies.remove(name);
            else
                m_cookies.insert(name, value);
        }
        return reply;
    }

    // Public, and copied along with the Client, so a copied Person or Client carries the same
    // session; the forged person and loggingIn depend on that.
    QMap<QByteArray, QByteArray> m_cookies;

private:
    quint16 m_port;
};

// Returns the text strictly between the first occurrence of before and the next occurrence of
// after that follows it, or an empty string if either is missing; between("Env={user:42,x",
// "Env={user:", ",") gives "42".
QString between(const QString &text, const QString &before, const QString &after)
{
    const qsizetype a = text.indexOf(before);
    if (a < 0)
        return {};
    const qsizetype b = text.indexOf(after, a + before.size());
    return b < 0 ? QString() : text.mid(a + before.size(), b - a - before.size());
}

// A signed-in person: cookies and the page tokens.
struct Person {
    // Each Person owns its own Client and so its own cookie jar; two Persons are two independent
    // sessions, even for the same account.
    Client http;
    // Filled by SimTest::signIn from the home page and the reconnect answer; they stay empty until
    // then unless a test sets them by hand.
    QString id, postFormId, fbDtsg, channel, composerId;
    explicit Person(quint16 port) : http(port) {}
    // Appends the page tokens after the caller's fields, so they come last in the posted body; the
    // values are whatever signIn scraped.
    QList<QPair<QString, QString>> tokens(QList<QPair<QString, QString>> fields) const
    {
        fields.append({QStringLiteral("post_form_id"), postFormId});
        fields.append({QStringLiteral("fb_dtsg"), fbDtsg});
        fields.append({QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest")});
        fields.append({QStringLiteral("__a"), QStringLiteral("1")});
        return fields;
    }
};

// Each test gets its own Simulator, started in SetUp; the 30-second hold keeps a poll open until
// an event arrives, and the 10 ms bot delays keep the bot's typing and reply quick.
class SimTest : public ::testing::Test {
public:
    void SetUp() override
    {
        sim.setHoldTime(30s);
        sim.setBotDelays(10ms, 10ms);
        // ASSERT in SetUp stops the test before its body runs if the server cannot start.
        ASSERT_TRUE(sim.start());
        web = sim.webHost();
    }

    // Fetches the start page first so the login post carries any cookies that page set, then posts
    // email and pass; the raw Reply lets callers check the status and fault pages.
    Reply login(Person &p, const QString &email, const QString &password)
    {
        p.http.get(web, "/");
        return p.http.post(web, "/login.php?login_attempt=1",
                           {{QStringLiteral("email"), email}, {QStringLiteral("pass"), password}});
    }

    // Order matters: login must answer 302, the home page then yields the user id and tokens, and
    // only after that can reconnect, which sends post_form_id, return the channel host that poll()
    // needs.
    void signIn(Person &p, const QString &email, const QString &password)
    {
        const Reply r = login(p, email, password);
        ASSERT_EQ(r.status, 302) << r.text().toStdString();
        const QString home = p.http.get(web, "/home.php").text();
        // Each between() leaves its field empty when the marker is missing; only the channel is
        // asserted.
        p.id = between(home, QStringLiteral("Env={user:"), QStringLiteral(","));
        p.postFormId = between(home, QStringLiteral("post_form_id:\""), QStringLiteral("\""));
        p.fbDtsg = between(home, QStringLiteral("fb_dtsg:\""), QStringLiteral("\""));
        // The composer id sits inside an HTML attribute, hence the &quot; delimiters.
        p.composerId = between(home, QStringLiteral("UIComposer.focusInstance(&quot;"),
                               QStringLiteral("&quot;"));
        const QString rc = reconnect(p, 5).text();
        // The "host" value is the channel label that poll() puts in front of the channel domain.
        p.channel = between(rc, QStringLiteral("\"host\":\""), QStringLiteral("\""));
        ASSERT_FALSE(p.channel.isEmpty()) << rc.toStdString();
    }

    // Passes the reason number through unchanged; the query also carries post_form_id, which is
    // why signIn reads the tokens before calling this.
    Reply reconnect(Person &p, int reason)
    {
        return p.http.get(web, "/ajax/presence/reconnect.php?reason=" + QByteArray::number(reason) +
                                   "&iframe_loaded=true&post_form_id=" + p.postFormId.toUtf8() +
                                   "&__a=1");
    }

    // Addresses the channel host as 0.<channel>.<channelDomain> and puts the user id and seq in
    // the path; seq is the next event number wanted, so after one queued event is read at 0 the
    // next poll asks for 1, and asking for 9 instead answers fullReload with seq 1.
    Reply poll(Person &p, qint64 seq)
    {
        return p.http.get(QStringLiteral("0.%1.%2").arg(p.channel, sim.channelDomain()),
                          "/x/1234567890/false/p_" + p.id.toUtf8() + '=' + QByteArray::number(seq) +
                              "?__a=1&nctr[n]=1");
    }

    // Posts a chat message with a fixed msg_id and client_time; the client_time returns as
    // clientTime in the receiver's event, which the messaging test checks.
    Reply send(Person &p, const QString &to, const QString &text)
    {
        return p.http.post(
            web, "/ajax/chat/send.php",
            p.tokens({{QStringLiteral("msg_text"), text},
                      {QStringLiteral("msg_id"), QStringLiteral("1234567890")},
                      {QStringLiteral("client_time"), QStringLiteral("1292100000000")},
                      {QStringLiteral("to"), to},
                      {QStringLiteral("popped_out"), QStringLiteral("true")},
                      {QStringLiteral("num_tabs"), QStringLiteral("1")}}));
    }

    // Started in SetUp; the fixture owns it, so the server lives exactly as long as each test.
    Simulator sim;
    QString web;
    const QString demo = QStringLiteral("100000456789012");
    const QString friendId = QStringLiteral("1000321");
    const QString bot = QStringLiteral("4294967301");
};

TEST_F(SimTest, SignInSetsEraCookiesAndServesTheMarkersTheClientReads)
{
    Person p(sim.port());
    const Reply r = login(p, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    ASSERT_EQ(r.status, 302);
    // A successful login answers 302 pointing at the home page on the web host.
    EXPECT_EQ(r.header("Location"), "http://" + web.toUtf8() + "/home.php");
    // Each Set-Cookie must be one name=value, then an expires date in weekday, dd-Mon-yyyy form
    // with dashes, path / and the .service.localhost domain, with nothing after it.
    const QRegularExpression eraCookie(QStringLiteral(
        "^\\w+=[^;]+; expires=(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d-[A-Z][a-z]{2}-\\d{4} "
        "\\d\\d:\\d\\d:\\d\\d GMT; path=/; domain=\\.service\\.localhost$"));
    // At least two cookies, so the loop below cannot pass with nothing to check.
    ASSERT_GE(r.all("Set-Cookie").size(), 2);
    for (const QByteArray &c : r.all("Set-Cookie"))
        EXPECT_TRUE(eraCookie.match(QString::fromLatin1(c)).hasMatch()) << c.toStdString();

    const QString home = p.http.get(web, "/home.php").text();
    // Markers the client side searches for; signIn reads several of them, and a missing one would
    // leave its field empty.
    for (const char *marker :
         {"Env={user:100000456789012,", "post_form_id:\"", "fb_dtsg:\"", "id=\"navAccountName\">",
          "id=\"navAccountPic\"><img class=\"img\" src=\"", "channelManager.iframeLoad(\"",
          "<li class=\"fb_menu\" id=\"fb_menu_logout\"><a href=",
          "window.chatDisplay = new ChatDisplay(", "UIComposer.focusInstance(&quot;",
          "NewHighLight\\\"  id=\\\""})
        EXPECT_TRUE(home.contains(QString::fromUtf8(marker))) << marker;
    // The account name appears raw in the page as UTF-8, unlike the poll JSON, which escapes it.
    EXPECT_TRUE(home.contains(QStringLiteral("Zoë Ångström</a>")));
    EXPECT_TRUE(sim.isSignedIn(demo));
    // Exactly one signin action for the one login.
    ASSERT_EQ(sim.actions(QStringLiteral("signin")).size(), 1);

    const Reply out = p.http.post(web, "/logout.php", {});
    EXPECT_EQ(out.status, 302);
    // The first cookie of the logout answer clears c_user with the value deleted, which Client
    // removes from its jar.
    EXPECT_TRUE(out.all("Set-Cookie").value(0).startsWith("c_user=deleted; expires="));
    EXPECT_FALSE(sim.isSignedIn(demo));
}

TEST_F(SimTest, AjaxEndpointsCheckSessionAndTokens)
{
    Person p(sim.port());
    signIn(p, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    EXPECT_TRUE(send(p, bot, QStringLiteral("hi")).text().contains(QStringLiteral("\"error\":0")));

    // Copying the Person copies its cookie jar, so forged keeps the valid session and differs only
    // in post_form_id.
    Person forged = p;
    forged.postFormId = QStringLiteral("0123");
    const QString wrongToken = send(forged, bot, QStringLiteral("hi")).text();
    // Neither the JSON success nor the plain success text of the settings route may appear.
    EXPECT_FALSE(wrongToken.contains(QStringLiteral("\"error\":0")));
    EXPECT_FALSE(wrongToken.contains(QStringLiteral("No error.")));

    // The stranger holds valid tokens but no cookies, so only the session check can reject it.
    Person stranger(sim.port());
    stranger.postFormId = p.postFormId;
    stranger.fbDtsg = p.fbDtsg;
    EXPECT_TRUE(send(stranger, bot, QStringLiteral("hi"))
                    .text()
                    .contains(QStringLiteral("You must be logged in")));
    // Clearing the history carries no fb_dtsg.
    const Reply cleared =
        p.http.post(web, "/ajax/chat/settings.php",
                    {{QStringLiteral("clear_history_id"), bot},
                     {QStringLiteral("post_form_id"), p.postFormId},
                     {QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest")}});
    EXPECT_TRUE(cleared.text().contains(QStringLiteral("No error.")));
    // value(0) returns a default action when none was recorded, so an empty list fails the
    // comparison instead of crashing.
    EXPECT_EQ(sim.actions(QStringLiteral("clear_history")).value(0).field(QStringLiteral("id")),
              bot);
}

TEST_F(SimTest, MessagesGoFromOneSignedInAccountToTheOther)
{
    Person zoe(sim.port()), juergen(sim.port());
    signIn(zoe, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    signIn(juergen, QStringLiteral("friend@example.com"), QStringLiteral("friend"));

    Reply answer;
    // The poll runs on its own thread because it blocks until an event or the hold time;
    // waitForHeldPoll makes sure the server is holding it before the send, so the message releases
    // a waiting poll instead of being queued for a later one.
    std::thread waiting([&] { answer = poll(juergen, 0); });
    ASSERT_TRUE(sim.waitForHeldPoll(friendId, 10s));
    ASSERT_TRUE(send(zoe, friendId, QStringLiteral("Grüße / hi"))
                    .text()
                    .contains(QStringLiteral("\"error\":0")));
    // Joined before answer is read, since the thread writes it.
    waiting.join();
    const QString t = answer.text();
    EXPECT_TRUE(t.contains(QStringLiteral("\"t\":\"msg\""))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("\"text\":\"Gr\\u00fc\\u00dfe \\/ hi\",\"time\":")));
    // clientTime echoes the client_time that send() posts.
    EXPECT_TRUE(t.contains(QStringLiteral("\"clientTime\":1292100000000,")));
    EXPECT_TRUE(t.contains(QStringLiteral("\"from\":100000456789012,")));
    EXPECT_TRUE(t.contains(QStringLiteral("\"from_name\":\"Zo\\u00eb \\u00c5ngstr\\u00f6m\"")));
    // The sender's own channel gets the echo; the history keeps the message.
    EXPECT_TRUE(poll(zoe, 0).text().contains(QStringLiteral("\"from\":100000456789012,")));
    // The receiver asks for the history with the sender's id; the message sits under msg.text
    // followed by from, to and time.
    const QString history =
        juergen.http.get(web, "/ajax/chat/history.php?id=100000456789012&__a=1").text();
    EXPECT_TRUE(history.contains(
        QStringLiteral("\"msg\":{\"text\":\"Gr\\u00fc\\u00dfe \\/ "
                       "hi\"},\"from\":100000456789012,\"to\":1000321,\"time\":")));
    // Typing goes the other way.
    ASSERT_TRUE(sim.injectTyping(friendId, demo));
    EXPECT_TRUE(poll(zoe, 1).text().contains(
        QStringLiteral("{\"type\":\"typ\",\"st\":1,\"from\":1000321,")));
    // A person who is offline cannot be written to.
    EXPECT_TRUE(send(zoe, QStringLiteral("100000222222222"), QStringLiteral("x"))
                    .text()
                    .contains(QStringLiteral("no longer online")));
}

TEST_F(SimTest, LongPollIsHeldUntilAnEventOrTheHoldTime)
{
    Person p(sim.port());
    signIn(p, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    Reply answer;
    std::thread waiting([&] { answer = poll(p, 0); });
    ASSERT_TRUE(sim.waitForHeldPoll(demo, 10s));
    // answer is still the default Reply, status 0, because the poll is being held.
    EXPECT_EQ(answer.status, 0);  // still held
    ASSERT_TRUE(sim.injectMessage(friendId, demo, QStringLiteral("ping")));
    waiting.join();
    EXPECT_TRUE(answer.text().contains(QStringLiteral("\"s\":0,")));
    EXPECT_TRUE(answer.text().contains(QStringLiteral("\"text\":\"ping\"")));
    // An injected message has no client time, so clientTime is 0.
    EXPECT_TRUE(answer.text().contains(QStringLiteral("\"clientTime\":0,")));

    // A short hold makes an empty poll end quickly with continue; every channel answer starts with
    // the for (;;); prefix.
    sim.setHoldTime(50ms);
    EXPECT_EQ(poll(p, 1).text(), QStringLiteral("for (;;);{\"t\":\"continue\"}"));
    // A number past the queue is answered with where it stands.
    EXPECT_EQ(poll(p, 9).text(), QStringLiteral("for (;;);{\"t\":\"fullReload\",\"seq\":1}"));

    // The bot types, then answers.
    send(p, bot, QStringLiteral("hello"));
    // The send is queued whatever the hold time; the long hold lets each poll below wait for the
    // bot's delayed events, which arrive as 1 the echo, 2 the typing notice and 3 the reply.
    sim.setHoldTime(10s);
    EXPECT_TRUE(poll(p, 1).text().contains(QStringLiteral("\"to\":4294967301")));  // echo
    EXPECT_TRUE(poll(p, 2).text().contains(QStringLiteral("\"type\":\"typ\"")));
    EXPECT_TRUE(poll(p, 3).text().contains(QStringLiteral("You wrote: hello")));
}

TEST_F(SimTest, ASecondSignInOfTheSameAccountStartsAfterTheQueuedEvents)
{
    Person first(sim.port()), second(sim.port());
    signIn(first, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    // Queued while only the first session exists, so it is that session's event 0.
    ASSERT_TRUE(sim.injectMessage(friendId, demo, QStringLiteral("old news")));
    signIn(second, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    // The second session starts past the queued events: asking for 0 answers fullReload with seq
    // 1, the next number, while the first session still reads event 0.
    EXPECT_EQ(poll(second, 0).text(), QStringLiteral("for (;;);{\"t\":\"fullReload\",\"seq\":1}"));
    EXPECT_TRUE(poll(first, 0).text().contains(QStringLiteral("old news")));
    // Signing one of them out keeps the other's channel.
    second.http.post(web, "/logout.php", {});
    // The account stays signed in while another session of it remains.
    EXPECT_TRUE(sim.isSignedIn(demo));
    ASSERT_TRUE(sim.injectMessage(friendId, demo, QStringLiteral("still here")));
    // The new message is event 1 for the first session, after "old news".
    EXPECT_TRUE(poll(first, 1).text().contains(QStringLiteral("still here")));
}

TEST_F(SimTest, RefreshExpiryAndMovedChannelReleaseTheHeldPoll)
{
    Person p(sim.port());
    signIn(p, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    // Each row names an action that releases a held poll and the text that poll must answer.
    struct Row {
        const char *name;
        std::function<void()> act;
        const char *expected;
    };
    const Row rows[] = {
        {"refresh", [&] { sim.forceRefresh(demo); }, "for (;;);{\"t\":\"refresh\"}"},
        {"moved", [&] { sim.moveChannel(demo); }, "for (;;);{\"t\":\"refresh\"}"},
        {"expired", [&] { sim.expireSession(demo); }, "You must be logged in"},
    };
    // Rows run in order on the same Person; after refresh and moved the channel is taken anew from
    // reconnect for the next row, and expired comes last because it ends the session.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Reply answer;
        std::thread waiting([&] { answer = poll(p, 0); });
        ASSERT_TRUE(sim.waitForHeldPoll(demo, 10s));
        row.act();
        waiting.join();
        EXPECT_TRUE(answer.text().contains(QString::fromUtf8(row.expected)))
            << answer.text().toStdString();
        // After a release, reconnect starts a fresh queue at seq 0, except after expiry, when it
        // answers that a login is needed.
        const QString rc = reconnect(p, 3).text();
        if (QByteArray(row.name) == "expired") {
            EXPECT_TRUE(rc.contains(QStringLiteral("You must be logged in")));
        } else {
            EXPECT_TRUE(rc.contains(QStringLiteral("\"seq\":0,")));
            // moveChannel gives a new host label, so later polls must use it.
            p.channel = between(rc, QStringLiteral("\"host\":\""), QStringLiteral("\""));
        }
    }
}

TEST(SimDirectory, PagesOfAHundredWithQuotedAndBareIds)
{
    Simulator sim(World::large(250, 20));
    ASSERT_TRUE(sim.start());
    Client c(sim.port());
    c.get(sim.webHost(), "/");
    ASSERT_EQ(c.post(sim.webHost(), "/login.php?login_attempt=1",
                     {{QStringLiteral("email"), QStringLiteral("big@example.com")},
                      {QStringLiteral("pass"), QStringLiteral("secret")}})
                  .status,
              302);
    const QString home = c.get(sim.webHost(), "/home.php").text();
    const QString pf = between(home, QStringLiteral("post_form_id:\""), QStringLiteral("\""));
    const QString dt = between(home, QStringLiteral("fb_dtsg:\""), QStringLiteral("\""));
    // Pages of 100 over 250 entries: pages 0 and 1 are full, page 2 holds the last 50, and every
    // other page is empty.
    const int expected[] = {100, 100, 50, 0, 0, 0, 0};
    // Pages out of range, a negative one among them, answer an empty page.
    const int pages[] = {0, 1, 2, 3, -1, -2147483647, 2147483647};
    // The extremes also check that page times limit, which overflows an int for 2147483647, still
    // yields an empty page.
    for (int i = 0; i < 7; ++i) {
        const int page = pages[i];
        const QString t =
            c.post(sim.webHost(), "/ajax/social_graph/fetch.php",
                   {{QStringLiteral("edge_type"), QStringLiteral("everyone")},
                    {QStringLiteral("page"), QString::number(page)},
                    {QStringLiteral("limit"), QStringLiteral("100")},
                    {QStringLiteral("class"), QStringLiteral("FriendManager")},
                    {QStringLiteral("node_id"), QStringLiteral("100000900000000")},
                    {QStringLiteral("post_form_id"), pf},
                    {QStringLiteral("fb_dtsg"), dt},
                    {QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest")},
                    {QStringLiteral("__a"), QStringLiteral("1")}})
                .text();
        EXPECT_EQ(t.count(QStringLiteral("\"title\":\"")), expected[i]) << page;
        if (page == 0) {
            EXPECT_TRUE(t.contains(QStringLiteral("{\"id\":200000000000,\"title\":\"\\u0141ukasz "
                                                  "Friend00000\",\"pic\":\"http:\\/\\/pics.")));
            EXPECT_TRUE(t.contains(QStringLiteral("{\"id\":\"200000000001\",\"title\":")));
        }
    }
    const QString buddies = c.post(sim.webHost(), "/ajax/chat/buddy_list.php",
                                   {{QStringLiteral("user"), QStringLiteral("100000900000000")},
                                    {QStringLiteral("post_form_id"), pf},
                                    {QStringLiteral("fb_dtsg"), dt}})
                                .text();
    // Counts entries opened by :{"i":false; onlineIds includes the signed-in account, which the
    // list leaves out.
    EXPECT_EQ(buddies.count(QStringLiteral("\":{\"i\":false")),
              sim.onlineIds().size() - 1);  // all but oneself
    // flData maps each list id to its name n and flag a.
    EXPECT_TRUE(
        buddies.contains(QStringLiteral("\"flData\":{\"3001\":{\"n\":\"List 1\",\"a\":1},")));
}

TEST_F(SimTest, BuddyListHasTheShapesThePollReads)
{
    Person p(sim.port());
    signIn(p, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    const QString t = p.http
                          .post(web, "/ajax/chat/buddy_list.php",
                                p.tokens({{QStringLiteral("user"), demo},
                                          {QStringLiteral("popped_out"), QStringLiteral("false")},
                                          {QStringLiteral("force_render"), QStringLiteral("true")},
                                          {QStringLiteral("buddy_list"), QStringLiteral("1")}}))
                          .text();
    // nowAvailableList maps each online id to i and its friend lists fl; the bot is in list 1003.
    EXPECT_TRUE(t.contains(
        QStringLiteral("\"nowAvailableList\":{\"4294967301\":{\"i\":false,\"fl\":[\"1003\"]},")));
    // The braces before wasAvailableIDs show nowAvailableList ends there without a trailing comma.
    EXPECT_TRUE(t.contains(QStringLiteral("}},\"wasAvailableIDs\"")));
    EXPECT_TRUE(t.contains(QStringLiteral("\"573920001\":{\"name\":\"Chlo\\u00e9 Dubois\"")));
    // List 1003's name escapes é, and it is the last entry of its map.
    EXPECT_TRUE(t.contains(QStringLiteral("\"1003\":{\"n\":\"Work Caf\\u00e9\",\"a\":1}}},")));
    // Going offline takes a buddy out.
    sim.setOnline(bot, false);
    // Only the four tokens are posted this time.
    const QString later = p.http.post(web, "/ajax/chat/buddy_list.php", p.tokens({})).text();
    EXPECT_FALSE(later.contains(QStringLiteral("\"4294967301\":{\"i\"")));
}

TEST_F(SimTest, RecordsStatusWallMessagesListsAndReports)
{
    Person p(sim.port());
    signIn(p, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    // Success on these routes is the JSON error 0.
    const auto ok = [](const Reply &r) { return r.text().contains(QStringLiteral("\"error\":0")); };
    EXPECT_TRUE(
        ok(p.http.post(web, "/ajax/updatestatus.php",
                       p.tokens({{QStringLiteral("action"), QStringLiteral("HOME_UPDATE")},
                                 {QStringLiteral("status"), QStringLiteral("busy")},
                                 {QStringLiteral("privacy_data[value]"), QStringLiteral("80")},
                                 {QStringLiteral("composer_id"), p.composerId}}))));
    // A home update without status and with composer_id 0 must fail and record nothing, which the
    // count of one status action below confirms.
    EXPECT_FALSE(ok(p.http.post(web, "/ajax/updatestatus.php",
                                p.tokens({{QStringLiteral("action"), QStringLiteral("HOME_UPDATE")},
                                          {QStringLiteral("composer_id"), QStringLiteral("0")}}))));
    // A profile update with target_id is recorded as a wall action naming the target.
    EXPECT_TRUE(
        ok(p.http.post(web, "/ajax/updatestatus.php",
                       p.tokens({{QStringLiteral("action"), QStringLiteral("PROFILE_UPDATE")},
                                 {QStringLiteral("status"), QStringLiteral("hey")},
                                 {QStringLiteral("target_id"), friendId},
                                 {QStringLiteral("composer_id"), p.composerId}}))));
    // The recipient goes in both the ids_<composerId>[0] and the ids[0] field.
    EXPECT_TRUE(ok(p.http.post(
        web, "/ajax/gigaboxx/endpoint/MessageComposerEndpoint.php",
        p.tokens({{QStringLiteral("status"), QStringLiteral("text")},
                  {QStringLiteral("subject"), QStringLiteral("subj")},
                  {QStringLiteral("ids_") + p.composerId + QStringLiteral("[0]"), friendId},
                  {QStringLiteral("ids[0]"), friendId},
                  {QStringLiteral("composer_id"), p.composerId}}))));
    // The members answer is script text with the list id in &quot; and the member ids in an array.
    const QString members =
        p.http
            .post(web, "/friends/ajax/edit_list.php",
                  p.tokens({{QStringLiteral("list_id"), QStringLiteral("1002")}}))
            .text();
    EXPECT_TRUE(members.contains(QStringLiteral("&quot;1002&quot;, [1000321,100000111111111]);")));
    // Editing list 1002 with a single member replaces its members; world().lists[1] holds only the
    // bot afterwards.
    EXPECT_TRUE(ok(p.http.post(web, "/friends/ajax/superfriends_add.php",
                               p.tokens({{QStringLiteral("action"), QStringLiteral("edit")},
                                         {QStringLiteral("members[0]"), bot},
                                         {QStringLiteral("list_id"), QStringLiteral("1002")},
                                         {QStringLiteral("name"), QStringLiteral("Família")}}))));
    // A Client without cookies reports to the site host; no session is needed.
    Client anyone(sim.port());
    anyone.post(sim.webSite(), "/index.php",
                {{QStringLiteral("act"), QStringLiteral("err")},
                 {QStringLiteral("lang"), QStringLiteral("English.lang#0002")}});

    // One status action only: the failing update above was not recorded.
    EXPECT_EQ(sim.actions(QStringLiteral("status")).size(), 1);
    EXPECT_EQ(sim.actions(QStringLiteral("status")).value(0).field(QStringLiteral("privacy")),
              QStringLiteral("80"));
    EXPECT_EQ(sim.actions(QStringLiteral("wall")).value(0).field(QStringLiteral("target")),
              friendId);
    EXPECT_EQ(
        sim.actions(QStringLiteral("private_message")).value(0).field(QStringLiteral("subject")),
        QStringLiteral("subj"));
    EXPECT_EQ(sim.actions(QStringLiteral("list_edit")).value(0).field(QStringLiteral("name")),
              QStringLiteral("Família"));
    EXPECT_EQ(sim.world().lists[1].members, QStringList{bot});
    EXPECT_EQ(sim.actions(QStringLiteral("report")).value(0).field(QStringLiteral("lang")),
              QStringLiteral("English.lang#0002"));
    // Requests keep their form fields in order.
    const RecordedRequest last = sim.requests().last();
    // The last request is the report, and its first form field is act, as posted.
    EXPECT_EQ(last.form.value(0).first, QStringLiteral("act"));
    EXPECT_EQ(last.hostRole, QStringLiteral("site"));
}

TEST_F(SimTest, PicturesDecodeByTheirTypeAndOneDoesNot)
{
    Client c(sim.port());
    // Each picture path names its format; QImage::fromData detects the format from the bytes, so a
    // non-null image means they decode.
    for (const char *file : {"/p_1000321.gif", "/p_4294967301.png", "/p_573920001.jpg"}) {
        const Reply r = c.get(sim.pictureHost(), file);
        ASSERT_EQ(r.status, 200) << file;
        EXPECT_FALSE(QImage::fromData(r.body).isNull()) << file;
    }
    // broken.jpg answers 200 with bytes that do not decode.
    const Reply broken = c.get(sim.pictureHost(), "/broken.jpg");
    EXPECT_EQ(broken.status, 200);
    EXPECT_TRUE(QImage::fromData(broken.body).isNull());
}

TEST_F(SimTest, ProductHostsAndIpEcho)
{
    Client c(sim.port());
    // Unless told otherwise the update server offers the client's own version: no prompt.
    EXPECT_TRUE(c.get(sim.updateHost(), "/update.xml")
                    .text()
                    .contains(QStringLiteral("<VERSION>" PARLOO_VERSION "</VERSION>")));
    // Version, then the required and announce flags, which appear as UPDATEREQUIRE true and
    // SHOWANNOUNCEMENT false below.
    sim.setLatestVersion(QStringLiteral("1.50"), true, false);
    const QString update = c.get(sim.updateHost(), "/update.xml").text();
    EXPECT_TRUE(update.contains(QStringLiteral("<VERSION>1.50</VERSION>")));
    // UPDATEREQUIRE must come before SHOWANNOUNCEMENT in the document.
    EXPECT_TRUE(update.indexOf(QStringLiteral("<UPDATEREQUIRE>true</UPDATEREQUIRE>")) <
                update.indexOf(QStringLiteral("<SHOWANNOUNCEMENT>false")));
    EXPECT_EQ(c.get(sim.announceHost(), "/English.html").status, 200);
    // An unknown language page is refused with an AccessDenied body.
    const Reply denied = c.get(sim.announceHost(), "/Klingon.html");
    EXPECT_TRUE(denied.text().contains(QStringLiteral("AccessDenied")));
    EXPECT_TRUE(c.get(sim.webSite(), "/banner/settings.xml")
                    .text()
                    .contains(QStringLiteral("<COUNTRY>all</COUNTRY>")));
    // The IP echo answers with the caller's address, the loopback here because Client connects
    // nowhere else.
    EXPECT_EQ(c.get(sim.ipEchoFirst(), "/automation/n09230945.asp").text(),
              QStringLiteral("127.0.0.1"));
    // Disabling echo 1 makes the first echo host give no answer, status 0, while the second still
    // works.
    sim.setIpEchoEnabled(1, false);
    EXPECT_EQ(c.get(sim.ipEchoFirst(), "/automation/n09230945.asp").status, 0);
    EXPECT_EQ(c.get(sim.ipEchoSecond(), "/").text(), QStringLiteral("127.0.0.1"));
    // endpointsIni lists the channel domain with the running port.
    EXPECT_TRUE(sim.endpointsIni().contains(QStringLiteral("channel_domain=service.localhost:") +
                                            QString::number(sim.port())));
}

TEST_F(SimTest, UpdateAnswerKindsAnnouncementsAndBannerLists)
{
    Client c(sim.port());
    // Both flags are true, so the Normal row shows all three elements.
    sim.setLatestVersion(QStringLiteral("1.50"), true, true);
    // Each answer kind and which of the three elements it keeps; Garbage keeps none of them.
    const struct {
        parloo::sim::UpdateAnswerKind kind;
        bool version, require, announce;
    } rows[] = {
        {parloo::sim::UpdateAnswerKind::Normal, true, true, true},
        {parloo::sim::UpdateAnswerKind::Garbage, false, false, false},
        {parloo::sim::UpdateAnswerKind::NoVersion, false, true, true},
        {parloo::sim::UpdateAnswerKind::NoRequire, true, false, true},
        {parloo::sim::UpdateAnswerKind::NoAnnouncement, true, true, false},
    };
    for (const auto &r : rows) {
        // The kind stays set until changed, so NoAnnouncement is still in effect after the loop.
        sim.setUpdateAnswerKind(r.kind);
        const QString text = c.get(sim.updateHost(), "/update.xml").text();
        EXPECT_EQ(text.contains(QStringLiteral("<VERSION>1.50</VERSION>")), r.version);
        EXPECT_EQ(text.contains(QStringLiteral("<UPDATEREQUIRE>true</UPDATEREQUIRE>")), r.require);
        EXPECT_EQ(text.contains(QStringLiteral("<SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT>")),
                  r.announce);
    }
    // Pages per language, case-sensitive; others refused.
    for (const char *page : {"/English.html", "/english.html", "/Deutsch.html",
                             "/download/english.html", "/download/deutsch.html"})
        EXPECT_EQ(c.get(sim.announceHost(), page).status, 200) << page;
    // Deutsch.html serves the German text.
    EXPECT_TRUE(
        c.get(sim.announceHost(), "/Deutsch.html").text().contains(QStringLiteral("Willkommen")));
    // Under /download only the lower-case name is served; the capitalized one is refused.
    EXPECT_TRUE(c.get(sim.announceHost(), "/download/Deutsch.html")
                    .text()
                    .contains(QStringLiteral("AccessDenied")));
    // Banner lists: every targeting field, pictures in three formats.
    const QString list = c.get(sim.webSite(), "/banner/settings.xml").text();
    // Each targeting element, with < escaped as &lt; in AGE, and the three banner files listed by
    // default.
    for (const char *part :
         {"<LANGUAGE>english,deutsch</LANGUAGE>", "<GENDER>female</GENDER>",
          "<AGE>&lt;18,18-24</AGE>", "<EDUCATION>high school", "<INCOME>under $25,000</INCOME>",
          "<COUNTRY>united states", "banner1.jpg", "banner2.gif", "banner3.png"})
        EXPECT_TRUE(list.contains(QString::fromUtf8(part))) << part;
    for (const char *file : {"/banner/banner1.jpg", "/banner/banner2.gif", "/banner/banner3.png"})
        EXPECT_FALSE(QImage::fromData(c.get(sim.webSite(), file).body).isNull()) << file;
    // A custom banner whose link contains &, which the list must escape as &amp;.
    parloo::sim::Banner own;
    own.image = QStringLiteral("own.png");
    own.rank = QStringLiteral("7");
    own.link = QStringLiteral("http://example.com/?a=1&b=2");
    // setBanners replaces the whole list, so the default banners are gone.
    sim.setBanners({own});
    const QString ownList = c.get(sim.webSite(), "/banner/settings.xml").text();
    EXPECT_TRUE(
        ownList.contains(QStringLiteral("<LINKTO>http://example.com/?a=1&amp;b=2</LINKTO>")));
    EXPECT_FALSE(ownList.contains(QStringLiteral("banner1.jpg")));
    // The same through the control routes.
    Client control(sim.port());
    // One control GET sets version, flags and kind and answers OK with a newline; kind no-require
    // drops the UPDATEREQUIRE element entirely.
    EXPECT_EQ(
        control.get(sim.webSite(), "/_sim/update?version=2.0&required=0&announce=1&kind=no-require")
            .text(),
        QStringLiteral("OK\n"));
    const QString answer = c.get(sim.updateHost(), "/update.xml").text();
    EXPECT_TRUE(answer.contains(QStringLiteral("<VERSION>2.0</VERSION>")));
    EXPECT_FALSE(answer.contains(QStringLiteral("UPDATEREQUIRE")));
    // set=none leaves no banners, and set=demo restores the defaults.
    EXPECT_EQ(control.get(sim.webSite(), "/_sim/banners?set=none").text(), QStringLiteral("OK\n"));
    EXPECT_FALSE(
        c.get(sim.webSite(), "/banner/settings.xml").text().contains(QStringLiteral("IMAGE")));
    EXPECT_EQ(control.get(sim.webSite(), "/_sim/banners?set=demo").text(), QStringLiteral("OK\n"));
    EXPECT_TRUE(c.get(sim.webSite(), "/banner/settings.xml")
                    .text()
                    .contains(QStringLiteral("banner1.jpg")));
}

TEST_F(SimTest, ControlInterfaceDrivesTheSimulator)
{
    Person p(sim.port());
    signIn(p, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    Client control(sim.port());
    // Query values are percent-encoded; %20 becomes the space in "hi there".
    EXPECT_EQ(
        control.get(web, "/_sim/message?from=1000321&to=100000456789012&text=hi%20there").text(),
        QStringLiteral("OK\n"));
    EXPECT_TRUE(poll(p, 0).text().contains(QStringLiteral("\"text\":\"hi there\"")));
    // times=1 applies the fault once: the first send fails and the next succeeds.
    control.get(web, "/_sim/fault?kind=NotOnline&times=1");
    EXPECT_TRUE(send(p, bot, QStringLiteral("x"))
                    .text()
                    .contains(QStringLiteral("destination not online")));
    EXPECT_TRUE(send(p, bot, QStringLiteral("x")).text().contains(QStringLiteral("\"error\":0")));
    // The actions route lists recorded actions as JSON beginning with kind and user.
    EXPECT_TRUE(
        control.get(web, "/_sim/actions")
            .text()
            .contains(QStringLiteral("{\"kind\":\"message\",\"user\":\"100000456789012\"")));
}

// Each fault of the control table, seen from a signed-in person.
struct FaultRow {
    const char *name;
    Fault fault;
    // Performs the row's request with the signed-in Person and stores the answer in the Reply.
    std::function<void(SimTest &, Person &, Reply &)> request;
    // Checks that answer; web is passed for rows whose expected Location or script names the web
    // host.
    std::function<void(const Reply &, const QString &web)> check;
};

// Inherits SimTest, so each row gets a freshly started simulator and the same helpers; the row
// comes from GetParam.
class SimFaultTest : public SimTest, public ::testing::WithParamInterface<FaultRow> {};

// The fault is added after signIn, so only the row's own request meets it.
TEST_P(SimFaultTest, FaultChangesTheAnswer)
{
    Person p(sim.port());
    signIn(p, QStringLiteral("demo@example.com"), QStringLiteral("demo"));
    sim.addFault(GetParam().fault);
    Reply r;
    GetParam().request(*this, p, r);
    GetParam().check(r, web);
}

// Expects the text in the answer and prints the first 400 characters when it is missing.
auto has(const char *text)
{
    return [text](const Reply &r, const QString &) {
        EXPECT_TRUE(r.text().contains(QString::fromUtf8(text))) << r.text().left(400).toStdString();
    };
}
// Also requires status 200, so a failed or dropped request cannot pass just because its body lacks
// the text.
auto lacks(const char *text)
{
    return [text](const Reply &r, const QString &) {
        EXPECT_EQ(r.status, 200);
        EXPECT_FALSE(r.text().contains(QString::fromUtf8(text)));
    };
}
auto getting(const char *target)
{
    return [target](SimTest &t, Person &p, Reply &r) { r = p.http.get(t.sim.webHost(), target); };
}
// Logs a second Person in as the friend account so the fault hits a fresh login, then copies its
// Client and cookies into p for the row's later requests.
auto loggingIn()
{
    return [](SimTest &t, Person &p, Reply &r) {
        Person other(t.sim.port());
        r = t.login(other, QStringLiteral("friend@example.com"), QStringLiteral("friend"));
        p.http = other.http;
    };
}
// Posts the bot as to, a msg_text and the tokens; the same fields go to the chat, buddy list and
// directory routes.
auto posting(const char *path)
{
    return [path](SimTest &t, Person &p, Reply &r) {
        r = p.http.post(t.sim.webHost(), path,
                        p.tokens({{QStringLiteral("to"), t.bot},
                                  {QStringLiteral("msg_text"), QStringLiteral("x")}}));
    };
}

// The last lambda makes each row's name its test name, so names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rows, SimFaultTest,
    ::testing::Values(
        FaultRow{"WrongPassword",
                 {FaultKind::WrongPassword},
                 loggingIn(),
                 has("<p class=\"sub_message\" id=\"standard_explanation\"><p>")},
        FaultRow{"ConfirmComputer",
                 {FaultKind::ConfirmComputer},
                 loggingIn(),
                 has("<div class=\"UISimpleMessage_Title\">")},
        FaultRow{"LoginRedirect443",
                 {FaultKind::LoginRedirect443},
                 [](SimTest &t, Person &p, Reply &r) {
                     // Logs in, then follows the first Location by hand on the web host; that
                     // first one must not contain :443, while the second answer must.
                     loggingIn()(t, p, r);
                     const QString first = QString::fromUtf8(r.header("Location"));
                     EXPECT_FALSE(first.contains(QStringLiteral(":443")));
                     r = p.http.get(t.sim.webHost(), QUrl(first).path().toUtf8() + '?' +
                                                         QUrl(first).query().toUtf8());
                 },
                 [](const Reply &r, const QString &web) {
                     EXPECT_EQ(r.status, 302);
                     QString location = QString::fromUtf8(r.header("Location"));
                     ASSERT_TRUE(location.contains(QStringLiteral(":443")));
                     location.remove(location.indexOf(QStringLiteral(":443")), 4);
                     EXPECT_EQ(location, QStringLiteral("http://%1/home.php").arg(web));
                 }},
        FaultRow{"PassPlaceholder",
                 {FaultKind::PassPlaceholder},
                 getting("/"),
                 has("name=\"pass_placeholder\"")},
        FaultRow{"NoHandheldLink",
                 {FaultKind::NoHandheldLink},
                 getting("/"),
                 lacks("media=\"handheld\"")},
        FaultRow{"NoLoginForm", {FaultKind::NoLoginForm}, getting("/"), lacks("<form")},
        FaultRow{"LogoutForm",
                 {FaultKind::LogoutForm},
                 getting("/home.php"),
                 has("<form id=\"logout_form\"")},
        FaultRow{"NoAccountPicture",
                 {FaultKind::NoAccountPicture},
                 getting("/home.php"),
                 lacks("navAccountPic")},
        FaultRow{
            "PhotosScriptRedirect",
            {FaultKind::PhotosScriptRedirect},
            [](SimTest &t, Person &p, Reply &r) {
                const QString page = p.http.get(t.sim.webHost(), "/profile.php?v=photos").text();
                QString target =
                    between(page, QStringLiteral("</script><script>window.location.replace(\""),
                            QStringLiteral("\")"));
                target.replace(QStringLiteral("\\/"), QStringLiteral("/"));
                ASSERT_TRUE(target.startsWith(QStringLiteral("http://") + t.sim.webHost()));
                r = p.http.get(t.sim.webHost(), target.mid(7 + t.sim.webHost().size()).toUtf8());
            },
            has("id=\\\"top_bar_pic\\\"><img class=\\\"UIProfileImage UIProfileImage_LARGE img\\\" "
                "src=\\\"http:\\/\\/pics.")},
        FaultRow{"NoChannel",
                 {FaultKind::NoChannel},
                 [](SimTest &t, Person &p, Reply &r) { r = t.reconnect(p, 5); },
                 lacks("\"host\"")},
        FaultRow{"ChannelHostNotALabel",
                 {FaultKind::ChannelHostNotALabel},
                 [](SimTest &t, Person &p, Reply &r) { r = t.reconnect(p, 5); },
                 has("\"host\":\"evil.example\\/x?y=1\"")},
        FaultRow{"EmptyBuddyList",
                 {FaultKind::EmptyBuddyList},
                 posting("/ajax/chat/buddy_list.php"),
                 [](const Reply &r, const QString &) {
                     // An empty buddy list still answers 200, with no body at all.
                     EXPECT_EQ(r.status, 200);
                     EXPECT_TRUE(r.body.isEmpty());
                 }},
        FaultRow{"DirectoryEmpty",
                 {FaultKind::DirectoryEmpty},
                 posting("/ajax/social_graph/fetch.php"),
                 lacks("\"title\":\"")},
        FaultRow{"NotOnline",
                 {FaultKind::NotOnline},
                 posting("/ajax/chat/send.php"),
                 has("This person is no longer online.")},
        FaultRow{"LoggedOut",
                 {FaultKind::LoggedOut},
                 posting("/ajax/chat/buddy_list.php"),
                 has("You must be logged in")},
        FaultRow{"ReconnectErrorPage",
                 {FaultKind::ReconnectErrorPage},
                 [](SimTest &t, Person &p, Reply &r) { r = t.reconnect(p, 3); },
                 has("<title>Facebook | Error</title>")},
        FaultRow{
            "ReconnectHomeRedirect",
            {FaultKind::ReconnectHomeRedirect},
            [](SimTest &t, Person &p, Reply &r) { r = t.reconnect(p, 3); },
            [](const Reply &r, const QString &web) {
                EXPECT_TRUE(r.text().contains(
                    QStringLiteral("window.location.replace(\"http:\\/\\/%1\\/home").arg(web)));
            }},
        FaultRow{"ChannelGarbage",
                 {FaultKind::ChannelGarbage},
                 [](SimTest &t, Person &p, Reply &r) { r = t.poll(p, 0); },
                 lacks("\"t\":")},
        FaultRow{"EmptyAnswer",
                 {FaultKind::EmptyAnswer, QStringLiteral("www"), QStringLiteral("/home.php")},
                 getting("/home.php"),
                 [](const Reply &r, const QString &) {
                     EXPECT_EQ(r.status, 200);
                     EXPECT_TRUE(r.body.isEmpty());
                 }},
        FaultRow{"DropConnection",
                 {FaultKind::DropConnection, QStringLiteral("www"),
                  QStringLiteral("/ajax/chat/send.php")},
                 posting("/ajax/chat/send.php"),
                 [](const Reply &r, const QString &) { EXPECT_EQ(r.status, 0); }},
        FaultRow{"Delay",
                 {FaultKind::Delay, QString(), QStringLiteral("/ajax/chat/send.php"), 1, 100},
                 posting("/ajax/chat/send.php"),
                 has("\"error\":0")},
        FaultRow{
            "OversizedBody",
            {FaultKind::OversizedBody, QString(), QStringLiteral("/home.php")},
            getting("/home.php"),
            [](const Reply &r, const QString &) { EXPECT_EQ(r.body.size(), 16 * 1024 * 1024); }},
        FaultRow{"RedirectLoop",
                 {FaultKind::RedirectLoop, QString(), QStringLiteral("/home.php")},
                 getting("/home.php"),
                 [](const Reply &r, const QString &web) {
                     // The redirect points back at the page itself, so following it would never
                     // end.
                     EXPECT_EQ(r.status, 302);
                     EXPECT_EQ(r.header("Location"), "http://" + web.toUtf8() + "/home.php");
                 }},
        FaultRow{"ServerError",
                 {FaultKind::ServerError, QStringLiteral("www")},
                 getting("/home.php"),
                 [](const Reply &r, const QString &) { EXPECT_EQ(r.status, 500); }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// Every friendship runs both ways, and nobody is anybody's friend twice (a repeated friend
// shows up twice in the directory and in the buddy list).
TEST(SimWorld, FriendshipsAreMutualAndUnique)
{
    // Both the demo world and a generated one are checked.
    for (const World &w : {World::demo(), World::large(50)}) {
        for (const Account &a : w.accounts) {
            // A set of the friend ids has the list's size only when no id repeats.
            EXPECT_EQ(QSet<QString>(a.friends.begin(), a.friends.end()).size(), a.friends.size())
                << qPrintable(a.id);
            for (const QString &f : a.friends) {
                // find returns null for an unknown id; the ASSERT ends the test there.
                const Account *other = w.find(f);
                ASSERT_NE(other, nullptr);
                EXPECT_TRUE(other->friends.contains(a.id))
                    << qPrintable(a.id) << " " << qPrintable(f);
            }
        }
    }
}

// The chaos option: a seed gives the same faults in the same order; another seed, others.
TEST(SimChaos, ASeedGivesTheSameFaultsInTheSameOrder)
{
    // Runs a fresh simulator with the given seed and returns its first 30 chaos log lines without
    // their leading time, so two runs can be compared.
    const auto kinds = [](quint64 seed) {
        Simulator sim;
        EXPECT_TRUE(sim.start());
        sim.setChaos(seed, 6000);  // a hundred a second
        // Waits up to ten seconds for 30 entries, checking every 10 ms; fewer entries make the
        // size check below fail.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (sim.chaosLog().size() < 30 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        QStringList out;
        for (const QString &line : sim.chaosLog().mid(0, 30))
            out.append(line.section(QLatin1Char(' '), 1));  // without the time
        return out;
    };
    const QStringList first = kinds(7);
    ASSERT_EQ(first.size(), 30);
    // The same seed gives an identical list; seed 8 gives a different one.
    EXPECT_EQ(kinds(7), first);
    EXPECT_NE(kinds(8), first);
    // More than five distinct lines among 30 shows the draws vary among several faults.
    EXPECT_GT(QSet<QString>(first.begin(), first.end()).size(), 5)
        << first.join(u'|').toStdString();
}
