#pragma once
// Secrets (the account password, the proxy password) kept outside the settings file.
#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace QKeychain {
class Job;
}

namespace parloo {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The secret under the key; nothing when it is absent or the store cannot be reached.
    virtual std::optional<QString> read(const QString &key) = 0;
    // False when the secret was not stored (the store cannot be reached or refused it).
    virtual bool write(const QString &key, const QString &secret) = 0;
    // True when the key is absent afterwards.
    virtual bool remove(const QString &key) = 0;
};

// The system's credential store (Secret Service) through QtKeychain. The calls wait for the
// answer on a local event loop, so they need a QCoreApplication; without one, or without a
// reachable service, every call fails and nothing is written anywhere.
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Parloo for Facebook"),
                                     int timeoutMs = 20000);
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    bool remove(const QString &key) override;
    // Why the last call failed, for diagnostics; never contains a secret.
    QString lastError() const { return m_lastError; }

private:
    bool finish(std::unique_ptr<QKeychain::Job> &job);

    QString m_service;
    int m_timeoutMs;
    QString m_lastError;
};

// For tests: secrets in memory; `reachable` false behaves like a missing service.
class MemoryCredentialStore : public CredentialStore {
public:
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    bool remove(const QString &key) override;

    void setReachable(bool on);
    QHash<QString, QString> secrets();

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_secrets;
    bool m_reachable = true;
};

}  // namespace parloo
