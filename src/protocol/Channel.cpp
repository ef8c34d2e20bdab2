#include "protocol/Channel.h"

#include "session/Endpoints.h"
#include "protocol/Recovery.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "protocol/Workers.h"
#include "session/Http.h"
#include "session/Scraping.h"
#include "session/Session.h"

#include <QUrl>
#include <limits>
#include <optional>

namespace parloo {

namespace {

const QLatin1String kTyping("\"type\":\"typ\"");
const QLatin1String kTextMember("\"text\":\"");
const QLatin1String kMessage("\"t\":\"msg\"");
const QLatin1String kSeq("seq");
const QLatin1String kNoError("\"error\":0");
const QLatin1String kContinue("{\"t\":\"continue\"}");
const QLatin1String kRefresh("{\"t\":\"refresh\"}");
const QLatin1String kErrorMember("\"error\":");
const QLatin1String kErrorWord("\"error\"");
const QLatin1String kLoggedOut("You must be logged in");
const QLatin1String kErrorPage("<title>Facebook | Error</title>");

bool readSeq(const QString &answer, qint64 &seq)
{
    bool ok = false;
    const qint64 v = ExtractSeq(answer).trimmed().toLongLong(&ok);
    // A number the next poll cannot count on from is no number.
    if (!ok || v < 0 || v == std::numeric_limits<qint64>::max())
        return false;
    seq = v;
    return true;
}

enum class Exit { Stopped, Lost, Expired };
// What an answer's event brought: a message (shown, or seen before: the channel moves on),
// nothing to show (a typing notice, a message without text or sender), or no event at all.
enum class EventRead { None, NothingShown, Message };

// Consecutive quick answers that brought nothing to show after which the worker pauses before
// it asks again (a service that answers at once with nothing would otherwise keep it busy, and
// its typing notices would pile up in the window's queue).
constexpr int kIdleAnswersBeforePause = 2;
constexpr std::chrono::milliseconds kIdlePause{1000};

void nextSeq(qint64 &seq)
{
    if (seq < std::numeric_limits<qint64>::max())
        ++seq;
}

struct ChannelState {
    qint64 seq = 0;
    QString userId;
};

// The recipient of a message answer ("to" after "from"); empty when absent.
QString messageRecipient(const QString &answer)
{
    qsizetype pos = answer.indexOf(QLatin1String("\"from\":"));
    QString to;
    if (pos < 0 || !CutAfterMarker(answer, pos, QLatin1String("\"to\":"), QLatin1String(","), to))
        return QString();
    to = to.trimmed();
    return IsDecimalId(to) ? to : QString();
}

EventRead readEvent(const QString &answer, ChannelState &st, bool first)
{
    switch (ClassifyEvent(answer)) {
    case ChannelEvent::Typing: {
        // The id is a number, sometimes sent as a string; a notice whose sender cannot be read
        // (or is no one) is skipped.
        QString from = ExtractFrom(answer).trimmed();
        if (from.size() >= 2 && from.startsWith(QLatin1Char('"')) &&
            from.endsWith(QLatin1Char('"')))
            from = from.mid(1, from.size() - 2);
        bool ok = false;
        const quint64 id = IsDecimalId(from) ? from.toULongLong(&ok) : 0;
        if (ok && id != 0 && Session.MainWindow)
            Session.MainWindow->typingNotice(uint32_t(id & 0xffffffffu), uint32_t(id >> 32));
        nextSeq(st.seq);
        return EventRead::NothingShown;
    }
    case ChannelEvent::Message: {
        auto msg = std::make_unique<TMSg>();
        msg->IsLive = true;
        ParseMessage(answer, *msg);
        const bool message = !msg->Text.isEmpty() && IsDecimalId(msg->FromId);
        if (message) {
            if (msg->FromId == st.userId)
                msg->ToId = messageRecipient(answer);
            HandOverLiveMessage(std::move(msg), st.userId);
        }
        nextSeq(st.seq);
        return message ? EventRead::Message : EventRead::NothingShown;
    }
    case ChannelEvent::None:
        if (first && answer.contains(kSeq))
            readSeq(answer, st.seq);
        return EventRead::None;
    }
    return EventRead::None;
}

QString channelName()
{
    std::lock_guard lock(Session.DataLock);
    return Session.ChannelName;
}

QString channelPage()
{
    std::lock_guard lock(Session.DataLock);
    return Session.ChannelPage;
}

// Up to three attempts while the answer is empty; nullopt when the session is stopping.
std::optional<QString> poll(const ChannelState &st, const QString &random)
{
    QString answer;
    for (int attempt = 0; attempt < 3 && answer.isEmpty(); ++attempt) {
        if (Session.StopRequested)
            return std::nullopt;
        answer =
            ChannelGet(ChannelPollUrl(channelName(), st.userId, st.seq, random), channelPage());
    }
    if (answer.isEmpty()) {
        // The service or the network is gone: ask again soon, but not in a busy loop.
        if (!PauseUnlessStopped(std::chrono::milliseconds(1000)))
            return std::nullopt;
    }
    return answer;
}

// Returns true to keep polling; otherwise `exit` says why not.
bool reconnect(ChannelState &st, Exit &exit)
{
    exit = Exit::Stopped;
    if (Session.StopRequested)
        return false;
    const QString url = ServiceUrl(
        QStringLiteral("/ajax/presence/reconnect.php?reason=3&iframe_loaded=true&post_form_id=") +
        QString::fromLatin1(QUrl::toPercentEncoding(CurrentTokens().PostFormId)) +
        QStringLiteral("&__a=1"));
    QString answer;
    for (int attempt = 0; attempt < 3 && answer.isEmpty(); ++attempt) {
        if (Session.StopRequested)
            return false;
        ++Session.ReconnectCount;
        answer = SessionGet(url);
    }
    if (Session.StopRequested)
        return false;
    switch (ClassifyReconnect(answer, Session.ReconnectCount, HomeRedirectMarker())) {
    case ReconnectOutcome::Expired:
        exit = Exit::Expired;
        return false;
    case ReconnectOutcome::Lost:
        Session.ReconnectCount = 0;
        exit = Exit::Lost;
        return false;
    case ReconnectOutcome::KeepPolling:
        return true;
    case ReconnectOutcome::NewChannel:
        break;
    }
    // A sequence number that does not read keeps the one in use.
    const qint64 asked = st.seq;
    readSeq(answer, st.seq);
    QString host = ExtractHost(answer);
    if (!IsHostLabel(host))
        host.clear();
    const QString before = channelName();
    if (!host.isEmpty()) {
        std::lock_guard lock(Session.DataLock);
        Session.ChannelName = host;
    } else if (Session.ReconnectCount >= 2) {
        exit = Exit::Lost;
        return false;
    }
    // Events of the old channel, or those between the number asked for and the one named
    // now, never come: they are read back from the histories.
    if ((!host.isEmpty() && host != before) || st.seq > asked)
        RecoverMissedMessages();
    // Without a new name the polls go on to the channel in use.
    return true;
}

Exit runChannel()
{
    ChannelState st;
    st.userId = CurrentTokens().UserId;
    if (!IsDecimalId(st.userId))
        return Exit::Lost;

    std::optional<QString> answer = poll(st, QString());
    if (!answer)
        return Exit::Stopped;
    readEvent(*answer, st, true);
    Session.ReconnectCount = 0;
    // The first poll asks for number 0 and is sent on to where the channel stands; further on
    // than the sign-in's reconnect said, the events in between (messages that came during the
    // sign-in's replay) are gone from the channel.
    // After a session that was lost, what came meanwhile is read back the same way.
    const qint64 signInSeq = Session.SignInSeq;
    if ((signInSeq >= 0 && st.seq > signInSeq) || Session.Shown.resumed())
        RecoverMissedMessages();

    int idle = 0;
    for (;;) {
        const auto asked = std::chrono::steady_clock::now();
        const qint64 askedSeq = st.seq;
        answer = poll(st, RandomTenDigits());
        if (!answer)
            return Exit::Stopped;
        // Only answers given at once count: a poll the service held is no busy loop.
        const bool quick = std::chrono::steady_clock::now() - asked < kIdlePause;
        bool progress = false;
        const EventRead ev = readEvent(*answer, st, false);
        if (ev != EventRead::None) {
            Session.ReconnectCount = 0;
            progress = ev == EventRead::Message;
        } else {
            switch (ClassifyAnswer(*answer, Session.ReconnectCount)) {
            case ChannelAction::Nothing:
                break;
            case ChannelAction::Reconnect: {
                Exit exit;
                if (!reconnect(st, exit))
                    return exit;
                break;
            }
            case ChannelAction::TakeSeq:
                // Sent on to another number: the channel no longer holds the events in between
                // (or the client counted events the channel does not have, and those it did
                // have before the number named were never read). They are read back; a number
                // that does not read, or the one asked for again, brings nothing.
                if (readSeq(*answer, st.seq) && st.seq != askedSeq)
                    progress = RecoverMissedMessages() > 0;
                Session.ReconnectCount = 0;
                break;
            case ChannelAction::GiveUp:
                return Exit::Lost;
            }
        }
        // Every quick answer that brought nothing counts toward the pause: a sequence number
        // that does not read, a message without text or sender, a typing notice.
        idle = progress || !quick || answer->isEmpty() ? 0 : idle + 1;
        if (idle >= kIdleAnswersBeforePause && !PauseUnlessStopped(kIdlePause))
            return Exit::Stopped;
        if (Session.StopRequested)
            return Exit::Stopped;
    }
}

}  // namespace

QString ExtractSeq(const QString &text)
{
    const QLatin1String marker("\"seq\":");
    const qsizetype m = text.indexOf(marker);
    if (m < 0)
        return QStringLiteral("0");
    const qsizetype start = m + marker.size();
    qsizetype end = text.indexOf(QLatin1Char(','), start);
    if (end < 0)
        end = text.indexOf(QLatin1Char('}'), start);
    if (end < 0)
        return QStringLiteral("0");
    return text.mid(start, end - start);
}

QString ExtractFrom(const QString &text)
{
    const QLatin1String marker("\"from\":");
    const qsizetype m = text.indexOf(marker);
    if (m < 0)
        return QStringLiteral("0");
    const qsizetype start = m + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char(','), start);
    if (end < 0)
        return QStringLiteral("0");
    return text.mid(start, end - start);
}

void ParseMessage(const QString &text, TMSg &msg)
{
    qsizetype pos = 0;
    QString piece;
    if (!JsonStringAfter(text, pos, QLatin1String("\"text\":\""), piece))
        return;
    msg.Text = ChatTextLines(piece);
    QString time;
    if (!CutAfterMarker(text, pos, QLatin1String("\"time\":"), QLatin1String(","), time))
        return;
    if (!CutAfterMarker(text, pos, QLatin1String("\"clientTime\":"), QLatin1String(","), piece))
        return;
    msg.Time = piece == QLatin1String("0") ? time : piece;
    msg.ServiceTime = time.trimmed().toLongLong();
    if (!CutAfterMarker(text, pos, QLatin1String("\"from\":"), QLatin1String(","), piece))
        return;
    msg.FromId = piece;
    if (!JsonStringAfter(text, pos, QLatin1String("\"from_name\":\""), piece))
        return;
    msg.FromName = CapName(piece);
}

QString ChatTextLines(const QString &decoded)
{
    // Every break, a lone CR included, once: a CR left alone would split the log line later.
    QString t = decoded;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\n\r"));
    return t;
}

ChannelEvent ClassifyEvent(const QString &answer)
{
    if (answer.contains(kTyping) && !answer.contains(kTextMember))
        return ChannelEvent::Typing;
    if (answer.contains(kMessage))
        return ChannelEvent::Message;
    return ChannelEvent::None;
}

ChannelAction ClassifyAnswer(const QString &answer, int reconnectCount)
{
    if (answer.contains(kNoError) || answer.contains(kContinue))
        return ChannelAction::Nothing;
    if (answer.contains(kRefresh) || answer.contains(kErrorMember))
        return ChannelAction::Reconnect;
    if (answer.contains(kSeq))
        return ChannelAction::TakeSeq;
    if (answer.contains(kErrorWord) && reconnectCount >= 2)
        return ChannelAction::GiveUp;
    return ChannelAction::Nothing;
}

ReconnectOutcome ClassifyReconnect(const QString &answer, int reconnectCount,
                                   const QString &homeRedirect)
{
    if (answer.contains(kLoggedOut))
        return ReconnectOutcome::Expired;
    if (answer.contains(kErrorPage) || reconnectCount >= 2)
        return ReconnectOutcome::Lost;
    if (!homeRedirect.isEmpty() && answer.contains(homeRedirect))
        return ReconnectOutcome::KeepPolling;
    return ReconnectOutcome::NewChannel;
}

QString ChannelPollUrl(const QString &channelName, const QString &userId, qint64 seq,
                       const QString &random)
{
    const QString host = QStringLiteral("http://") + ChannelHostName(channelName);
    const QString tail = QStringLiteral("/p_") + userId + QLatin1Char('=') + QString::number(seq) +
                         QStringLiteral("?__a=1&nctr[n]=1");
    if (random.isEmpty())
        return host + QStringLiteral("/x/0/true") + tail;
    // Later polls end their query with one blank, as the site's own page sent it; a raw blank
    // is not a valid request line, so it goes out percent-encoded.
    return host + QStringLiteral("/x/") + random + QStringLiteral("/false") + tail +
           QStringLiteral("%20");
}

QString HomeRedirectMarker()
{
    QString home = ServiceUrl(QStringLiteral("/home"));
    home.replace(QLatin1Char('/'), QLatin1String("\\/"));
    return QStringLiteral("window.location.replace(\"") + home;
}

void ChannelWorker()
{
    SetCurrentWorkerRole(WorkerRole::Channel);
    const Exit exit = runChannel();
    if (exit != Exit::Stopped && !Session.StopRequested)
        EndSession(exit == Exit::Expired ? Notify::SessionExpired : Notify::SessionLost,
                   WorkerRole::Channel);
    SetChannelRunning(false);
}

void NetworkBack()
{
    EndPauses();
    if (Session.ChannelRunning)
        RestartChannelRequest();
}

void StartChannelWorker()
{
    if (Session.StopRequested || channelName().isEmpty() || Session.ChannelRunning)
        return;
    SetChannelRunning(true);
    StartWorker([] { ChannelWorker(); });
}

}  // namespace parloo
