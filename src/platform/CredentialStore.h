#pragma once
// Secrets (the account password, the proxy password) kept outside the settings file.
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace QKeychain {
class Job;
}

namespace parloo {

// Why the store did not keep what it was given.
enum class CredentialProblem {
    None,
    NoService,  // no secret store runs on this desktop
    NoAnswer,  // the store did not answer in time (a locked keyring waiting for its password)
    Refused,  // the store answered with an error
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The secret under the key; nothing when it is absent or the store cannot be reached.
    virtual std::optional<QString> read(const QString &key) = 0;
    // False when the secret was not stored (the store cannot be reached or refused it).
    virtual bool write(const QString &key, const QString &secret) = 0;
    // True when the key is absent afterwards.
    virtual bool remove(const QString &key) = 0;
    // Waits up to `waitMs` until every change handed over has reached the store (the end of
    // the program). False when some did not in time: they are abandoned.
    virtual bool flush(int waitMs) = 0;
    // Why the last change that did not reach the store failed; None when every change so far
    // did, or is still under way. A change that reaches the store later clears it.
    virtual CredentialProblem lastProblem() = 0;
};

// The system's credential store (Secret Service) through QtKeychain. Every job runs on the
// credential store's thread, in the order the calls were made, so no caller ever runs a nested
// event loop. A read waits for its answer (start-up); a write or a removal is handed over and
// returns at once (a save while the windows are in use never waits for a keyring prompt);
// flush() waits for them at the end. Needs a QCoreApplication; without one, or without a
// reachable service, every call fails and nothing is written anywhere. Going away never waits:
// a change still under way then is abandoned.
class KeychainCredentialStore : public CredentialStore {
public:
    // `readTimeoutMs`: the longest a read waits for its answer.
    explicit KeychainCredentialStore(QString service = QStringLiteral("Parloo for Facebook"),
                                     int readTimeoutMs = 20000);
    ~KeychainCredentialStore() override;
    std::optional<QString> read(const QString &key) override;
    // True when handed over; a failure shows in lastError() and lastProblem() once the job
    // has run.
    bool write(const QString &key, const QString &secret) override;
    bool remove(const QString &key) override;
    bool flush(int waitMs) override;
    CredentialProblem lastProblem() override;
    // Why the last call failed, for diagnostics; never contains a secret.
    QString lastError() const;

private:
    struct Worker;
    // Queues a change on the store's thread; false without one.
    bool handOver(std::function<QKeychain::Job *()> make);

    QString m_service;
    int m_timeoutMs;
    std::shared_ptr<Worker> m_worker;
};

// For tests: secrets in memory; `reachable` false behaves like a missing service.
class MemoryCredentialStore : public CredentialStore {
public:
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    bool remove(const QString &key) override;
    bool flush(int) override { return true; }
    // NoService after a change refused because the store is unreachable.
    CredentialProblem lastProblem() override;

    void setReachable(bool on);
    QHash<QString, QString> secrets();

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_secrets;
    bool m_reachable = true;
    CredentialProblem m_problem = CredentialProblem::None;
};

}  // namespace parloo
