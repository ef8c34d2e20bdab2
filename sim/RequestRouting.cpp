// Requests as they come in: which host they meant, the transport faults that apply on every
// host, the routes of the service's web host and the picture host.
#include "SimulatorImpl.h"

#include "Pages.h"
#include "Pictures.h"

namespace parloo::sim {

namespace {

// Generic faults are applied in handle() before routing, on any host. Faults for which this
// returns false are left to the host routes, which check them with takeFault.
bool isGeneric(FaultKind k)
{
    switch (k) {
    case FaultKind::EmptyAnswer:
    case FaultKind::DropConnection:
    case FaultKind::Delay:
    case FaultKind::OversizedBody:
    case FaultKind::RedirectLoop:
    case FaultKind::ServerError:
    case FaultKind::PictureBomb:
    case FaultKind::ProgressiveJpeg:
    case FaultKind::Trickle:
    case FaultKind::HeaderFlood:
    case FaultKind::ForeignCookies:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Exact host names map through the table, and unknown hosts get an empty role, which handle()
// answers with 404. For a channel host, the part between "0." and ".service.localhost" becomes the
// channel: for "0.c12.service.localhost" (length 23), mid(2, 23 - 2 - 18) gives "c12".
QString Simulator::Impl::roleOf(const QString &host, QString *channel) const
{
    if (host == u"www.service.localhost")
        return QStringLiteral("www");
    if (host.startsWith(u"0.") && host.endsWith(u".service.localhost")) {
        if (channel)
            *channel = host.mid(2, host.size() - 2 - int(sizeof(".service.localhost") - 1));
        return QStringLiteral("channel");
    }
    static const QHash<QString, QString> roles = {
        {QStringLiteral("pics.service.localhost"), QStringLiteral("pics")},
        {QStringLiteral("update.product.localhost"), QStringLiteral("update")},
        {QStringLiteral("announce.product.localhost"), QStringLiteral("announce")},
        {QStringLiteral("www.product.localhost"), QStringLiteral("site")},
        {QStringLiteral("ipecho1.localhost"), QStringLiteral("ipecho1")},
        {QStringLiteral("ipecho2.localhost"), QStringLiteral("ipecho2")},
    };
    return roles.value(host);
}

// An empty file name gives an empty URL rather than a bare host URL, so pages can treat empty as
// having no picture.
QString Simulator::Impl::pictureUrl(const QString &file) const
{
    return file.isEmpty() ? QString()
                          : QStringLiteral("http://%1/%2")
                                .arg(withPort(QStringLiteral("pics.service.localhost")), file);
}

Outcome Simulator::Impl::handle(const HttpRequest &req)
{
    // The lock is held for the whole call, so sessions, records, faults and the picture cache are
    // read and changed under it.
    std::unique_lock lock(mutex);
    QString channelName;
    Ctx ctx{req,
            roleOf(req.hostName(), &channelName),
            QString::fromUtf8(req.path),
            decodeForm(req.query),
            {},
            {},
            nullptr};
    // Only POST bodies are decoded as forms; for other methods ctx.form stays empty.
    if (req.method == "POST")
        ctx.form = decodeForm(req.body);
    const QString cookieHeader = QString::fromUtf8(req.header("Cookie"));
    QString cUser;
    // Looks at every Cookie header, matching the name without regard to case. A later xs or c_user
    // value overwrites an earlier one.
    for (const auto &h : req.headers) {
        if (h.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &part : QString::fromUtf8(h.second).split(u';')) {
            const QString p = part.trimmed();
            if (p.startsWith(u"xs="))
                ctx.xs = p.mid(3);
            else if (p.startsWith(u"c_user="))
                cUser = p.mid(7);
        }
    }
    // A session counts only when the xs token is known and c_user names that session's user; a
    // mismatched pair leaves ctx.session null.
    auto s = sessions.constFind(ctx.xs);
    if (s != sessions.constEnd() && s->userId == cUser)
        ctx.session = &*s;

    // Control paths return before the request is recorded and before any fault can touch them.
    if (ctx.path.startsWith(u"/_sim/"))
        return {control(ctx)};

    RecordedRequest rec{req.method,
                        ctx.role,
                        QString::fromUtf8(req.header("Host")),
                        ctx.path,
                        QString::fromUtf8(req.query),
                        req.headers,
                        ctx.form,
                        req.body,
                        ctx.session ? ctx.session->userId : QString()};
    records.append(rec);
    // Wakes anyone waiting on the record list, now that the new request is in it.
    changed.notify_all();

    Outcome out;
    // Faults are checked in list order. A terminal kind returns at once, so routing and any later
    // faults are skipped. Delay, Trickle, HeaderFlood and ForeignCookies only add to out, and the
    // loop goes on.
    for (Fault &f : faults) {
        if (!isGeneric(f.kind) || !TakeFaultFor(f, ctx))
            continue;
        switch (f.kind) {
        case FaultKind::EmptyAnswer:
            return {HttpResponse::text({})};
        case FaultKind::DropConnection: {
            HttpResponse r;
            r.drop = true;
            return {r};
        }
        case FaultKind::OversizedBody:
            return {HttpResponse::text(QByteArray(16 * 1024 * 1024, 'x'))};
        case FaultKind::RedirectLoop:
            // Points back at the same Host and target, so every follow lands here again while the
            // fault applies.
            return {HttpResponse::redirect("http://" + req.header("Host") + req.target)};
        case FaultKind::ServerError: {
            HttpResponse r = HttpResponse::text(pages::errorPage());
            r.status = 500;
            return {r};
        }
        case FaultKind::Delay:
            out.delay = std::chrono::milliseconds(f.delayMs);
            break;
        case FaultKind::PictureBomb:
            return {HttpResponse::text(bombPicture(), "image/png")};
        case FaultKind::ProgressiveJpeg:
            return {HttpResponse::text(progressiveJpeg(), "image/jpeg")};
        case FaultKind::Trickle:
            // A non-positive delayMs falls back to 1000 ms between pieces.
            out.response.trickleMs = f.delayMs > 0 ? f.delayMs : 1000;
            break;
        case FaultKind::HeaderFlood:
            // Adds 2048 filler headers, each with a 56-byte value.
            for (int i = 0; i < 2048; ++i)
                out.response.add("X-Filler-" + QByteArray::number(i), QByteArray(56, 'f'));
            break;
        case FaultKind::ForeignCookies:
            out.response.add("Set-Cookie", "foreign=1; path=/; domain=.elsewhere.localhost")
                .add("Set-Cookie", "suffix=1; path=/; domain=.localhost")
                .add("Set-Cookie", "secret=1; path=/; domain=.service.localhost; secure");
            break;
        default:
            break;
        }
    }

    Outcome routed;
    if (ctx.role == u"www")
        routed = webHost(ctx);
    else if (ctx.role == u"channel")
        routed = channelHost(ctx, channelName);
    else if (ctx.role == u"pics")
        routed = {picture(ctx.path.mid(1))};
    else if (ctx.role == u"update" || ctx.role == u"announce" || ctx.role == u"site" ||
             ctx.role.startsWith(u"ipecho"))
        routed = product(ctx);
    else
        routed = {notFound()};
    // The delay applies only to immediate answers; a held answer keeps the timing of its own poll.
    if (!routed.poll && out.delay.count() > 0)
        routed.delay = out.delay;
    // Faults that change whatever the host answers (held answers included).
    const auto spoil = [extra = out.response](HttpResponse &r) {
        if (extra.trickleMs > 0)
            r.trickleMs = extra.trickleMs;
        for (const auto &h : extra.headers)
            r.headers.prepend(h);
    };
    if (routed.poll) {
        // The wrapped poll spoils only an answer that is actually produced; while inner still
        // returns nothing, nothing is changed.
        routed.poll = [inner = std::move(routed.poll), spoil](bool expired) {
            std::optional<HttpResponse> r = inner(expired);
            if (r)
                spoil(*r);
            return r;
        };
    } else {
        spoil(routed.response);
    }
    return routed;
}

HttpResponse Simulator::Impl::notFound()
{
    HttpResponse r = HttpResponse::text("<html><body><h1>404 Not Found</h1></body></html>\n");
    r.status = 404;
    return r;
}

HttpResponse Simulator::Impl::js(const QByteArray &body)
{
    return HttpResponse::text(body, "application/x-javascript; charset=utf-8");
}

Outcome Simulator::Impl::webHost(const Ctx &ctx)
{
    const QString &path = ctx.path;
    const QByteArray w = web().toUtf8();
    // Only a GET shows the login page; a POST to /login.php goes to login() below.
    if ((path == u"/" || path == u"/login.php" || path == u"/index.php") &&
        ctx.req.method == "GET") {
        pages::LoginOptions o;
        // The four login-page faults are each checked separately, so any mix of them can shape one
        // page.
        o.passPlaceholder = takeFault(FaultKind::PassPlaceholder, ctx) != nullptr;
        o.handheldLink = takeFault(FaultKind::NoHandheldLink, ctx) == nullptr;
        o.loginForm = takeFault(FaultKind::NoLoginForm, ctx) == nullptr;
        if (takeFault(FaultKind::LoginFormElsewhere, ctx))
            o.actionHost =
                QStringLiteral("login.elsewhere.localhost:") + QString::number(server.port());
        // Each visit to the page gets fresh random tokens for the lsd value and the datr cookie.
        return {HttpResponse::text(pages::home(web(), o, randomToken(5)))
                    .add("Set-Cookie", cookie("datr", randomToken(24).toUtf8()))};
    }
    if (path == u"/login.php" && ctx.req.method == "POST")
        return {login(ctx)};
    if (path == u"/login/redirect.php")
        return {HttpResponse::redirect(
            "http://www.service.localhost:443:" + QByteArray::number(server.port()) + "/home.php")};
    if (path == u"/reset.php")
        return {HttpResponse::text(pages::resetPage(web()))};
    if (path == u"/logout.php")
        return {logout(ctx)};
    if (path == u"/home.php" || path == u"/profile.php") {
        // Without a matching xs/c_user session, both pages redirect to the login page.
        if (!ctx.session)
            return {HttpResponse::redirect("http://" + w + "/login.php")};
        return {path == u"/home.php" ? homePage(ctx) : profilePage(ctx)};
    }
    if (path == u"/ajax/presence/reconnect.php")
        return {reconnect(ctx)};
    if (path == u"/ajax/chat/buddy_list.php")
        return {buddyList(ctx)};
    if (path == u"/ajax/social_graph/fetch.php")
        return {directory(ctx)};
    if (path == u"/ajax/chat/send.php")
        return {send(ctx)};
    if (path == u"/ajax/chat/settings.php")
        return {settings(ctx)};
    if (path == u"/ajax/chat/history.php")
        return {history(ctx)};
    if (path == u"/ajax/updatestatus.php")
        return {updateStatus(ctx)};
    if (path == u"/ajax/gigaboxx/endpoint/MessageComposerEndpoint.php")
        return {privateMessage(ctx)};
    if (path == u"/ajax/composer/attachment.php" || path == u"/ajax/profile/composer.php")
        return {share(ctx)};
    if (path == u"/friends/ajax/edit_list.php")
        return {editList(ctx)};
    if (path == u"/friends/ajax/superfriends_add.php")
        return {saveList(ctx)};
    // Any path under /m/ gets the same stub page.
    if (path.startsWith(u"/m/"))
        return {HttpResponse::text("<html><body>Mobile</body></html>\n")};
    return {notFound()};
}

HttpResponse Simulator::Impl::picture(const QString &file)
{
    // Results are cached per file name, empty ones included, so a name with an unknown extension
    // keeps answering 404 without being drawn again.
    auto it = pictureCache.find(file);
    if (it == pictureCache.end())
        it = pictureCache.insert(file, makePicture(file));
    if (it->isEmpty())
        return notFound();
    return HttpResponse::text(*it, pictureType(file));
}

}  // namespace parloo::sim
