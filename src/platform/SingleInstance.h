#pragma once
// One running copy per user: a lock file named "PRLFB_instance" in the user's runtime folder
// (the config folder when there is none). The lock lives as long as this object.
#include <QString>
#include <memory>

class QLockFile;

namespace parloo {

class SingleInstance {
public:
    explicit SingleInstance(QString lockPath = defaultLockPath());
    ~SingleInstance();
    static QString defaultLockPath();

    // True when this process now holds the lock; false when another running copy holds it.
    // A lock left behind by a crashed copy is taken over.
    bool acquire();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

}  // namespace parloo
