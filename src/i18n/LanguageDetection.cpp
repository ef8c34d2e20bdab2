/*
 * Maps Windows locale ids to English language and country names. It uses two tables whose entries
 * start with their id in hexadecimal. Each table is built once, on first use, as a function-local
 * static. Each lookup scans its table in order and parses the prefix of every entry, so the first
 * entry with a matching id wins.
 */
#include "i18n/LanguageDetection.h"

#include "platform/LocaleIds.h"

namespace parloo {

const QStringList &LanguageNames()
{
    // The entry text after the two-digit prefix is returned as it stands, including any trailing
    // spaces.
    static const QStringList names = {
        QStringLiteral("00Neutral"),    QStringLiteral("01Arabic"),
        QStringLiteral("02Bulgarian"),  QStringLiteral("03Catalan"),
        QStringLiteral("04Chinese"),    QStringLiteral("05Czech"),
        QStringLiteral("06Danish"),     QStringLiteral("07German"),
        QStringLiteral("08Greek"),      QStringLiteral("09English"),
        QStringLiteral("0ASpanish"),    QStringLiteral("0BFinnish"),
        QStringLiteral("0CFrench"),     QStringLiteral("0DHebrew"),
        QStringLiteral("0EHungarian"),  QStringLiteral("0FIcelandic"),
        QStringLiteral("10Italian  "),  QStringLiteral("11Japanese"),
        QStringLiteral("12Korean"),     QStringLiteral("13Dutch"),
        QStringLiteral("14Norwegian"),  QStringLiteral("15Polish"),
        QStringLiteral("16Portuguese"), QStringLiteral("18Romanian"),
        QStringLiteral("19Russian"),    QStringLiteral("1ACroatian"),
        QStringLiteral("1ASerbian"),    QStringLiteral("1BSlovak"),
        QStringLiteral("1CAlbanian"),   QStringLiteral("1DSwedish"),
        QStringLiteral("1EThai"),       QStringLiteral("1FTurkish"),
        QStringLiteral("20Urdu"),       QStringLiteral("21Indonesian"),
        QStringLiteral("22Ukrainian"),  QStringLiteral("23Belarusian"),
        QStringLiteral("24Slovenian"),  QStringLiteral("25Estonian"),
        QStringLiteral("26Latvian"),    QStringLiteral("27Lithuanian"),
        QStringLiteral("29Farsi"),      QStringLiteral("2AVietnamese"),
        QStringLiteral("2BArmenian"),   QStringLiteral("2CAzeri"),
        QStringLiteral("2DBasque"),     QStringLiteral("2FFYRO Macedonian"),
        QStringLiteral("36Afrikaans"),  QStringLiteral("37Georgian"),
        QStringLiteral("38Faeroese"),   QStringLiteral("39Hindi"),
        QStringLiteral("3EMalay"),      QStringLiteral("3FKazak"),
        QStringLiteral("40Kyrgyz"),     QStringLiteral("41Swahili"),
        QStringLiteral("43Uzbek"),      QStringLiteral("44Tatar"),
        QStringLiteral("45Bengali"),    QStringLiteral("46Punjabi"),
        QStringLiteral("47Gujarati"),   QStringLiteral("48Oriya"),
        QStringLiteral("49Tamil"),      QStringLiteral("4ATelugu"),
        QStringLiteral("4BKannada"),    QStringLiteral("4CMalayalam"),
        QStringLiteral("4DAssamese"),   QStringLiteral("4EMarathi"),
        QStringLiteral("4FSanskrit"),   QStringLiteral("50Mongolian"),
        QStringLiteral("56Galician"),   QStringLiteral("57Konkani"),
        QStringLiteral("58Manipuri"),   QStringLiteral("59Sindhi"),
        QStringLiteral("5ASyriac"),     QStringLiteral("60Kashmiri"),
        QStringLiteral("61Nepali"),     QStringLiteral("65Divehi"),
    };
    return names;
}

const QStringList &CountryNames()
{
    // Built from GeoNations on first use; the name comes from UTF-16 text.
    static const QStringList names = [] {
        QStringList out;
        for (const GeoNation &n : GeoNations())
            out << QLatin1String(n.geoHex) + u'|' + QString::fromUtf16(n.name);
        return out;
    }();
    return names;
}

QString LanguageNameForId(uint16_t languageId)
{
    // Only the primary-language byte counts, so 0x0409 and 0x0809 both give 0x09, "English", and
    // 0x0C0A gives 0x0A, "Spanish".
    const uint8_t primary = languageId & 0xFF;
    for (const QString &entry : LanguageNames()) {
        bool ok = false;
        // The ok check skips entries whose prefix does not parse. With two entries under 0x1A, the
        // first one, Croatian, is always the one returned.
        if (entry.left(2).toUInt(&ok, 16) == primary && ok)
            return entry.mid(2);
    }
    // An id with no entry, such as low byte 0x17, falls back to English rather than to an empty
    // name.
    return QStringLiteral("English");
}

QString CountryNameForGeoId(int32_t geoId)
{
    for (const QString &entry : CountryNames()) {
        const qsizetype bar = entry.indexOf(u'|');
        bool ok = false;
        // The text before '|' is read in hexadecimal, so "F4|United States" matches GEOID 244.
        if (entry.left(bar).toLongLong(&ok, 16) == geoId && ok)
            return entry.mid(bar + 1);
    }
    return {};
}

QString DetectLanguageName() { return LanguageNameForId(UserDefaultUILanguage()); }

QString DetectCountryName() { return CountryNameForGeoId(UserGeoId()); }

}  // namespace parloo
