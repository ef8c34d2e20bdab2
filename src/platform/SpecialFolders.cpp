#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef PARLOO_DATA_INSTALL_DIR
#define PARLOO_DATA_INSTALL_DIR "/usr/local/share/parloo"
#endif

namespace parloo {

namespace {
QString withSeparator(const QString &dir)
{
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

QString ProgramFolder()
{
    const QString exeDir = QFileInfo(ExecutablePath()).absolutePath();
    if (!exeDir.isEmpty() && QFileInfo(exeDir + QStringLiteral("/Langs")).isDir())
        return withSeparator(exeDir);
    return withSeparator(QStringLiteral(PARLOO_DATA_INSTALL_DIR));
}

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
