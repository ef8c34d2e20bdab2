#pragma once
// parloo-sim: the chat service of 2010 (web host, channel hosts, picture host), the product's
// update, announcement and web-site hosts and two IP-echo services, all served by one HTTP/1.1
// server on one loopback port and told apart by the Host header.
//
// Start it in-process on port 0 from any thread (it runs its own network thread; no Qt event
// loop is needed in the caller), drive it with the inject/fault calls and read back what the
// client did. Every call is thread-safe.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace parloo::sim {

struct Account {
    QString id;  // decimal user id; some are above 2^32
    QString email;
    QString password;
    QString name;  // display name, may hold non-ASCII characters
    QString picture;  // file name on the picture host ("p_<id>.jpg"), empty for none
    QStringList friends;  // ids
    bool alwaysOnline = false;  // shown online without a session (bots, demo friends)
    bool bot = false;  // types, then answers every message it receives
};

struct FriendList {
    QString ownerId;
    QString id;
    QString name;
    QStringList members;  // ids, in order
};

struct World {
    QList<Account> accounts;
    QList<FriendList> lists;

    // A handful of accounts with non-ASCII names and pictures, three friend lists, a few
    // friends online and the always-online bot "Parloo Bot".
    static World demo();
    // One account ("big@example.com" / "secret") with `friends` friends, `onlinePercent` of
    // them online, some in lists.
    static World large(int friends, int onlinePercent = 10);
    const Account *find(const QString &id) const;
    const Account *findByEmail(const QString &email) const;
};

// What goes wrong, as a row of a table. `host` and `path` narrow where the fault applies
// (empty: the kind's own endpoint, see README.md); `times` < 0 means for ever.
enum class FaultKind {
    // sign-in (web host)
    WrongPassword,  // login post answers the wrong-password page
    ConfirmComputer,  // login post answers the confirm-this-computer page
    LoginRedirect443,  // login post redirects twice; the second Location carries ":443"
    PassPlaceholder,  // home page's login form uses a "pass_placeholder" field
    NoHandheldLink,  // home page without the handheld alternate link
    NoLoginForm,  // home page without any login form
    LogoutForm,  // signed-in page has a logout form instead of a sign-out link
    NoAccountPicture,  // signed-in page without the account picture
    PhotosScriptRedirect,  // "/profile.php?v=photos" answers with a script redirect
    NoChannel,  // reconnect answers without a "host" member
    ChannelHostNotALabel,  // reconnect answers a "host" that is no host label
    // service answers
    EmptyBuddyList,  // buddy_list.php answers an empty body
    DirectoryEmpty,  // social_graph/fetch.php answers no friends
    NotOnline,  // send.php answers "not online"
    NoComposerId,  // "/home.php" and "/profile.php" pages carry no composer id
    AjaxError,  // status, wall, private-message, share and friend-list posts answer an error
    LoggedOut,  // ajax and reconnect answers say "You must be logged in"
    ReconnectErrorPage,  // reconnect answers the service's error page
    ReconnectHomeRedirect,  // reconnect answers a script redirect to /home
    ChannelGarbage,  // channel answers text that is no JSON event
    // transport, for any host and path
    EmptyAnswer,  // 200 with an empty body
    DropConnection,  // connection closed without an answer
    Delay,  // answer sent after delayMs
    OversizedBody,  // 200 with a 16 MiB body
    RedirectLoop,  // 302 to the same address, for ever
    ServerError,  // 500 with the service's error page
    PictureBomb,  // 200 with a 20000 x 20000 PNG that is a few kilobytes on the wire
    ProgressiveJpeg,  // 200 with a progressive JPEG
    Trickle,  // the answer's body goes out one byte every delayMs (default 1000)
    HeaderFlood,  // 200 with 128 KiB of header lines before the body
    ForeignCookies,  // also sets cookies for another domain, ".localhost" and a secure one
    // hostile service, on its own endpoint
    LoginFormElsewhere,  // the home page's login form posts to "login.elsewhere.localhost"
    QuotedTypingId,  // typing events name their sender as a quoted string
    SeqOverflow,  // the channel answers a sequence number beyond any integer
    ChannelNoEvent,  // the channel answers at once with an empty object, no event
    ChannelEmptyMessage,  // the channel answers at once with a message event without text
    ChannelAnonymousTyping,  // the channel answers at once with a typing entry without sender
    ChannelFullReload,  // the channel answers a full reload to its newest number: the events
                        // in between are skipped
};

struct Fault {
    FaultKind kind;
    QString host =
        {};  // "www", "channel", "pics", "update", "announce", "site", "ipecho1", "ipecho2"
    QString path = {};  // path prefix
    int times = -1;
    int delayMs = 0;
};

// One banner of the product web site's banner list ("/banner/settings.xml"). The picture is
// served by the web site under "/banner/<image>" (made on demand: ".jpg", ".gif", ".png";
// "broken.jpg" is no picture); targeting texts are written as they are ("&lt;" included).
struct Banner {
    QString image;  // file name, or a whole address when it holds "://"
    QString duration = QStringLiteral("1m");
    QString rank;
    QString country = QStringLiteral("all");
    QString language = QStringLiteral("all");
    QString gender = QStringLiteral("all");
    QString age = QStringLiteral("all");
    QString education = QStringLiteral("all");
    QString income = QStringLiteral("all");
    QString link;  // empty: the web site's "/index.php?lang=en&b=<rank>"
    QString tooltip;  // empty: "Banner <rank>"
};

// How the update server answers "/update.xml".
enum class UpdateAnswerKind {
    Normal,  // VERSION, UPDATEREQUIRE, SHOWANNOUNCEMENT
    Garbage,  // text without any of the elements
    NoVersion,  // UPDATEREQUIRE and SHOWANNOUNCEMENT only
    NoRequire,  // VERSION and SHOWANNOUNCEMENT
    NoAnnouncement,  // VERSION and UPDATEREQUIRE
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;
using FieldList = QList<QPair<QString, QString>>;

struct RecordedRequest {
    QByteArray method;
    QString hostRole;  // "www", "channel", "pics", ... as in Fault::host; "" for unknown hosts
    QString host;  // Host header as sent
    QString path;
    QString query;  // without "?"
    HeaderList headers;  // in the order sent
    FieldList form;  // URL-decoded form fields of a form post, in order
    QByteArray body;
    QString userId;  // the signed-in user the cookies name, if any
};

// One thing the client did on the service or the product's web site.
struct Action {
    QString kind;  // "signin", "signout", "message", "clear_history", "visibility", "status",
        // "wall", "private_message", "share", "list_edit", "report"
    QString userId;  // who did it ("" for reports)
    FieldList fields;  // kind-specific: to/text, status/privacy, target/text, ...
    QString field(const QString &name) const;
};

class Simulator {
public:
    explicit Simulator(World world = World::demo());
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Listens on 127.0.0.1 (port 0: any free port). False when the port cannot be bound.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;

    // Host names (with ":port") of each role.
    QString webHost() const;  // "www.service.localhost:PORT"
    QString cookieDomain() const;  // ".service.localhost"
    QString channelDomain() const;  // "service.localhost:PORT"
    QString pictureHost() const;  // "pics.service.localhost:PORT"
    QString updateHost() const;  // "update.product.localhost:PORT"
    QString announceHost() const;  // "announce.product.localhost:PORT"
    QString webSite() const;  // "www.product.localhost:PORT"
    QString ipEchoFirst() const;  // "ipecho1.localhost:PORT"
    QString ipEchoSecond() const;  // "ipecho2.localhost:PORT"
    // endpoints.ini text pointing every host at this simulator.
    QString endpointsIni() const;
    bool writeEndpoints(const QString &file) const;

    // The world as it is now (lists edited by the client included).
    World world() const;
    QStringList onlineIds() const;
    // The demo person to sign in as (first account).
    Account demoAccount() const;

    // Long-poll hold time (default 25 s).
    void setHoldTime(std::chrono::milliseconds hold);
    // Bot timing (default 400 ms typing, then 1200 ms until the answer).
    void setBotDelays(std::chrono::milliseconds typing, std::chrono::milliseconds answer);
    // Product web site contents.
    void setLatestVersion(const QString &version, bool required, bool showAnnouncement);
    void setUpdateAnswerKind(UpdateAnswerKind kind);
    // The banner list (default: demoBanners()); an empty list answers a list without banners.
    void setBanners(const QList<Banner> &banners);
    // Four banners with targeting by every field; for the demo profile (English, United
    // States, no stored gender, age, education or income) the first two match.
    static QList<Banner> demoBanners();
    void setIpEchoEnabled(int which /*1 or 2*/, bool enabled);
    void setPublicAddress(const QString &address);  // what the IP-echo services answer

    // Events, as if another person did them. False when the recipient has no channel.
    bool injectMessage(const QString &fromId, const QString &toId, const QString &text);
    bool injectTyping(const QString &fromId, const QString &toId);
    void setOnline(const QString &id, bool online);
    // The account's display name from now on (buddy lists, messages, the friends directory).
    void setName(const QString &id, const QString &name);
    void forceRefresh(const QString &userId);  // next poll answers {"t":"refresh"}
    void moveChannel(const QString &userId);  // new channel host; old one answers refresh
    void expireSession(const QString &userId);  // cookies no longer valid; held poll released
    // Drops all but the newest `keep` events of the user's channel, as if the client had fallen
    // that far behind the channel's window.
    void fallBehind(const QString &userId, int keep = 0);

    // Chaos: from now on about `perMinute` faults a minute, drawn from the chaos table (see
    // README.md) by a generator seeded with `seed`, so a seed gives the same faults in the
    // same order. Call after start(); perMinute 0 stops it.
    void setChaos(quint64 seed, int perMinute);
    // The faults injected so far, one line each ("12.345 DropConnection channel").
    QStringList chaosLog() const;

    // Faults.
    void addFault(const Fault &fault);
    void clearFaults();

    // What the client did.
    QList<RecordedRequest> requests() const;
    QList<Action> actions(const QString &kind = QString()) const;
    void clearRecords();
    bool isSignedIn(const QString &userId) const;
    bool isPollHeld(const QString &userId) const;  // a channel request of that user is waiting
    // Waits until `pred` holds for the records, re-checked on every request and action.
    bool
    waitFor(const std::function<bool(const QList<RecordedRequest> &, const QList<Action> &)> &pred,
            std::chrono::milliseconds timeout) const;
    bool waitForAction(const QString &kind, std::chrono::milliseconds timeout, int count = 1) const;
    bool waitForHeldPoll(const QString &userId, std::chrono::milliseconds timeout) const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace parloo::sim
