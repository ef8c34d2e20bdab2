#include "ui/common/SoundModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

#ifndef PARLOO_MODULES_INSTALL_DIR
#define PARLOO_MODULES_INSTALL_DIR "/usr/local/lib/parloo/modules"
#endif
// The modules folder as seen from the folder of the installed executables.
#ifndef PARLOO_MODULES_FROM_BIN_DIR
#define PARLOO_MODULES_FROM_BIN_DIR "../lib/parloo/modules"
#endif

namespace parloo {

std::unique_ptr<SoundPlayer> LoadSoundPlayer()
{
    const QString name = QLatin1String(kSoundModuleName);
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString places[] = {
        exeDir + u'/' + name,  // a build tree
        exeDir + QStringLiteral("/" PARLOO_MODULES_FROM_BIN_DIR "/") + name,
        QStringLiteral(PARLOO_MODULES_INSTALL_DIR "/") + name,
    };
    for (const QString &path : places) {
        if (!QFileInfo(path).isFile())
            continue;
        // Never unloaded: the players it makes live in it.
        QLibrary module(path);
        if (const auto make = reinterpret_cast<NewSoundPlayer>(module.resolve(kNewSoundPlayer)))
            return std::unique_ptr<SoundPlayer>(make());
        std::fprintf(stderr, "parloo: %s: %s\n", qPrintable(path),
                     qPrintable(module.errorString()));
        return nullptr;
    }
    std::fprintf(stderr, "parloo: no %s beside the program: sounds are off\n", kSoundModuleName);
    return nullptr;
}

}  // namespace parloo
