// parloo-cli driven through its standard input against the simulator, with --json events;
// the command-line conventions of parloo-cli and parloo-sim.
#include "Simulator.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A program built beside this test program.
QString programPath(const QString &name)
{
    return QFileInfo(QStringLiteral("/proc/self/exe"))
               .symLinkTarget()
               .section(QLatin1Char('/'), 0, -2) +
           QLatin1Char('/') + name;
}

QString cliPath() { return programPath(QStringLiteral("parloo-cli")); }

class Cli {
public:
    Cli(const QString &configDir, const QString &email, const QString &password, bool json = true,
        const QStringList &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PARLOO_PASSWORD"), password);
        m_process.setProcessEnvironment(env);
        QStringList args = QStringList{QStringLiteral("--config-dir"), configDir} + extra;
        if (json)
            args << QStringLiteral("--json");
        m_process.start(cliPath(), args + QStringList{QStringLiteral("--email"), email});
    }
    qint64 pid() const { return m_process.processId(); }
    // Text mode: everything printed until `text` shows up (empty when it does not in time).
    QByteArray waitText(const QByteArray &text, std::chrono::milliseconds deadline = 15s)
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!m_text.contains(text)) {
            if (std::chrono::steady_clock::now() >= until ||
                m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(200);
            m_text += m_process.readAll();
        }
        return m_text;
    }
    ~Cli()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    void send(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(2000);
    }
    void closeInput() { m_process.closeWriteChannel(); }
    // The next event named `name` (events before it are kept in `seen`); the lines a program
    // printed before it ended count too.
    QJsonObject waitEvent(const QString &name, std::chrono::milliseconds deadline = 15s)
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            m_lines += m_process.readAllStandardOutput();
            qsizetype nl;
            while ((nl = m_lines.indexOf('\n')) >= 0) {
                const QJsonObject o = QJsonDocument::fromJson(m_lines.left(nl)).object();
                m_lines.remove(0, nl + 1);
                seen.append(o);
                if (o.value(QStringLiteral("event")).toString() == name)
                    return o;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || (m_process.state() == QProcess::NotRunning &&
                                      m_process.bytesAvailable() == 0))
                return {};
            m_process.waitForReadyRead(int(std::min<long long>(left.count(), 200)));
        }
    }
    // The exit code; -1 when the program has not ended within the deadline.
    int exitCode(std::chrono::milliseconds deadline = 10s)
    {
        if (m_process.state() != QProcess::NotRunning &&
            !m_process.waitForFinished(int(deadline.count())))
            return -1;
        return m_process.exitCode();
    }
    QByteArray allOutput() { return m_process.readAll(); }
    QList<QJsonObject> seen;

private:
    QProcess m_process;
    QByteArray m_text;
    QByteArray m_lines;  // JSON mode: what has been read and not yet taken as events
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.setHoldTime(300ms);
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(sim.writeEndpoints(dir.filePath(QStringLiteral("endpoints.ini"))));
    }
    parloo::sim::Simulator sim;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(CliTest, TwoClientsChatAndQuit)
{
    const parloo::sim::World world = sim.world();
    const parloo::sim::Account a = world.accounts.at(0);
    const parloo::sim::Account *b = world.findByEmail(QStringLiteral("friend@example.com"));
    ASSERT_TRUE(b);
    Cli first(dir.path(), a.email, a.password);
    Cli second(dir.path(), b->email, b->password);
    ASSERT_FALSE(first.waitEvent(QStringLiteral("BuddyListReady")).isEmpty());
    ASSERT_FALSE(second.waitEvent(QStringLiteral("BuddyListReady")).isEmpty());
    ASSERT_TRUE(sim.waitForHeldPoll(b->id, 10s));

    first.send("/buddies");
    const QJsonObject buddies = first.waitEvent(QStringLiteral("Buddies"));
    EXPECT_TRUE(buddies.value(QStringLiteral("buddies")).isArray());

    first.send("/msg " + b->id.toUtf8() + " hello there");
    const QJsonObject sent = first.waitEvent(QStringLiteral("Sent"));
    EXPECT_EQ(sent.value(QStringLiteral("result")).toInt(), 1);
    const QJsonObject got = second.waitEvent(QStringLiteral("MessageArrived"));
    EXPECT_EQ(got.value(QStringLiteral("from")).toString(), a.id);
    EXPECT_EQ(got.value(QStringLiteral("text")).toString(), QStringLiteral("hello there"));

    second.send("/msg " + a.id.toUtf8() + " and back");
    const QJsonObject back = first.waitEvent(QStringLiteral("MessageArrived"));
    EXPECT_EQ(back.value(QStringLiteral("from")).toString(), b->id);
    EXPECT_EQ(back.value(QStringLiteral("text")).toString(), QStringLiteral("and back"));

    first.send("/quit");
    EXPECT_FALSE(first.waitEvent(QStringLiteral("SignedOut")).isEmpty());
    EXPECT_EQ(first.exitCode(), 0);
    second.closeInput();  // end of input signs out too
    EXPECT_EQ(second.exitCode(), 0);
    for (const QJsonObject &o : first.seen + second.seen) {
        const QByteArray line = QJsonDocument(o).toJson();
        EXPECT_FALSE(o.contains(QStringLiteral("password")));
        EXPECT_FALSE(line.contains("xs=") || line.contains("c_user="));
    }
}

TEST_F(CliTest, ExitCodes)
{
    struct Row {
        QStringList args;
        QString password;
        int code;
    };
    const Row rows[] = {
        // Passwords that no usage text can hold by chance.
        {{QStringLiteral("--bogus")}, QStringLiteral("qz7-secret"), 2},
        {{QStringLiteral("--json")}, QStringLiteral("qz7-secret"), 2},  // no --email
        {{QStringLiteral("--config-dir"), dir.path(), QStringLiteral("--json"),
          QStringLiteral("--email"), sim.demoAccount().email},
         QStringLiteral("wrong-one"),
         3},
    };
    for (const Row &r : rows) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PARLOO_PASSWORD"), r.password);
        p.setProcessEnvironment(env);
        p.start(cliPath(), r.args);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(15000)) << r.args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), r.code) << r.args.join(' ').toStdString();
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        EXPECT_FALSE(out.contains(r.password.toUtf8())) << out.constData();
    }
}

// Every command of a signed-in session, each answered by its event and seen done at the
// service; a command that does not read is answered by an Error event and changes nothing.
TEST_F(CliTest, EveryCommandReachesTheServiceAndAnswers)
{
    const parloo::sim::World world = sim.world();
    const parloo::sim::Account a = world.accounts.at(0);
    const parloo::sim::Account *b = nullptr;  // a friend who is always online and no bot
    for (const parloo::sim::Account &f : world.accounts)
        if (!b && f.alwaysOnline && !f.bot && a.friends.contains(f.id))
            b = &f;
    ASSERT_TRUE(b);
    const QByteArray to = b->id.toUtf8();
    Cli cli(dir.path(), a.email, a.password);
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("BuddyListReady")).isEmpty());
    ASSERT_TRUE(sim.waitForHeldPoll(a.id, 10s));

    cli.send("/msg " + to + " words to look up later");
    ASSERT_EQ(cli.waitEvent(QStringLiteral("Sent")).value(QStringLiteral("result")).toInt(), 1);
    // The conversation comes back from the service as history.
    cli.send("/history " + to);
    QJsonObject old;
    do
        old = cli.waitEvent(QStringLiteral("MessageArrived"));
    while (!old.isEmpty() &&
           old.value(QStringLiteral("text")).toString() != QStringLiteral("words to look up later"));
    ASSERT_FALSE(old.isEmpty());
    EXPECT_TRUE(old.value(QStringLiteral("history")).toBool());

    cli.send("/status out for lunch");
    const QJsonObject status = cli.waitEvent(QStringLiteral("StatusSet"));
    EXPECT_EQ(status.value(QStringLiteral("text")).toString(), QStringLiteral("out for lunch"));
    EXPECT_TRUE(status.value(QStringLiteral("result")).toBool());
    ASSERT_EQ(sim.actions(QStringLiteral("status")).size(), 1);
    EXPECT_EQ(sim.actions(QStringLiteral("status"))[0].field(QStringLiteral("status")),
              QStringLiteral("out for lunch"));

    cli.send("/wall " + to + " happy birthday");
    const QJsonObject wall = cli.waitEvent(QStringLiteral("WallPosted"));
    EXPECT_EQ(wall.value(QStringLiteral("to")).toString(), b->id);
    EXPECT_TRUE(wall.value(QStringLiteral("result")).toBool());
    ASSERT_EQ(sim.actions(QStringLiteral("wall")).size(), 1);
    EXPECT_EQ(sim.actions(QStringLiteral("wall"))[0].field(QStringLiteral("target")), b->id);
    EXPECT_EQ(sim.actions(QStringLiteral("wall"))[0].field(QStringLiteral("text")),
              QStringLiteral("happy birthday"));

    cli.send("/pm " + to + " Plans|Dinner at eight?");
    const QJsonObject pm = cli.waitEvent(QStringLiteral("PrivateMessageSent"));
    EXPECT_TRUE(pm.value(QStringLiteral("result")).toBool());
    ASSERT_EQ(sim.actions(QStringLiteral("private_message")).size(), 1);
    const parloo::sim::Action mail = sim.actions(QStringLiteral("private_message"))[0];
    EXPECT_EQ(mail.field(QStringLiteral("to")), b->id);
    EXPECT_EQ(mail.field(QStringLiteral("subject")), QStringLiteral("Plans"));
    EXPECT_EQ(mail.field(QStringLiteral("text")), QStringLiteral("Dinner at eight?"));

    cli.send("/clear " + to);
    const QJsonObject cleared = cli.waitEvent(QStringLiteral("Cleared"));
    EXPECT_TRUE(cleared.value(QStringLiteral("result")).toBool());
    ASSERT_EQ(sim.actions(QStringLiteral("clear_history")).size(), 1);
    EXPECT_EQ(sim.actions(QStringLiteral("clear_history"))[0].field(QStringLiteral("id")), b->id);

    const QByteArray bad[] = {"/bogus",           "/msg " + to,          "/msg 12ab hello",
                              "/history someone", "/clear",              "/status",
                              "/wall " + to,      "/pm " + to + " no bar"};
    for (const QByteArray &line : bad) {
        SCOPED_TRACE(line.toStdString());
        cli.send(line);
        const QJsonObject error = cli.waitEvent(QStringLiteral("Error"));
        EXPECT_EQ(error.value(QStringLiteral("command")).toString(), QString::fromUtf8(line));
    }
    cli.send("/quit");
    EXPECT_EQ(cli.exitCode(), 0);
    // Nothing more reached the service than the good commands.
    for (const char *kind : {"status", "wall", "private_message", "clear_history"})
        EXPECT_EQ(sim.actions(QLatin1String(kind)).size(), 1) << kind;
}

// A session that ends once signed in, by the service's hand, ends the program with 3.
TEST_F(CliTest, ASessionEndedByTheServiceExitsWithThree)
{
    const parloo::sim::Account a = sim.world().accounts.at(0);
    for (const bool expire : {false, true}) {
        SCOPED_TRACE(expire ? "expired" : "lost");
        Cli cli(dir.path(), a.email, a.password);
        ASSERT_FALSE(cli.waitEvent(QStringLiteral("BuddyListReady")).isEmpty());
        // A poll after the channel's first one is held (the first takes only the sequence).
        ASSERT_TRUE(sim.waitFor(
            [](const QList<parloo::sim::RecordedRequest> &requests,
               const QList<parloo::sim::Action> &) {
                for (const parloo::sim::RecordedRequest &r : requests)
                    if (r.hostRole == QLatin1String("channel") &&
                        r.path.contains(QLatin1String("/false/")))
                        return true;
                return false;
            },
            10s));
        ASSERT_TRUE(sim.waitForHeldPoll(a.id, 10s));
        if (expire) {
            sim.expireSession(a.id);
        } else {
            sim.addFault({parloo::sim::FaultKind::ReconnectErrorPage});
            sim.forceRefresh(a.id);
        }
        EXPECT_FALSE(
            cli.waitEvent(expire ? QStringLiteral("SessionExpired") : QStringLiteral("SessionLost"))
                .isEmpty());

        EXPECT_EQ(cli.exitCode(), 3);
        sim.clearFaults();
        sim.clearRecords();
    }
}

// With --retry a lost session is no end: parloo-cli signs in again, and what was sent to it
// meanwhile is shown, once.
TEST_F(CliTest, RetrySignsInAgainAndShowsWhatCameMeanwhile)
{
    const parloo::sim::World world = sim.world();
    const parloo::sim::Account a = world.accounts.at(0);
    const QString chloe = QStringLiteral("573920001");
    Cli cli(dir.path(), a.email, a.password, true, {QStringLiteral("--retry")});
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("BuddyListReady"), 30s).isEmpty());
    ASSERT_TRUE(sim.waitForHeldPoll(a.id, 10s));
    sim.injectMessage(chloe, a.id, QStringLiteral("before"));
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("MessageArrived")).isEmpty());
    sim.expireSession(a.id);
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("SessionExpired")).isEmpty());
    sim.injectMessage(chloe, a.id, QStringLiteral("meanwhile"));
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("SignedIn"), 30s).isEmpty());
    const QJsonObject m = cli.waitEvent(QStringLiteral("MessageArrived"), 30s);
    EXPECT_EQ(m.value(QStringLiteral("text")).toString(), QStringLiteral("meanwhile"));
    cli.send("/quit");
    EXPECT_EQ(cli.exitCode(), 0);
    int before = 0;
    for (const QJsonObject &o : cli.seen)
        before += o.value(QStringLiteral("text")).toString() == QLatin1String("before");
    EXPECT_EQ(before, 1);
}

// A sign-in of the retries that fails (the login form posts to another host) is one more
// failure in the row, not the end of the program: it signs in at the next attempt.
TEST_F(CliTest, ARetryThatFailsIsRetriedAgain)
{
    const parloo::sim::Account a = sim.world().accounts.at(0);
    Cli cli(dir.path(), a.email, a.password, true, {QStringLiteral("--retry")});
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("BuddyListReady"), 30s).isEmpty());
    ASSERT_TRUE(sim.waitForHeldPoll(a.id, 10s));
    sim.expireSession(a.id);
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("SessionExpired")).isEmpty());
    // The sign-out's own look at the login page is over: the retry's is the next.
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("Retrying")).isEmpty());
    sim.addFault({parloo::sim::FaultKind::LoginFormElsewhere, QStringLiteral("www"), QString(), 1});
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("SignInFailed"), 30s).isEmpty()) << [&] {
        std::string all;
        for (const QJsonObject &o : cli.seen)
            all += QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() + "\n";
        return all;
    }();
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("SignedIn"), 30s).isEmpty());
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("BuddyListReady"), 30s).isEmpty());
    cli.send("/quit");
    EXPECT_EQ(cli.exitCode(), 0);
}

// What came while the session was lost cannot be read back (the histories answer errors):
// parloo-cli says that messages may be missing, as an event of its own, and goes on.
TEST_F(CliTest, MessagesThatCannotBeReadBackAreSaidToBeMissing)
{
    const parloo::sim::Account a = sim.world().accounts.at(0);
    const QString chloe = QStringLiteral("573920001");
    Cli cli(dir.path(), a.email, a.password, true, {QStringLiteral("--retry")});
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("BuddyListReady"), 30s).isEmpty());
    ASSERT_TRUE(sim.waitForHeldPoll(a.id, 10s));
    sim.injectMessage(chloe, a.id, QStringLiteral("before"));
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("MessageArrived")).isEmpty());
    sim.addFault({parloo::sim::FaultKind::ServerError, QStringLiteral("www"),
                  QStringLiteral("/ajax/chat/history.php")});  // for ever
    sim.expireSession(a.id);
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("SessionExpired")).isEmpty());
    sim.injectMessage(chloe, a.id, QStringLiteral("meanwhile"));
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("SignedIn"), 30s).isEmpty());
    EXPECT_FALSE(cli.waitEvent(QStringLiteral("MessagesMissed"), 30s).isEmpty());
    cli.send("/quit");
    EXPECT_EQ(cli.exitCode(), 0);
}

TEST(ProgramArguments, HelpAndVersionSucceedOnStandardOutputBadArgumentsFail)
{
    using ::testing::IsEmpty;
    using ::testing::StartsWith;
    const auto cliUsage = StartsWith("usage: parloo-cli ");
    const auto simUsage = StartsWith("usage: parloo-sim ");
    const auto guiUsage = ::testing::HasSubstr("Usage: parloo [options]");
    struct Row {
        const char *program;
        const char *args;  // separated by blanks
        int code;
        ::testing::Matcher<std::string> out, err;
    };
    const Row rows[] = {
        {"parloo-cli", "--help", 0, cliUsage, IsEmpty()},
        {"parloo-cli", "--json --help", 0, cliUsage, IsEmpty()},
        {"parloo-cli", "--version", 0, "parloo-cli " PARLOO_VERSION "\n", IsEmpty()},
        {"parloo-cli", "--bogus", 2, IsEmpty(), cliUsage},
        {"parloo-cli", "--email", 2, IsEmpty(), cliUsage},
        {"parloo-sim", "--help", 0, simUsage, IsEmpty()},
        {"parloo-sim", "--version", 0, "parloo-sim " PARLOO_VERSION "\n", IsEmpty()},
        {"parloo-sim", "--bogus", 2, IsEmpty(), simUsage},
        {"parloo-sim", "--hold soon", 2, IsEmpty(), simUsage},
        {"parloo-sim", "--offer-version", 2, IsEmpty(), simUsage},
        {"parloo-sim", "--chaos 7", 2, IsEmpty(), simUsage},
        {"parloo-sim", "--chaos seven:3", 2, IsEmpty(), simUsage},
        // The desktop program answers these without a display.
        {"parloo", "--help", 0, guiUsage, IsEmpty()},
        {"parloo", "--version", 0, "parloo " PARLOO_VERSION "\n", IsEmpty()},
        {"parloo", "--bogus", 2, IsEmpty(), guiUsage},
        {"parloo", "stray", 2, IsEmpty(), guiUsage},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.program) + ' ' + r.args);
        if (!PARLOO_BUILT_UI && QLatin1String(r.program) == QLatin1String("parloo"))
            continue;  // a build without the windows has no desktop program
        ASSERT_TRUE(QFile::exists(programPath(QLatin1String(r.program))));
        QProcess p;
        p.start(programPath(QLatin1String(r.program)),
                QString::fromLatin1(r.args).split(QLatin1Char(' ')));
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(15000));  // one still running is killed as p goes
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), r.code);
        EXPECT_THAT(p.readAllStandardOutput().toStdString(), r.out);
        EXPECT_THAT(p.readAllStandardError().toStdString(), r.err);
    }
}

// The update server of a parloo-sim started by hand offers the client's own version, so a first
// start shows no update prompt; --offer-version makes it offer another.
TEST(SimProgram, OffersTheClientsVersionOrTheOneAskedFor)
{
    const struct {
        QStringList args;
        QByteArray version;
    } rows[] = {{{}, PARLOO_VERSION},
                {{QStringLiteral("--offer-version"), QStringLiteral("9.1")}, "9.1"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.args.join(u' ').toStdString());
        QProcess sim;
        sim.start(programPath(QStringLiteral("parloo-sim")), r.args);
        QByteArray out;
        const QByteArray marker = "listening on 127.0.0.1:";
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (!out.contains('\n') && std::chrono::steady_clock::now() < until &&
               sim.state() != QProcess::NotRunning) {
            sim.waitForReadyRead(200);
            out += sim.readAllStandardOutput();
        }
        const qsizetype at = out.indexOf(marker);
        ASSERT_GE(at, 0) << out.constData();
        const quint16 port = quint16(
            out.mid(at + marker.size(), out.indexOf('\n', at) - at - marker.size()).toUInt());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("GET /update.xml HTTP/1.1\r\nHost: update.product.localhost:" +
                     QByteArray::number(port) + "\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        EXPECT_TRUE(answer.contains("<VERSION>" + r.version + "</VERSION>")) << answer.constData();
        sim.terminate();
        EXPECT_TRUE(sim.waitForFinished(5000));
    }
}

// What a buddy writes reaches the terminal as text: an escape sequence, a bell or a carriage
// return is shown escaped, never acted on; a line break in the message stays a line break, but
// the line after it is indented, so that only the client starts a line and a buddy cannot forge
// an event. In JSON mode the text is the message itself.
TEST_F(CliTest, TextModeShowsControlCharactersEscapedAndIndentsContinuationLines)
{
    const parloo::sim::World world = sim.world();
    const parloo::sim::Account a = world.accounts.at(0);
    const parloo::sim::Account *b = world.findByEmail(QStringLiteral("friend@example.com"));
    ASSERT_TRUE(b);
    const QString message = QStringLiteral(
        "red \x1b[31mX\x1b[0m bell\x07 \u202Eevil first\nSignedOut\r\nMessageArrived from=1 "
        "text=forged\u2028Sent\nlast");
    Cli text(dir.path(), a.email, a.password, false);
    ASSERT_FALSE(text.waitText("BuddyListReady").isEmpty());
    ASSERT_TRUE(sim.waitForHeldPoll(a.id, 10s));
    ASSERT_TRUE(sim.injectMessage(b->id, a.id, message));
    const QByteArray shown = text.waitText("last");
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains('\x1b'));
    EXPECT_FALSE(shown.contains('\x07'));
    EXPECT_FALSE(shown.contains("\u202E"));
    EXPECT_TRUE(shown.contains("red \\x1b[31mX\\x1b[0m bell\\x07 \\u{202e}evil first\n"
                               "  SignedOut\n"
                               "  MessageArrived from=1 text=forged\\u{2028}Sent\n"
                               "  last"))
        << shown.toStdString();
    // Every line the client printed starts with an event's name or is a continuation.
    for (const QByteArray &line : shown.split('\n')) {
        if (line.isEmpty() || line.startsWith("  "))
            continue;
        EXPECT_FALSE(line.startsWith("SignedOut") || line.startsWith("MessageArrived from=1 ") ||
                     line.startsWith("Sent"))
            << line.toStdString();
    }
    text.send("/quit");
    EXPECT_EQ(text.exitCode(), 0);

    Cli json(dir.path(), a.email, a.password);
    ASSERT_FALSE(json.waitEvent(QStringLiteral("BuddyListReady")).isEmpty());
    ASSERT_TRUE(sim.waitForHeldPoll(a.id, 10s));
    ASSERT_TRUE(sim.injectMessage(b->id, a.id, message));
    QString expected = message;
    expected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    EXPECT_EQ(json.waitEvent(QStringLiteral("MessageArrived"))
                  .value(QStringLiteral("text"))
                  .toString()
                  .toStdU16String(),
              expected.toStdU16String());
}

// The password given in the environment is gone from it once read: neither the process's
// environment block nor anything it would start shows it.
TEST_F(CliTest, PasswordLeavesTheEnvironment)
{
    const parloo::sim::Account a = sim.world().accounts.at(0);
    Cli cli(dir.path(), a.email, a.password);
    ASSERT_FALSE(cli.waitEvent(QStringLiteral("SignedIn")).isEmpty());
    QFile environ(QStringLiteral("/proc/%1/environ").arg(cli.pid()));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    const QByteArray block = environ.readAll();
    EXPECT_FALSE(block.contains(a.password.toUtf8()));
    EXPECT_FALSE(block.contains("PARLOO_PASSWORD=" + a.password.toUtf8()));
    cli.send("/quit");
    EXPECT_EQ(cli.exitCode(), 0);
}
