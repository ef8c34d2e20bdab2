/*
 * Gives the user's folder and files owner-only permissions.
 */
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parloo {

bool MakePrivateFolder(const QString &folder)
{
    // mkpath also succeeds on an existing folder, so an old folder is tightened as well.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
}

bool MakePrivateFile(const QString &path)
{
    return QFileInfo(path).isFile() &&
           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace parloo
