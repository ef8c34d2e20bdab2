#include "platform/SingleInstance.h"

#include "platform/SpecialFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace parloo {

namespace {
// What a later start asks and what the running copy answers, one line each.
constexpr char kWish[] = "show";
constexpr char kShown[] = "shown";
// Longer than any wish: a client that sends more without a line end is dropped.
constexpr qint64 kMaxLine = 64;
}  // namespace

SingleInstance::SingleInstance(QString lockPath) : m_path(std::move(lockPath)) {}

SingleInstance::~SingleInstance() { stopListening(); }

QString SingleInstance::defaultLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = ConfigFolder();
    return QDir(dir).filePath(QStringLiteral("PRLFB_instance"));
}

QString SingleInstance::socketPath() const { return m_path + QStringLiteral(".socket"); }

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

SingleInstance::Start SingleInstance::acquireOrHandOver(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (acquire())
            return Start::First;
        QLocalSocket copy;
        copy.connectToServer(socketPath());
        if (copy.waitForConnected(int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)))) {
            copy.write(QByteArray(kWish) + '\n');
            copy.waitForBytesWritten(1000);
            // A copy whose interface is busy answers late; one that is exiting closes the
            // connection unanswered.
            while (!copy.canReadLine() && copy.state() == QLocalSocket::ConnectedState &&
                   !deadline.hasExpired())
                copy.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            if (copy.canReadLine() && copy.readLine(kMaxLine).trimmed() == kShown)
                return Start::HandedOver;
        }
        if (deadline.hasExpired())
            return acquire() ? Start::First : Start::NoAnswer;
        QThread::msleep(50);  // the exiting copy has not let the lock go yet
    }
}

void SingleInstance::listen(std::function<void()> wish)
{
    stopListening();
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a copy that crashed: the lock is ours, so no copy listens on it.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        m_server.reset();
        return;
    }
    QLocalServer *server = m_server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, wish] {
        while (QLocalSocket *start = server->nextPendingConnection()) {
            QObject::connect(start, &QLocalSocket::disconnected, start, &QObject::deleteLater);
            QObject::connect(start, &QLocalSocket::readyRead, start, [start, wish] {
                if (!start->canReadLine()) {
                    if (start->bytesAvailable() > kMaxLine)
                        start->abort();
                    return;
                }
                if (start->readLine(kMaxLine).trimmed() == kWish) {
                    wish();
                    start->write(QByteArray(kShown) + '\n');
                    start->flush();
                }
                start->disconnectFromServer();
            });
        }
    });
}

void SingleInstance::stopListening()
{
    // Closing the server removes its socket file; the connections it accepted go with it.
    m_server.reset();
}

}  // namespace parloo
