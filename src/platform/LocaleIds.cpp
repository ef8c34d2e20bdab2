/*
 * Maps Qt locales to Windows language ids and GEOIDs by linear search of three static tables.
 * kLanguages gives a language's primary id, kSublanguages replaces the default sublanguage 1 for
 * some language and territory pairs, and kNations, filled from GeoNations.inc, pairs each nation's
 * two-letter code with its GEOID in hexadecimal text. WindowsLanguageId packs primary and
 * sublanguage into one 16-bit value, and the GEOID functions go through the territory's ISO code.
 * The User functions apply both lookups to the system locale.
 */
#include "platform/LocaleIds.h"

#include <array>

namespace parloo {

namespace {

// GeoNations() hands this array out as a span, and GeoIdForIsoCode scans it in order.
const GeoNation kNations[] = {
#include "platform/GeoNations.inc"
};

// There is one row per Qt language. Several languages can share a primary id, as Bokmål and
// Nynorsk do, and are then told apart only by their sublanguage.
struct LanguageRow {
    QLocale::Language language;
    uint8_t primary;
};

// Qt language -> Windows primary language id.
constexpr LanguageRow kLanguages[] = {
    {QLocale::Arabic, 0x01},
    {QLocale::Bulgarian, 0x02},
    {QLocale::Catalan, 0x03},
    {QLocale::Chinese, 0x04},
    {QLocale::Czech, 0x05},
    {QLocale::Danish, 0x06},
    {QLocale::German, 0x07},
    {QLocale::Greek, 0x08},
    {QLocale::English, 0x09},
    {QLocale::Spanish, 0x0A},
    {QLocale::Finnish, 0x0B},
    {QLocale::French, 0x0C},
    {QLocale::Hebrew, 0x0D},
    {QLocale::Hungarian, 0x0E},
    {QLocale::Icelandic, 0x0F},
    {QLocale::Italian, 0x10},
    {QLocale::Japanese, 0x11},
    {QLocale::Korean, 0x12},
    {QLocale::Dutch, 0x13},
    {QLocale::NorwegianBokmal, 0x14},
    {QLocale::NorwegianNynorsk, 0x14},
    {QLocale::Polish, 0x15},
    {QLocale::Portuguese, 0x16},
    {QLocale::Romansh, 0x17},
    {QLocale::Romanian, 0x18},
    {QLocale::Russian, 0x19},
    {QLocale::Croatian, 0x1A},
    {QLocale::Serbian, 0x1A},
    {QLocale::Bosnian, 0x1A},
    {QLocale::Slovak, 0x1B},
    {QLocale::Albanian, 0x1C},
    {QLocale::Swedish, 0x1D},
    {QLocale::Thai, 0x1E},
    {QLocale::Turkish, 0x1F},
    {QLocale::Urdu, 0x20},
    {QLocale::Indonesian, 0x21},
    {QLocale::Ukrainian, 0x22},
    {QLocale::Belarusian, 0x23},
    {QLocale::Slovenian, 0x24},
    {QLocale::Estonian, 0x25},
    {QLocale::Latvian, 0x26},
    {QLocale::Lithuanian, 0x27},
    {QLocale::Tajik, 0x28},
    {QLocale::Persian, 0x29},
    {QLocale::Vietnamese, 0x2A},
    {QLocale::Armenian, 0x2B},
    {QLocale::Azerbaijani, 0x2C},
    {QLocale::Basque, 0x2D},
    {QLocale::UpperSorbian, 0x2E},
    {QLocale::LowerSorbian, 0x2E},
    {QLocale::Macedonian, 0x2F},
    {QLocale::Tswana, 0x32},
    {QLocale::Xhosa, 0x34},
    {QLocale::Zulu, 0x35},
    {QLocale::Afrikaans, 0x36},
    {QLocale::Georgian, 0x37},
    {QLocale::Faroese, 0x38},
    {QLocale::Hindi, 0x39},
    {QLocale::Maltese, 0x3A},
    {QLocale::NorthernSami, 0x3B},
    {QLocale::Irish, 0x3C},
    {QLocale::Malay, 0x3E},
    {QLocale::Kazakh, 0x3F},
    {QLocale::Kyrgyz, 0x40},
    {QLocale::Swahili, 0x41},
    {QLocale::Turkmen, 0x42},
    {QLocale::Uzbek, 0x43},
    {QLocale::Tatar, 0x44},
    {QLocale::Bangla, 0x45},
    {QLocale::Punjabi, 0x46},
    {QLocale::Gujarati, 0x47},
    {QLocale::Odia, 0x48},
    {QLocale::Tamil, 0x49},
    {QLocale::Telugu, 0x4A},
    {QLocale::Kannada, 0x4B},
    {QLocale::Malayalam, 0x4C},
    {QLocale::Assamese, 0x4D},
    {QLocale::Marathi, 0x4E},
    {QLocale::Sanskrit, 0x4F},
    {QLocale::Mongolian, 0x50},
    {QLocale::Tibetan, 0x51},
    {QLocale::Welsh, 0x52},
    {QLocale::Khmer, 0x53},
    {QLocale::Lao, 0x54},
    {QLocale::Galician, 0x56},
    {QLocale::Konkani, 0x57},
    {QLocale::Manipuri, 0x58},
    {QLocale::Sindhi, 0x59},
    {QLocale::Syriac, 0x5A},
    {QLocale::Sinhala, 0x5B},
    {QLocale::Amharic, 0x5E},
    {QLocale::Kashmiri, 0x60},
    {QLocale::Nepali, 0x61},
    {QLocale::WesternFrisian, 0x62},
    {QLocale::Pashto, 0x63},
    {QLocale::Filipino, 0x64},
    {QLocale::Divehi, 0x65},
    {QLocale::Hausa, 0x68},
    {QLocale::Yoruba, 0x6A},
    {QLocale::Quechua, 0x6B},
    {QLocale::Luxembourgish, 0x6E},
    {QLocale::Kalaallisut, 0x6F},
    {QLocale::Igbo, 0x70},
};

// A row matches by language and territory, or by language alone when its territory is
// AnyTerritory; the first match in table order wins.
struct SublanguageRow {
    QLocale::Language language;
    QLocale::Territory territory;
    uint8_t sub;
};

// Sublanguages that differ from the default (1) for the commonest variants.
constexpr SublanguageRow kSublanguages[] = {
    {QLocale::English, QLocale::UnitedKingdom, 2},
    {QLocale::English, QLocale::Australia, 3},
    {QLocale::English, QLocale::Canada, 4},
    {QLocale::English, QLocale::NewZealand, 5},
    {QLocale::English, QLocale::Ireland, 6},
    {QLocale::English, QLocale::SouthAfrica, 7},
    {QLocale::French, QLocale::Belgium, 2},
    {QLocale::French, QLocale::Canada, 3},
    {QLocale::French, QLocale::Switzerland, 4},
    {QLocale::German, QLocale::Switzerland, 2},
    {QLocale::German, QLocale::Austria, 3},
    {QLocale::Spanish, QLocale::Mexico, 2},
    {QLocale::Spanish, QLocale::Spain, 3},
    {QLocale::Portuguese, QLocale::Portugal, 2},
    {QLocale::Chinese, QLocale::China, 2},
    {QLocale::Chinese, QLocale::Singapore, 4},
    {QLocale::Chinese, QLocale::HongKong, 3},
    {QLocale::Dutch, QLocale::Belgium, 2},
    {QLocale::Italian, QLocale::Switzerland, 2},
    {QLocale::Swedish, QLocale::Finland, 2},
    {QLocale::NorwegianNynorsk, QLocale::AnyTerritory, 2},
    {QLocale::Serbian, QLocale::AnyTerritory, 2},
    {QLocale::Bosnian, QLocale::AnyTerritory, 5},
};

}  // namespace

std::span<const GeoNation> GeoNations() { return kNations; }

uint16_t WindowsLanguageId(const QLocale &locale)
{
    // A primary of zero means the language is not in kLanguages, the C locale included, and then
    // the whole id is 0.
    uint8_t primary = 0;
    for (const LanguageRow &r : kLanguages)
        if (r.language == locale.language()) {
            primary = r.primary;
            break;
        }
    if (!primary)
        return 0;
    // The sublanguage stays 1 unless a kSublanguages row matches; for example, English in Canada
    // finds the row with 4.
    uint8_t sub = 1;
    for (const SublanguageRow &r : kSublanguages)
        if (r.language == locale.language() &&
            (r.territory == QLocale::AnyTerritory || r.territory == locale.territory())) {
            sub = r.sub;
            break;
        }
    // The sublanguage sits above the low 10 bits: English in the United Kingdom gives (2 << 10) |
    // 0x09 = 0x0809, and German in Germany gives (1 << 10) | 0x07 = 0x0407.
    return uint16_t((sub << 10) | primary);
}

int32_t GeoIdForIsoCode(const QString &iso)
{
    // Only two-letter codes are looked up, so a nation whose code is empty can never match.
    if (iso.size() != 2)
        return 0;
    for (const GeoNation &n : kNations)
        if (iso.compare(QLatin1String(n.iso), Qt::CaseInsensitive) == 0)
            return int32_t(QByteArray(n.geoHex).toLong(nullptr, 16));
    return 0;
}

int32_t WindowsGeoId(const QLocale &locale)
{
    // A locale with no territory has no GEOID.
    if (locale.territory() == QLocale::AnyTerritory)
        return 0;
    // territoryToCode gives the two-letter code, for example "DE" for Germany, which
    // GeoIdForIsoCode then looks up.
    return GeoIdForIsoCode(QLocale::territoryToCode(locale.territory()));
}

uint16_t UserDefaultUILanguage()
{
    // The first UI language takes precedence over the system locale's own language; if the list is
    // empty, the system locale is used.
    const QStringList ui = QLocale::system().uiLanguages();
    const QLocale locale = ui.isEmpty() ? QLocale::system() : QLocale(ui.first());
    const uint16_t id = WindowsLanguageId(locale);
    // The C locale and languages Windows has no id for: English (United States), the
    // language Windows itself falls back to.
    return id ? id : uint16_t(0x0409);
}

// The nation comes from the system locale's territory, not from the UI languages that
// UserDefaultUILanguage reads, so the two results can disagree.
int32_t UserGeoId() { return WindowsGeoId(QLocale::system()); }

}  // namespace parloo
