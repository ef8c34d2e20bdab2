#pragma once
// Every address of the product's own hosts (update server, announcement server, web site),
// built from the endpoints in force ("endpoints.ini"). The paths, query keys and the
// "AccessDenied" marker are fixed by the product's web site.
#include <QString>
#include <functional>

namespace parloo {

// Fetches a page; empty (or an error text) on failure. FetchPage in the program; a table in
// the tests.
using PageFetcher = std::function<QString(const QString &url)>;
// The HTTP layer's FetchPage.
PageFetcher DefaultPageFetcher();

// Update server: the update answer.
QString UpdateAnswerUrl();
// Announcement server: the page name of a language file ("English.lang" gives
// "English.html": its first ".lang", found without regard to case, becomes ".html").
QString AnnouncementPageName(const QString &currentLang);
// "/" + page name, and its fallback "/english.html".
QString AnnouncementPageUrl(const QString &currentLang);
QString AnnouncementFallbackUrl();
// "/download/" + page name with the whole address in lower case, and its fallback.
QString WhatsNewPageUrl(const QString &currentLang);
QString WhatsNewFallbackUrl();
// Web site: the banner list, the error reports, and the pages opened in the browser.
QString BannerListUrl();
QString ErrorReportUrl();
QString DownloadPageUrl();
QString HomePageUrl();
// "/index.php?act=hlp&lang=" + the detected language name ("English"), percent-encoded.
QString HelpPageUrl(const QString &languageName);

// True when an answer counts as no such page: empty, or containing "AccessDenied".
bool IsRefusedPage(const QString &answer);
// The page at `url`; when refused, the page at `fallbackUrl`; when that is refused too
// ("AccessDenied"), empty.
QString FetchPageWithFallback(const PageFetcher &fetch, const QString &url,
                              const QString &fallbackUrl);

}  // namespace parloo
