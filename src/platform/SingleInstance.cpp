#include "platform/SingleInstance.h"

#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace parloo {

SingleInstance::SingleInstance(QString lockPath) : m_path(std::move(lockPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = ConfigFolder();
    return QDir(dir).filePath(QStringLiteral("PRLFB_instance"));
}

bool SingleInstance::acquire()
{
    if (m_lock && m_lock->isLocked())
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_path);
    // A lock older than this is only taken over when its owner is gone (QLockFile checks
    // the process id), so 0 = never by age alone.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

}  // namespace parloo
