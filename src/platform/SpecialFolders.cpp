/*
 * Resolves the application's folders as paths ending in exactly one slash. The program folder is
 * found by looking for a Langs directory beside the executable, then in the data folder relative
 * to it, then at the fixed install prefix.
 */
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef PARLOO_DATA_INSTALL_DIR
#define PARLOO_DATA_INSTALL_DIR "/usr/local/share/parloo"
#endif
// The data folder as seen from the folder of the installed executables.
#ifndef PARLOO_DATA_FROM_BIN_DIR
#define PARLOO_DATA_FROM_BIN_DIR "../share/parloo"
#endif

namespace parloo {

namespace {
QString withSeparator(const QString &dir)
{
    // cleanPath removes duplicate and trailing slashes, so exactly one is added back: "/a//b/"
    // becomes "/a/b/".
    QString d = QDir::cleanPath(dir);
    if (!d.endsWith(u'/'))
        d += u'/';
    return d;
}
}  // namespace

QString ExecutablePath()
{
    // /proc/self/exe works before (and without) a QCoreApplication.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramFolderFor(const QString &executablePath)
{
    const auto holdsLangs = [](const QString &dir) {
        return QFileInfo(dir + QStringLiteral("/Langs")).isDir();
    };
    if (!executablePath.isEmpty()) {
        const QString exeDir = QFileInfo(executablePath).absolutePath();
        if (holdsLangs(exeDir))
            return withSeparator(exeDir);
        // For /opt/p/bin/parloo this tests /opt/p/bin/../share/parloo, which withSeparator cleans
        // to /opt/p/share/parloo/.
        const QString installed = exeDir + QStringLiteral("/" PARLOO_DATA_FROM_BIN_DIR);
        if (holdsLangs(installed))
            return withSeparator(installed);
    }
    // Returned without checking, so an empty executable path still gets a folder.
    return withSeparator(QStringLiteral(PARLOO_DATA_INSTALL_DIR));
}

QString ProgramFolder() { return ProgramFolderFor(ExecutablePath()); }

QString ConfigFolder()
{
    return withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Parloo for Facebook"));
}

QString DataFolder()
{
    return withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Parloo For FaceBook"));
}

}  // namespace parloo
