// parloo-cli: the chat client in a terminal, over the same core as the desktop client.
//   parloo-cli [--config-dir DIR] [--data-dir DIR] [--json] [--retry] --email ADDRESS
//   parloo-cli --help | --version
// The password comes from PARLOO_PASSWORD, else from a prompt without echo.
#include "cli/CliFrontEnd.h"

#include "platform/NetworkWatch.h"
#include "platform/PrivateFiles.h"
#include "protocol/Channel.h"
#include "platform/SpecialFolders.h"
#include "productweb/PublicAddress.h"
#include "session/Endpoints.h"
#include "protocol/SignIn.h"
#include "protocol/Workers.h"
#include "session/Session.h"
#include "settings/Options.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

// To standard output when asked for with --help, else to standard error.
void usage(FILE *to)
{
    std::fputs("usage: parloo-cli [--config-dir DIR] [--data-dir DIR] [--json] [--retry] "
               "--email ADDRESS\n"
               "       parloo-cli --help | --version\n"
               "The password is read from PARLOO_PASSWORD, else asked for without echo.\n"
               "--retry signs in again after a lost or expired session instead of exiting.\n",
               to);
}

// The password from PARLOO_PASSWORD, which is then removed from the environment and its text
// overwritten, so that neither this process's environment nor anything it starts shows it.
QString takePasswordFromEnvironment()
{
    const char *name = "PARLOO_PASSWORD";
    // The QString is built before the bytes are zeroed, so the returned password outlives the
    // wipe.
    const QString password = qEnvironmentVariable(name);
    if (char *value = std::getenv(name))
        std::memset(value, 0, std::strlen(value));
    unsetenv(name);
    return password;
}

QString promptPassword()
{
    // The terminal is used rather than standard input, so the prompt works when input is
    // redirected; without a controlling terminal the result is empty and main reports that no
    // password was given.
    FILE *tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return QString();
    std::fputs("Password: ", tty);
    std::fflush(tty);
    termios old{};
    const int fd = fileno(tty);
    // Echo is turned off only when the terminal's settings can be read; TCSAFLUSH also drops any
    // input typed before the prompt.
    const bool haveTerm = tcgetattr(fd, &old) == 0;
    if (haveTerm) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    char buf[1024];
    QString password;
    // At most 1023 characters are read; trailing CR and LF are removed, so "secret\r\n" gives
    // "secret".
    if (std::fgets(buf, sizeof buf, tty)) {
        password = QString::fromLocal8Bit(buf);
        while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
            password.chop(1);
    }
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead
    // stores.
    volatile char *wipe = buf;
    for (size_t i = 0; i < sizeof buf; ++i)
        wipe[i] = 0;
    if (haveTerm)
        tcsetattr(fd, TCSAFLUSH, &old);
    // The user's Enter was not echoed, so a line break is written after echo is restored.
    std::fputs("\n", tty);
    std::fclose(tty);
    return password;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString configDir, dataDir, email;
    bool json = false;
    bool retry = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Takes the next argument as the option's value; false when none is left or it is empty,
        // so "--email" given last is a usage error.
        auto value = [&](QString &target) {
            if (i + 1 >= args.size())
                return false;
            target = args.at(++i);
            return !target.isEmpty();
        };
        // --help and --version end the program wherever they appear, before the required email is
        // checked.
        if (a == QLatin1String("--help")) {
            usage(stdout);
            return parloo::kExitOk;
        }
        if (a == QLatin1String("--version")) {
            std::fputs("parloo-cli " PARLOO_VERSION "\n", stdout);
            return parloo::kExitOk;
        }
        bool ok = true;
        if (a == QLatin1String("--json"))
            json = true;
        else if (a == QLatin1String("--retry"))
            retry = true;
        else if (a == QLatin1String("--config-dir"))
            ok = value(configDir);
        else if (a == QLatin1String("--data-dir"))
            ok = value(dataDir);
        else if (a == QLatin1String("--email"))
            ok = value(email);
        else
            ok = false;
        if (!ok) {
            usage(stderr);
            return parloo::kExitBadArguments;
        }
    }
    // An email address is required.
    if (email.isEmpty()) {
        usage(stderr);
        return parloo::kExitBadArguments;
    }
    if (configDir.isEmpty())
        configDir = parloo::ConfigFolder();
    // The data folder is created before sign-in.
    if (!dataDir.isEmpty())
        parloo::MakePrivateFolder(dataDir);

    // The environment wins; the prompt is used only when PARLOO_PASSWORD is unset or empty.
    QString password = takePasswordFromEnvironment();
    if (password.isEmpty())
        password = promptPassword();
    if (password.isEmpty()) {
        std::fputs("parloo-cli: no password given\n", stderr);
        return parloo::kExitBadArguments;
    }

    parloo::LoadEndpoints(configDir);

    parloo::CliFrontEnd front(json, stdout);
    front.setInput(STDIN_FILENO);
    if (retry)
        front.setRetry(email, password);
    // Back on the network or awake again: reconnect now, not after the back-off.
    parloo::NetworkWatch network([&front] {
        parloo::NetworkBack();
        front.retryNow();
    });
    // The front end is registered as the session's window; it is cleared after the workers are
    // joined and before front is destroyed.
    parloo::Session.MainWindow = &front;

    // Runs once the event loop has started, so the address lookup and sign-in happen inside
    // app.exec(); the email and password are captured by value.
    QTimer::singleShot(0, &front, [&front, email, password] {
        const QString address = parloo::LookUpPublicAddress();
        // Without a public address, a no-connection event is emitted and the program ends with the
        // sign-in failure code.
        if (address.isEmpty()) {
            front.emitEvent(
                QString::fromLatin1(parloo::NotificationName(parloo::Notify::NoConnection)));
            front.finish(parloo::kExitSignInFailed);
            return;
        }
        parloo::Demographics.PublicIP = address.trimmed();
        parloo::BeginSignIn(email, password);
    });

    const int code = app.exec();
    // Worker threads are joined before the front end and session state they may reach go away.
    parloo::JoinAllWorkers();
    parloo::Session.MainWindow = nullptr;
    return code;
}
