// Signing in and out on the web host: the login post and its session cookies, the sign-out, the
// signed-in page and the profile pages the client reads its tokens and pictures from.
#include "SimulatorImpl.h"

#include "Pages.h"

namespace parloo::sim {

// Builds one Set-Cookie value for ".service.localhost" at path "/". A live cookie expires a year
// from now (365 * 24 * 3600 = 31,536,000 seconds). A deleted one carries the text "deleted" and
// expires 1 second after the epoch, which is in the past, so the client drops it.
QByteArray Simulator::Impl::cookie(const QByteArray &name, const QByteArray &value,
                                   bool deleted) const
{
    const qint64 expires = deleted ? 1 : QDateTime::currentSecsSinceEpoch() + 365 * 24 * 3600;
    return name + '=' + (deleted ? QByteArray("deleted") : value) +
           "; expires=" + cookieDate(expires) + "; path=/; domain=.service.localhost";
}

HttpResponse Simulator::Impl::login(const Ctx &ctx)
{
    const QString email = fieldOf(ctx.form, QStringLiteral("email"));
    const QString pass = fieldOf(ctx.form, QStringLiteral("pass"));
    const Account *a = world.findByEmail(email);
    // The WrongPassword fault is taken before the credentials are tested, so a matching fault uses
    // up one of its times even on a post whose password is already wrong.
    const bool wrongFault = takeFault(FaultKind::WrongPassword, ctx) != nullptr;
    // An account with an empty stored password can never sign in, not even with an empty "pass"
    // field.
    if (!a || a->password.isEmpty() || a->password != pass || wrongFault)
        return HttpResponse::text(pages::wrongPassword(web(), randomToken(5)));
    // ConfirmComputer is tested only after the credentials pass, so it uses up a time only on a
    // sign-in that would otherwise succeed.
    if (takeFault(FaultKind::ConfirmComputer, ctx))
        return HttpResponse::text(pages::confirmComputer(web()));
    // The fields follow SessionRec's order. firstSeq is the channel's nextSeq at this moment, so
    // events queued on the user's channel before this sign-in are not replayed to the new session.
    SessionRec s{a->id,
                 randomHex(32),
                 QStringLiteral("AQ") + randomToken(6),
                 QStringLiteral("c4d") + randomHex(10),
                 randomHex(8),
                 openChannel(a->id).nextSeq};
    // The xs cookie value is also the key of sessions. It is a digit from 1 to 8 (bounded's upper
    // end is excluded), an encoded colon "%3A", and 32 hex digits.
    const QString xs = QString::number(QRandomGenerator::global()->bounded(1, 9)) +
                       QStringLiteral("%3A") + randomHex(32);
    sessions.insert(xs, s);
    record({QStringLiteral("signin"), a->id, {{QStringLiteral("email"), email}}});
    const QByteArray target = takeFault(FaultKind::LoginRedirect443, ctx)
                                  ? "http://" + web().toUtf8() + "/login/redirect.php?next=home"
                                  : "http://" + web().toUtf8() + "/home.php";
    HttpResponse r = HttpResponse::redirect(target);
    // c_user names the user and xs finds the session. sct holds the sign-in time in seconds.
    r.add("Set-Cookie", cookie("lu", "Rg" + randomToken(20).toUtf8()));
    r.add("Set-Cookie", cookie("c_user", a->id.toUtf8()));
    r.add("Set-Cookie", cookie("xs", xs.toUtf8()));
    r.add("Set-Cookie", cookie("sct", QByteArray::number(QDateTime::currentSecsSinceEpoch())));
    return r;
}

HttpResponse Simulator::Impl::logout(const Ctx &ctx)
{
    if (ctx.session) {
        const QString id = ctx.session->userId;
        // The session is removed first, so signedIn() then sees only the user's other sessions.
        // The channel is dropped only when none of them remain.
        sessions.remove(ctx.xs);
        if (!signedIn(id))
            channels.remove(id);
        record({QStringLiteral("signout"), id, ctx.form});
    }
    HttpResponse r = HttpResponse::redirect("http://" + web().toUtf8() + "/");
    for (const char *name : {"c_user", "xs", "sct", "lu"})
        r.add("Set-Cookie", cookie(name, {}, true));
    return r;
}

HttpResponse Simulator::Impl::homePage(const Ctx &ctx)
{
    // Expects a signed-in request, because ctx.session is dereferenced without a check.
    const SessionRec &s = *ctx.session;
    const Account *a = account(s.userId);
    pages::SignedInPage p;
    p.userId = s.userId;
    p.name = a->name;
    // Each fault test below takes one use per page served, even when the page is served only to
    // read tokens.
    if (!takeFault(FaultKind::NoAccountPicture, ctx))
        p.pictureUrl = pictureUrl(a->picture);
    p.postFormId = s.postFormId;
    p.fbDtsg = s.fbDtsg;
    p.logoutHash = s.logoutHash;
    p.composerId = takeFault(FaultKind::NoComposerId, ctx) ? QString() : s.composerId;
    p.logoutForm = takeFault(FaultKind::LogoutForm, ctx) != nullptr;
    // contains() comes before operator[] so that a user without a channel does not get an empty
    // one inserted.
    if (channels.contains(s.userId))
        p.channel = channels[s.userId].name;
    p.unread = unread.value(s.userId);
    return HttpResponse::text(pages::signedIn(web(), p));
}

HttpResponse Simulator::Impl::profilePage(const Ctx &ctx)
{
    const SessionRec &s = *ctx.session;
    // With no "id" in the query, the page is the signed-in user's own profile.
    QString id = fieldOf(ctx.query, QStringLiteral("id"));
    const bool photos = fieldOf(ctx.query, QStringLiteral("v")) == u"photos";
    if (id.isEmpty())
        id = s.userId;
    const Account *a = account(id);
    if (!a)
        return HttpResponse::text(pages::errorPage());
    // The "ref=ts" photos page is answered before any fault is looked at, so PhotosScriptRedirect
    // applies only to other photos requests.
    if (photos && fieldOf(ctx.query, QStringLiteral("ref")) == u"ts")
        return HttpResponse::text(pages::photosEscaped(pictureUrl(a->picture)));
    if (photos && takeFault(FaultKind::PhotosScriptRedirect, ctx))
        return HttpResponse::text(pages::photosRedirect(web(), id));
    return HttpResponse::text(
        pages::profile(web(), a->name, pictureUrl(a->picture),
                       takeFault(FaultKind::NoComposerId, ctx) ? QString() : s.composerId));
}

}  // namespace parloo::sim
