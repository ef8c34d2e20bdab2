#include "platform/CredentialStore.h"

#include "platform/ThreadMailbox.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <qt6keychain/keychain.h>

namespace parloo {

namespace {

// The thread every keychain job runs on, with an event loop of its own. One for the process:
// the Secret Service library keeps state bound to the thread that first used it. It is stopped
// and joined when the application object goes.
class KeychainThread {
public:
    static KeychainThread *instance()
    {
        static std::mutex lock;
        std::lock_guard guard(lock);
        if (!s_instance && QCoreApplication::instance()) {
            s_instance = new KeychainThread;
            qAddPostRoutine([] {
                delete s_instance;
                s_instance = nullptr;
            });
        }
        return s_instance;
    }

    void post(std::function<void()> f)
    {
        m_mailbox->post(std::move(f));
    }
    QObject *context() const { return m_mailbox; }

private:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("credential store"));
        m_thread.start();
        m_mailbox = new ThreadMailbox;
        m_mailbox->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_mailbox, &QObject::deleteLater);
        // Without a session bus address both the Secret Service library and Qt's own D-Bus
        // connection (the accessibility bridge's) start a bus on demand, and two such starts
        // at the same moment wait out a timeout of seconds. Qt's connection is made first,
        // before any job: the library then finds the bus it started.
        post([] { QDBusConnection::sessionBus(); });
    }
    ~KeychainThread()
    {
        m_thread.quit();
        m_thread.wait();
    }

    static inline KeychainThread *s_instance = nullptr;
    QThread m_thread;
    ThreadMailbox *m_mailbox = nullptr;
};

}  // namespace

namespace {
CredentialProblem problemOf(const QKeychain::Job &job)
{
    if (job.error() == QKeychain::NoBackendAvailable)
        return CredentialProblem::NoService;
    // The Secret Service library reports a missing service as a D-Bus error of its own.
    const QString why = job.errorString();
    if (why.contains(QLatin1String("org.freedesktop.secrets")) ||
        why.contains(QLatin1String("ServiceUnknown")))
        return CredentialProblem::NoService;
    return CredentialProblem::Refused;
}
}  // namespace

// What a store shares with its jobs, which may finish after the store is gone.
struct KeychainCredentialStore::Worker {
    std::mutex mutex;
    std::condition_variable idle;
    int pending = 0;
    QString lastError;
    CredentialProblem problem = CredentialProblem::None;

    // Runs the job on the keychain thread; `done` gets the finished job there.
    static void submit(const std::shared_ptr<Worker> &self, std::function<QKeychain::Job *()> make,
                       std::function<void(QKeychain::Job &)> done)
    {
        KeychainThread *thread = KeychainThread::instance();
        {
            std::lock_guard lock(self->mutex);
            ++self->pending;
        }
        thread->post([self, thread, make = std::move(make), done = std::move(done)] {
            QKeychain::Job *job = make();
            // Never let QtKeychain fall back to a plain-text file when no service is there.
            job->setInsecureFallback(false);
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, thread->context(), [self, done, job] {
                done(*job);
                {
                    std::lock_guard lock(self->mutex);
                    if (job->error() != QKeychain::NoError &&
                        job->error() != QKeychain::EntryNotFound) {
                        self->lastError = job->errorString();
                        self->problem = problemOf(*job);
                    } else if (!qobject_cast<QKeychain::ReadPasswordJob *>(job)) {
                        self->problem = CredentialProblem::None;
                    }
                    --self->pending;
                }
                self->idle.notify_all();
            });
            job->start();
        });
    }
};

KeychainCredentialStore::KeychainCredentialStore(QString service, int readTimeoutMs)
    : m_service(std::move(service)), m_timeoutMs(readTimeoutMs)
{
    if (KeychainThread::instance())
        m_worker = std::make_shared<Worker>();
}

KeychainCredentialStore::~KeychainCredentialStore() = default;

QString KeychainCredentialStore::lastError() const
{
    if (!m_worker)
        return QStringLiteral("no QCoreApplication");
    std::lock_guard lock(m_worker->mutex);
    return m_worker->lastError;
}

std::optional<QString> KeychainCredentialStore::read(const QString &key)
{
    if (!m_worker)
        return std::nullopt;
    struct Answer {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::optional<QString> value;
    };
    auto answer = std::make_shared<Answer>();
    const QString service = m_service;
    Worker::submit(
        m_worker,
        [service, key] {
            auto *job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        },
        [answer](QKeychain::Job &job) {
            std::lock_guard lock(answer->mutex);
            if (job.error() == QKeychain::NoError)
                answer->value = static_cast<QKeychain::ReadPasswordJob &>(job).textData();
            answer->done = true;
            answer->cv.notify_all();
        });
    std::unique_lock lock(answer->mutex);
    // On a time-out the job still ends on the store's thread; its late answer goes nowhere.
    if (!answer->cv.wait_for(lock, std::chrono::milliseconds(m_timeoutMs),
                             [&] { return answer->done; })) {
        std::lock_guard errorLock(m_worker->mutex);
        m_worker->lastError = QStringLiteral("no answer from the credential store");
        m_worker->problem = CredentialProblem::NoAnswer;
        return std::nullopt;
    }
    return answer->value;
}

bool KeychainCredentialStore::handOver(std::function<QKeychain::Job *()> make)
{
    if (!m_worker)
        return false;
    Worker::submit(m_worker, std::move(make), [](QKeychain::Job &) {});
    return true;
}

bool KeychainCredentialStore::write(const QString &key, const QString &secret)
{
    return handOver([service = m_service, key, secret] {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(secret);
        return job;
    });
}

bool KeychainCredentialStore::remove(const QString &key)
{
    return handOver([service = m_service, key] {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        return job;
    });
}

bool KeychainCredentialStore::flush(int waitMs)
{
    if (!m_worker)
        return true;
    std::unique_lock lock(m_worker->mutex);
    if (m_worker->idle.wait_for(lock, std::chrono::milliseconds(waitMs),
                                [&] { return m_worker->pending == 0; }))
        return true;
    m_worker->lastError = QStringLiteral("no answer from the credential store");
    m_worker->problem = CredentialProblem::NoAnswer;
    return false;
}

CredentialProblem KeychainCredentialStore::lastProblem()
{
    if (!m_worker)
        return CredentialProblem::NoService;
    std::lock_guard lock(m_worker->mutex);
    return m_worker->problem;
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
    m_problem = m_reachable ? CredentialProblem::None : CredentialProblem::NoService;
    if (!m_reachable)
        return false;
    m_secrets.insert(key, secret);
    return true;
}

CredentialProblem MemoryCredentialStore::lastProblem()
{
    std::lock_guard lock(m_mutex);
    return m_problem;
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
