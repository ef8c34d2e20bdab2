#pragma once
// Keys for the hash tables a poll of thousands of buddies fills and reads. Qt's own string hash
// is seeded per process and, on this platform's build, costs about 250 ns for a short id;
// a poll reads such tables several times per buddy. These keys hash the text with the standard
// library's hash (about 10 ns) mixed with Qt's seed, and compare as Qt's strings do.
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <functional>
#include <string_view>

namespace parloo {

inline size_t QuickTextHash(QStringView text, size_t seed) noexcept
{
    const std::u16string_view chars(reinterpret_cast<const char16_t *>(text.utf16()),
                                    size_t(text.size()));
    return std::hash<std::u16string_view>{}(chars) ^ seed;
}

// A view into a text that outlives the table.
struct TextView {
    QStringView text;
    friend bool operator==(TextView a, TextView b) noexcept { return a.text == b.text; }
};
inline size_t qHash(TextView key, size_t seed = 0) noexcept
{
    return QuickTextHash(key.text, seed);
}

// A text the table holds.
struct TextKey {
    QString text;
    friend bool operator==(const TextKey &a, const TextKey &b) noexcept
    {
        return a.text == b.text;
    }
};
inline size_t qHash(const TextKey &key, size_t seed = 0) noexcept
{
    return QuickTextHash(key.text, seed);
}

}  // namespace parloo
