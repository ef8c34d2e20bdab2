/*
 * Turns the session's notices into printed lines and standard-input lines into service calls.
 * Worker threads call post(), and the mailbox replays each notice through handle() on this
 * object's loop, in order. SignedIn starts the buddy-list worker and command input. BuddyListReady
 * starts the channel worker. A lost session either schedules a doubling retry (when setRetry was
 * called) or, for sign-in failures, ends through finish(). Commands that touch the network run on
 * workers, which print their results through emitEvent; its print lock keeps lines from different
 * threads whole. finish() is the single way out: it signs out, joins all workers, then quits the
 * loop.
 */
#include "cli/CliFrontEnd.h"

#include "protocol/BuddyList.h"
#include "session/BuddyLines.h"
#include "session/Endpoints.h"
#include "protocol/History.h"
#include "protocol/Requests.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "protocol/Workers.h"
#include "session/Http.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "settings/Options.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

namespace parloo {

namespace {
// Names and texts come decoded from the core, a line break written as a line feed and a
// carriage return; here a break is a line feed.
QString displayText(const QString &serviceText)
{
    // Only the "\n\r" pair is turned into a line feed; a lone carriage return survives here and is
    // escaped by terminalText in plain mode.
    QString text = serviceText;
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    return text;
}

// Continuation lines of an event start with this, so that only the client starts a line: a
// buddy's line break cannot make what follows look like an event of its own.
const QLatin1StringView kContinuation("  ");

// Text for a terminal: control characters (an escape sequence, a bell, a carriage return that
// would overwrite the line), the Unicode line and paragraph separators and the controls that
// turn the writing direction are shown as "\xHH" or "\u{HHHH}"; tabs stay, and a line break
// stays with the next line indented.
QString terminalText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            out += c + kContinuation;
        else if (u == u'\t')
            out += c;
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if ((u >= 0x80 && u < 0xa0) || u == 0x061c || u == 0x200e || u == 0x200f ||
                 u == 0x2028 || u == 0x2029 || (u >= 0x202a && u <= 0x202e) ||
                 (u >= 0x2066 && u <= 0x2069))
            out += QStringLiteral("\\u{%1}").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

}  // namespace

// json picks between one compact JSON object per line and the plain "Name key=value" form. The
// shown code writes to out but never closes it.
CliFrontEnd::CliFrontEnd(bool json, FILE *out) : m_json(json), m_out(out) {}

CliFrontEnd::~CliFrontEnd() = default;

namespace {
// Retry delays double from the first value up to the cap: 1000, 2000, 4000, 8000, 16000, then
// 30000 (32000 capped) from the sixth retry on.
constexpr int kRetryFirstMs = 1000;
constexpr int kRetryMaxMs = 30000;
}  // namespace

// Must run before a session can be lost, because scheduleRetry uses m_retryTimer unchecked and
// handle reaches it only when m_retry is set. The timer's slot skips the sign-in once finish() has
// begun.
void CliFrontEnd::setRetry(const QString &email, const QString &password)
{
    m_retry = true;
    m_email = email;
    m_password = password;
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        if (!m_finishing)
            BeginSignIn(m_email, m_password);
    });
}

void CliFrontEnd::scheduleRetry()
{
    // A delay of 0 means no failure in the current row. Example: 0 gives 1000, 1000 gives 2000,
    // 16000 gives 30000, and 30000 stays 30000.
    m_retryDelayMs = m_retryDelayMs > 0 ? std::min(m_retryDelayMs * 2, kRetryMaxMs) : kRetryFirstMs;
    emitEvent(QStringLiteral("Retrying"), QJsonObject{{QStringLiteral("in_ms"), m_retryDelayMs}});
    m_retryTimer->start(m_retryDelayMs);
}

// Does nothing unless a retry is waiting. It keeps m_retryDelayMs, so a further failure still
// waits twice as long.
void CliFrontEnd::retryNow()
{
    if (m_retryTimer && m_retryTimer->isActive()) {
        m_retryTimer->stop();
        if (!m_finishing)
            BeginSignIn(m_email, m_password);
    }
}

// In JSON mode the "event" key is inserted after the fields, so a field named "event" is
// overwritten by name. JSON escapes control characters itself, so terminalText is applied only to
// the plain form.
void CliFrontEnd::emitEvent(const QString &name, const QJsonObject &fields)
{
    QByteArray line;
    if (m_json) {
        QJsonObject o = fields;
        o.insert(QStringLiteral("event"), name);
        line = QJsonDocument(o).toJson(QJsonDocument::Compact);
    } else {
        QString text = name;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            // Plain form: keys come in QJsonObject's sorted order. Arrays and objects are printed
            // as compact JSON, and other values through QVariant's string form.
            if (it.value().isArray() || it.value().isObject())
                text += QLatin1Char(' ') + it.key() + QLatin1Char('=') +
                        QString::fromUtf8(QJsonDocument(it.value().isArray()
                                                            ? QJsonDocument(it.value().toArray())
                                                            : QJsonDocument(it.value().toObject()))
                                              .toJson(QJsonDocument::Compact));
            else
                text += QLatin1Char(' ') + it.key() + QLatin1Char('=') +
                        it.value().toVariant().toString();
        }
        line = terminalText(text).toUtf8();
    }
    // Only the write is locked, so formatting stays outside the lock. fflush makes each line
    // visible at once to a reader on a pipe.
    std::lock_guard lock(m_printLock);
    std::fwrite(line.constData(), 1, size_t(line.size()), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

// Notices reach this loop through a mailbox, in the order the workers posted them.
void CliFrontEnd::post(int group, int event)
{
    // Workers may call this from any thread. Only the group and event numbers are captured, and
    // handle() runs later on the mailbox's loop.
    m_mailbox.post([this, n = Notification{group, event}] { handle(n); });
}

void CliFrontEnd::MessageArrived(std::unique_ptr<TMSg> msg)
{
    // A null message is dropped without printing anything.
    if (!msg)
        return;
    emitEvent(QStringLiteral("MessageArrived"),
              QJsonObject{{QStringLiteral("from"), msg->FromId},
                          {QStringLiteral("from_name"), displayText(msg->FromName)},
                          {QStringLiteral("text"), displayText(msg->Text)},
                          {QStringLiteral("time"), msg->Time},
                          {QStringLiteral("history"), msg->IsHistory}});
}

void CliFrontEnd::typingNotice(uint32_t low, uint32_t high)
{
    // Rebuilds the 64-bit id from its halves (high 1, low 2 gives 4294967298) and sends it as a
    // decimal string.
    const quint64 id = (quint64(high) << 32) | low;
    emitEvent(QStringLiteral("Typing"), QJsonObject{{QStringLiteral("from"), QString::number(id)}});
}

// A terminal shows neither pictures nor banners.
void CliFrontEnd::ownPictureLoaded(const QImage &) {}
void CliFrontEnd::bannerWorkerDue() {}

// Each of the user's own history messages is printed with both ends and history set to true. The
// result is always true.
bool CliFrontEnd::showOwnHistoryMessage(std::unique_ptr<TMSg> msg)
{
    emitEvent(QStringLiteral("MessageArrived"),
              QJsonObject{{QStringLiteral("from"), msg->FromId},
                          {QStringLiteral("to"), msg->ToId},
                          {QStringLiteral("text"), displayText(msg->Text)},
                          {QStringLiteral("time"), msg->Time},
                          {QStringLiteral("history"), true}});
    return true;
}

// Both lists are copied under DataLock, which is released before m_namesLock is taken, so this
// code never holds the two locks together.
void CliFrontEnd::rememberNames()
{
    QStringList lines;
    QString info;
    {
        std::lock_guard lock(Session.DataLock);
        lines = Session.BuddyList;
        info = Session.BuddyInfo;
    }
    std::lock_guard lock(m_namesLock);
    for (const QString &l : lines) {
        BuddyLine b;
        ParseBuddyLine(l, b);  // every line counts, even one that names nobody
        // A name from an 'X' or 'O' line always replaces the stored one. A line with no kind only
        // fills a gap, using the name found in BuddyInfo.
        if ((b.kind == QLatin1Char('X') || b.kind == QLatin1Char('O')) && !b.name.isEmpty())
            m_names.insert(b.id, b.name);
        else if (b.kind.isNull() && !m_names.contains(b.id)) {
            const QString name = BuddyNameFromInfo(b.id, info);
            if (!name.isEmpty())
                m_names.insert(b.id, name);
        }
    }
}

// rememberNames runs first, so a line without a name shows the one remembered from an earlier full
// list.
QJsonArray CliFrontEnd::buddiesJson()
{
    rememberNames();
    QStringList lines;
    {
        std::lock_guard lock(Session.DataLock);
        lines = Session.BuddyList;
    }
    QJsonArray out;
    std::lock_guard lock(m_namesLock);
    for (const QString &l : lines) {
        BuddyLine b;
        ParseBuddyLine(l, b);
        QJsonObject o{{QStringLiteral("id"), b.id}};
        if (b.kind == QLatin1Char('G')) {
            o.insert(QStringLiteral("group"), displayText(b.name));
        } else {
            o.insert(QStringLiteral("name"),
                     displayText(b.name.isEmpty() ? m_names.value(b.id) : b.name));
            // Everything that is not 'X' counts as online, including lines with no kind.
            o.insert(QStringLiteral("online"), b.kind != QLatin1Char('X'));
            if (!b.listId.isEmpty())
                o.insert(QStringLiteral("list"), b.listId);
        }
        out.append(o);
    }
    return out;
}

void CliFrontEnd::handle(Notification n)
{
    // Notices still queued when finish() started are dropped.
    if (m_finishing)
        return;
    const QString name = QString::fromLatin1(NotificationName(n));
    if (n == Notify::SignedIn) {
        m_signedIn = true;
        QString id, user;
        {
            std::lock_guard lock(Session.DataLock);
            id = Session.UserId;
            user = Session.UserName;
        }
        emitEvent(name, QJsonObject{{QStringLiteral("user"), id},
                                    {QStringLiteral("name"), displayText(user)}});
        StartBuddyListWorker();
        startInput();
        return;
    }
    if (n == Notify::BuddyListReady || n == Notify::BuddyListChanged) {
        emitEvent(name, QJsonObject{{QStringLiteral("buddies"), buddiesJson()}});
        if (n == Notify::BuddyListReady) {
            // A full buddy list ends the row of failures, so the next retry starts at 1000 again.
            m_retryDelayMs = 0;
            QString home;
            {
                std::lock_guard lock(Session.DataLock);
                home = Session.HomePage;
                // The home page is taken once and cleared under the lock, so recent conversations
                // are fetched from it only one time.
                Session.HomePage.clear();
            }
            if (Options.ShowLastMsg)
                FetchRecentConversations(home);
            Session.HistoryLoading = false;
            StartChannelWorker();
        }
        return;
    }
    emitEvent(name.isEmpty() ? QStringLiteral("Notification") : name,
              QJsonObject{{QStringLiteral("group"), n.group}, {QStringLiteral("code"), n.event}});
    if (n == Notify::NoContacts)
        return;  // still signed in, without a buddy list
    if (m_retry && (n == Notify::SessionLost || n == Notify::SessionExpired)) {
        scheduleRetry();
        return;
    }
    // A sign-in of the retries that fails on the way (an error page, no network) is one more
    // failure in the row; the first sign-in's failure still ends the program.
    if (m_retry && m_retryDelayMs > 0 &&
        (n == Notify::SignInFailed || n == Notify::NoConnection)) {
        scheduleRetry();
        return;
    }
    // Any other sign-in notice ends the program with code 3. Notices of other groups are only
    // printed.
    if (n.group == GroupSignIn)
        finish(kExitSignInFailed);
}

void CliFrontEnd::startInput()
{
    // Needs a descriptor from setInput. The notifier check makes repeated SignedIn notices start
    // reading only once.
    if (m_inputFd < 0 || m_notifier)
        return;
    m_notifier = new QSocketNotifier(m_inputFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readInput(); });
}

void CliFrontEnd::readInput()
{
    char buf[4096];
    // Both end of input (0) and a read error (-1) end the program with code 0. Before that, an
    // unterminated last line is still run, untrimmed.
    const ssize_t got = ::read(m_inputFd, buf, sizeof buf);
    if (got <= 0) {
        m_notifier->setEnabled(false);
        if (!m_pending.isEmpty())
            runCommand(QString::fromUtf8(m_pending));
        m_pending.clear();
        finish(kExitOk);
        return;
    }
    m_pending.append(buf, got);
    qsizetype nl;
    // The loop stops as soon as a command starts finish(). In "/quit\n/buddies\n", /buddies is
    // never run.
    while (!m_finishing && (nl = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(nl);
        m_pending.remove(0, nl + 1);
        runCommand(QString::fromUtf8(line).trimmed());
    }
}

void CliFrontEnd::runCommand(const QString &line)
{
    if (line.isEmpty() || m_finishing)
        return;
    // Example: "/msg 123 hello there" gives cmd "/msg", rest "123 hello there", id "123" and text
    // "hello there". /history and /clear need rest to be only the id.
    const qsizetype sp = line.indexOf(QLatin1Char(' '));
    const QString cmd = sp < 0 ? line : line.left(sp);
    const QString rest = sp < 0 ? QString() : line.mid(sp + 1).trimmed();
    const qsizetype sp2 = rest.indexOf(QLatin1Char(' '));
    const QString id = sp2 < 0 ? rest : rest.left(sp2);
    const QString text = sp2 < 0 ? QString() : rest.mid(sp2 + 1);
    auto bad = [this, &line] {
        emitEvent(QStringLiteral("Error"),
                  QJsonObject{{QStringLiteral("command"), line},
                              {QStringLiteral("message"), QStringLiteral("bad command")}});
    };

    if (cmd == QLatin1String("/quit")) {
        finish(kExitOk);
    } else if (cmd == QLatin1String("/buddies")) {
        emitEvent(QStringLiteral("Buddies"),
                  QJsonObject{{QStringLiteral("buddies"), buddiesJson()}});
    } else if (cmd == QLatin1String("/msg")) {
        if (!IsDecimalId(id) || text.isEmpty())
            return bad();
        // The send runs on a worker thread. Its result line may print after lines from later
        // commands.
        StartWorker([this, id, text] {
            const int r = SendChatMessage(id, text);
            emitEvent(QStringLiteral("Sent"), QJsonObject{{QStringLiteral("to"), id},
                                                          {QStringLiteral("text"), text},
                                                          {QStringLiteral("result"), r}});
        });
    } else if (cmd == QLatin1String("/history")) {
        if (!IsDecimalId(rest))
            return bad();
        const QString who = rest;
        StartWorker([who] {
            ShowHistoryMessages(SessionGet(ServiceUrl(
                                    QStringLiteral("/ajax/chat/history.php?id=%1&__a=1").arg(who))),
                                HistoryShow::All);
        });
    } else if (cmd == QLatin1String("/clear")) {
        if (!IsDecimalId(rest))
            return bad();
        const QString who = rest;
        StartWorker([this, who] {
            const bool ok = ClearHistory(who);
            emitEvent(QStringLiteral("Cleared"),
                      QJsonObject{{QStringLiteral("to"), who}, {QStringLiteral("result"), ok}});
        });
    } else if (cmd == QLatin1String("/status")) {
        if (rest.isEmpty())
            return bad();
        // The privacy option is read here on the loop thread and handed to the worker by value.
        const QString privacy = Options.StatusPrivacy;
        StartWorker([this, rest, privacy] {
            const bool ok = SetStatus(rest, privacy);
            emitEvent(QStringLiteral("StatusSet"),
                      QJsonObject{{QStringLiteral("text"), rest}, {QStringLiteral("result"), ok}});
        });
    } else if (cmd == QLatin1String("/wall")) {
        if (!IsDecimalId(id) || text.isEmpty())
            return bad();
        StartWorker([this, id, text] {
            const bool ok = PostToWall(id, text);
            emitEvent(QStringLiteral("WallPosted"),
                      QJsonObject{{QStringLiteral("to"), id}, {QStringLiteral("result"), ok}});
        });
    } else if (cmd == QLatin1String("/pm")) {
        // The subject is everything before the first '|', the body everything after it. "/pm 42
        // Hi|see you" sends subject "Hi" and body "see you"; an empty subject is accepted.
        const qsizetype bar = text.indexOf(QLatin1Char('|'));
        if (!IsDecimalId(id) || bar < 0)
            return bad();
        const QString subject = text.left(bar);
        const QString body = text.mid(bar + 1);
        StartWorker([this, id, subject, body] {
            const bool ok = SendPrivateMessage(id, body, subject);
            emitEvent(QStringLiteral("PrivateMessageSent"),
                      QJsonObject{{QStringLiteral("to"), id}, {QStringLiteral("result"), ok}});
        });
    } else {
        bad();
    }
}

void CliFrontEnd::finish(int code)
{
    // Runs once; later calls return at once.
    if (m_finishing)
        return;
    m_finishing = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    // Sign-out happens only when signed in and no stop was already requested. Workers are joined
    // before the loop exits, so none of them outlives the objects it prints through.
    if (m_signedIn && !Session.StopRequested) {
        SignOutFromInterface();
        emitEvent(QStringLiteral("SignedOut"));
    }
    JoinAllWorkers();
    QCoreApplication::exit(code);
}

}  // namespace parloo
