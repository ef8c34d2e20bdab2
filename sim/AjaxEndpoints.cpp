// The web host's ajax endpoints: buddy list, friends directory, chat messages, chat settings
// and history, status and wall posts, private messages, shared links and friend lists.
#include "SimulatorImpl.h"

#include <QSet>

namespace parloo::sim {

namespace {

// The most lines the history endpoint sends back. Older lines stay in `chat`; they are only left
// out of the answer.
constexpr qsizetype kHistoryKept = 1000;

}  // namespace

// Checks the session and the page tokens an ajax post must carry.
std::optional<HttpResponse> Simulator::Impl::ajaxAuth(const Ctx &ctx, bool needsDtsg)
{
    // The short-circuit calls takeFault only when a session exists, so a request without a session
    // does not use up a LoggedOut fault.
    if (!ctx.session || takeFault(FaultKind::LoggedOut, ctx))
        return js(notLoggedIn());
    // A POST carries its tokens in the form body; any other method carries them in the query
    // string.
    const FieldList &f = ctx.req.method == "POST" ? ctx.form : ctx.query;
    // fb_dtsg is checked only when needsDtsg is set. Reconnect passes false, and settings passes
    // false for a history clear; post_form_id is always checked.
    if (fieldOf(f, QStringLiteral("post_form_id")) != ctx.session->postFormId ||
        (needsDtsg && fieldOf(f, QStringLiteral("fb_dtsg")) != ctx.session->fbDtsg))
        return js(
            ajaxError(1346001, QStringLiteral("Security Check Failed"),
                      QStringLiteral("Your request could not be verified. Please try again.")));
    // No value means the checks passed. Callers return `*error` when a value is set.
    return std::nullopt;
}

HttpResponse Simulator::Impl::buddyList(const Ctx &ctx)
{
    if (auto error = ajaxAuth(ctx))
        return *error;
    // This fault answers `js` of an empty byte array rather than an ajaxOk payload.
    if (takeFault(FaultKind::EmptyBuddyList, ctx))
        return js({});
    const QString me = ctx.session->userId;
    const Account *a = account(me);
    // `mine` and `members` are parallel lists, with index i naming the same list. Each list's
    // member set is built once, so the test for each friend is a hash lookup.
    QList<FriendList> mine;
    QList<QSet<QString>> members;  // looked up once per online friend and list
    for (const FriendList &l : world.lists)
        if (l.ownerId == me) {
            mine.append(l);
            members.append(QSet<QString>(l.members.cbegin(), l.members.cend()));
        }
    QByteArray available, infos;
    int count = 0;
    // Friends are emitted in the account's own order, and only those for which online() is true.
    for (const QString &id : a->friends) {
        if (!online(id))
            continue;
        QByteArray lists;
        // Example: a friend in lists 7 and 9 gets `"7","9"`, written as `"fl":["7","9"]`. A friend
        // in no list gets no "fl" key at all.
        for (qsizetype i = 0; i < mine.size(); ++i)
            if (const FriendList &l = mine.at(i); members.at(i).contains(id))
                lists += (lists.isEmpty() ? "" : ",") + ("\"" + l.id.toUtf8() + "\"");
        // The post-increment puts no comma before the first entry. After the loop, count is the
        // number of online friends.
        if (count++)
            available += ',';
        available += "\"" + id.toUtf8() + "\":{\"i\":false" +
                     (lists.isEmpty() ? QByteArray() : ",\"fl\":[" + lists + "]") + "}";
        if (!infos.isEmpty())
            infos += ',';
        const QString name = nameOf(id);
        infos += "\"" + id.toUtf8() + "\":{\"name\":\"" + jsonEscape(name) + "\",\"firstName\":\"" +
                 jsonEscape(firstWord(name)) + "\",\"thumbSrc\":\"" +
                 jsonEscape(pictureUrl(account(id)->picture)) +
                 "\",\"status\":null,\"statusTime\":0,\"statusTimeRel\":\"\"}";
    }
    // flData names every list the user owns, even when none of its members is online.
    QByteArray fl;
    for (const FriendList &l : mine)
        fl += (fl.isEmpty() ? "" : ",") +
              ("\"" + l.id.toUtf8() + "\":{\"n\":\"" + jsonEscape(l.name) + "\",\"a\":1}");
    // PHP wrote an empty map as an empty array.
    const QByteArray availableJson = count ? "{" + available + "}" : QByteArray("[]");
    const QByteArray payload =
        "{\"buddy_list\":{\"listChanged\":true,\"availableCount\":" + QByteArray::number(count) +
        ",\"nowAvailableList\":" + availableJson + ",\"wasAvailableIDs\":[],\"userInfos\":{" +
        infos + "},\"forcedRender\":true,\"flMode\":true,\"flData\":{" + fl +
        "}},\"time\":" + QByteArray::number(nowMs()) + "}";
    return js(ajaxOk(payload));
}

HttpResponse Simulator::Impl::directory(const Ctx &ctx)
{
    if (auto error = ajaxAuth(ctx))
        return *error;
    const Account *a = account(ctx.session->userId);
    // The page and limit numbers come from the form body. An unparsable or absent page reads as 0,
    // and an absent limit reads as 0, which then falls back to 100.
    const qint64 page = fieldOf(ctx.form, QStringLiteral("page")).toLongLong();
    qint64 limit = fieldOf(ctx.form, QStringLiteral("limit")).toLongLong();
    if (limit <= 0 || limit > 1000)
        limit = 100;
    QByteArray entries;
    // A page out of range (a negative one included) is an empty page.
    const bool inRange = page >= 0 && page <= a->friends.size() / limit;
    if (inRange && !takeFault(FaultKind::DirectoryEmpty, ctx)) {
        // The loop runs from page*limit up to whichever is smaller: the friend count or
        // (page+1)*limit.
        for (qint64 i = page * limit; i < a->friends.size() && i < (page + 1) * limit; ++i) {
            const Account *f = account(a->friends[i]);
            if (!f)
                continue;
            // The service wrote some ids as numbers and some as strings.
            const QByteArray id = i % 2 ? "\"" + f->id.toUtf8() + "\"" : f->id.toUtf8();
            if (!entries.isEmpty())
                entries += ',';
            entries += "{\"id\":" + id + ",\"title\":\"" + jsonEscape(f->name) + "\",\"pic\":\"" +
                       jsonEscape(pictureUrl(f->picture)) +
                       "\",\"subtext\":\"\",\"href\":\"http:\\/\\/" + jsonEscape(web()) +
                       "\\/profile.php?id=" + f->id.toUtf8() + "\"}";
        }
    }
    // has_more is true for any non-empty page, so a client walks on until it gets an empty one.
    // For example, 250 friends at limit 100 take pages 0 to 3.
    const bool more = !entries.isEmpty();
    return js(
        ajaxOk("{\"entries\":[" + entries + "],\"has_more\":" + (more ? "true" : "false") + "}"));
}

// The error answer send gives for any recipient it will not deliver to.
HttpResponse Simulator::Impl::notOnlineAnswer()
{
    return js(ajaxError(1356003, QStringLiteral("Send destination not online"),
                        QStringLiteral("This person is no longer online.")));
}

HttpResponse Simulator::Impl::send(const Ctx &ctx)
{
    if (auto error = ajaxAuth(ctx))
        return *error;
    const QString to = fieldOf(ctx.form, QStringLiteral("to"));
    const QString text = fieldOf(ctx.form, QStringLiteral("msg_text"));
    const QString me = ctx.session->userId;
    // The action is recorded before any check, so a send that fails is still logged.
    record({QStringLiteral("message"),
            me,
            {{QStringLiteral("to"), to},
             {QStringLiteral("text"), text},
             {QStringLiteral("msg_id"), fieldOf(ctx.form, QStringLiteral("msg_id"))},
             {QStringLiteral("client_time"), fieldOf(ctx.form, QStringLiteral("client_time"))}}});
    // A NotOnline fault, an offline recipient and an empty text all get the same not-online
    // answer.
    if (takeFault(FaultKind::NotOnline, ctx) || !online(to) || text.isEmpty())
        return notOnlineAnswer();
    // An absent or unparsable client_time is passed on as 0.
    deliver(me, to, text, fieldOf(ctx.form, QStringLiteral("client_time")).toLongLong());
    return js(ajaxOk("[]"));
}

HttpResponse Simulator::Impl::settings(const Ctx &ctx)
{
    // A history clear skips the fb_dtsg check, but post_form_id must still match.
    const bool clear = hasField(ctx.form, QStringLiteral("clear_history_id"));
    if (auto error = ajaxAuth(ctx, !clear))
        return *error;
    const QString me = ctx.session->userId;
    if (clear) {
        const QString other = fieldOf(ctx.form, QStringLiteral("clear_history_id"));
        // Both directions of the conversation are dropped from the stored chat, and the unread
        // count for that person is dropped too.
        chat.removeIf([&](const ChatLine &l) {
            return (l.from == me && l.to == other) || (l.from == other && l.to == me);
        });
        unread[me].removeIf([&](const auto &c) { return c.first == other; });
        record({QStringLiteral("clear_history"), me, {{QStringLiteral("id"), other}}});
    } else if (hasField(ctx.form, QStringLiteral("visibility"))) {
        record({QStringLiteral("visibility"),
                me,
                {{QStringLiteral("visibility"), fieldOf(ctx.form, QStringLiteral("visibility"))}}});
    }
    return js(ajaxOk("null"));
}

HttpResponse Simulator::Impl::history(const Ctx &ctx)
{
    // Only the session is checked here: no page tokens are needed, and the other party's id comes
    // from the query string.
    if (!ctx.session || takeFault(FaultKind::LoggedOut, ctx))
        return js(notLoggedIn());
    const QString me = ctx.session->userId;
    const QString other = fieldOf(ctx.query, QStringLiteral("id"));
    QList<ChatLine> lines;
    for (const ChatLine &l : chat)
        if ((l.from == me && l.to == other) || (l.from == other && l.to == me))
            lines.append(l);
    // The whole conversation as far as the service keeps it: far more than the channel's
    // last 100 events, so a client that fell behind reads back what it skipped.
    if (lines.size() > kHistoryKept)
        lines = lines.mid(lines.size() - kHistoryKept);
    QByteArray items;
    for (const ChatLine &l : lines) {
        if (!items.isEmpty())
            items += ',';
        // The from and to ids are written bare, as JSON numbers, while the text is escaped into a
        // string.
        items += "{\"type\":\"msg\",\"msg\":{\"text\":\"" + jsonEscape(l.text) +
                 "\"},\"from\":" + l.from.toUtf8() + ",\"to\":" + l.to.toUtf8() +
                 ",\"time\":" + QByteArray::number(l.time) +
                 ",\"clientTime\":" + QByteArray::number(l.clientTime) + "}";
    }
    // Reading a conversation clears the reader's unread count for that person.
    unread[me].removeIf([&](const auto &c) { return c.first == other; });
    return js(ajaxOk("{\"history\":[" + items + "]}"));
}

// Callers run ajaxAuth first, so ctx.session is set. A taken AjaxError fault is answered before
// the composer id is compared.
std::optional<HttpResponse> Simulator::Impl::composerCheck(const Ctx &ctx)
{
    if (auto error = errorFault(ctx))
        return error;
    if (fieldOf(ctx.form, QStringLiteral("composer_id")) != ctx.session->composerId)
        return js(ajaxError(1346001, QStringLiteral("Composer Error"),
                            QStringLiteral("There was a problem posting this. Please try again.")));
    return std::nullopt;
}

// Each call that takes an AjaxError fault answers one generic error.
std::optional<HttpResponse> Simulator::Impl::errorFault(const Ctx &ctx)
{
    if (takeFault(FaultKind::AjaxError, ctx))
        return js(ajaxError(1357001, QStringLiteral("Error"),
                            QStringLiteral("Something went wrong. We're working on it.")));
    return std::nullopt;
}

HttpResponse Simulator::Impl::updateStatus(const Ctx &ctx)
{
    if (auto error = ajaxAuth(ctx))
        return *error;
    if (auto error = composerCheck(ctx))
        return *error;
    const QString action = fieldOf(ctx.form, QStringLiteral("action"));
    const QString me = ctx.session->userId;
    // Both actions read their text from the "status" field. HOME_UPDATE records it as a status
    // with its privacy value, and PROFILE_UPDATE records it as a wall post to target_id.
    if (action == u"HOME_UPDATE")
        record({QStringLiteral("status"),
                me,
                {{QStringLiteral("status"), fieldOf(ctx.form, QStringLiteral("status"))},
                 {QStringLiteral("privacy"),
                  fieldOf(ctx.form, QStringLiteral("privacy_data[value]"))}}});
    else if (action == u"PROFILE_UPDATE")
        record({QStringLiteral("wall"),
                me,
                {{QStringLiteral("target"), fieldOf(ctx.form, QStringLiteral("target_id"))},
                 {QStringLiteral("text"), fieldOf(ctx.form, QStringLiteral("status"))}}});
    else
        return js(ajaxError(1346001, QStringLiteral("Error"), QStringLiteral("Unknown action.")));
    return js(ajaxOk("{\"msg\":\"\"}"));
}

HttpResponse Simulator::Impl::privateMessage(const Ctx &ctx)
{
    if (auto error = ajaxAuth(ctx))
        return *error;
    if (auto error = composerCheck(ctx))
        return *error;
    const QString to = fieldOf(ctx.form, QStringLiteral("ids[0]"));
    // The recipient must appear twice: in ids[0] and in the field named after the session's
    // composer id. For composer id c1, that is ids_c1[0]. It must also be a known account.
    if (fieldOf(ctx.form,
                QStringLiteral("ids_") + ctx.session->composerId + QStringLiteral("[0]")) != to ||
        !account(to))
        return js(ajaxError(1545003, QStringLiteral("Invalid recipient"),
                            QStringLiteral("Please choose a recipient.")));
    record({QStringLiteral("private_message"),
            ctx.session->userId,
            {{QStringLiteral("to"), to},
             {QStringLiteral("subject"), fieldOf(ctx.form, QStringLiteral("subject"))},
             {QStringLiteral("text"), fieldOf(ctx.form, QStringLiteral("status"))}}});
    return js(ajaxOk("{\"msg\":\"Your message has been sent.\"}"));
}

HttpResponse Simulator::Impl::share(const Ctx &ctx)
{
    if (auto error = ajaxAuth(ctx))
        return *error;
    if (auto error = composerCheck(ctx))
        return *error;
    // The attachment preview only renders HTML and records nothing. Every other path records the
    // share.
    if (ctx.path == u"/ajax/composer/attachment.php") {
        const QString url = fieldOf(ctx.form, QStringLiteral("data[url]"));
        // The quotes and slashes are already escaped for a JSON string, because the HTML is placed
        // in the answer without jsonEscape. Only the url is passed through jsonEscape.
        const QByteArray stage = "class=\\\"UIShareStage_InlineEdit inline_edit\\\">";
        const QByteArray html =
            "<div class=\\\"UIShareStage\\\"><div class=\\\"UIShareStage_Title\\\"><span " + stage +
            "Parloo for Facebook &#039;Chat&#039;<\\/span><\\/div><div "
            "class=\\\"UIShareStage_Summary\\\"><span " +
            stage +
            "Chat with your friends from your desktop.<\\/span><\\/div>"
            "<input type=\\\"hidden\\\" name=\\\"attachment[params][finalUrl]\\\" value=\\\"" +
            jsonEscape(url) + "\\\" \\/><\\/div>";
        return js(ajaxOk("{\"html\":\"" + html + "\"}"));
    }
    record(
        {QStringLiteral("share"),
         ctx.session->userId,
         {{QStringLiteral("url"), fieldOf(ctx.form, QStringLiteral("attachment[params][url]"))},
          {QStringLiteral("final_url"),
           fieldOf(ctx.form, QStringLiteral("attachment[params][finalUrl]"))},
          {QStringLiteral("title"), fieldOf(ctx.form, QStringLiteral("attachment[params][title]"))},
          {QStringLiteral("summary"),
           fieldOf(ctx.form, QStringLiteral("attachment[params][summary]"))}}});
    return js(ajaxOk("{\"msg\":\"\"}"));
}

HttpResponse Simulator::Impl::editList(const Ctx &ctx)
{
    if (auto error = ajaxAuth(ctx))
        return *error;
    if (auto error = errorFault(ctx))
        return *error;
    const QString listId = fieldOf(ctx.form, QStringLiteral("list_id"));
    // Only a list owned by the session user with the asked id matches. Another user's list gets
    // the same not-found answer as a missing one.
    for (const FriendList &l : world.lists) {
        if (l.ownerId != ctx.session->userId || l.id != listId)
            continue;
        // The member ids are joined bare, with no quotes, into the script's array literal.
        const QByteArray members = l.members.join(u',').toUtf8();
        return js(ajaxOk("{\"html\":\"<div class=\\\"friendListEditor\\\"><h2>" +
                         jsonEscape(l.name) + "<\\/h2><script>new FriendListEditor(&quot;" +
                         listId.toUtf8() + "&quot;, [" + members + "]);<\\/script><\\/div>\"}"));
    }
    return js(ajaxError(1346001, QStringLiteral("List not found"),
                        QStringLiteral("This list does not exist.")));
}

HttpResponse Simulator::Impl::saveList(const Ctx &ctx)
{
    if (auto error = ajaxAuth(ctx))
        return *error;
    if (auto error = errorFault(ctx))
        return *error;
    const QString listId = fieldOf(ctx.form, QStringLiteral("list_id"));
    QStringList members;
    // Every field whose name starts with "members[" is collected, in form order.
    for (const auto &f : ctx.form)
        if (f.first.startsWith(u"members["))
            members.append(f.second);
    for (FriendList &l : world.lists) {
        if (l.ownerId != ctx.session->userId || l.id != listId)
            continue;
        // The name and members are replaced wholesale, so an absent name field overwrites the
        // list's name with fieldOf's result.
        l.name = fieldOf(ctx.form, QStringLiteral("name"));
        l.members = members;
        record({QStringLiteral("list_edit"),
                ctx.session->userId,
                {{QStringLiteral("list_id"), listId},
                 {QStringLiteral("name"), l.name},
                 {QStringLiteral("members"), members.join(u',')}}});
        // The list id is echoed bare, as a JSON number.
        return js(ajaxOk("{\"list_id\":" + listId.toUtf8() + "}"));
    }
    return js(ajaxError(1346001, QStringLiteral("List not found"),
                        QStringLiteral("This list does not exist.")));
}

}  // namespace parloo::sim
