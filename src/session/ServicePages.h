#pragma once
// What the client reads from the service's own pages and answers: the session tokens of the
// signed-in page, the channel, the sign-out link and form, the photos page's picture, the
// handheld link and the reconnect's host.
#include <QString>
#include <functional>

namespace parloo {

// The handheld alternate link of a page ("&amp;" decoded), or "0" when it has none.
QString HandheldLink(const QString &page);

// The tokens of the signed-in page.
struct SessionTokens {
    QString UserId;
    QString PostFormId;
    QString FbDtsg;
    QString UserName;
    QString PictureUrl;  // empty when the page names no picture
};
SessionTokens ScrapeSessionTokens(const QString &page);
// Empties Session's UserId, PostFormId, FbDtsg, UserName, FirstName and ChannelName, then
// stores what ScrapeSessionTokens finds (PictureUrl only when the page names one); under
// Session.DataLock.
void ExtractSessionTokens(const QString &page);

// The service domain of the chat channel when nothing else is configured.
inline constexpr QLatin1StringView kDefaultChannelDomain{"facebook.com"};
// "http://0.<channel>.<domain><path>" from the page's channel frame call, or empty. The
// protocol layer passes its configured channel domain (a host with optional port).
QString ExtractChannelPage(const QString &page, const QString &domain);
QString ExtractChannelPage(const QString &page);  // with kDefaultChannelDomain

// Value of the first "host" member of a JSON answer, or empty.
QString ExtractHost(const QString &text);
// The sign-out link of the signed-in page ("&amp;" decoded), or empty.
QString ExtractLogoutLink(const QString &page);
// The text of the page's logout form (as FindForm), or empty.
QString ExtractLogoutForm(const QString &page);

// The profile picture address of the photos page, or empty. When the page is a script
// redirect, the target is fetched (http and https only) and read instead.
using PageFetcher = std::function<QString(const QString &url)>;
QString ExtractPhotosPicture(const QString &page, const PageFetcher &fetch);
QString ExtractPhotosPicture(const QString &page);  // fetches with SessionGet, no referer

}  // namespace parloo
