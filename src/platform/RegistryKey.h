#pragma once
// One open key of a RegistryStore, with typed reads and writes. A read whose value is absent
// or stored with another type than asked for gives nothing, so each caller keeps its default.
// Closing the key (or destroying it) makes its writes durable.
#include "platform/RegistryStore.h"

#include <QDate>
#include <optional>

namespace parloo {

class RegistryKey {
public:
    explicit RegistryKey(RegistryStore &store) : m_store(store) {}
    ~RegistryKey() { closeKey(); }
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    // With create false the key must exist already.
    bool openKey(const QString &path, bool create);
    bool openKeyReadOnly(const QString &path);
    bool isOpen() const { return m_open; }
    bool keyExists(const QString &path) { return m_store.keyExists(path); }
    // Commits what was written; false when the writes could not be kept.
    bool closeKey();

    bool valueExists(const QString &name);
    std::optional<bool> readBool(const QString &name);  // any non-zero DWORD is true
    std::optional<int32_t> readInteger(const QString &name);
    std::optional<QString> readString(const QString &name);
    // An 8-byte double counting days since 30 December 1899; the date part only.
    std::optional<QDate> readDate(const QString &name);

    void writeBool(const QString &name, bool v);
    void writeInteger(const QString &name, int32_t v);
    void writeString(const QString &name, const QString &v);
    void writeDate(const QString &name, const QDate &d);
    bool deleteValue(const QString &name);

private:
    void write(const QString &name, const RegistryValue &v);

    RegistryStore &m_store;
    QString m_path;
    bool m_open = false;
    bool m_writable = false;
    bool m_written = false;
};

// The registry's date form: days since 30 December 1899 as a little-endian IEEE double.
QByteArray EncodeRegistryDate(const QDate &d);
std::optional<QDate> DecodeRegistryDate(const QByteArray &bytes);

}  // namespace parloo
