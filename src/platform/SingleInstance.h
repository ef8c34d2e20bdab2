#pragma once
// One running copy per user: a lock file named "PRLFB_instance" in the user's runtime folder
// (the config folder when there is none), and beside it a local socket on which the running copy
// hears every later start. The lock lives as long as this object.
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace parloo {

class SingleInstance {
public:
    explicit SingleInstance(QString lockPath = defaultLockPath());
    ~SingleInstance();
    static QString defaultLockPath();
    // The running copy's socket: the lock's path with ".socket" added.
    QString socketPath() const;

    // True when this process now holds the lock; false when another running copy holds it.
    // A lock left behind by a crashed copy is taken over.
    bool acquire();

    enum class Start {
        First,  // this process holds the lock: it is the running copy now
        HandedOver,  // the running copy took the wish to be shown and has shown itself
        NoAnswer,  // another copy holds the lock and answered nothing within the wait
    };
    // A start of the program. When another copy runs, the wish to be shown goes to it over the
    // socket, and it answers once it has done so. A copy in the middle of exiting no longer
    // listens, and lets the lock go when it ends: the start waits for that, up to `waitMs`, and
    // then takes the lock.
    Start acquireOrHandOver(int waitMs = 5000);

    // The running copy: `wish` runs on this thread's event loop for every later start, before
    // that start is answered.
    void listen(std::function<void()> wish);
    // The copy is ending: later starts get no answer and wait for the lock to be free.
    void stopListening();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace parloo
