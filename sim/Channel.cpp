// The chat channel: each signed-in user's queue of events, messages and typing delivered on it
// (the bot's answers included), the reconnect that names the channel, and the long poll.
#include "SimulatorImpl.h"

#include "Pages.h"

#include <QRegularExpression>

namespace parloo::sim {

namespace {

// Capture 3 is the user id and capture 4 the wanted sequence number, which may be negative. For
// example, "/x/123/true/p_42=7" gives user 42 and seq 7.
const QRegularExpression ChannelPath(QStringLiteral("^/x/(\\d+)/(true|false)/p_(\\d+)=(-?\\d+)$"));

}  // namespace

// The channel is created on the first call only. A later call returns the same channel, with its
// name and queued events kept.
Simulator::Impl::Channel &Simulator::Impl::openChannel(const QString &userId)
{
    auto it = channels.find(userId);
    if (it == channels.end()) {
        Channel ch;
        // channelCounter only grows here, and width 2 is a minimum: 9 gives channel09 and 100
        // gives channel100.
        ch.name = QStringLiteral("channel%1").arg(++channelCounter, 2, 10, QLatin1Char('0'));
        it = channels.insert(userId, ch);
    }
    return *it;
}

void Simulator::Impl::push(const QString &userId, const QByteArray &event)
{
    // A user with no channel gets nothing: the event is dropped, which is what makes deliver
    // report false.
    auto it = channels.find(userId);
    if (it == channels.end())
        return;
    Channel &ch = *it;
    const qint64 seq = ch.nextSeq++;
    // For user 42 and seq 5 the text reads `for (;;);{"t":"msg","c":"p_42","s":5,"ms":[...]}`.
    ch.events.push_back({seq, "for (;;);{\"t\":\"msg\",\"c\":\"p_" + userId.toUtf8() + "\",\"s\":" +
                                  QByteArray::number(seq) + ",\"ms\":[" + event + "]}"});
    // At most 100 events are kept, oldest dropped first. Waking the server makes held polls check
    // again.
    while (ch.events.size() > 100)
        ch.events.pop_front();
    server.wake();
}

QByteArray Simulator::Impl::messageEvent(const ChatLine &m)
{
    // The msgID is drawn at random on each call. deliver calls this once and pushes the same bytes
    // to both channels, so both copies share one msgID.
    return "{\"type\":\"msg\",\"msg\":{\"text\":\"" + jsonEscape(m.text) +
           "\",\"time\":" + QByteArray::number(m.time) +
           ",\"clientTime\":" + QByteArray::number(m.clientTime) + ",\"msgID\":\"" +
           randomHex(10).toUtf8() + "\"},\"from\":" + m.from.toUtf8() + ",\"to\":" + m.to.toUtf8() +
           ",\"from_name\":\"" + jsonEscape(nameOf(m.from)) + "\",\"from_first_name\":\"" +
           jsonEscape(firstWord(nameOf(m.from))) + "\",\"to_name\":\"" + jsonEscape(nameOf(m.to)) +
           "\",\"to_first_name\":\"" + jsonEscape(firstWord(nameOf(m.to))) + "\"}";
}

// A message from one account to another: stored for the history, delivered on the
// recipient's channel and echoed on the sender's own, as the service did.
bool Simulator::Impl::deliver(const QString &from, const QString &to, const QString &text,
                              qint64 clientTime)
{
    ChatLine line{from, to, text, nowMs(), clientTime};
    chat.append(line);
    const QByteArray event = messageEvent(line);
    // This is read before the push, so it reports whether the recipient had a channel. The line is
    // stored in chat either way.
    const bool delivered = channels.contains(to);
    push(to, event);
    // A message to oneself is pushed only once.
    if (from != to)
        push(from, event);
    // The recipient's unread count for this sender goes up by one, and a new pair starting at 1 is
    // added when none exists.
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
    // Without the from != to test, a bot writing to itself would answer itself over and over.
    if (recipient && recipient->bot && from != to)
        botAnswers(to, from, text);
    return delivered;
}

void Simulator::Impl::typing(const QString &from, const QString &to)
{
    // This fault is looked up directly rather than through takeFault. A positive count goes down
    // by one per use, a negative count never runs out, and 0 means used up.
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

void Simulator::Impl::botAnswers(const QString &bot, const QString &person, const QString &text)
{
    const auto answerAfter = botTyping + botAnswer;
    // The scheduled callbacks run outside the request, so each takes the mutex itself before
    // calling the unlocked helpers. The typing notice fires after botTyping, and the answer after
    // botTyping plus botAnswer.
    server.schedule(botTyping, [this, bot, person] {
        std::lock_guard lock(mutex);
        typing(bot, person);
    });
    server.schedule(answerAfter, [this, bot, person, text] {
        std::lock_guard lock(mutex);
        deliver(bot, person,
                QStringLiteral("Hello %1! You wrote: %2").arg(firstWord(nameOf(person)), text), 0);
    });
}

HttpResponse Simulator::Impl::reconnect(const Ctx &ctx)
{
    // These two faults are answered before any authentication, as whole pages rather than ajax
    // answers.
    if (takeFault(FaultKind::ReconnectErrorPage, ctx))
        return HttpResponse::text(pages::errorPage());
    if (takeFault(FaultKind::ReconnectHomeRedirect, ctx))
        return HttpResponse::text(pages::homeRedirect(web()));
    if (auto error = ajaxAuth(ctx, false))
        return *error;
    Channel &ch = openChannel(ctx.session->userId);
    // Reconnecting clears a pending refresh, so the next poll is served normally.
    ch.refresh = false;
    const QByteArray reason = fieldOf(ctx.query, QStringLiteral("reason")).toUtf8();
    // The seq given is the number of the next event, which is the one the client then polls for.
    QByteArray payload =
        "{\"user\":" + ctx.session->userId.toUtf8() + ",\"seq\":" + QByteArray::number(ch.nextSeq);
    // NoChannel is taken only when ChannelHostNotALabel was not, and it leaves the host key out.
    if (takeFault(FaultKind::ChannelHostNotALabel, ctx))
        payload += ",\"host\":\"evil.example\\/x?y=1\"";
    else if (!takeFault(FaultKind::NoChannel, ctx))
        payload += ",\"host\":\"" + ch.name.toUtf8() + "\"";
    // The reason is echoed unquoted, or as 0 when absent.
    payload += ",\"port\":80,\"reason\":" + (reason.isEmpty() ? QByteArray("0") : reason) + "}";
    return js(ajaxOk(payload));
}

// The long-poll: answers at once when the asked event exists, holds otherwise.
Outcome Simulator::Impl::channelHost(const Ctx &ctx, const QString &channelName)
{
    // Frame pages are served without any session check.
    if (ctx.path.startsWith(u"/iframe/"))
        return {HttpResponse::text(pages::channelFrame())};
    const auto m = ChannelPath.match(ctx.path);
    if (!m.hasMatch())
        return {notFound()};
    // These faults are answered before the session and path user are checked.
    if (takeFault(FaultKind::SeqOverflow, ctx))
        return {js("for (;;);{\"t\":\"fullReload\",\"seq\":99999999999999999999999}")};
    if (takeFault(FaultKind::ChannelNoEvent, ctx))
        return {js("for (;;);{}")};
    if (takeFault(FaultKind::ChannelGarbage, ctx))
        return {HttpResponse::text(
            "<html><body>Gateway says: \xc2\xaf\\_(\xe3\x83\x84)_/\xc2\xaf</body></html>")};
    if (takeFault(FaultKind::ChannelEmptyMessage, ctx))
        return {js("for (;;);{\"t\":\"msg\",\"ms\":[{\"type\":\"msg\",\"msg\":{\"time\":1}}]}")};
    if (takeFault(FaultKind::ChannelAnonymousTyping, ctx))
        return {js("for (;;);{\"t\":\"msg\",\"ms\":[{\"type\":\"typ\",\"st\":1}]}")};
    const QString userId = m.captured(3);
    const qint64 seq = m.captured(4).toLongLong();
    // The user id in the path must be the session's own user.
    if (!ctx.session || ctx.session->userId != userId)
        return {js(notLoggedIn())};
    // ChannelFullReload is consumed only when the user already has a channel.
    if (channels.contains(userId) && takeFault(FaultKind::ChannelFullReload, ctx))
        return {js("for (;;);{\"t\":\"fullReload\",\"seq\":" +
                   QByteArray::number(channels[userId].nextSeq) + "}")};
    // xs is copied because the poll closure outlives ctx.
    const QString xs = ctx.xs;
    // An event that is ready, or any reason to end the poll, answers at once. An empty answer
    // means the request is held.
    if (auto now = channelAnswer(xs, userId, channelName, seq, false))
        return {js(*now)};
    Outcome out;
    out.deadline = Clock::now() + hold;
    // held counts this user's open polls. release lowers it, never below 0, and then wakes anyone
    // waiting on `changed`.
    channels[userId].held++;
    server.wake();
    auto release = [this, userId] {
        auto it = channels.find(userId);
        if (it != channels.end() && it->held > 0)
            it->held--;
        changed.notify_all();
    };
    // The server calls this later, with expired set once the deadline has passed. It takes the
    // mutex and releases the hold only when it answers.
    out.poll = [this, xs, userId, channelName, seq,
                release](bool expired) -> std::optional<HttpResponse> {
        std::lock_guard lock(mutex);
        auto answer = channelAnswer(xs, userId, channelName, seq, expired);
        if (!answer)
            return std::nullopt;
        release();
        return js(*answer);
    };
    // When the client goes away without an answer, the hold is still released.
    out.abandoned = [this, release] {
        std::lock_guard lock(mutex);
        release();
    };
    changed.notify_all();
    return out;
}

std::optional<QByteArray> Simulator::Impl::channelAnswer(const QString &xs, const QString &userId,
                                                         const QString &channelName, qint64 seq,
                                                         bool expired)
{
    // The session is looked up on every check, so expiring it ends a held poll with not-logged-in.
    auto session = sessions.constFind(xs);
    if (session == sessions.constEnd())
        return notLoggedIn();
    auto it = channels.find(userId);
    if (it == channels.end())
        return notLoggedIn();
    Channel &ch = *it;
    // A set refresh flag, or a poll naming another channel, gets one refresh answer, and the flag
    // is cleared.
    if (ch.refresh || ch.name != channelName) {
        ch.refresh = false;
        return QByteArray("for (;;);{\"t\":\"refresh\"}");
    }
    // Example: events 20 to 119 are kept, nextSeq is 120 and firstSeq is 0, so first is 20. Asking
    // for 5 gives fullReload 20, asking for 130 gives fullReload 120, and asking for 120 is held.
    const qint64 first =
        std::max(session->firstSeq, ch.events.empty() ? ch.nextSeq : ch.events.front().seq);
    // A number the channel cannot serve: tell the client where the queue stands.
    if (seq < first || seq > ch.nextSeq)
        return "for (;;);{\"t\":\"fullReload\",\"seq\":" +
               QByteArray::number(seq < first ? first : ch.nextSeq) + "}";
    for (const Event &e : ch.events)
        if (e.seq == seq)
            return e.text;
    // An expired poll with nothing to send gets "continue" rather than being held again.
    if (expired)
        return QByteArray("for (;;);{\"t\":\"continue\"}");
    return std::nullopt;
}

}  // namespace parloo::sim
