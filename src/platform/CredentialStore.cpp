#include "platform/CredentialStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace parloo {

namespace {

// Runs a QtKeychain job to its end on a local event loop. False on a time-out.
bool runJob(QKeychain::Job &job, int timeoutMs)
{
    if (!QCoreApplication::instance())
        return false;
    job.setAutoDelete(false);
    // Never let QtKeychain fall back to a plain-text file when no service is there.
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    job.start();
    if (!finished)
        loop.exec();
    return finished;
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

bool KeychainCredentialStore::finish(QKeychain::Job &job)
{
    if (!runJob(job, m_timeoutMs)) {
        m_lastError = QCoreApplication::instance() ? QStringLiteral("no answer from the credential store")
                                                   : QStringLiteral("no QCoreApplication");
        return false;
    }
    m_lastError = job.error() == QKeychain::NoError ? QString() : job.errorString();
    return job.error() == QKeychain::NoError;
}

std::optional<QString> KeychainCredentialStore::read(const QString &key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    if (!finish(job))
        return std::nullopt;
    return job.textData();
}

bool KeychainCredentialStore::write(const QString &key, const QString &secret)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(secret);
    return finish(job);
}

bool KeychainCredentialStore::remove(const QString &key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    return finish(job) || job.error() == QKeychain::EntryNotFound;
}

std::optional<QString> MemoryCredentialStore::read(const QString &key)
{
    std::lock_guard lock(m_mutex);
    if (!m_reachable || !m_secrets.contains(key))
        return std::nullopt;
    return m_secrets.value(key);
}

bool MemoryCredentialStore::write(const QString &key, const QString &secret)
{
    std::lock_guard lock(m_mutex);
    if (!m_reachable)
        return false;
    m_secrets.insert(key, secret);
    return true;
}

bool MemoryCredentialStore::remove(const QString &key)
{
    std::lock_guard lock(m_mutex);
    if (!m_reachable)
        return false;
    m_secrets.remove(key);
    return true;
}

void MemoryCredentialStore::setReachable(bool on)
{
    std::lock_guard lock(m_mutex);
    m_reachable = on;
}

QHash<QString, QString> MemoryCredentialStore::secrets()
{
    std::lock_guard lock(m_mutex);
    return m_secrets;
}

}  // namespace parloo
