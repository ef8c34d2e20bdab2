// parloo: the desktop client. One running copy per user: a later start asks the running copy to
// show itself and ends.
#include "app/ApplicationSetup.h"
#include "app/Program.h"
#include "app/StartPictures.h"
#include "i18n/LanguageDetection.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"
#include "ui/common/AccessiblePopups.h"
#include "ui/conversation/StandardPrompts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

namespace {

// --help and --version answer on standard output and exit 0; anything else unknown is a bad
// argument: the usage on standard error and exit 2. Returns -1 to go on.
int handleArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Parloo for Facebook: a desktop client for the web chat."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    // The usage names the program as people type it, not the path it was started by.
    QString usage = parser.helpText();
    usage.replace(0, usage.indexOf(QStringLiteral(" [options]")), QStringLiteral("Usage: parloo"));
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty() ? QStringLiteral("unexpected argument")
                                                           : parser.errorText();
        std::fprintf(stderr, "parloo: %s\n%s", qPrintable(error), qPrintable(usage));
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(usage), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("parloo %s\n", PARLOO_VERSION);
        return 0;
    }
    return -1;
}

}  // namespace

int main(int argc, char **argv)
{
    // --help and --version answer before the application connects to a display, so they work
    // on a terminal without one; the rest waits until Qt has taken its own options (-platform...).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QStringList early{QStringLiteral("-h"), QStringLiteral("--help"),
                            QStringLiteral("--version")};
    for (const QString &a : early) {
        if (arguments.contains(a)) {
            QCoreApplication withoutDisplay(argc, argv);
            return handleArguments(QCoreApplication::arguments());
        }
    }
    QApplication app(argc, argv);
    // Decoded while the settings and the language are read. (Not before the application object:
    // Qt's image readers ask for the plug-in paths, which its construction is still setting up.)
    parloo::StartPictures pictures;
    parloo::InstallAccessiblePopups();  // before the accessibility bus asks for the application
    if (const int rc = handleArguments(QApplication::arguments()); rc >= 0)
        return rc;
    // The window class (X11 WM_CLASS) and the Wayland app id are "parloo", the name of the
    // desktop entry, so that docks and task bars match the windows to the entry and its icon;
    // people read the windows' titles.
    parloo::SetApplicationIdentity();
    parloo::SingleInstance guard;
    switch (guard.acquireOrHandOver()) {
    case parloo::SingleInstance::Start::First:
        break;
    case parloo::SingleInstance::Start::HandedOver:
        return 0;
    case parloo::SingleInstance::Start::NoAnswer:
        std::fputs("parloo: another copy is running and does not answer\n", stderr);
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(false);

    parloo::FileRegistryStore registry(parloo::FileRegistryStore::defaultPath());
    parloo::KeychainCredentialStore credentials;
    parloo::AutostartEntry autostart;
    parloo::QtMessageBoxes boxes;
    parloo::StandardPrompts prompts;
    parloo::Program program(parloo::ProgramEnvironment{
        registry,
        credentials,
        autostart,
        boxes,
        prompts,
        parloo::ConfigFolder(),
        parloo::DataFolder(),
        {parloo::DetectLanguageName(), parloo::DetectCountryName()},
        QCoreApplication::applicationDirPath() + QStringLiteral("/parloo-updater"),
        guard,
        pictures});
    program.start();
    return app.exec();
}
