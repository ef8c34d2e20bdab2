/*
 * Works on one RegistryStore path as an open key: openKey or openKeyReadOnly sets the path and
 * mode, typed reads and writes go to the store under that path, and closeKey commits the store
 * only when something was created, written or deleted. Opening another key closes the current one
 * first, committing its writes.
 */
#include "platform/RegistryKey.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace parloo {

namespace {
const QDate kDateOrigin(1899, 12, 30);
}

QByteArray EncodeRegistryDate(const QDate &d)
{
    // Example: 1 January 1900 is 2 days after the origin, the double 2.0, whose bits
    // 0x4000000000000000 go out lowest byte first as 00 00 00 00 00 00 00 40.
    const double days = double(kDateOrigin.daysTo(d));
    uint64_t bits = std::bit_cast<uint64_t>(days);
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = char((bits >> (8 * i)) & 0xFF);
    return out;
}

std::optional<QDate> DecodeRegistryDate(const QByteArray &bytes)
{
    if (bytes.size() != 8)
        return std::nullopt;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(uint8_t(bytes[i])) << (8 * i);
    const double days = std::bit_cast<double>(bits);
    // Beyond a few million years either way the value is not a date.
    if (!std::isfinite(days) || std::fabs(days) > 1e9)
        return std::nullopt;
    // A fraction of a day is a time; floor keeps the date, so -0.5 gives 29 December 1899, not the
    // origin.
    return kDateOrigin.addDays(qint64(std::floor(days)));
}

bool RegistryKey::openKey(const QString &path, bool create)
{
    closeKey();
    if (!m_store.keyExists(path)) {
        if (!create)
            return false;
        m_store.createKey(path);
        // A new key counts as a write, so closing commits it even when no value follows.
        m_written = true;
    }
    m_path = path;
    m_open = true;
    m_writable = true;
    return true;
}

bool RegistryKey::openKeyReadOnly(const QString &path)
{
    closeKey();
    if (!m_store.keyExists(path))
        return false;
    m_path = path;
    m_open = true;
    m_writable = false;
    return true;
}

bool RegistryKey::closeKey()
{
    bool ok = true;
    // The state is reset even when the commit fails, so the key is closed either way.
    if (m_written)
        ok = m_store.commit();
    m_open = m_writable = m_written = false;
    m_path.clear();
    return ok;
}

bool RegistryKey::valueExists(const QString &name)
{
    return m_open && m_store.value(m_path, name).has_value();
}

std::optional<bool> RegistryKey::readBool(const QString &name)
{
    auto v = readInteger(name);
    if (!v)
        return std::nullopt;
    return *v != 0;
}

std::optional<int32_t> RegistryKey::readInteger(const QString &name)
{
    if (!m_open)
        return std::nullopt;
    auto v = m_store.value(m_path, name);
    if (!v || v->type != RegistryType::Dword)
        return std::nullopt;
    // DWORDs are stored unsigned: 0xFFFFFFFF reads as -1, the same bits that writeInteger stores
    // for -1.
    return int32_t(v->dword);
}

std::optional<QString> RegistryKey::readString(const QString &name)
{
    if (!m_open)
        return std::nullopt;
    auto v = m_store.value(m_path, name);
    if (!v || v->type != RegistryType::String)
        return std::nullopt;
    return v->text;
}

std::optional<QDate> RegistryKey::readDate(const QString &name)
{
    if (!m_open)
        return std::nullopt;
    auto v = m_store.value(m_path, name);
    if (!v || v->type != RegistryType::Binary)
        return std::nullopt;
    return DecodeRegistryDate(v->bytes);
}

void RegistryKey::write(const QString &name, const RegistryValue &v)
{
    // Writes to a closed or read-only key are dropped without notice.
    if (!m_open || !m_writable)
        return;
    m_store.setValue(m_path, name, v);
    m_written = true;
}

void RegistryKey::writeBool(const QString &name, bool v)
{
    write(name, RegistryValue::fromDword(v ? 1 : 0));
}
void RegistryKey::writeInteger(const QString &name, int32_t v)
{
    write(name, RegistryValue::fromDword(uint32_t(v)));
}
void RegistryKey::writeString(const QString &name, const QString &v)
{
    write(name, RegistryValue::fromString(v));
}
void RegistryKey::writeDate(const QString &name, const QDate &d)
{
    write(name, RegistryValue::fromBinary(EncodeRegistryDate(d)));
}

bool RegistryKey::deleteValue(const QString &name)
{
    if (!m_open || !m_writable)
        return false;
    const bool removed = m_store.deleteValue(m_path, name);
    // Only an actual removal makes the close commit.
    m_written = m_written || removed;
    return removed;
}

}  // namespace parloo
