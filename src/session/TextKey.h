#pragma once
// Keys for the hash tables a poll of thousands of buddies fills and reads. Qt's own string hash
// is seeded per process and, on this platform's build, costs about 250 ns for a short id;
// a poll reads such tables several times per buddy. These keys hash the text inline, eight bytes
// at a time, starting from Qt's seed, and compare as Qt's strings do (code unit by code unit)
// without a call into the library.
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>

namespace parloo {

inline size_t QuickTextHash(QStringView text, size_t seed) noexcept
{
    // Each word mixed in by a multiplication and a rotation, the whole finished by the 64-bit
    // finaliser of MurmurHash3, so that the low bits a table uses depend on every character.
    constexpr std::uint64_t k1 = 0x87c37b91114253d5ull;
    constexpr std::uint64_t k2 = 0x4cf5ad432745937full;
    const auto *p = reinterpret_cast<const unsigned char *>(text.utf16());
    size_t bytes = size_t(text.size()) * sizeof(char16_t);
    std::uint64_t h = std::uint64_t(seed) ^ (std::uint64_t(bytes) * k2);
    const auto mix = [&h](std::uint64_t w) {
        w *= k1;
        w = (w << 31) | (w >> 33);
        h ^= w * k2;
        h = ((h << 27) | (h >> 37)) * 5 + 0x52dce729;
    };
    for (; bytes >= 8; bytes -= 8, p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        mix(w);
    }
    if (bytes > 0) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, bytes);
        mix(w);
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return size_t(h);
}

inline bool SameText(QStringView a, QStringView b) noexcept
{
    return a.size() == b.size() &&
           (a.size() == 0 || a.utf16() == b.utf16() ||
            std::memcmp(a.utf16(), b.utf16(), size_t(a.size()) * sizeof(char16_t)) == 0);
}

// A view into a text that outlives the table.
struct TextView {
    QStringView text;
    friend bool operator==(TextView a, TextView b) noexcept { return SameText(a.text, b.text); }
};
inline size_t qHash(TextView key, size_t seed = 0) noexcept
{
    return QuickTextHash(key.text, seed);
}

// A view with its hash worked out beforehand (a node keeps the hash of its id): two keys of
// different hashes are told apart without reading their texts.
struct HashedText {
    QStringView text;
    size_t hash = 0;  // QuickTextHash(text, 0)
    friend bool operator==(HashedText a, HashedText b) noexcept
    {
        return a.hash == b.hash && SameText(a.text, b.text);
    }
};
inline size_t qHash(HashedText key, size_t seed = 0) noexcept { return key.hash ^ seed; }

// A text the table holds.
struct TextKey {
    QString text;
    friend bool operator==(const TextKey &a, const TextKey &b) noexcept
    {
        return SameText(a.text, b.text);
    }
};
inline size_t qHash(const TextKey &key, size_t seed = 0) noexcept
{
    return QuickTextHash(key.text, seed);
}

}  // namespace parloo
