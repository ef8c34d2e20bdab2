// parloo-cli driven through its standard input against the simulator, with --json events;
// the command-line conventions of parloo-cli and parloo-sim.
#include "Simulator.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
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
    // The next event named `name` (events before it are kept in `seen`).
    QJsonObject waitEvent(const QString &name, std::chrono::milliseconds deadline = 15s)
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            while (m_process.canReadLine()) {
                const QJsonObject o = QJsonDocument::fromJson(m_process.readLine()).object();
                seen.append(o);
                if (o.value(QStringLiteral("event")).toString() == name)
                    return o;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(int(std::min<long long>(left.count(), 200)));
        }
    }
    int exitCode(std::chrono::milliseconds deadline = 10s)
    {
        if (!m_process.waitForFinished(int(deadline.count())))
            return -1;
        return m_process.exitCode();
    }
    QByteArray allOutput() { return m_process.readAll(); }
    QList<QJsonObject> seen;

private:
    QProcess m_process;
    QByteArray m_text;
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
        {{QStringLiteral("--bogus")}, QStringLiteral("x"), 2},
        {{QStringLiteral("--json")}, QStringLiteral("x"), 2},  // no --email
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
        if (!QFile::exists(programPath(QLatin1String(r.program))))
            continue;  // a build without the windows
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

// What a buddy writes reaches the terminal as text: an escape sequence, a bell or a carriage
// return is shown escaped, never acted on; a line break in the message stays a line break. In
// JSON mode the text is the message itself.
TEST_F(CliTest, TextModeShowsControlCharactersEscapedAndKeepsLineBreaks)
{
    const parloo::sim::World world = sim.world();
    const parloo::sim::Account a = world.accounts.at(0);
    const parloo::sim::Account *b = world.findByEmail(QStringLiteral("friend@example.com"));
    ASSERT_TRUE(b);
    const QString message =
        QStringLiteral("red \x1b[31mX\x1b[0m bell\x07 \u202Eevil first\nsecond");
    Cli text(dir.path(), a.email, a.password, false);
    ASSERT_FALSE(text.waitText("BuddyListReady").isEmpty());
    ASSERT_TRUE(sim.waitForHeldPoll(a.id, 10s));
    ASSERT_TRUE(sim.injectMessage(b->id, a.id, message));
    const QByteArray shown = text.waitText("second");
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains('\x1b'));
    EXPECT_FALSE(shown.contains('\x07'));
    EXPECT_FALSE(shown.contains("\u202E"));
    EXPECT_TRUE(shown.contains("red \\x1b[31mX\\x1b[0m bell\\x07 \\u{202e}evil first\nsecond"))
        << shown.toStdString();
    text.send("/quit");
    EXPECT_EQ(text.exitCode(), 0);

    Cli json(dir.path(), a.email, a.password);
    ASSERT_FALSE(json.waitEvent(QStringLiteral("BuddyListReady")).isEmpty());
    ASSERT_TRUE(sim.waitForHeldPoll(a.id, 10s));
    ASSERT_TRUE(sim.injectMessage(b->id, a.id, message));
    EXPECT_EQ(json.waitEvent(QStringLiteral("MessageArrived"))
                  .value(QStringLiteral("text"))
                  .toString()
                  .toStdU16String(),
              message.toStdU16String());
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
