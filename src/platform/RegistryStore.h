#pragma once
// A store of keys and typed values standing in for the user's registry hive
// (HKEY_CURRENT_USER). Key paths are relative to the hive ("Software\\Facebook Chat Client");
// key paths and value names are compared without regard to case, as on Windows.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <optional>

namespace parloo {

enum class RegistryType { String = 1, Binary = 3, Dword = 4 };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    uint32_t dword = 0;
    QString text;
    QByteArray bytes;

    static RegistryValue fromDword(uint32_t v) { return {RegistryType::Dword, v, {}, {}}; }
    static RegistryValue fromString(const QString &s) { return {RegistryType::String, 0, s, {}}; }
    static RegistryValue fromBinary(const QByteArray &b)
    {
        return {RegistryType::Binary, 0, {}, b};
    }
    bool operator==(const RegistryValue &o) const;
};

class RegistryStore {
public:
    virtual ~RegistryStore() = default;
    virtual bool keyExists(const QString &key) = 0;
    // Creates the key and every missing parent.
    virtual void createKey(const QString &key) = 0;
    virtual std::optional<RegistryValue> value(const QString &key, const QString &name) = 0;
    // Creates the key when missing. An existing value keeps the spelling of its name.
    virtual void setValue(const QString &key, const QString &name, const RegistryValue &v) = 0;
    virtual bool deleteValue(const QString &key, const QString &name) = 0;
    virtual QStringList valueNames(const QString &key) = 0;
    // Makes the writes so far durable; false when they could not be kept.
    virtual bool commit() = 0;
};

// The keys and values in memory, in creation order. Thread-safe.
class MemoryRegistryStore : public RegistryStore {
public:
    struct Write {
        QString key;
        QString name;
        RegistryType type;
    };

    bool keyExists(const QString &key) override;
    void createKey(const QString &key) override;
    std::optional<RegistryValue> value(const QString &key, const QString &name) override;
    void setValue(const QString &key, const QString &name, const RegistryValue &v) override;
    bool deleteValue(const QString &key, const QString &name) override;
    QStringList valueNames(const QString &key) override;
    bool commit() override;

    QStringList keys();
    // Every setValue since the last clearWriteLog, in call order.
    QList<Write> writeLog();
    void clearWriteLog();
    int commitCount();

    // The registry-export text of the whole store, and its reverse: a line that cannot be
    // read is skipped and every other value still loads.
    QString exportText();
    void importText(const QString &text);

protected:
    struct Entry {
        QString name;
        RegistryValue value;
    };
    struct Key {
        QString path;
        QList<Entry> values;
    };

    static QString normalizeKey(const QString &key);
    Key *findKey(const QString &path);
    Key &ensureKey(const QString &path);
    QString exportTextLocked() const;
    void importTextLocked(const QString &text);

    std::recursive_mutex m_mutex;
    QList<Key> m_keys;
    QList<Write> m_writeLog;
    int m_commits = 0;
    bool m_dirty = false;
};

// The store kept in one file in the registry-export text format. Every commit replaces the
// file atomically, so an interrupted save leaves the previous file whole.
class FileRegistryStore : public MemoryRegistryStore {
public:
    explicit FileRegistryStore(const QString &path);
    // "$XDG_CONFIG_HOME/Parloo for Facebook/registry.reg"
    static QString defaultPath();

    QString path() const { return m_path; }
    bool commit() override;
    std::optional<RegistryValue> value(const QString &key, const QString &name) override;
    bool keyExists(const QString &key) override;

private:
    void load();
    // Takes in changes another program made to the file, when nothing is waiting to be saved.
    void reloadIfChanged();

    QString m_path;
    qint64 m_loadedSize = -1;
    qint64 m_loadedTime = -1;
};

}  // namespace parloo
