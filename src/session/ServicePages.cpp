/*
 * Reads the client's state out of the service's signed-in, channel, photos and JSON pages by
 * finding fixed markers and cutting out the text that follows them. Two local helpers, between and
 * quotedAfter, do most of the cutting and report a missing marker or delimiter as an empty
 * optional, which the public functions turn into an empty string or an early stop.
 * ScrapeSessionTokens only reads; ExtractSessionTokens runs it and then copies the result into
 * Session under DataLock.
 */
#include "session/ServicePages.h"

#include "session/Http.h"
#include "session/HtmlText.h"
#include "session/Session.h"
#include "session/TextPieces.h"

#include <mutex>
#include <optional>

namespace parloo {

namespace {

// Markers are matched exactly, quotes and backslashes included, so a change to the served markup
// leaves the matching field unfound.
constexpr QLatin1StringView kUserInput{"name=\"user\" value=\""};
constexpr QLatin1StringView kUserMember{"user:"};
constexpr QLatin1StringView kFormIdMember{"post_form_id:"};
constexpr QLatin1StringView kTokenMember{"fb_dtsg:"};
constexpr QLatin1StringView kAccountName{"id=\"navAccountName\""};
constexpr QLatin1StringView kLinkEnd{"</a>"};
constexpr QLatin1StringView kAccountPicture{"id=\"navAccountPic\"><img class=\"img\" src=\""};
constexpr QLatin1StringView kChannelFrame{"channelManager.iframeLoad(\""};
constexpr QLatin1StringView kArgumentSeparator{"\", \""};
constexpr QLatin1StringView kLastArgumentEnd{"\", "};
constexpr QLatin1StringView kHostMember{"\"host\":"};
constexpr QLatin1StringView kSignOutItem{"<li class=\"fb_menu\" id=\"fb_menu_logout\"><a href="};
constexpr QLatin1StringView kLogoutForm{"id=\"logout_form\""};
constexpr QLatin1StringView kHandheldLink{"<link rel=\"alternate\" media=\"handheld\" href=\""};
constexpr QLatin1StringView kPageRedirect{"</script><script>window.location.replace(\""};
constexpr QLatin1StringView kRedirectEnd{"\")"};
// This is the picture markup as it appears inside a JavaScript string, with each quote preceded by
// a backslash; kBarPicture is the unescaped form.
constexpr QLatin1StringView kEscapedBarPicture{
    "id=\\\"top_bar_pic\\\"><img class=\\\"UIProfileImage UIProfileImage_LARGE img\\\" src=\\\""};
constexpr QLatin1StringView kBarPicture{
    "id=\"top_bar_pic\"><img class=\"UIProfileImage UIProfileImage_LARGE img\" src=\""};

// The text after the first occurrence of marker up to the next occurrence of close; nothing
// when either is missing.
std::optional<QString> between(const QString &text, QLatin1StringView marker,
                               QLatin1StringView close)
{
    const qsizetype m = text.indexOf(marker);
    if (m < 0)
        return {};
    const qsizetype from = m + marker.size();
    // The search for close starts after the marker, so close is never matched inside the marker
    // itself: for marker user: and close "," the text user:42,x gives 42.
    const qsizetype end = text.indexOf(close, from);
    if (end < 0)
        return {};
    return text.mid(from, end - from);
}

// The text between the first two quote characters after marker; nothing when missing.
std::optional<QString> quotedAfter(const QString &text, QLatin1StringView marker)
{
    const qsizetype m = text.indexOf(marker);
    if (m < 0)
        return {};
    const qsizetype open = text.indexOf(u'"', m + marker.size());
    if (open < 0)
        return {};
    const qsizetype close = text.indexOf(u'"', open + 1);
    if (close < 0)
        return {};
    return text.mid(open + 1, close - open - 1);
}

bool isHttpAddress(const QString &url)
{
    return url.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive);
}

}  // namespace

QString HandheldLink(const QString &page)
{
    const qsizetype m = page.indexOf(kHandheldLink);
    // A page without the link gives "0", while a link whose closing quote is missing gives an
    // empty string.
    if (m < 0)
        return QStringLiteral("0");
    const qsizetype from = m + kHandheldLink.size();
    const qsizetype end = page.indexOf(u'"', from);
    if (end < 0)
        return {};
    return page.mid(from, end - from).replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
}

SessionTokens ScrapeSessionTokens(const QString &page)
{
    SessionTokens t;
    QString text = page;
    // Turning escaped quotes into plain ones lets the same markers match both raw HTML and markup
    // embedded in a script string.
    text.replace(QLatin1StringView("\\\""), QLatin1StringView("\""));

    // Each step that finds its marker but not the delimiter after it ends the extraction.
    std::optional<QString> userId;
    // The user id comes from the hidden form field when there is one, and otherwise from a script
    // member that ends at the next comma; with neither, every token stays empty.
    if (text.contains(kUserInput))
        userId = between(text, kUserInput, QLatin1StringView("\""));
    else if (text.contains(kUserMember))
        userId = between(text, kUserMember, QLatin1StringView(","));
    if (!userId)
        return t;
    t.UserId = *userId;

    // Form id, token, name and picture are each optional: a missing marker only leaves that field
    // empty, and the later fields are still read.
    if (text.contains(kFormIdMember)) {
        const auto id = quotedAfter(text, kFormIdMember);
        if (!id)
            return t;
        t.PostFormId = *id;
    }
    if (text.contains(kTokenMember)) {
        const auto token = quotedAfter(text, kTokenMember);
        if (!token)
            return t;
        t.FbDtsg = *token;
    }
    if (const qsizetype m = text.indexOf(kAccountName); m >= 0) {
        // The name is the link text, from the first > after the marker up to the next </a>, passed
        // through CapName.
        const qsizetype gt = text.indexOf(u'>', m + kAccountName.size());
        if (gt < 0)
            return t;
        const qsizetype end = text.indexOf(kLinkEnd, gt + 1);
        if (end < 0)
            return t;
        t.UserName = CapName(text.mid(gt + 1, end - gt - 1));
    }
    if (text.contains(kAccountPicture)) {
        const auto url = between(text, kAccountPicture, QLatin1StringView("\""));
        if (!url)
            return t;
        // Removing every backslash turns escaped slashes such as \/ back into / in the address.
        t.PictureUrl = QString(*url).remove(u'\\');
    }
    return t;
}

void ExtractSessionTokens(const QString &page)
{
    // Scraping before the lock is taken keeps DataLock held only for the assignments.
    const SessionTokens t = ScrapeSessionTokens(page);
    std::lock_guard lock(Session.DataLock);
    Session.UserId = t.UserId;
    Session.PostFormId = t.PostFormId;
    Session.FbDtsg = t.FbDtsg;
    Session.UserName = t.UserName;
    Session.FirstName.clear();
    Session.ChannelName.clear();
    // A page without a picture keeps the previous PictureUrl, while the other fields are
    // overwritten even when empty.
    if (!t.PictureUrl.isEmpty())
        Session.PictureUrl = t.PictureUrl;
}

QString ExtractChannelPage(const QString &page, const QString &domain)
{
    const qsizetype m = page.indexOf(kChannelFrame);
    if (m < 0)
        return {};
    const qsizetype pathStart = m + kChannelFrame.size();
    const qsizetype sep = page.indexOf(kArgumentSeparator, pathStart);
    if (sep < 0)
        return {};
    const qsizetype nameStart = sep + kArgumentSeparator.size();
    const qsizetype nameEnd = page.indexOf(kLastArgumentEnd, nameStart);
    if (nameEnd < 0)
        return {};
    const QString path = page.mid(pathStart, sep - pathStart)
                             .replace(QLatin1StringView("\\/"), QLatin1StringView("/"));
    return QStringLiteral("http://0.") + page.mid(nameStart, nameEnd - nameStart) + u'.' + domain +
           path;
}

QString ExtractChannelPage(const QString &page)
{
    return ExtractChannelPage(page, QString(kDefaultChannelDomain));
}

QString ExtractHost(const QString &text)
{
    return quotedAfter(text, kHostMember).value_or(QString());
}

QString ExtractLogoutLink(const QString &page)
{
    // The link is the quoted href value of the sign-out menu item, with &amp; decoded to &; it is
    // empty when the item is missing.
    return quotedAfter(page, kSignOutItem)
        .value_or(QString())
        .replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
}

QString ExtractLogoutForm(const QString &page) { return FindForm(page, QString(kLogoutForm)); }

QString ExtractPhotosPicture(const QString &page, const PageFetcher &fetch)
{
    QString text = page;
    // A script redirect replaces the page: its target, with \/ unescaped, is the text searched for
    // the picture.
    if (page.contains(kPageRedirect)) {
        QString target = between(page, kPageRedirect, kRedirectEnd).value_or(QString());
        target.replace(QLatin1StringView("\\/"), QLatin1StringView("/"));
        // The address comes from the page: only web addresses are fetched, never file: or
        // other schemes the transfer library would otherwise open.
        text = isHttpAddress(target) && fetch ? fetch(target) : QString();
    }
    QString result;
    // The escaped marker is tried first and ends at an escaped quote. A page with neither marker,
    // or a redirect that is not fetched, gives an empty result.
    if (text.contains(kEscapedBarPicture))
        result = between(text, kEscapedBarPicture, QLatin1StringView("\\\"")).value_or(QString());
    else if (text.contains(kBarPicture))
        result = between(text, kBarPicture, QLatin1StringView("\"")).value_or(QString());
    return result.replace(QLatin1StringView("\\/"), QLatin1StringView("/"));
}

QString ExtractPhotosPicture(const QString &page)
{
    return ExtractPhotosPicture(page, [](const QString &url) { return SessionGet(url); });
}

}  // namespace parloo
