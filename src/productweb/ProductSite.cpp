/*
 * Builds the addresses of the product's hosts by passing fixed paths to the endpoint helpers, and
 * derives page names from the language file. Pages are read through a PageFetcher, so the fallback
 * logic runs the same against FetchPage or a substitute. IsRefusedPage and FetchPageWithFallback
 * share the "AccessDenied" rule.
 */
#include "productweb/ProductSite.h"

#include "session/Endpoints.h"
#include "session/Http.h"

#include <QUrl>

namespace parloo {

PageFetcher DefaultPageFetcher()
{
    return [](const QString &url) { return FetchPage(url); };
}

QString UpdateAnswerUrl() { return UpdateUrl(QStringLiteral("/update.xml")); }

QString AnnouncementPageName(const QString &currentLang)
{
    QString name = currentLang;
    // Only the first match is replaced, and 5 is the length of ".lang", so "Greek.LANG" gives
    // "Greek.html". A name without ".lang" is returned unchanged.
    const qsizetype at = name.indexOf(QLatin1String(".lang"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        name.replace(at, 5, QStringLiteral(".html"));
    return name;
}

QString AnnouncementPageUrl(const QString &currentLang)
{
    return AnnounceUrl(QLatin1Char('/') + AnnouncementPageName(currentLang));
}

QString AnnouncementFallbackUrl() { return AnnounceUrl(QStringLiteral("/english.html")); }

QString WhatsNewPageUrl(const QString &currentLang)
{
    // The lower-casing covers the whole address, host included, so "German.lang" gives an address
    // ending in "/download/german.html".
    return AnnounceUrl(QStringLiteral("/download/") + AnnouncementPageName(currentLang)).toLower();
}

QString WhatsNewFallbackUrl() { return AnnounceUrl(QStringLiteral("/download/english.html")); }

QString BannerListUrl() { return WebSiteUrl(QStringLiteral("/banner/settings.xml")); }
QString ErrorReportUrl() { return WebSiteUrl(QStringLiteral("/index.php")); }
QString DownloadPageUrl() { return WebSiteUrl(QStringLiteral("/download")); }
QString HomePageUrl() { return WebSiteUrl(QStringLiteral("/index.php?lang=en")); }

QString HelpPageUrl(const QString &languageName)
{
    // The name is a value of the query: "FYRO Macedonian" or "Norwegian Bokmål" are encoded.
    return WebSiteUrl(QStringLiteral("/index.php?act=hlp&lang=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(languageName)));
}

bool IsRefusedPage(const QString &answer)
{
    return answer.isEmpty() || answer.contains(QLatin1String("AccessDenied"));
}

QString FetchPageWithFallback(const PageFetcher &fetch, const QString &url,
                              const QString &fallbackUrl)
{
    QString page = fetch(url);
    if (IsRefusedPage(page))
        page = fetch(fallbackUrl);
    // Only the marker needs checking here, because an empty fallback answer is already empty.
    if (page.contains(QLatin1String("AccessDenied")))
        page.clear();
    return page;
}

}  // namespace parloo
