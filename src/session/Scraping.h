#pragma once
// Text helpers that cut what the client needs out of the service's pages: marker-delimited
// pieces, tag attributes, links, HTML entities, form fields, JSON escapes and the session
// tokens of the signed-in page. The service has no API; every answer is HTML, JavaScript or
// JSON read by searching for fixed markers.
//
// All searches are plain substring searches, case-sensitive unless a name says otherwise.
// Every helper runs in time linear in its input and never fails: a missing marker gives an
// empty result (or the stated default), an escape that does not decode stays as it is.
#include <QString>
#include <QStringList>
#include <functional>

namespace parloo {

// Separator inside a form field record: "type*ICED*name*ICED*value".
inline constexpr QLatin1StringView kFieldSeparator{"*ICED*"};

// The text after the n-th (n >= 1) occurrence of marker, up to the next occurrence or the end;
// empty when there are fewer than n occurrences. Occurrences do not overlap.
QString PieceAfter(const QString &text, const QString &marker, int n);
// As PieceAfter, occurrences found without regard to case; the result keeps the input's case.
QString PieceAfterNoCase(const QString &text, const QString &marker, int n);
// Number of occurrences of marker plus 1.
int PieceCount(const QString &text, const QString &marker);

// The value of an attribute in a tag text ("<input type=hidden name=\"x\">"), or empty.
QString TagAttribute(const QString &tag, const QString &name);
// Absolute address of link relative to base.
QString ResolveUrl(const QString &link, const QString &base);
// &quot; &nbsp; &amp; &lt; &gt; (any case), decimal references and "\xHH" escapes decoded.
QString DecodeEntities(const QString &text);

// The text of the first form containing marker, starting with the rest of its opening tag
// (the text after "<form"), or empty.
QString FindForm(const QString &page, const QString &marker);
// Appends one record "type*ICED*name*ICED*value" per field of the form, the first of each name.
void FormFields(const QString &form, QStringList &list);
// The form's action address resolved against base; the list is cleared and filled with the
// form's field records.
QString ReadForm(const QString &form, const QString &base, QStringList &list);

// "\uXXXX" (and "\\uXXXX") decoded; texts of 5 characters or fewer are returned unchanged.
QString UnescapeUnicode(const QString &text);
// UTF-16 units from 256 up written as "\uXXXX" (upper-case hex).
QString EscapeUnicode(const QString &text);
// Backslash escapes other than "\u" resolved (the character after the backslash kept).
QString DropEscapes(const QString &text);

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

// The text before the first blank, or empty when there is no blank.
QString FirstWord(const QString &text);

// The longest name the client keeps (a buddy's, a friend list's, the user's own); the
// service's names are far shorter.
inline constexpr qsizetype kMaxNameLength = 256;
// A name as read from the service, made fit for a tab, a title and a log line: every line
// break or other control character becomes a blank, and a longer name is cut at
// kMaxNameLength, never inside a surrogate pair or a "\uXXXX" escape.
QString CapName(const QString &name);

// The escapes of a JSON string's inside decoded as ReadJsonString does (quotes are text here).
QString DecodeJsonEscapes(QStringView text);
// Reads a JSON string whose text starts at `from` (just after its opening quote) up to the
// closing quote that is not escaped, decoding \" \\ \/ \b \f \n \r \t and \uXXXX (an unknown
// escape gives the character after the backslash). The search never goes past `stop` (-1: the
// end of the text). False when the string is not closed there; otherwise `end`, if given, is
// the position just after the closing quote.
bool ReadJsonString(QStringView text, qsizetype from, QString &out, qsizetype *end = nullptr,
                    qsizetype stop = -1);
// The JSON string value after the first `marker` (which ends with the opening quote) at or
// after `pos` and before `stop`; `pos` moves past the closing quote. False when either is missing.
bool JsonStringAfter(QStringView text, qsizetype &pos, QLatin1String marker, QString &out,
                     qsizetype stop = -1);

// Walks a JSON-like answer member by member: the text after the next `marker` at or after `pos`
// up to the next `delimiter`. False when either is missing; otherwise `pos` moves to just after
// the marker, so the next member is looked for from there.
bool CutAfterMarker(QStringView text, qsizetype &pos, QLatin1String marker, QLatin1String delimiter,
                    QString &out);

}  // namespace parloo
