// The control routes under "/_sim/", for driving a separate parloo-sim process over HTTP.
#include "SimulatorImpl.h"

namespace parloo::sim {

namespace {

QByteArray jsonString(const QString &s) { return '"' + jsonEscape(s) + '"'; }

// The fields become an array of [name, value] pairs. The output already holds "[", so a size above
// 1 means a pair came before. For example, a=1,b=2 gives [["a","1"],["b","2"]].
QByteArray jsonFields(const FieldList &fields)
{
    QByteArray out = "[";
    for (const auto &f : fields)
        out += (out.size() > 1 ? "," : "") +
               ("[" + jsonString(f.first) + "," + jsonString(f.second) + "]");
    return out + "]";
}

// These are the names the fault route accepts; any other kind answers UNKNOWN.
const QHash<QString, FaultKind> &faultNames()
{
    static const QHash<QString, FaultKind> names = {
        {QStringLiteral("WrongPassword"), FaultKind::WrongPassword},
        {QStringLiteral("ConfirmComputer"), FaultKind::ConfirmComputer},
        {QStringLiteral("LoginRedirect443"), FaultKind::LoginRedirect443},
        {QStringLiteral("PassPlaceholder"), FaultKind::PassPlaceholder},
        {QStringLiteral("NoHandheldLink"), FaultKind::NoHandheldLink},
        {QStringLiteral("NoLoginForm"), FaultKind::NoLoginForm},
        {QStringLiteral("LogoutForm"), FaultKind::LogoutForm},
        {QStringLiteral("NoAccountPicture"), FaultKind::NoAccountPicture},
        {QStringLiteral("PhotosScriptRedirect"), FaultKind::PhotosScriptRedirect},
        {QStringLiteral("NoChannel"), FaultKind::NoChannel},
        {QStringLiteral("ChannelHostNotALabel"), FaultKind::ChannelHostNotALabel},
        {QStringLiteral("EmptyBuddyList"), FaultKind::EmptyBuddyList},
        {QStringLiteral("DirectoryEmpty"), FaultKind::DirectoryEmpty},
        {QStringLiteral("NotOnline"), FaultKind::NotOnline},
        {QStringLiteral("NoComposerId"), FaultKind::NoComposerId},
        {QStringLiteral("AjaxError"), FaultKind::AjaxError},
        {QStringLiteral("LoggedOut"), FaultKind::LoggedOut},
        {QStringLiteral("ReconnectErrorPage"), FaultKind::ReconnectErrorPage},
        {QStringLiteral("ReconnectHomeRedirect"), FaultKind::ReconnectHomeRedirect},
        {QStringLiteral("ChannelGarbage"), FaultKind::ChannelGarbage},
        {QStringLiteral("EmptyAnswer"), FaultKind::EmptyAnswer},
        {QStringLiteral("DropConnection"), FaultKind::DropConnection},
        {QStringLiteral("Delay"), FaultKind::Delay},
        {QStringLiteral("OversizedBody"), FaultKind::OversizedBody},
        {QStringLiteral("Trickle"), FaultKind::Trickle},
        {QStringLiteral("HeaderFlood"), FaultKind::HeaderFlood},
        {QStringLiteral("ForeignCookies"), FaultKind::ForeignCookies},
        {QStringLiteral("LoginFormElsewhere"), FaultKind::LoginFormElsewhere},
        {QStringLiteral("QuotedTypingId"), FaultKind::QuotedTypingId},
        {QStringLiteral("SeqOverflow"), FaultKind::SeqOverflow},
        {QStringLiteral("ChannelNoEvent"), FaultKind::ChannelNoEvent},
        {QStringLiteral("ChannelEmptyMessage"), FaultKind::ChannelEmptyMessage},
        {QStringLiteral("ChannelAnonymousTyping"), FaultKind::ChannelAnonymousTyping},
        {QStringLiteral("ChannelFullReload"), FaultKind::ChannelFullReload},
        {QStringLiteral("RedirectLoop"), FaultKind::RedirectLoop},
        {QStringLiteral("ServerError"), FaultKind::ServerError},
        {QStringLiteral("PictureBomb"), FaultKind::PictureBomb},
        {QStringLiteral("ProgressiveJpeg"), FaultKind::ProgressiveJpeg},
    };
    return names;
}

}  // namespace

// The control interface over HTTP, for driving a separate parloo-sim process. Runs with the
// mutex held, so it uses the unlocked helpers.
HttpResponse Simulator::Impl::control(const Ctx &ctx)
{
    // Dropping the six characters of "/_sim/" turns "/_sim/message" into "message".
    const QString what = ctx.path.mid(6);
    auto q = [&](const char *name) { return fieldOf(ctx.query, QString::fromLatin1(name)); };
    auto ok = [](const QByteArray &text = "OK\n") {
        return HttpResponse::text(text, "text/plain; charset=utf-8");
    };
    if (what == u"message")
        return ok(deliver(q("from"), q("to"), q("text"), 0) ? "OK\n" : "NOCHANNEL\n");
    if (what == u"typing") {
        typing(q("from"), q("to"));
        return ok();
    }
    if (what == u"presence") {
        // Any value other than "0", an absent one included, marks the user online.
        presence.insert(q("id"), q("online") != u"0");
        return ok();
    }
    if (what == u"refresh") {
        if (channels.contains(q("id")))
            channels[q("id")].refresh = true;
        server.wake();
        return ok();
    }
    if (what == u"expire") {
        // Every session of the user is removed, and held polls answer not-logged-in on their next
        // check.
        sessions.removeIf([&](const auto &it) { return it.value().userId == q("id"); });
        server.wake();
        return ok();
    }
    if (what == u"fault") {
        if (!faultNames().contains(q("kind")))
            return ok("UNKNOWN\n");
        const QString times = q("times");
        // An absent times becomes -1, which the typing fault treats as never running out. A
        // non-numeric times or delay reads as 0.
        faults.append({faultNames().value(q("kind")), q("host"), q("path"),
                       times.isEmpty() ? -1 : times.toInt(), q("delay").toInt()});
        return ok();
    }
    if (what == u"update") {
        // Only the parameters that are given change state; the others keep their values.
        if (!q("version").isEmpty())
            latestVersion = q("version");
        if (!q("required").isEmpty())
            updateRequired = q("required") == u"1";
        if (!q("announce").isEmpty())
            showAnnouncement = q("announce") == u"1";
        static const QHash<QString, UpdateAnswerKind> kinds{
            {QStringLiteral("normal"), UpdateAnswerKind::Normal},
            {QStringLiteral("garbage"), UpdateAnswerKind::Garbage},
            {QStringLiteral("no-version"), UpdateAnswerKind::NoVersion},
            {QStringLiteral("no-require"), UpdateAnswerKind::NoRequire},
            {QStringLiteral("no-announcement"), UpdateAnswerKind::NoAnnouncement}};
        // An unknown kind answers UNKNOWN and leaves the answer kind unchanged.
        if (!q("kind").isEmpty()) {
            if (!kinds.contains(q("kind")))
                return ok("UNKNOWN\n");
            updateKind = kinds.value(q("kind"));
        }
        return ok();
    }
    if (what == u"banners") {
        const QString set = q("set");
        if (set == u"demo")
            banners = Simulator::demoBanners();
        else if (set == u"none")
            banners.clear();
        else
            return ok("UNKNOWN\n");
        return ok();
    }
    // Bumping the generation makes chaos callbacks already scheduled return without injecting. The
    // schedule then restarts at the new rate, and 0 or less schedules nothing.
    if (what == u"chaos" && !q("per_minute").isEmpty()) {
        chaosPerMinute = q("per_minute").toInt();
        ++chaosGeneration;
        scheduleChaos();
        return ok();
    }
    // The chaos log lists one injected fault per line.
    if (what == u"chaos")
        return ok(chaosLines.isEmpty() ? QByteArray() : (chaosLines.join(u'\n') + u'\n').toUtf8());
    if (what == u"faults/clear") {
        // Every fault is removed, including those that never run out.
        faults.clear();
        return ok();
    }
    // Each request is one JSON object per line. Header names are read as Latin-1 and header values
    // as UTF-8.
    if (what == u"requests") {
        QByteArray out;
        for (const RecordedRequest &r : records) {
            FieldList headers;
            for (const auto &h : r.headers)
                headers.append({QString::fromLatin1(h.first), QString::fromUtf8(h.second)});
            out += "{\"method\":" + jsonString(QString::fromLatin1(r.method)) +
                   ",\"role\":" + jsonString(r.hostRole) + ",\"host\":" + jsonString(r.host) +
                   ",\"path\":" + jsonString(r.path) + ",\"query\":" + jsonString(r.query) +
                   ",\"headers\":" + jsonFields(headers) + ",\"form\":" + jsonFields(r.form) +
                   ",\"user\":" + jsonString(r.userId) + "}\n";
        }
        return ok(out);
    }
    if (what == u"actions") {
        QByteArray out;
        // These are the user actions stored by record(), such as messages, statuses, shares and
        // list edits.
        for (const Action &a : actionList)
            out += "{\"kind\":" + jsonString(a.kind) + ",\"user\":" + jsonString(a.userId) +
                   ",\"fields\":" + jsonFields(a.fields) + "}\n";
        return ok(out);
    }
    // Any other control route, including an unknown one, gets the not-found answer.
    return notFound();
}

}  // namespace parloo::sim
