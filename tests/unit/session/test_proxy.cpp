// The proxies of the HTTP layer against real proxy servers started on loopback: tinyproxy for
// HTTP, dante for SOCKS 4 and 5, with and without a user name and password.
#include "session/Http.h"
#include "protocol/SettingsBinding.h"
#include "settings/Options.h"
#include "support/ChildProcess.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace parloo;
using namespace parloo::test;

namespace {

// A system account for dante's "username" method, which checks the system's passwords.
const char *const kSocksUser = "parloo-proxy-test";
// The same name and password serve dante's system account and tinyproxy's BasicAuth line, so one
// pair covers every case that logs in.
const char *const kSocksPassword = "Proxy-Test-7f3a";

enum class Server { Tiny, Dante };

// One row of the parameter table. Each row runs the whole SetUp, starts its own proxy and checks
// every client kind through it.
struct ProxyCase {
    const char *name;
    Server server;
    int proxyType;  // Options.ProxyType
    bool serverWantsLogin;  // the proxy requires a user name and password
    const char *user;  // given by the client
    const char *password;
    // Whether requests should reach the test server; when false, every client must return an empty
    // result and the server must see no request.
    bool getsThrough;
};

// Test parameter names may only hold letters, digits and underscores, so every other character
// becomes '_': "socks5 wrong password" gives "socks5_wrong_password".
std::string caseName(std::string n)
{
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// Returns false without root. Otherwise it creates the account only if id -u fails, sets the
// password every time, and returns true only when the whole command exits 0.
bool ensureSocksAccount()
{
    if (::geteuid() != 0)
        return false;
    const std::string user = kSocksUser;
    const std::string cmd = "(id -u " + user +
                            " >/dev/null 2>&1 || useradd --system --no-create-home "
                            "--shell /usr/sbin/nologin " +
                            user + ") && echo '" + user + ":" + kSocksPassword + "' | chpasswd";
    return std::system(cmd.c_str()) == 0;
}

class RealProxy : public ::testing::TestWithParam<ProxyCase> {
protected:
    void SetUp() override
    {
        const ProxyCase &c = GetParam();
        const std::string program = c.server == Server::Tiny ? "tinyproxy" : "danted";
        m_binary = FindProgram(program);
        if (m_binary.empty())
            GTEST_SKIP() << program << " is not installed (./dev setup installs it)";
        // Only dante's login cases need a system account; tinyproxy takes the name and password
        // from its config below.
        if (c.server == Server::Dante && c.serverWantsLogin && !ensureSocksAccount())
            GTEST_SKIP()
                << "dante's username method needs a system account; creating one needs root";
        ASSERT_TRUE(m_dir.isValid());
        // The proxies drop to an unprivileged user when started as root; it must reach the
        // folder to write its log.
        ::chmod(m_dir.path().toLocal8Bit().constData(), 0777);
        // Each case gets its own free port and folder, so cases never share a port, log or pid
        // file.
        m_port = FreeLoopbackPort();
        ASSERT_GT(m_port, 0);
        m_log = dir("proxy.log");
        const std::string conf = dir("proxy.conf");
        std::ofstream out(conf);
        const bool root = ::geteuid() == 0;
        if (c.server == Server::Tiny) {
            out << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                << "LogFile \"" << m_log << "\"\nLogLevel Info\nPidFile \"" << dir("proxy.pid")
                << "\"\n"
                << "Allow 127.0.0.1\nViaProxyName \"parloo-test-proxy\"\n";
            if (c.serverWantsLogin)
                out << "BasicAuth " << kSocksUser << " " << kSocksPassword << "\n";
            if (root)
                out << "User nobody\nGroup nogroup\n";
            out.close();
            ASSERT_TRUE(m_proxy.start({m_binary, "-d", "-c", conf}, dir("proxy.out")));
        } else {
            out << "logoutput: " << m_log << "\n"
                << "internal: 127.0.0.1 port = " << m_port << "\n"
                << "external: 127.0.0.1\n"
                << "clientmethod: none\n"
                << "socksmethod: " << (c.serverWantsLogin ? "username" : "none") << "\n";
            if (root)
                out << "user.privileged: root\nuser.unprivileged: nobody\n";
            // Both rule blocks admit only loopback clients and only the connect command; "log:
            // connect" is what lets the dante check at the end find the passed connection.
            out << "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: error connect\n}\n"
                << "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: connect\n  log: "
                   "error connect\n}\n";
            out.close();
            ASSERT_TRUE(
                m_proxy.start({m_binary, "-f", conf, "-p", dir("proxy.pid")}, dir("proxy.out")));
        }
        // Waits until the proxy's port accepts connections; on failure the proxy's output and log
        // are printed.
        ASSERT_TRUE(WaitForListening(m_port))
            << ReadTextFile(dir("proxy.out")) << ReadTextFile(m_log);

        m_server.setHandler(
            [](const TestHttpRequest &) { return TestHttpResponse::text("via proxy"); });
        // Options is reset before the proxy fields are set so nothing from an earlier case carries
        // over; ApplyProxyOptions must come after every field is filled in.
        Options = TOption{};
        Options.UseProxy = true;
        Options.ProxyHost = QStringLiteral("127.0.0.1");
        Options.ProxyPort = QString::number(m_port);
        Options.ProxyType = c.proxyType;
        Options.ProxyUserName = QString::fromUtf8(c.user);
        Options.ProxyPassword = QString::fromUtf8(c.password);
        ApplyProxyOptions();
    }

    void TearDown() override
    {
        // Clients are released before the options and proxy settings are cleared, so the next case
        // starts with neither; the proxy process is stopped last.
        ReleaseSessionClients();
        Options = TOption{};
        SetProxySettings({});
        m_proxy.stop();
    }

    std::string dir(const char *file) const
    {
        return (m_dir.path() + QLatin1Char('/') + QLatin1String(file)).toStdString();
    }

    std::string m_binary;
    QTemporaryDir m_dir;
    int m_port = 0;
    std::string m_log;
    ChildProcess m_proxy;
    TestHttpServer m_server;
};

}  // namespace

TEST_P(RealProxy, RequestGoesThroughTheProxy)
{
    const ProxyCase &c = GetParam();
    const QString page = QString::fromStdString(m_server.url("/ip"));
    // FetchPage, ChannelGet, SessionGet and SessionPost are expected to end the body with CRLF,
    // while FetchImage and the ajax client give the bare text.
    const QString expected = c.getsThrough ? QStringLiteral("via proxy\r\n") : QString();
    // Every kind of client: the login post and the pages of the session as well.
    EXPECT_EQ(FetchPage(page), expected);
    EXPECT_EQ(QString::fromLatin1(FetchImage(page)),
              c.getsThrough ? QStringLiteral("via proxy") : QString());
    CreateSessionHttp();
    CreateChannelHttp();
    EXPECT_EQ(ChannelGet(page, QString()), expected);
    EXPECT_EQ(SessionGet(page), expected);
    EXPECT_EQ(SessionPost(page, QString(), {{QStringLiteral("pass"), QStringLiteral("x")}}),
              expected);
    EXPECT_EQ(NewAjaxClient()->post(page), c.getsThrough ? QStringLiteral("via proxy") : QString());

    if (!c.getsThrough) {
        EXPECT_TRUE(m_server.requests().empty()) << "a refused login must not reach the server";
        return;
    }
    // Six requests, one for each client call above.
    ASSERT_EQ(m_server.requests().size(), 6u);
    if (c.server == Server::Tiny) {
        // tinyproxy names itself in the Via header of what it forwards.
        for (const TestHttpRequest &r : m_server.requests())
            EXPECT_NE(r.header("Via").find("parloo-test-proxy"), std::string::npos)
                << r.header("Via");
    } else {
        // dante logs every connection it passes on, with the target's address and port.
        EXPECT_TRUE(WaitForFileText(m_log, "127.0.0.1." + std::to_string(m_server.port())))
            << ReadTextFile(m_log);
    }
}

// Types 1, 2 and 7 all run against dante. A user id sent to a dante that wants no login must still
// pass, and a missing login to one that wants it must be refused.
INSTANTIATE_TEST_SUITE_P(
    Proxies, RealProxy,
    ::testing::Values(
        ProxyCase{"http", Server::Tiny, 0, false, "", "", true},
        ProxyCase{"http with login", Server::Tiny, 0, true, kSocksUser, kSocksPassword, true},
        ProxyCase{"http wrong password", Server::Tiny, 0, true, kSocksUser, "wrong", false},
        ProxyCase{"socks4", Server::Dante, 1, false, "", "", true},
        ProxyCase{"socks4 with user id", Server::Dante, 1, false, kSocksUser, kSocksPassword, true},
        ProxyCase{"socks5", Server::Dante, 2, false, "", "", true},
        ProxyCase{"socks5 type 7", Server::Dante, 7, false, "", "", true},
        ProxyCase{"socks5 with login", Server::Dante, 2, true, kSocksUser, kSocksPassword, true},
        ProxyCase{"socks5 wrong password", Server::Dante, 2, true, kSocksUser, "wrong", false},
        ProxyCase{"socks5 login missing", Server::Dante, 2, true, "", "", false}),
    [](const auto &info) { return caseName(info.param.name); });
