#pragma once
// The channel long-poll: one JSON event per answer (message, typing, continue, refresh,
// sequence or error), reconnects through the presence endpoint, and the end of the session
// when the service reports it signed out.
#include "session/SessionEvents.h"

#include <QString>

namespace parloo {

// Text after ""seq":" up to the next "," (else the next "}"); "0" when absent.
QString ExtractSeq(const QString &text);
// Text after ""from":" up to the next ","; "0" when absent.
QString ExtractFrom(const QString &text);
// Fills the record from a message answer; stops at the first missing marker. Text and
// FromName are JSON-decoded, the text's line breaks as ChatTextLines gives them, the name
// through CapName.
void ParseMessage(const QString &text, TMSg &msg);
// A decoded message text with its line breaks (LF, CR LF or a lone CR) as the conversation
// pages take them: LF followed by CR.
QString ChatTextLines(const QString &decoded);

// What one answer carries as an event.
enum class ChannelEvent { None, Typing, Message };
ChannelEvent ClassifyEvent(const QString &answer);

// What the poll loop does with an answer that carried no event.
enum class ChannelAction { Nothing, Reconnect, TakeSeq, GiveUp };
ChannelAction ClassifyAnswer(const QString &answer, int reconnectCount);

// What the reconnect step makes of the presence answer.
enum class ReconnectOutcome { Expired, Lost, KeepPolling, NewChannel };
ReconnectOutcome ClassifyReconnect(const QString &answer, int reconnectCount,
                                   const QString &homeRedirect);

// The poll addresses; the first poll has no random number.
QString ChannelPollUrl(const QString &channelName, const QString &userId, qint64 seq,
                       const QString &random = QString());
// window.location.replace(" + the service's home address with every "/" as "\/".
QString HomeRedirectMarker();

// The worker's body (ChannelRunning is set by StartChannelWorker; cleared on every way out).
void ChannelWorker();

// The network came back or the machine woke up (any thread): the channel's pauses end and a
// long-poll in progress is asked again at once, on a new connection.
void NetworkBack();

}  // namespace parloo
