#pragma once
// The simulator's inside, shared by the files that play each service area: the state of the
// world and of its sessions and channels, and the handlers of each host. handle() takes the
// mutex for each request; the members it calls run with it held.
#include "Simulator.h"

#include "Era.h"
#include "HttpServer.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <random>

namespace parloo::sim {

// Helpers the service areas share ---------------------------------------------------------------

inline qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

inline QString randomHex(int length)
{
    static const char digits[] = "0123456789abcdef";
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(digits[QRandomGenerator::global()->bounded(16)]);
    return s;
}

inline QString randomToken(int length)
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(chars[QRandomGenerator::global()->bounded(62)]);
    return s;
}

inline QString firstWord(const QString &name)
{
    const qsizetype blank = name.indexOf(u' ');
    return blank < 0 ? name : name.left(blank);
}

inline QString fieldOf(const FieldList &fields, const QString &name)
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

inline bool hasField(const FieldList &fields, const QString &name)
{
    for (const auto &f : fields)
        if (f.first == name)
            return true;
    return false;
}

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

    // Host names ---------------------------------------------------------------------------
    QString withPort(const QString &host) const
    {
        return host + u':' + QString::number(server.port());
    }
    QString web() const { return withPort(QStringLiteral("www.service.localhost")); }

    // World state --------------------------------------------------------------------------
    QHash<QString, qsizetype> accountIndex;
    qsizetype accountIndexCovers = -1;

    // Chaos.cpp: faults injected at random times, by a seeded generator.
    void scheduleChaos();
    void injectChaos();
    void dropEvents(const QString &userId, int keep);

    // ServiceState.cpp: the world's accounts, who is signed in and online, what the client did,
    // the faults that apply to a request.
    Account *account(const QString &id);
    bool signedIn(const QString &id) const;
    bool online(const QString &id);
    QString nameOf(const QString &id);
    void record(Action a);
    const Fault *takeFault(FaultKind kind, const Ctx &ctx);
    // Whether the fault is for this request's host and path and has uses left; takes one use.
    static bool TakeFaultFor(Fault &f, const Ctx &ctx);

    // RequestRouting.cpp: which host a request meant, the transport faults of every host, the
    // web host's routes and the picture host.
    QString roleOf(const QString &host, QString *channel = nullptr) const;
    QString pictureUrl(const QString &file) const;
    Outcome handle(const HttpRequest &req);
    static HttpResponse notFound();
    static HttpResponse js(const QByteArray &body);
    Outcome webHost(const Ctx &ctx);
    HttpResponse picture(const QString &file);

    // SignInPages.cpp: the login post, the sign-out, the signed-in and profile pages.
    QByteArray cookie(const QByteArray &name, const QByteArray &value, bool deleted = false) const;
    HttpResponse login(const Ctx &ctx);
    HttpResponse logout(const Ctx &ctx);
    HttpResponse homePage(const Ctx &ctx);
    HttpResponse profilePage(const Ctx &ctx);

    // Channel.cpp: the channel's events, messages and typing, the reconnect and the long poll.
    Channel &openChannel(const QString &userId);
    void push(const QString &userId, const QByteArray &event);
    QByteArray messageEvent(const ChatLine &m);
    bool deliver(const QString &from, const QString &to, const QString &text, qint64 clientTime);
    void typing(const QString &from, const QString &to);
    void botAnswers(const QString &bot, const QString &person, const QString &text);
    HttpResponse reconnect(const Ctx &ctx);
    Outcome channelHost(const Ctx &ctx, const QString &channelName);
    std::optional<QByteArray> channelAnswer(const QString &xs, const QString &userId,
                                            const QString &channelName, qint64 seq, bool expired);

    // AjaxEndpoints.cpp: the buddy list, the directory, chat, history, posts and friend lists.
    std::optional<HttpResponse> ajaxAuth(const Ctx &ctx, bool needsDtsg = true);
    HttpResponse buddyList(const Ctx &ctx);
    HttpResponse directory(const Ctx &ctx);
    HttpResponse notOnlineAnswer();
    HttpResponse send(const Ctx &ctx);
    HttpResponse settings(const Ctx &ctx);
    HttpResponse history(const Ctx &ctx);
    std::optional<HttpResponse> composerCheck(const Ctx &ctx);
    std::optional<HttpResponse> errorFault(const Ctx &ctx);
    HttpResponse updateStatus(const Ctx &ctx);
    HttpResponse privateMessage(const Ctx &ctx);
    HttpResponse share(const Ctx &ctx);
    HttpResponse editList(const Ctx &ctx);
    HttpResponse saveList(const Ctx &ctx);

    // ProductSite.cpp: the product's hosts and the IP-echo services.
    Outcome product(const Ctx &ctx);
    // ControlRoutes.cpp: the control interface over HTTP.
    HttpResponse control(const Ctx &ctx);
};

}  // namespace parloo::sim
