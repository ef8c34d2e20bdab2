#include "Simulator.h"

#include "Era.h"
#include "HttpServer.h"
#include "Pages.h"
#include "Pictures.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <random>
#include <mutex>

namespace parloo::sim {

QString Action::field(const QString &name) const
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString randomHex(int length)
{
    static const char digits[] = "0123456789abcdef";
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(digits[QRandomGenerator::global()->bounded(16)]);
    return s;
}

QString randomToken(int length)
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(chars[QRandomGenerator::global()->bounded(62)]);
    return s;
}

QString firstWord(const QString &name)
{
    const qsizetype blank = name.indexOf(u' ');
    return blank < 0 ? name : name.left(blank);
}

QString fieldOf(const FieldList &fields, const QString &name)
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

bool hasField(const FieldList &fields, const QString &name)
{
    for (const auto &f : fields)
        if (f.first == name)
            return true;
    return false;
}

constexpr qsizetype kHistoryKept = 1000;

const QRegularExpression ChannelPath(QStringLiteral("^/x/(\\d+)/(true|false)/p_(\\d+)=(-?\\d+)$"));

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

class Simulator::Impl {
public:
    explicit Impl(World w)
        : world(std::move(w)), server([this](const HttpRequest &r) { return handle(r); })
    {}

    struct SessionRec {
        QString userId;
        QString postFormId;
        QString fbDtsg;
        QString composerId;
        QString logoutHash;
        qint64 firstSeq = 0;  // events queued before this sign-in are not replayed to it
    };
    struct Event {
        qint64 seq;
        QByteArray text;
    };
    struct Channel {
        QString name;
        qint64 nextSeq = 0;
        std::deque<Event> events;
        bool refresh = false;
        int held = 0;
    };
    struct ChatLine {
        QString from, to, text;
        qint64 time;
        qint64 clientTime;
    };
    struct Ctx {
        const HttpRequest &req;
        QString role;
        QString path;
        FieldList query;
        FieldList form;
        QString xs;
        const SessionRec *session = nullptr;
    };

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    World world;
    HttpServer server;
    std::chrono::milliseconds hold{25000};
    std::chrono::milliseconds botTyping{400};
    std::chrono::milliseconds botAnswer{1200};
    // The version of the client built beside it: a first start meets no update prompt.
    QString latestVersion = QStringLiteral(PARLOO_VERSION);
    bool updateRequired = false;
    bool showAnnouncement = true;
    UpdateAnswerKind updateKind = UpdateAnswerKind::Normal;
    QList<Banner> banners = Simulator::demoBanners();
    bool ipEcho[2] = {true, true};
    QString publicAddress = QStringLiteral("127.0.0.1");
    QHash<QString, SessionRec> sessions;  // by the "xs" cookie
    QHash<QString, Channel> channels;  // by user id
    QHash<QString, bool> presence;  // set by setOnline, over the account's default
    QList<ChatLine> chat;
    QHash<QString, QList<QPair<QString, int>>> unread;  // user -> (friend, count)
    QList<Fault> faults;
    QList<RecordedRequest> records;
    QList<Action> actionList;
    QHash<QString, QByteArray> pictureCache;
    int channelCounter = 4;

    // Chaos ----------------------------------------------------------------------------------
    std::mt19937_64 chaosRng;
    int chaosPerMinute = 0;
    quint64 chaosGeneration = 0;  // a new setChaos ends the chain of the one before
    QStringList chaosLines;
    std::chrono::steady_clock::time_point chaosStart;

    void scheduleChaos()
    {
        if (chaosPerMinute <= 0)
            return;
        std::exponential_distribution<double> gap(chaosPerMinute / 60000.0);
        const auto after = std::chrono::milliseconds(qint64(gap(chaosRng)) + 1);
        server.schedule(after, [this, generation = chaosGeneration] {
            std::lock_guard lock(mutex);
            if (generation != chaosGeneration)
                return;
            injectChaos();
            scheduleChaos();
        });
    }

    // One fault of the chaos table. Faults on the web host go to its ajax endpoints only: a
    // sign-in that fails is the user's to repeat, not the client's.
    void injectChaos()
    {
        struct Row {
            const char *name;
            FaultKind kind;
            const char *host;
            int delayMs;
        };
        static const Row table[] = {
            {"DropConnection", FaultKind::DropConnection, "channel", 0},
            {"DropConnection", FaultKind::DropConnection, "www", 0},
            {"Delay", FaultKind::Delay, "channel", 3000},
            {"Delay", FaultKind::Delay, "www", 3000},
            {"ServerError", FaultKind::ServerError, "channel", 0},
            {"ServerError", FaultKind::ServerError, "www", 0},
            {"EmptyAnswer", FaultKind::EmptyAnswer, "channel", 0},
            {"EmptyAnswer", FaultKind::EmptyAnswer, "www", 0},
            {"Trickle", FaultKind::Trickle, "channel", 20},
            {"Refresh", FaultKind::Delay, nullptr, 0},
            {"FullReload", FaultKind::ChannelFullReload, "channel", 0},
            {"ExpireSession", FaultKind::Delay, nullptr, 0},
            {"FallBehind", FaultKind::Delay, nullptr, 0},
        };
        constexpr int rows = int(sizeof table / sizeof table[0]);
        const Row &row = table[std::uniform_int_distribution<int>(0, rows - 1)(chaosRng)];
        // The signed-in users in a fixed order, so that the seed decides whom it hits.
        QStringList users;
        for (const SessionRec &rec : sessions)
            if (!users.contains(rec.userId))
                users.append(rec.userId);
        users.sort();
        const int pick = std::uniform_int_distribution<int>(0, 1 << 20)(chaosRng);
        const QString who = users.isEmpty() ? QString() : users.at(pick % users.size());
        const QString name = QString::fromLatin1(row.name);
        QString target;
        if (row.host) {
            const QString host = QString::fromLatin1(row.host);
            faults.append({row.kind, host, host == u"www" ? QStringLiteral("/ajax/") : QString(), 1,
                           row.delayMs});
            target = host;
        } else if (who.isEmpty()) {
            target = QStringLiteral("nobody signed in");
        } else if (name == u"Refresh") {
            if (channels.contains(who))
                channels[who].refresh = true;
            target = who;
        } else if (name == u"ExpireSession") {
            sessions.removeIf([&](const auto &it) { return it.value().userId == who; });
            target = who;
        } else {  // FallBehind
            dropEvents(who, 0);
            target = who;
        }
        const double at =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - chaosStart).count();
        chaosLines.append(QStringLiteral("%1 %2 %3").arg(at, 0, 'f', 3).arg(name, target));
        server.wake();
    }

    void dropEvents(const QString &userId, int keep)
    {
        auto it = channels.find(userId);
        if (it == channels.end())
            return;
        while (it->events.size() > size_t(std::max(keep, 0)))
            it->events.pop_front();
        // A client that asks for a dropped event is sent on to the next one to come.
    }

    // Host names ---------------------------------------------------------------------------
    QString withPort(const QString &host) const
    {
        return host + u':' + QString::number(server.port());
    }
    QString web() const { return withPort(QStringLiteral("www.service.localhost")); }
    QString pictureUrl(const QString &file) const
    {
        return file.isEmpty() ? QString()
                              : QStringLiteral("http://%1/%2")
                                    .arg(withPort(QStringLiteral("pics.service.localhost")), file);
    }

    QString roleOf(const QString &host, QString *channel = nullptr) const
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

    // World state --------------------------------------------------------------------------
    // A buddy list or a directory page looks up every friend: with thousands of them a
    // search through the accounts for each made the answer take longer than everything the
    // client does with it. Ids never change, but the index is made again if accounts come.
    Account *account(const QString &id)
    {
        if (accountIndexCovers != world.accounts.size()) {
            accountIndex.clear();
            for (qsizetype i = 0; i < world.accounts.size(); ++i)
                if (!accountIndex.contains(world.accounts.at(i).id))  // the first one, as before
                    accountIndex.insert(world.accounts.at(i).id, i);
            accountIndexCovers = world.accounts.size();
        }
        const auto it = accountIndex.constFind(id);
        if (it == accountIndex.cend())
            return nullptr;
        return &world.accounts[*it];
    }
    QHash<QString, qsizetype> accountIndex;
    qsizetype accountIndexCovers = -1;
    bool signedIn(const QString &id) const
    {
        for (const auto &s : sessions)
            if (s.userId == id)
                return true;
        return false;
    }
    bool online(const QString &id)
    {
        const Account *a = account(id);
        if (!a)
            return false;
        return presence.value(id, a->alwaysOnline || signedIn(id));
    }
    QString nameOf(const QString &id)
    {
        const Account *a = account(id);
        return a ? a->name : QString();
    }

    void record(Action a)
    {
        actionList.append(std::move(a));
        changed.notify_all();
    }

    const Fault *takeFault(FaultKind kind, const Ctx &ctx)
    {
        for (Fault &f : faults) {
            if (f.kind != kind || f.times == 0)
                continue;
            if (!f.host.isEmpty() && f.host != ctx.role)
                continue;
            if (!f.path.isEmpty() && !ctx.path.startsWith(f.path))
                continue;
            if (f.times > 0)
                --f.times;
            return &f;
        }
        return nullptr;
    }

    // Channel events -------------------------------------------------------------------------
    Channel &openChannel(const QString &userId)
    {
        auto it = channels.find(userId);
        if (it == channels.end()) {
            Channel ch;
            ch.name = QStringLiteral("channel%1").arg(++channelCounter, 2, 10, QLatin1Char('0'));
            it = channels.insert(userId, ch);
        }
        return *it;
    }

    void push(const QString &userId, const QByteArray &event)
    {
        auto it = channels.find(userId);
        if (it == channels.end())
            return;
        Channel &ch = *it;
        const qint64 seq = ch.nextSeq++;
        ch.events.push_back({seq, "for (;;);{\"t\":\"msg\",\"c\":\"p_" + userId.toUtf8() +
                                      "\",\"s\":" + QByteArray::number(seq) + ",\"ms\":[" + event +
                                      "]}"});
        while (ch.events.size() > 100)
            ch.events.pop_front();
        server.wake();
    }

    QByteArray messageEvent(const ChatLine &m)
    {
        return "{\"type\":\"msg\",\"msg\":{\"text\":\"" + jsonEscape(m.text) +
               "\",\"time\":" + QByteArray::number(m.time) +
               ",\"clientTime\":" + QByteArray::number(m.clientTime) + ",\"msgID\":\"" +
               randomHex(10).toUtf8() + "\"},\"from\":" + m.from.toUtf8() +
               ",\"to\":" + m.to.toUtf8() + ",\"from_name\":\"" + jsonEscape(nameOf(m.from)) +
               "\",\"from_first_name\":\"" + jsonEscape(firstWord(nameOf(m.from))) +
               "\",\"to_name\":\"" + jsonEscape(nameOf(m.to)) + "\",\"to_first_name\":\"" +
               jsonEscape(firstWord(nameOf(m.to))) + "\"}";
    }

    // A message from one account to another: stored for the history, delivered on the
    // recipient's channel and echoed on the sender's own, as the service did.
    bool deliver(const QString &from, const QString &to, const QString &text, qint64 clientTime)
    {
        ChatLine line{from, to, text, nowMs(), clientTime};
        chat.append(line);
        const QByteArray event = messageEvent(line);
        const bool delivered = channels.contains(to);
        push(to, event);
        if (from != to)
            push(from, event);
        auto &counts = unread[to];
        bool found = false;
        for (auto &c : counts)
            if (c.first == from) {
                ++c.second;
                found = true;
            }
        if (!found)
            counts.append({from, 1});
        const Account *recipient = account(to);
        if (recipient && recipient->bot && from != to)
            botAnswers(to, from, text);
        return delivered;
    }

    void typing(const QString &from, const QString &to)
    {
        bool quoted = false;
        for (Fault &f : faults)
            if (f.kind == FaultKind::QuotedTypingId && f.times != 0) {
                if (f.times > 0)
                    --f.times;
                quoted = true;
                break;
            }
        const QByteArray sender = quoted ? '"' + from.toUtf8() + '"' : from.toUtf8();
        push(to, "{\"type\":\"typ\",\"st\":1,\"from\":" + sender + ",\"to\":" + to.toUtf8() + "}");
    }

    void botAnswers(const QString &bot, const QString &person, const QString &text)
    {
        const auto answerAfter = botTyping + botAnswer;
        server.schedule(botTyping, [this, bot, person] {
            std::lock_guard lock(mutex);
            typing(bot, person);
        });
        server.schedule(answerAfter, [this, bot, person, text] {
            std::lock_guard lock(mutex);
            deliver(bot, person,
                    QStringLiteral("Hello %1! You wrote: %2").arg(firstWord(nameOf(person)), text),
                    0);
        });
    }

    // Request handling -----------------------------------------------------------------------
    Outcome handle(const HttpRequest &req)
    {
        std::unique_lock lock(mutex);
        QString channelName;
        Ctx ctx{req,
                roleOf(req.hostName(), &channelName),
                QString::fromUtf8(req.path),
                decodeForm(req.query),
                {},
                {},
                nullptr};
        if (req.method == "POST")
            ctx.form = decodeForm(req.body);
        const QString cookieHeader = QString::fromUtf8(req.header("Cookie"));
        QString cUser;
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
        auto s = sessions.constFind(ctx.xs);
        if (s != sessions.constEnd() && s->userId == cUser)
            ctx.session = &*s;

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
        changed.notify_all();

        Outcome out;
        for (Fault &f : faults) {
            if (!isGeneric(f.kind) || f.times == 0)
                continue;
            if (!f.host.isEmpty() && f.host != ctx.role)
                continue;
            if (!f.path.isEmpty() && !ctx.path.startsWith(f.path))
                continue;
            if (f.times > 0)
                --f.times;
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
                out.response.trickleMs = f.delayMs > 0 ? f.delayMs : 1000;
                break;
            case FaultKind::HeaderFlood:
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

    static HttpResponse notFound()
    {
        HttpResponse r = HttpResponse::text("<html><body><h1>404 Not Found</h1></body></html>\n");
        r.status = 404;
        return r;
    }
    static HttpResponse js(const QByteArray &body)
    {
        return HttpResponse::text(body, "application/x-javascript; charset=utf-8");
    }

    QByteArray cookie(const QByteArray &name, const QByteArray &value, bool deleted = false) const
    {
        const qint64 expires = deleted ? 1 : QDateTime::currentSecsSinceEpoch() + 365 * 24 * 3600;
        return name + '=' + (deleted ? QByteArray("deleted") : value) +
               "; expires=" + cookieDate(expires) + "; path=/; domain=.service.localhost";
    }

    // Checks the session and the page tokens an ajax post must carry.
    std::optional<HttpResponse> ajaxAuth(const Ctx &ctx, bool needsDtsg = true)
    {
        if (!ctx.session || takeFault(FaultKind::LoggedOut, ctx))
            return js(notLoggedIn());
        const FieldList &f = ctx.req.method == "POST" ? ctx.form : ctx.query;
        if (fieldOf(f, QStringLiteral("post_form_id")) != ctx.session->postFormId ||
            (needsDtsg && fieldOf(f, QStringLiteral("fb_dtsg")) != ctx.session->fbDtsg))
            return js(
                ajaxError(1346001, QStringLiteral("Security Check Failed"),
                          QStringLiteral("Your request could not be verified. Please try again.")));
        return std::nullopt;
    }

    Outcome webHost(const Ctx &ctx)
    {
        const QString &path = ctx.path;
        const QByteArray w = web().toUtf8();
        if ((path == u"/" || path == u"/login.php" || path == u"/index.php") &&
            ctx.req.method == "GET") {
            pages::LoginOptions o;
            o.passPlaceholder = takeFault(FaultKind::PassPlaceholder, ctx) != nullptr;
            o.handheldLink = takeFault(FaultKind::NoHandheldLink, ctx) == nullptr;
            o.loginForm = takeFault(FaultKind::NoLoginForm, ctx) == nullptr;
            if (takeFault(FaultKind::LoginFormElsewhere, ctx))
                o.actionHost =
                    QStringLiteral("login.elsewhere.localhost:") + QString::number(server.port());
            return {HttpResponse::text(pages::home(web(), o, randomToken(5)))
                        .add("Set-Cookie", cookie("datr", randomToken(24).toUtf8()))};
        }
        if (path == u"/login.php" && ctx.req.method == "POST")
            return {login(ctx)};
        if (path == u"/login/redirect.php")
            return {HttpResponse::redirect("http://www.service.localhost:443:" +
                                           QByteArray::number(server.port()) + "/home.php")};
        if (path == u"/reset.php")
            return {HttpResponse::text(pages::resetPage(web()))};
        if (path == u"/logout.php")
            return {logout(ctx)};
        if (path == u"/home.php" || path == u"/profile.php") {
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
        if (path.startsWith(u"/m/"))
            return {HttpResponse::text("<html><body>Mobile</body></html>\n")};
        return {notFound()};
    }

    HttpResponse login(const Ctx &ctx)
    {
        const QString email = fieldOf(ctx.form, QStringLiteral("email"));
        const QString pass = fieldOf(ctx.form, QStringLiteral("pass"));
        const Account *a = world.findByEmail(email);
        const bool wrongFault = takeFault(FaultKind::WrongPassword, ctx) != nullptr;
        if (!a || a->password.isEmpty() || a->password != pass || wrongFault)
            return HttpResponse::text(pages::wrongPassword(web(), randomToken(5)));
        if (takeFault(FaultKind::ConfirmComputer, ctx))
            return HttpResponse::text(pages::confirmComputer(web()));
        SessionRec s{a->id,
                     randomHex(32),
                     QStringLiteral("AQ") + randomToken(6),
                     QStringLiteral("c4d") + randomHex(10),
                     randomHex(8),
                     openChannel(a->id).nextSeq};
        const QString xs = QString::number(QRandomGenerator::global()->bounded(1, 9)) +
                           QStringLiteral("%3A") + randomHex(32);
        sessions.insert(xs, s);
        record({QStringLiteral("signin"), a->id, {{QStringLiteral("email"), email}}});
        const QByteArray target = takeFault(FaultKind::LoginRedirect443, ctx)
                                      ? "http://" + web().toUtf8() + "/login/redirect.php?next=home"
                                      : "http://" + web().toUtf8() + "/home.php";
        HttpResponse r = HttpResponse::redirect(target);
        r.add("Set-Cookie", cookie("lu", "Rg" + randomToken(20).toUtf8()));
        r.add("Set-Cookie", cookie("c_user", a->id.toUtf8()));
        r.add("Set-Cookie", cookie("xs", xs.toUtf8()));
        r.add("Set-Cookie", cookie("sct", QByteArray::number(QDateTime::currentSecsSinceEpoch())));
        return r;
    }

    HttpResponse logout(const Ctx &ctx)
    {
        if (ctx.session) {
            const QString id = ctx.session->userId;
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

    HttpResponse homePage(const Ctx &ctx)
    {
        const SessionRec &s = *ctx.session;
        const Account *a = account(s.userId);
        pages::SignedInPage p;
        p.userId = s.userId;
        p.name = a->name;
        if (!takeFault(FaultKind::NoAccountPicture, ctx))
            p.pictureUrl = pictureUrl(a->picture);
        p.postFormId = s.postFormId;
        p.fbDtsg = s.fbDtsg;
        p.logoutHash = s.logoutHash;
        p.composerId = takeFault(FaultKind::NoComposerId, ctx) ? QString() : s.composerId;
        p.logoutForm = takeFault(FaultKind::LogoutForm, ctx) != nullptr;
        if (channels.contains(s.userId))
            p.channel = channels[s.userId].name;
        p.unread = unread.value(s.userId);
        return HttpResponse::text(pages::signedIn(web(), p));
    }

    HttpResponse profilePage(const Ctx &ctx)
    {
        const SessionRec &s = *ctx.session;
        QString id = fieldOf(ctx.query, QStringLiteral("id"));
        const bool photos = fieldOf(ctx.query, QStringLiteral("v")) == u"photos";
        if (id.isEmpty())
            id = s.userId;
        const Account *a = account(id);
        if (!a)
            return HttpResponse::text(pages::errorPage());
        if (photos && fieldOf(ctx.query, QStringLiteral("ref")) == u"ts")
            return HttpResponse::text(pages::photosEscaped(pictureUrl(a->picture)));
        if (photos && takeFault(FaultKind::PhotosScriptRedirect, ctx))
            return HttpResponse::text(pages::photosRedirect(web(), id));
        return HttpResponse::text(
            pages::profile(web(), a->name, pictureUrl(a->picture),
                           takeFault(FaultKind::NoComposerId, ctx) ? QString() : s.composerId));
    }

    HttpResponse reconnect(const Ctx &ctx)
    {
        if (takeFault(FaultKind::ReconnectErrorPage, ctx))
            return HttpResponse::text(pages::errorPage());
        if (takeFault(FaultKind::ReconnectHomeRedirect, ctx))
            return HttpResponse::text(pages::homeRedirect(web()));
        if (auto error = ajaxAuth(ctx, false))
            return *error;
        Channel &ch = openChannel(ctx.session->userId);
        ch.refresh = false;
        const QByteArray reason = fieldOf(ctx.query, QStringLiteral("reason")).toUtf8();
        QByteArray payload = "{\"user\":" + ctx.session->userId.toUtf8() +
                             ",\"seq\":" + QByteArray::number(ch.nextSeq);
        if (takeFault(FaultKind::ChannelHostNotALabel, ctx))
            payload += ",\"host\":\"evil.example\\/x?y=1\"";
        else if (!takeFault(FaultKind::NoChannel, ctx))
            payload += ",\"host\":\"" + ch.name.toUtf8() + "\"";
        payload += ",\"port\":80,\"reason\":" + (reason.isEmpty() ? QByteArray("0") : reason) + "}";
        return js(ajaxOk(payload));
    }

    // The long-poll: answers at once when the asked event exists, holds otherwise.
    Outcome channelHost(const Ctx &ctx, const QString &channelName)
    {
        if (ctx.path.startsWith(u"/iframe/"))
            return {HttpResponse::text(pages::channelFrame())};
        const auto m = ChannelPath.match(ctx.path);
        if (!m.hasMatch())
            return {notFound()};
        if (takeFault(FaultKind::SeqOverflow, ctx))
            return {js("for (;;);{\"t\":\"fullReload\",\"seq\":99999999999999999999999}")};
        if (takeFault(FaultKind::ChannelNoEvent, ctx))
            return {js("for (;;);{}")};
        if (takeFault(FaultKind::ChannelGarbage, ctx))
            return {HttpResponse::text(
                "<html><body>Gateway says: \xc2\xaf\\_(\xe3\x83\x84)_/\xc2\xaf</body></html>")};
        if (takeFault(FaultKind::ChannelEmptyMessage, ctx))
            return {
                js("for (;;);{\"t\":\"msg\",\"ms\":[{\"type\":\"msg\",\"msg\":{\"time\":1}}]}")};
        if (takeFault(FaultKind::ChannelAnonymousTyping, ctx))
            return {js("for (;;);{\"t\":\"msg\",\"ms\":[{\"type\":\"typ\",\"st\":1}]}")};
        const QString userId = m.captured(3);
        const qint64 seq = m.captured(4).toLongLong();
        if (!ctx.session || ctx.session->userId != userId)
            return {js(notLoggedIn())};
        if (channels.contains(userId) && takeFault(FaultKind::ChannelFullReload, ctx))
            return {js("for (;;);{\"t\":\"fullReload\",\"seq\":" +
                       QByteArray::number(channels[userId].nextSeq) + "}")};
        const QString xs = ctx.xs;
        if (auto now = channelAnswer(xs, userId, channelName, seq, false))
            return {js(*now)};
        Outcome out;
        out.deadline = Clock::now() + hold;
        channels[userId].held++;
        server.wake();
        auto release = [this, userId] {
            auto it = channels.find(userId);
            if (it != channels.end() && it->held > 0)
                it->held--;
            changed.notify_all();
        };
        out.poll = [this, xs, userId, channelName, seq,
                    release](bool expired) -> std::optional<HttpResponse> {
            std::lock_guard lock(mutex);
            auto answer = channelAnswer(xs, userId, channelName, seq, expired);
            if (!answer)
                return std::nullopt;
            release();
            return js(*answer);
        };
        out.abandoned = [this, release] {
            std::lock_guard lock(mutex);
            release();
        };
        changed.notify_all();
        return out;
    }

    std::optional<QByteArray> channelAnswer(const QString &xs, const QString &userId,
                                            const QString &channelName, qint64 seq, bool expired)
    {
        auto session = sessions.constFind(xs);
        if (session == sessions.constEnd())
            return notLoggedIn();
        auto it = channels.find(userId);
        if (it == channels.end())
            return notLoggedIn();
        Channel &ch = *it;
        if (ch.refresh || ch.name != channelName) {
            ch.refresh = false;
            return QByteArray("for (;;);{\"t\":\"refresh\"}");
        }
        const qint64 first =
            std::max(session->firstSeq, ch.events.empty() ? ch.nextSeq : ch.events.front().seq);
        // A number the channel cannot serve: tell the client where the queue stands.
        if (seq < first || seq > ch.nextSeq)
            return "for (;;);{\"t\":\"fullReload\",\"seq\":" +
                   QByteArray::number(seq < first ? first : ch.nextSeq) + "}";
        for (const Event &e : ch.events)
            if (e.seq == seq)
                return e.text;
        if (expired)
            return QByteArray("for (;;);{\"t\":\"continue\"}");
        return std::nullopt;
    }

    HttpResponse buddyList(const Ctx &ctx)
    {
        if (auto error = ajaxAuth(ctx))
            return *error;
        if (takeFault(FaultKind::EmptyBuddyList, ctx))
            return js({});
        const QString me = ctx.session->userId;
        const Account *a = account(me);
        QList<FriendList> mine;
        QList<QSet<QString>> members;  // looked up once per online friend and list
        for (const FriendList &l : world.lists)
            if (l.ownerId == me) {
                mine.append(l);
                members.append(QSet<QString>(l.members.cbegin(), l.members.cend()));
            }
        QByteArray available, infos;
        int count = 0;
        for (const QString &id : a->friends) {
            if (!online(id))
                continue;
            QByteArray lists;
            for (qsizetype i = 0; i < mine.size(); ++i)
                if (const FriendList &l = mine.at(i); members.at(i).contains(id))
                    lists += (lists.isEmpty() ? "" : ",") + ("\"" + l.id.toUtf8() + "\"");
            if (count++)
                available += ',';
            available += "\"" + id.toUtf8() + "\":{\"i\":false" +
                         (lists.isEmpty() ? QByteArray() : ",\"fl\":[" + lists + "]") + "}";
            if (!infos.isEmpty())
                infos += ',';
            const QString name = nameOf(id);
            infos += "\"" + id.toUtf8() + "\":{\"name\":\"" + jsonEscape(name) +
                     "\",\"firstName\":\"" + jsonEscape(firstWord(name)) + "\",\"thumbSrc\":\"" +
                     jsonEscape(pictureUrl(account(id)->picture)) +
                     "\",\"status\":null,\"statusTime\":0,\"statusTimeRel\":\"\"}";
        }
        QByteArray fl;
        for (const FriendList &l : mine)
            fl += (fl.isEmpty() ? "" : ",") +
                  ("\"" + l.id.toUtf8() + "\":{\"n\":\"" + jsonEscape(l.name) + "\",\"a\":1}");
        // PHP wrote an empty map as an empty array.
        const QByteArray availableJson = count ? "{" + available + "}" : QByteArray("[]");
        const QByteArray payload = "{\"buddy_list\":{\"listChanged\":true,\"availableCount\":" +
                                   QByteArray::number(count) +
                                   ",\"nowAvailableList\":" + availableJson +
                                   ",\"wasAvailableIDs\":[],\"userInfos\":{" + infos +
                                   "},\"forcedRender\":true,\"flMode\":true,\"flData\":{" + fl +
                                   "}},\"time\":" + QByteArray::number(nowMs()) + "}";
        return js(ajaxOk(payload));
    }

    HttpResponse directory(const Ctx &ctx)
    {
        if (auto error = ajaxAuth(ctx))
            return *error;
        const Account *a = account(ctx.session->userId);
        const qint64 page = fieldOf(ctx.form, QStringLiteral("page")).toLongLong();
        qint64 limit = fieldOf(ctx.form, QStringLiteral("limit")).toLongLong();
        if (limit <= 0 || limit > 1000)
            limit = 100;
        QByteArray entries;
        // A page out of range (a negative one included) is an empty page.
        const bool inRange = page >= 0 && page <= a->friends.size() / limit;
        if (inRange && !takeFault(FaultKind::DirectoryEmpty, ctx)) {
            for (qint64 i = page * limit; i < a->friends.size() && i < (page + 1) * limit; ++i) {
                const Account *f = account(a->friends[i]);
                if (!f)
                    continue;
                // The service wrote some ids as numbers and some as strings.
                const QByteArray id = i % 2 ? "\"" + f->id.toUtf8() + "\"" : f->id.toUtf8();
                if (!entries.isEmpty())
                    entries += ',';
                entries += "{\"id\":" + id + ",\"title\":\"" + jsonEscape(f->name) +
                           "\",\"pic\":\"" + jsonEscape(pictureUrl(f->picture)) +
                           "\",\"subtext\":\"\",\"href\":\"http:\\/\\/" + jsonEscape(web()) +
                           "\\/profile.php?id=" + f->id.toUtf8() + "\"}";
            }
        }
        const bool more = !entries.isEmpty();
        return js(ajaxOk("{\"entries\":[" + entries +
                         "],\"has_more\":" + (more ? "true" : "false") + "}"));
    }

    HttpResponse notOnlineAnswer()
    {
        return js(ajaxError(1356003, QStringLiteral("Send destination not online"),
                            QStringLiteral("This person is no longer online.")));
    }

    HttpResponse send(const Ctx &ctx)
    {
        if (auto error = ajaxAuth(ctx))
            return *error;
        const QString to = fieldOf(ctx.form, QStringLiteral("to"));
        const QString text = fieldOf(ctx.form, QStringLiteral("msg_text"));
        const QString me = ctx.session->userId;
        record(
            {QStringLiteral("message"),
             me,
             {{QStringLiteral("to"), to},
              {QStringLiteral("text"), text},
              {QStringLiteral("msg_id"), fieldOf(ctx.form, QStringLiteral("msg_id"))},
              {QStringLiteral("client_time"), fieldOf(ctx.form, QStringLiteral("client_time"))}}});
        if (takeFault(FaultKind::NotOnline, ctx) || !online(to) || text.isEmpty())
            return notOnlineAnswer();
        deliver(me, to, text, fieldOf(ctx.form, QStringLiteral("client_time")).toLongLong());
        return js(ajaxOk("[]"));
    }

    HttpResponse settings(const Ctx &ctx)
    {
        const bool clear = hasField(ctx.form, QStringLiteral("clear_history_id"));
        if (auto error = ajaxAuth(ctx, !clear))
            return *error;
        const QString me = ctx.session->userId;
        if (clear) {
            const QString other = fieldOf(ctx.form, QStringLiteral("clear_history_id"));
            chat.removeIf([&](const ChatLine &l) {
                return (l.from == me && l.to == other) || (l.from == other && l.to == me);
            });
            unread[me].removeIf([&](const auto &c) { return c.first == other; });
            record({QStringLiteral("clear_history"), me, {{QStringLiteral("id"), other}}});
        } else if (hasField(ctx.form, QStringLiteral("visibility"))) {
            record({QStringLiteral("visibility"),
                    me,
                    {{QStringLiteral("visibility"),
                      fieldOf(ctx.form, QStringLiteral("visibility"))}}});
        }
        return js(ajaxOk("null"));
    }

    HttpResponse history(const Ctx &ctx)
    {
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
            items += "{\"type\":\"msg\",\"msg\":{\"text\":\"" + jsonEscape(l.text) +
                     "\"},\"from\":" + l.from.toUtf8() + ",\"to\":" + l.to.toUtf8() +
                     ",\"time\":" + QByteArray::number(l.time) +
                     ",\"clientTime\":" + QByteArray::number(l.clientTime) + "}";
        }
        unread[me].removeIf([&](const auto &c) { return c.first == other; });
        return js(ajaxOk("{\"history\":[" + items + "]}"));
    }

    std::optional<HttpResponse> composerCheck(const Ctx &ctx)
    {
        if (auto error = errorFault(ctx))
            return error;
        if (fieldOf(ctx.form, QStringLiteral("composer_id")) != ctx.session->composerId)
            return js(
                ajaxError(1346001, QStringLiteral("Composer Error"),
                          QStringLiteral("There was a problem posting this. Please try again.")));
        return std::nullopt;
    }

    std::optional<HttpResponse> errorFault(const Ctx &ctx)
    {
        if (takeFault(FaultKind::AjaxError, ctx))
            return js(ajaxError(1357001, QStringLiteral("Error"),
                                QStringLiteral("Something went wrong. We're working on it.")));
        return std::nullopt;
    }

    HttpResponse updateStatus(const Ctx &ctx)
    {
        if (auto error = ajaxAuth(ctx))
            return *error;
        if (auto error = composerCheck(ctx))
            return *error;
        const QString action = fieldOf(ctx.form, QStringLiteral("action"));
        const QString me = ctx.session->userId;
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
            return js(
                ajaxError(1346001, QStringLiteral("Error"), QStringLiteral("Unknown action.")));
        return js(ajaxOk("{\"msg\":\"\"}"));
    }

    HttpResponse privateMessage(const Ctx &ctx)
    {
        if (auto error = ajaxAuth(ctx))
            return *error;
        if (auto error = composerCheck(ctx))
            return *error;
        const QString to = fieldOf(ctx.form, QStringLiteral("ids[0]"));
        if (fieldOf(ctx.form, QStringLiteral("ids_") + ctx.session->composerId +
                                  QStringLiteral("[0]")) != to ||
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

    HttpResponse share(const Ctx &ctx)
    {
        if (auto error = ajaxAuth(ctx))
            return *error;
        if (auto error = composerCheck(ctx))
            return *error;
        if (ctx.path == u"/ajax/composer/attachment.php") {
            const QString url = fieldOf(ctx.form, QStringLiteral("data[url]"));
            const QByteArray stage = "class=\\\"UIShareStage_InlineEdit inline_edit\\\">";
            const QByteArray html =
                "<div class=\\\"UIShareStage\\\"><div class=\\\"UIShareStage_Title\\\"><span " +
                stage +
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
              {QStringLiteral("title"),
               fieldOf(ctx.form, QStringLiteral("attachment[params][title]"))},
              {QStringLiteral("summary"),
               fieldOf(ctx.form, QStringLiteral("attachment[params][summary]"))}}});
        return js(ajaxOk("{\"msg\":\"\"}"));
    }

    HttpResponse editList(const Ctx &ctx)
    {
        if (auto error = ajaxAuth(ctx))
            return *error;
        if (auto error = errorFault(ctx))
            return *error;
        const QString listId = fieldOf(ctx.form, QStringLiteral("list_id"));
        for (const FriendList &l : world.lists) {
            if (l.ownerId != ctx.session->userId || l.id != listId)
                continue;
            const QByteArray members = l.members.join(u',').toUtf8();
            return js(ajaxOk("{\"html\":\"<div class=\\\"friendListEditor\\\"><h2>" +
                             jsonEscape(l.name) + "<\\/h2><script>new FriendListEditor(&quot;" +
                             listId.toUtf8() + "&quot;, [" + members +
                             "]);<\\/script><\\/div>\"}"));
        }
        return js(ajaxError(1346001, QStringLiteral("List not found"),
                            QStringLiteral("This list does not exist.")));
    }

    HttpResponse saveList(const Ctx &ctx)
    {
        if (auto error = ajaxAuth(ctx))
            return *error;
        if (auto error = errorFault(ctx))
            return *error;
        const QString listId = fieldOf(ctx.form, QStringLiteral("list_id"));
        QStringList members;
        for (const auto &f : ctx.form)
            if (f.first.startsWith(u"members["))
                members.append(f.second);
        for (FriendList &l : world.lists) {
            if (l.ownerId != ctx.session->userId || l.id != listId)
                continue;
            l.name = fieldOf(ctx.form, QStringLiteral("name"));
            l.members = members;
            record({QStringLiteral("list_edit"),
                    ctx.session->userId,
                    {{QStringLiteral("list_id"), listId},
                     {QStringLiteral("name"), l.name},
                     {QStringLiteral("members"), members.join(u',')}}});
            return js(ajaxOk("{\"list_id\":" + listId.toUtf8() + "}"));
        }
        return js(ajaxError(1346001, QStringLiteral("List not found"),
                            QStringLiteral("This list does not exist.")));
    }

    HttpResponse picture(const QString &file)
    {
        auto it = pictureCache.find(file);
        if (it == pictureCache.end())
            it = pictureCache.insert(file, makePicture(file));
        if (it->isEmpty())
            return notFound();
        return HttpResponse::text(*it, pictureType(file));
    }

    // The product's hosts and the IP-echo services ---------------------------------------------
    Outcome product(const Ctx &ctx);
    HttpResponse control(const Ctx &ctx);
};

Outcome Simulator::Impl::product(const Ctx &ctx)
{
    const QString &path = ctx.path;
    if (ctx.role.startsWith(u"ipecho")) {
        const int which = ctx.role == u"ipecho1" ? 0 : 1;
        const QString expected =
            which == 0 ? QStringLiteral("/automation/n09230945.asp") : QStringLiteral("/");
        if (!ipEcho[which]) {
            HttpResponse r;
            r.drop = true;
            return {r};
        }
        if (path != expected)
            return {notFound()};
        return {HttpResponse::text(publicAddress.toUtf8(), "text/html")};
    }
    if (ctx.role == u"update") {
        if (path != u"/update.xml")
            return {notFound()};
        const QByteArray version = "<VERSION>" + latestVersion.toUtf8() + "</VERSION>\r\n";
        const QByteArray require = QByteArray("<UPDATEREQUIRE>") +
                                   (updateRequired ? "true" : "false") + "</UPDATEREQUIRE>\r\n";
        const QByteArray announce = QByteArray("<SHOWANNOUNCEMENT>") +
                                    (showAnnouncement ? "true" : "false") +
                                    "</SHOWANNOUNCEMENT>\r\n";
        QByteArray body;
        switch (updateKind) {
        case UpdateAnswerKind::Normal:
            body = version + require + announce;
            break;
        case UpdateAnswerKind::Garbage:
            body = "\x7f\x01 ERROR: bucket garbage {}[]<<>>\r\n";
            break;
        case UpdateAnswerKind::NoVersion:
            body = require + announce;
            break;
        case UpdateAnswerKind::NoRequire:
            body = version + announce;
            break;
        case UpdateAnswerKind::NoAnnouncement:
            body = version + require;
            break;
        }
        if (updateKind == UpdateAnswerKind::Garbage)
            return {HttpResponse::text(body, "text/plain")};
        return {HttpResponse::text("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<UPDATE>\r\n" +
                                       body + "</UPDATE>\r\n",
                                   "text/xml")};
    }
    const QByteArray site = "http://" + withPort(QStringLiteral("www.product.localhost")).toUtf8();
    if (ctx.role == u"announce") {
        // Stored like files in a bucket: names are case-sensitive and absent ones are refused.
        static const QStringList pagesThere = {
            QStringLiteral("/english.html"), QStringLiteral("/English.html"),
            QStringLiteral("/Deutsch.html"), QStringLiteral("/download/english.html"),
            QStringLiteral("/download/deutsch.html")};
        if (!pagesThere.contains(path)) {
            HttpResponse r = HttpResponse::text(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
                "<Message>Access Denied</Message><RequestId>5E1A2B3C4D</RequestId></Error>",
                "application/xml");
            r.status = 403;
            return {r};
        }
        const bool german = path.contains(u"eutsch");
        const bool whatsNew = path.startsWith(u"/download/");
        QByteArray body = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=utf-8\"></head><body>";
        if (whatsNew)
            body += german ? "<h2>Neu in Version " + latestVersion.toUtf8() +
                                 "</h2><ul><li>Schnellere Anmeldung</li></ul>"
                           : "<h2>New in version " + latestVersion.toUtf8() +
                                 "</h2><ul><li>Faster sign-in</li><li>New emoticons</li></ul>";
        else
            body += german
                        ? "<h2>Willkommen!</h2><p>Parloo for Facebook grüßt Sie.</p>"
                        : "<h2>Welcome!</h2><p>Thanks for using Parloo for Facebook. <a href=\"" +
                              site + "/download\">Get the latest version</a>.</p>";
        body += "</body></html>\n";
        return {HttpResponse::text(body)};
    }
    // The product's web site.
    if (path == u"/banner/settings.xml") {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<BANNERS>\r\n";
        int n = 0;
        for (const Banner &b : banners) {
            ++n;
            const QByteArray tag = "BANNER" + QByteArray::number(n);
            const QByteArray image = b.image.contains(u"://")
                                         ? htmlEscape(b.image)
                                         : site + "/banner/" + htmlEscape(b.image);
            const QByteArray link = b.link.isEmpty()
                                        ? site + "/index.php?lang=en&amp;b=" + htmlEscape(b.rank)
                                        : htmlEscape(b.link);
            const QByteArray tooltip =
                htmlEscape(b.tooltip.isEmpty() ? QStringLiteral("Banner ") + b.rank : b.tooltip);
            // Targeting texts go out as written, so that "&lt;18" stays an escape.
            xml += "<" + tag + "><IMAGE>" + image + "</IMAGE><LINKTO>" + link +
                   "</LINKTO><DURATION>" + htmlEscape(b.duration) + "</DURATION><TOOLTIP>" +
                   tooltip + "</TOOLTIP><RANK>" + htmlEscape(b.rank) + "</RANK><COUNTRY>" +
                   b.country.toUtf8() + "</COUNTRY><LANGUAGE>" + b.language.toUtf8() +
                   "</LANGUAGE><GENDER>" + b.gender.toUtf8() + "</GENDER><AGE>" + b.age.toUtf8() +
                   "</AGE><EDUCATION>" + b.education.toUtf8() + "</EDUCATION><INCOME>" +
                   b.income.toUtf8() + "</INCOME></" + tag + ">\r\n";
        }
        xml += "</BANNERS>\r\n";
        return {HttpResponse::text(xml, "text/xml")};
    }
    if (path.startsWith(u"/banner/"))
        return {picture(path.mid(8))};
    if (path == u"/index.php" && ctx.req.method == "POST") {
        if (fieldOf(ctx.form, QStringLiteral("act")) == u"err")
            record({QStringLiteral("report"),
                    QString(),
                    {{QStringLiteral("lang"), fieldOf(ctx.form, QStringLiteral("lang"))}}});
        return {HttpResponse::text("OK")};
    }
    if (path == u"/index.php") {
        if (fieldOf(ctx.query, QStringLiteral("act")) == u"hlp")
            return {HttpResponse::text("<html><body><h1>Help</h1><p>Language: " +
                                       htmlEscape(fieldOf(ctx.query, QStringLiteral("lang"))) +
                                       "</p></body></html>\n")};
        return {HttpResponse::text("<html><body><h1>Parloo for Facebook</h1><p>Chat with your "
                                   "friends from your desktop.</p>"
                                   "<a href=\"" +
                                   site + "/download\">Download</a></body></html>\n")};
    }
    if (path == u"/download" || path == u"/download/")
        return {HttpResponse::text("<html><body><h1>Download Parloo for Facebook " +
                                   latestVersion.toUtf8() + "</h1></body></html>\n")};
    return {notFound()};
}

namespace {

QByteArray jsonString(const QString &s) { return '"' + jsonEscape(s) + '"'; }

QByteArray jsonFields(const FieldList &fields)
{
    QByteArray out = "[";
    for (const auto &f : fields)
        out += (out.size() > 1 ? "," : "") +
               ("[" + jsonString(f.first) + "," + jsonString(f.second) + "]");
    return out + "]";
}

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
        sessions.removeIf([&](const auto &it) { return it.value().userId == q("id"); });
        server.wake();
        return ok();
    }
    if (what == u"fault") {
        if (!faultNames().contains(q("kind")))
            return ok("UNKNOWN\n");
        const QString times = q("times");
        faults.append({faultNames().value(q("kind")), q("host"), q("path"),
                       times.isEmpty() ? -1 : times.toInt(), q("delay").toInt()});
        return ok();
    }
    if (what == u"update") {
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
    if (what == u"chaos" && !q("per_minute").isEmpty()) {
        chaosPerMinute = q("per_minute").toInt();
        ++chaosGeneration;
        scheduleChaos();
        return ok();
    }
    if (what == u"chaos")
        return ok(chaosLines.isEmpty() ? QByteArray() : (chaosLines.join(u'\n') + u'\n').toUtf8());
    if (what == u"faults/clear") {
        faults.clear();
        return ok();
    }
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
        for (const Action &a : actionList)
            out += "{\"kind\":" + jsonString(a.kind) + ",\"user\":" + jsonString(a.userId) +
                   ",\"fields\":" + jsonFields(a.fields) + "}\n";
        return ok(out);
    }
    return notFound();
}

// Simulator ----------------------------------------------------------------------------------

Simulator::Simulator(World world) : m_impl(std::make_unique<Impl>(std::move(world))) {}

Simulator::~Simulator() { stop(); }

bool Simulator::start(quint16 port)
{
    // The client removes the first ":443" of a redirect's Location as text, so a port whose
    // digits start with 443 would be cut apart.
    return m_impl->server.start(port,
                                [](quint16 p) { return !QString::number(p).startsWith(u"443"); });
}

void Simulator::stop() { m_impl->server.stop(); }

quint16 Simulator::port() const { return m_impl->server.port(); }

QString Simulator::webHost() const { return m_impl->web(); }
QString Simulator::cookieDomain() const { return QStringLiteral(".service.localhost"); }
QString Simulator::channelDomain() const
{
    return m_impl->withPort(QStringLiteral("service.localhost"));
}
QString Simulator::pictureHost() const
{
    return m_impl->withPort(QStringLiteral("pics.service.localhost"));
}
QString Simulator::updateHost() const
{
    return m_impl->withPort(QStringLiteral("update.product.localhost"));
}
QString Simulator::announceHost() const
{
    return m_impl->withPort(QStringLiteral("announce.product.localhost"));
}
QString Simulator::webSite() const
{
    return m_impl->withPort(QStringLiteral("www.product.localhost"));
}
QString Simulator::ipEchoFirst() const
{
    return m_impl->withPort(QStringLiteral("ipecho1.localhost"));
}
QString Simulator::ipEchoSecond() const
{
    return m_impl->withPort(QStringLiteral("ipecho2.localhost"));
}

QString Simulator::endpointsIni() const
{
    return QStringLiteral("[service]\nweb_host=%1\ncookie_domain=%2\nchannel_domain=%3\n"
                          "[product]\nupdate_host=%4\nannounce_host=%5\nweb_site=%6\n"
                          "[ipecho]\nfirst=%7\nsecond=%8\n")
        .arg(webHost(), cookieDomain(), channelDomain(), updateHost(), announceHost(), webSite(),
             ipEchoFirst(), ipEchoSecond());
}

bool Simulator::writeEndpoints(const QString &file) const
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(endpointsIni().toUtf8());
    return f.commit();
}

World Simulator::world() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->world;
}

QStringList Simulator::onlineIds() const
{
    std::lock_guard lock(m_impl->mutex);
    QStringList ids;
    for (const Account &a : m_impl->world.accounts)
        if (m_impl->online(a.id))
            ids.append(a.id);
    return ids;
}

Account Simulator::demoAccount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->world.accounts.value(0);
}

void Simulator::setHoldTime(std::chrono::milliseconds hold)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->hold = hold;
}

void Simulator::setBotDelays(std::chrono::milliseconds typing, std::chrono::milliseconds answer)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->botTyping = typing;
    m_impl->botAnswer = answer;
}

void Simulator::setLatestVersion(const QString &version, bool required, bool showAnnouncement)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->latestVersion = version;
    m_impl->updateRequired = required;
    m_impl->showAnnouncement = showAnnouncement;
}

void Simulator::setUpdateAnswerKind(UpdateAnswerKind kind)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->updateKind = kind;
}

void Simulator::setBanners(const QList<Banner> &banners)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->banners = banners;
}

QList<Banner> Simulator::demoBanners()
{
    QList<Banner> list;
    Banner b;
    b.image = QStringLiteral("banner1.jpg");
    b.rank = QStringLiteral("1");
    list << b;  // everybody
    b = Banner{};
    b.image = QStringLiteral("banner2.gif");
    b.duration = QStringLiteral("2");
    b.rank = QStringLiteral("2");
    b.language = QStringLiteral("english,deutsch");
    list << b;  // English and German interfaces, any country
    b = Banner{};
    b.image = QStringLiteral("banner3.png");
    b.duration = QStringLiteral("soon");
    b.rank = QStringLiteral("10");
    b.country = QStringLiteral("united states,germany,france");
    b.gender = QStringLiteral("female");
    list << b;  // women only: never with no stored gender
    b = Banner{};
    b.image = QStringLiteral("broken.jpg");
    b.rank = QStringLiteral("3");
    b.gender = QStringLiteral("male,female");
    b.age = QStringLiteral("&lt;18,18-24");
    b.education = QStringLiteral("high school,some college/assoc. degree");
    b.income = QStringLiteral("under $25,000");
    list << b;  // young, with little income; its picture is broken
    return list;
}

void Simulator::setIpEchoEnabled(int which, bool enabled)
{
    std::lock_guard lock(m_impl->mutex);
    if (which == 1 || which == 2)
        m_impl->ipEcho[which - 1] = enabled;
}

void Simulator::setPublicAddress(const QString &address)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->publicAddress = address;
}

bool Simulator::injectMessage(const QString &fromId, const QString &toId, const QString &text)
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->deliver(fromId, toId, text, 0);
}

bool Simulator::injectTyping(const QString &fromId, const QString &toId)
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->channels.contains(toId))
        return false;
    m_impl->typing(fromId, toId);
    return true;
}

void Simulator::setOnline(const QString &id, bool online)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->presence.insert(id, online);
}

void Simulator::setName(const QString &id, const QString &name)
{
    std::lock_guard lock(m_impl->mutex);
    for (Account &a : m_impl->world.accounts)
        if (a.id == id)
            a.name = name;
}

void Simulator::forceRefresh(const QString &userId)
{
    {
        std::lock_guard lock(m_impl->mutex);
        auto it = m_impl->channels.find(userId);
        if (it != m_impl->channels.end())
            it->refresh = true;
    }
    m_impl->server.wake();
}

void Simulator::moveChannel(const QString &userId)
{
    {
        std::lock_guard lock(m_impl->mutex);
        auto it = m_impl->channels.find(userId);
        if (it != m_impl->channels.end())
            it->name =
                QStringLiteral("channel%1").arg(++m_impl->channelCounter, 2, 10, QLatin1Char('0'));
    }
    m_impl->server.wake();
}

void Simulator::expireSession(const QString &userId)
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->sessions.removeIf([&](const auto &it) { return it.value().userId == userId; });
    }
    m_impl->server.wake();
}

void Simulator::fallBehind(const QString &userId, int keep)
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->dropEvents(userId, keep);
    }
    m_impl->server.wake();
}

void Simulator::setChaos(quint64 seed, int perMinute)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->chaosRng.seed(seed);
    m_impl->chaosPerMinute = perMinute;
    ++m_impl->chaosGeneration;
    m_impl->chaosLines.clear();
    m_impl->chaosStart = std::chrono::steady_clock::now();
    m_impl->scheduleChaos();
}

QStringList Simulator::chaosLog() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->chaosLines;
}

void Simulator::addFault(const Fault &fault)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.append(fault);
}

void Simulator::clearFaults()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

QList<RecordedRequest> Simulator::requests() const
{
    // A list of its own: were the server's list shared with the caller, the server's next
    // append would copy or move the elements while the caller reads them.
    std::lock_guard lock(m_impl->mutex);
    QList<RecordedRequest> out;
    out.reserve(m_impl->records.size());
    for (const RecordedRequest &r : m_impl->records)
        out.append(r);
    return out;
}

QList<Action> Simulator::actions(const QString &kind) const
{
    std::lock_guard lock(m_impl->mutex);
    QList<Action> out;
    for (const Action &a : m_impl->actionList)
        if (kind.isEmpty() || a.kind == kind)
            out.append(a);
    return out;
}

void Simulator::clearRecords()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->records.clear();
    m_impl->actionList.clear();
}

bool Simulator::isSignedIn(const QString &userId) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->signedIn(userId);
}

bool Simulator::isPollHeld(const QString &userId) const
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->channels.constFind(userId);
    return it != m_impl->channels.constEnd() && it->held > 0;
}

bool Simulator::waitFor(
    const std::function<bool(const QList<RecordedRequest> &, const QList<Action> &)> &pred,
    std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout,
                                    [&] { return pred(m_impl->records, m_impl->actionList); });
}

bool Simulator::waitForAction(const QString &kind, std::chrono::milliseconds timeout,
                              int count) const
{
    return waitFor(
        [&](const QList<RecordedRequest> &, const QList<Action> &actions) {
            return std::count_if(actions.begin(), actions.end(),
                                 [&](const Action &a) { return a.kind == kind; }) >= count;
        },
        timeout);
}

bool Simulator::waitForHeldPoll(const QString &userId, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] {
        auto it = m_impl->channels.constFind(userId);
        return it != m_impl->channels.constEnd() && it->held > 0;
    });
}

}  // namespace parloo::sim
