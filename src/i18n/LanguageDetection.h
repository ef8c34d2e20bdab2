#pragma once
// The user's language and country as English names, from the Windows ids of the locale.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace parloo {

// "09English": two hexadecimal digits of a primary language id, then the name.
const QStringList &LanguageNames();
// "F4|United States": a GEOID in hexadecimal, "|", the name.
const QStringList &CountryNames();

// The name for a language id (its low byte is looked up); "English" when unknown.
QString LanguageNameForId(uint16_t languageId);
// The name for a GEOID; empty when unknown.
QString CountryNameForGeoId(int32_t geoId);

// The same for the user's locale.
QString DetectLanguageName();
QString DetectCountryName();

}  // namespace parloo
