#pragma once
// What the fuzz targets share: the input as text the way the client gets it, and a check that
// aborts (so the fuzzer saves the input) when a property does not hold.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace parloo::fuzz {

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Network answers reach the parsers as decoded text; UTF-8 keeps the seeds readable.
inline QString Text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

[[noreturn]] inline void Fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "property failed: %s\n%s\n", what, qPrintable(detail.left(2000)));
    std::abort();
}

inline void Check(bool ok, const char *what, const QString &detail = QString())
{
    if (!ok)
        Fail(what, detail);
}

}  // namespace parloo::fuzz
