/*
 * Builds and posts the service's form requests. Each public request rejects a non-decimal id it
 * depends on, makes its own client, often scrapes a composer id from a page fetched on that
 * client, adds its fields and judges the answer with AnswerSucceeded. The Extract helpers pull
 * values out of page or answer text by marker search through between, falling back to "0".
 * safeToken limits scraped ids before they can reach a field name.
 */
#include "protocol/Requests.h"

#include "session/Endpoints.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "session/Http.h"
#include "session/Session.h"

#include <QUrl>

namespace parloo {

namespace {
// The content type of the posts that send UTF-8 form fields; requests that pass none get
// NewAjaxClient's default.
const QString kFormUtf8 = QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8");

// Returns the text after the first `open` up to the next `close` after it, or `missing` when
// either is absent. Example: between("a[x]b[y]", "[", "]", "0") gives "x".
QString between(const QString &text, const QString &open, const QString &close,
                const QString &missing)
{
    const qsizetype m = text.indexOf(open);
    if (m < 0)
        return missing;
    const qsizetype start = m + open.size();
    // The close is looked for only after the opening marker, so an earlier occurrence of it is
    // ignored.
    const qsizetype end = text.indexOf(close, start);
    if (end < 0)
        return missing;
    return text.mid(start, end - start);
}

// Composer ids end up in a field name: anything but a plain token is not used.
QString safeToken(const QString &id)
{
    // "0" is the extractors' own fallback, so a rejected id is treated like one that was not
    // found.
    if (id.isEmpty() || id.size() > 64)
        return QStringLiteral("0");
    // The unicode() < 128 test comes first because isLetterOrNumber also accepts non-ASCII letters
    // and digits. Example: "ab-1_" passes, while "a b" or "é1" become "0".
    for (QChar c : id)
        if (!(c.unicode() < 128 &&
              (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))))
            return QStringLiteral("0");
    return id;
}

// The composer page is fetched on the request's own one-shot client (its proxy and the
// session's cookies), as is the post that follows.
QString composerIdOf(AjaxClient &c, const QString &path)
{
    // A page without the marker yields "0", which then goes out as the composer id.
    return safeToken(ExtractComposerId(c.get(ServiceUrl(path))));
}

// Appends the token fields and flags that close most posts in this file; it is called after the
// request's own fields, so these come last in the form. With logDisplayContext it also adds
// "_log_display_context" set to `context`, "profile" unless the caller passes another, as
// ShareLink passes "home".
void addTail(AjaxClient &c, const TTokens &t, bool logDisplayContext,
             const QString &context = QStringLiteral("profile"))
{
    c.addField(QStringLiteral("post_form_id"), t.PostFormId);
    c.addField(QStringLiteral("fb_dtsg"), t.FbDtsg);
    if (logDisplayContext)
        c.addField(QStringLiteral("_log_display_context"), context);
    c.addField(QStringLiteral("ajax_log"), QStringLiteral("1"));
    c.addField(QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest"));
    c.addField(QStringLiteral("__a"), QStringLiteral("1"));
}
}  // namespace

QString ExtractComposerId(const QString &page)
{
    // Marker and end are matched with the quotes written as "&quot;", as they appear in the page
    // text; no match gives "0".
    return between(page, QStringLiteral("UIComposer.focusInstance(&quot;"),
                   QStringLiteral("&quot;"), QStringLiteral("0"));
}

QString ExtractLinkComposerId(const QString &page)
{
    // The backslashes make the marker match the literal text NewHighLight\"  id=\" (with two
    // spaces) and end at the next \", the quotes being backslash-escaped in the page text.
    return between(page, QStringLiteral("NewHighLight\\\"  id=\\\""), QStringLiteral("\\\""),
                   QStringLiteral("0"));
}

TSharePreview ExtractSharePreview(const QString &answer)
{
    // Without the marker all three fields keep their defaults: an empty title and summary and
    // FinalUrl "0".
    TSharePreview p;
    const QString marker = QStringLiteral("class=\\\"UIShareStage_InlineEdit inline_edit\\\">");
    const qsizetype first = answer.indexOf(marker);
    if (first < 0)
        return p;
    qsizetype start = first + marker.size();
    qsizetype end = answer.indexOf(QLatin1Char('<'), start);
    // A title with no "<" after it runs to the end of the answer (mid with -1); "&#039;" is turned
    // back into an apostrophe, as it is in the summary.
    p.Title = answer.mid(start, end < 0 ? -1 : end - start)
                  .replace(QLatin1String("&#039;"), QLatin1String("'"));
    // The second marker is searched for from the title's start, so the title's own marker is not
    // found again. With only one marker the preview has a title but an empty summary and FinalUrl
    // "0".
    const qsizetype second = answer.indexOf(marker, start);
    if (second < 0)
        return p;
    start = second + marker.size();
    end = answer.indexOf(QLatin1Char('<'), start);
    p.Summary = answer.mid(start, end < 0 ? -1 : end - start)
                    .replace(QLatin1String("&#039;"), QLatin1String("'"));
    QString final = between(answer, QStringLiteral("attachment[params][finalUrl]\\\" value=\\\""),
                            QStringLiteral("\\\""), QStringLiteral("0"));
    p.FinalUrl = final.replace(QLatin1String("\\/"), QLatin1String("/"));
    return p;
}

QString ExtractMembers(const QString &answer, const QString &listId)
{
    // What lies between the quoted list id and the next ");" is returned as it is, without
    // parsing; MembersContain then searches that text.
    return between(answer, QStringLiteral("&quot;") + listId + QStringLiteral("&quot;"),
                   QStringLiteral(");"), QStringLiteral("0"));
}

bool MembersContain(const QString &members, const QString &id)
{
    // The id must sit between "[" or "," and "," or "]", so a prefix does not match: in "[12,3]"
    // the id "1" is not found while "12" and "3" are, and "[7]" covers a list with a single
    // member.
    return members.contains(QLatin1Char('[') + id + QLatin1Char(',')) ||
           members.contains(QLatin1Char(',') + id + QLatin1Char(',')) ||
           members.contains(QLatin1Char(',') + id + QLatin1Char(']')) ||
           members.contains(QLatin1Char('[') + id + QLatin1Char(']'));
}

QString MemberFieldName(int index)
{
    // Example: index 10 gives "members[A]" and index 255 gives "members[FF]".
    return QStringLiteral("members[") + QString::number(index, 16).toUpper() + QLatin1Char(']');
}

bool SetStatus(const QString &text, const QString &privacy)
{
    const TTokens t = CurrentTokens();
    // A session whose user id is not decimal is rejected before any request is made.
    if (!IsDecimalId(t.UserId))
        return false;
    std::unique_ptr<AjaxClient> c = NewAjaxClient(kFormUtf8);
    if (!c)
        return false;
    // The composer id comes from the home page, fetched on this client before any field is added;
    // when the marker is missing, "0" is sent.
    const QString composer = composerIdOf(*c, QStringLiteral("/home.php"));
    c->addField(QStringLiteral("action"), QStringLiteral("HOME_UPDATE"));
    c->addField(QStringLiteral("home_tab_id"), QStringLiteral("1"));
    c->addField(QStringLiteral("profile_id"), t.UserId);
    c->addField(QStringLiteral("status"), text);
    c->addField(QStringLiteral("target_id"), QStringLiteral("0"));
    c->addField(QStringLiteral("app_id"), QString());
    c->addField(QStringLiteral("privacy_data[value]"), privacy);
    c->addField(QStringLiteral("privacy_data[friends]"), QStringLiteral("0"));
    c->addField(QStringLiteral("privacy_data[list_anon]"), QStringLiteral("0"));
    c->addField(QStringLiteral("privacy_data[list_x_anon]"), QStringLiteral("0"));
    c->addField(QStringLiteral("composer_id"), composer);
    c->addField(QStringLiteral("hey_kid_im_a_composer"), QStringLiteral("true"));
    c->addField(QStringLiteral("display_context"), QStringLiteral("profile"));
    c->addField(QStringLiteral("mentions_suggest"), QStringLiteral("1"));
    addTail(*c, t, true);
    // True only when the answer holds one of AnswerSucceeded's success markers; a failed fetch of
    // the composer page does not stop the post.
    return AnswerSucceeded(c->post(ServiceUrl(QStringLiteral("/ajax/updatestatus.php"))));
}

bool PostToWall(const QString &profileId, const QString &text)
{
    const TTokens t = CurrentTokens();
    // Both the wall owner and the signed-in user must be decimal ids; the owner's id is appended
    // to the profile path as it is, so only digits reach it.
    if (!IsDecimalId(profileId) || !IsDecimalId(t.UserId))
        return false;
    std::unique_ptr<AjaxClient> c = NewAjaxClient(kFormUtf8, false);
    if (!c)
        return false;
    // The composer id is scraped from the wall owner's profile page, not from the home page as in
    // SetStatus.
    const QString composer = composerIdOf(*c, QStringLiteral("/profile.php?id=") + profileId);
    c->addField(QStringLiteral("action"), QStringLiteral("PROFILE_UPDATE"));
    c->addField(QStringLiteral("profile_id"), t.UserId);
    c->addField(QStringLiteral("status"), text);
    c->addField(QStringLiteral("target_id"), profileId);
    c->addField(QStringLiteral("app_id"), QString());
    c->addField(QStringLiteral("composer_id"), composer);
    c->addField(QStringLiteral("display_context"), QStringLiteral("profile"));
    c->addField(QStringLiteral("mentions_suggest"), QStringLiteral("1"));
    addTail(*c, t, true);
    return AnswerSucceeded(c->post(ServiceUrl(QStringLiteral("/ajax/updatestatus.php"))));
}

bool SendPrivateMessage(const QString &userId, const QString &text, const QString &subject)
{
    const TTokens t = CurrentTokens();
    if (!IsDecimalId(userId) || !IsDecimalId(t.UserId))
        return false;
    std::unique_ptr<AjaxClient> c = NewAjaxClient(kFormUtf8);
    if (!c)
        return false;
    const QString composer = composerIdOf(*c, QStringLiteral("/profile.php?id=") + userId);
    c->addField(QStringLiteral("status"), text);
    c->addField(QStringLiteral("subject"), subject);
    // composer goes into this field's name; safeToken keeps it a plain token, and a missing one
    // gives "ids_0[0]".
    c->addField(QStringLiteral("ids_") + composer + QStringLiteral("[0]"), userId);
    c->addField(QStringLiteral("ids[0]"), userId);
    c->addField(QStringLiteral("action"), QStringLiteral("send_new"));
    c->addField(QStringLiteral("home_tab_id"), QStringLiteral("1"));
    c->addField(QStringLiteral("profile_id"), t.UserId);
    c->addField(QStringLiteral("target_id"), QStringLiteral("0"));
    c->addField(QStringLiteral("app_id"), QString());
    c->addField(QStringLiteral("composer_id"), composer);
    c->addField(QStringLiteral("display_context"), QStringLiteral("profile"));
    c->addField(QStringLiteral("mentions_suggest"), QStringLiteral("1"));
    // These fields match addTail's, except that "_log_action" takes the place of
    // "_log_display_context".
    c->addField(QStringLiteral("post_form_id"), t.PostFormId);
    c->addField(QStringLiteral("fb_dtsg"), t.FbDtsg);
    c->addField(QStringLiteral("_log_action"), QStringLiteral("send_new"));
    c->addField(QStringLiteral("ajax_log"), QStringLiteral("1"));
    c->addField(QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest"));
    c->addField(QStringLiteral("__a"), QStringLiteral("1"));
    return AnswerSucceeded(
        c->post(ServiceUrl(QStringLiteral("/ajax/gigaboxx/endpoint/MessageComposerEndpoint.php"))));
}

bool ShareLink(const QString &address)
{
    const TTokens t = CurrentTokens();
    if (!IsDecimalId(t.UserId))
        return false;
    // The preview and the composer outlive the first client, whose scope ends before the second
    // client is made.
    TSharePreview preview;
    QString composer;
    {
        // This first client fetches the link composer id and posts the address to get a preview;
        // its fields do not carry over to the publishing post below.
        std::unique_ptr<AjaxClient> c = NewAjaxClient();
        if (!c)
            return false;
        composer = safeToken(ExtractLinkComposerId(
            c->get(ServiceUrl(QStringLiteral("/home.php?filter=app_2309869772")))));
        c->addField(QStringLiteral("data[url]"), address);
        c->addField(QStringLiteral("app_id"), QStringLiteral("2309869772"));
        c->addField(QStringLiteral("stream_id"), t.UserId);
        c->addField(QStringLiteral("composer_id"), composer);
        c->addField(QStringLiteral("post_form_id"), t.PostFormId);
        c->addField(QStringLiteral("fb_dtsg"), t.FbDtsg);
        c->addField(QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest"));
        c->addField(QStringLiteral("__a"), QStringLiteral("1"));
        // An answer without the preview marker leaves an empty title and summary and FinalUrl "0",
        // which are still posted.
        preview = ExtractSharePreview(
            c->post(ServiceUrl(QStringLiteral("/ajax/composer/attachment.php"))));
    }
    std::unique_ptr<AjaxClient> c = NewAjaxClient();
    if (!c)
        return false;
    // The site address is percent-encoded as a whole, and the image paths below are appended
    // already encoded ("%2F" for "/"), so each image field is one encoded string.
    const QString site = QString::fromLatin1(QUrl::toPercentEncoding(WebSiteUrl(QString())));
    c->addField(QStringLiteral("app_id"), QStringLiteral("2309869772"));
    c->addField(QStringLiteral("attachment[params][url]"), address);
    c->addField(QStringLiteral("attachment[params][finalUrl]"), preview.FinalUrl);
    c->addField(QStringLiteral("attachment[params][metaTags][generator]"),
                QStringLiteral("HTML%20Tidy%2C%20see%20www.w3.org"));
    c->addField(QStringLiteral("attachment[params][medium]"), QStringLiteral("106"));
    c->addField(QStringLiteral("attachment[params][error]"), QStringLiteral("1"));
    c->addField(QStringLiteral("attachment[params][title]"), preview.Title);
    c->addField(QStringLiteral("attachment[params][images][0]"),
                site + QStringLiteral("%2Fcontent%2Fen%2Fpreview03.png"));
    c->addField(QStringLiteral("attachment[params][images][1]"),
                site + QStringLiteral("%2Fcontent%2Fen%2Fpreview02.png"));
    c->addField(QStringLiteral("attachment[params][summary]"), preview.Summary);
    // Unlike the site address, the shared address is appended as it was given, followed by an
    // encoded "/favicon.ico".
    c->addField(QStringLiteral("attachment[params][favicon]"),
                address + QStringLiteral("%2Ffavicon.ico"));
    c->addField(QStringLiteral("attachment[params][extra]"), QString());
    c->addField(QStringLiteral("attachment[params][video]"), QString());
    c->addField(QStringLiteral("attachment[params][music]"), QString());
    c->addField(QStringLiteral("attachment[type]"), QStringLiteral("100"));
    c->addField(QStringLiteral("id"), t.UserId);
    c->addField(QStringLiteral("target_id"), QStringLiteral("0"));
    c->addField(QStringLiteral("action"), QStringLiteral("post"));
    c->addField(QStringLiteral("button"), QStringLiteral("publish_button"));
    c->addField(QStringLiteral("comment_text"), QStringLiteral("'"));
    c->addField(QStringLiteral("composer_id"), composer);
    c->addField(QStringLiteral("hey_kid_im_a_composer"), QStringLiteral("true"));
    c->addField(QStringLiteral("display_context"), QStringLiteral("home"));
    c->addField(QStringLiteral("mentions_suggest"), QStringLiteral("1"));
    // The tail's display context is "home" here, matching the "display_context" field above.
    addTail(*c, t, true, QStringLiteral("home"));
    return AnswerSucceeded(c->post(ServiceUrl(QStringLiteral("/ajax/profile/composer.php"))));
}

QString FetchFriendList(const QString &listId)
{
    // "error" marks a failed request. A list id missing from a successful answer gives
    // ExtractMembers' "0" instead, so callers can tell the two cases apart.
    const QString error = QStringLiteral("error");
    if (!IsDecimalId(listId))
        return error;
    const TTokens t = CurrentTokens();
    std::unique_ptr<AjaxClient> c = NewAjaxClient(kFormUtf8);
    if (!c)
        return error;
    c->addField(QStringLiteral("list_id"), listId);
    c->addField(QStringLiteral("__d"), QStringLiteral("1"));
    c->addField(QStringLiteral("post_form_id"), t.PostFormId);
    c->addField(QStringLiteral("fb_dtsg"), t.FbDtsg);
    c->addField(QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest"));
    c->addField(QStringLiteral("__a"), QStringLiteral("1"));
    const QString answer = c->post(ServiceUrl(QStringLiteral("/friends/ajax/edit_list.php")));
    return AnswerSucceeded(answer) ? ExtractMembers(answer, listId) : error;
}

bool SaveFriendList(const QString &listId, const QString &name, const QStringList &memberIds)
{
    if (!IsDecimalId(listId))
        return false;
    const TTokens t = CurrentTokens();
    std::unique_ptr<AjaxClient> c = NewAjaxClient(kFormUtf8);
    if (!c)
        return false;
    c->addField(QStringLiteral("action"), QStringLiteral("edit"));
    // Skipped ids take no index, so the field names stay consecutive: {"5", "x", "7"} gives
    // members[0]=5 and members[1]=7. An empty list sends no member fields.
    int index = 0;
    for (const QString &id : memberIds) {
        if (!IsDecimalId(id))
            continue;
        c->addField(MemberFieldName(index++), id);
    }
    c->addField(QStringLiteral("list_id"), listId);
    c->addField(QStringLiteral("name"), name);
    c->addField(QStringLiteral("redirect"), QStringLiteral("false"));
    c->addField(QStringLiteral("post_form_id"), t.PostFormId);
    c->addField(QStringLiteral("fb_dtsg"), t.FbDtsg);
    c->addField(QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest"));
    c->addField(QStringLiteral("__a"), QStringLiteral("1"));
    return AnswerSucceeded(
        c->post(ServiceUrl(QStringLiteral("/friends/ajax/superfriends_add.php"))));
}

}  // namespace parloo
