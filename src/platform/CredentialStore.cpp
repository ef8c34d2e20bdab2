#include "platform/CredentialStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace parloo {

namespace {

// Runs a QtKeychain job to its end on a local event loop. False on a time-out: the job's
// answer may still come later (a keyring prompt answered late), so the job is then left
// alive to delete itself when it finishes, rather than being destroyed under the reply.
bool runJob(std::unique_ptr<QKeychain::Job> &job, int timeoutMs)
{
    if (!QCoreApplication::instance())
        return false;
    job->setAutoDelete(false);
    // Never let QtKeychain fall back to a plain-text file when no service is there.
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    job->start();
    if (!finished)
        loop.exec();
    if (!finished) {
        QObject::disconnect(job.get(), &QKeychain::Job::finished, &loop, nullptr);
        job.release()->setAutoDelete(true);
    }
    return finished;
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{}

bool KeychainCredentialStore::finish(std::unique_ptr<QKeychain::Job> &job)
{
    if (!runJob(job, m_timeoutMs)) {
        m_lastError = QCoreApplication::instance()
                          ? QStringLiteral("no answer from the credential store")
                          : QStringLiteral("no QCoreApplication");
        return false;
    }
    m_lastError = job->error() == QKeychain::NoError ? QString() : job->errorString();
    return job->error() == QKeychain::NoError;
}

std::optional<QString> KeychainCredentialStore::read(const QString &key)
{
    auto *read = new QKeychain::ReadPasswordJob(m_service);
    std::unique_ptr<QKeychain::Job> job(read);
    read->setKey(key);
    if (!finish(job))
        return std::nullopt;
    return read->textData();
}

bool KeychainCredentialStore::write(const QString &key, const QString &secret)
{
    auto *write = new QKeychain::WritePasswordJob(m_service);
    std::unique_ptr<QKeychain::Job> job(write);
    write->setKey(key);
    write->setTextData(secret);
    return finish(job);
}

bool KeychainCredentialStore::remove(const QString &key)
{
    auto *remove = new QKeychain::DeletePasswordJob(m_service);
    std::unique_ptr<QKeychain::Job> job(remove);
    remove->setKey(key);
    return finish(job) || (job && job->error() == QKeychain::EntryNotFound);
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
