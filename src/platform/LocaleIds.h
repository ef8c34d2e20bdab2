#pragma once
// The user's language and country as the Windows ids the language detection works with:
// a language id (LANGID: primary language in the low 10 bits, sublanguage above) and a
// nation GEOID.
#include <QLocale>
#include <QString>
#include <cstdint>
#include <span>

namespace parloo {

struct GeoNation {
    const char *geoHex;  // GEOID in upper-case hexadecimal
    const char *iso;  // ISO 3166-1 alpha-2, empty when the nation has none
    const char16_t *name;
};

// Every nation, in the order of the Windows table of geographical locations.
std::span<const GeoNation> GeoNations();

// The Windows language id of a locale; 0 for the C locale and unknown languages.
uint16_t WindowsLanguageId(const QLocale &locale);
// The GEOID of a locale's territory; 0 when it has none we know.
int32_t WindowsGeoId(const QLocale &locale);
int32_t GeoIdForIsoCode(const QString &iso);

// The user's interface language (the first of the system locale's UI languages) and nation.
uint16_t UserDefaultUILanguage();
int32_t UserGeoId();

}  // namespace parloo
