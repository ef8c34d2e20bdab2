#pragma once
// Every message once: the channel keeps only its last events, so a client that falls behind
// (or a channel that is replaced) skips some. What was skipped is read back from the
// conversations' histories, and what reached the client twice is shown once.
#include "session/SessionEvents.h"

#include <QString>
#include <memory>

namespace parloo {

// A message from the channel: handed to the front-end unless it was handed over before. The
// echo of the account's own message (sent from this or another client) is only remembered,
// so that no history shows it again. True when the front-end got the message.
bool HandOverLiveMessage(std::unique_ptr<TMSg> msg, const QString &userId);

// At most this many conversations are read back after a skip: the unread ones the home page
// names and those of this run with the latest messages.
inline constexpr int kMaxRecoveredConversations = 24;

// Reads back what the channel skipped (on the worker that polls): the home page's unread
// conversations and the conversations of this run, their histories a few at a time; hands
// over, oldest first, every buddy's message not handed over before, as arrived messages
// (shown and logged). When the list of unread conversations or a history could not be read,
// the front-end is told (MessagesMissed). Returns the number handed over.
int RecoverMissedMessages();

}  // namespace parloo
