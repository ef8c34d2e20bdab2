#pragma once
// Conversation history after sign-in: the home page's chat state names the conversations
// with unread messages; each one's messages come from the history endpoint. Runs on the
// interface thread; messages from buddies go through MessageArrived, the user's own through
// SessionEvents::showOwnHistoryMessage.
#include "session/SessionEvents.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <vector>

namespace parloo {

// The chat-display text of the home page (up to and including the first "}" of "}}"), or
// empty when the page has none.
QString ChatDisplayText(const QString &homePage);
// The ids of the conversations with a non-zero unread count, in order.
QStringList UnreadConversationIds(const QString &displayText);
// The text of the user's own history message as shown in the conversation page.
QString OwnHistoryText(const QString &raw);

// At most this many unread conversations are fetched at a sign-in (fewer than the conversation
// window's pages), kUnreadBatch at a time with kUnreadBatchPause between batches.
inline constexpr qsizetype kMaxUnreadFetched = 20;
inline constexpr qsizetype kUnreadBatch = 4;
inline constexpr std::chrono::milliseconds kUnreadBatchPause{250};

void FetchRecentConversations(const QString &homePage);

// The messages of a history text (the home page's chat state or a history answer), in the
// order given; buddies' messages carry the name the buddy list gives them.
std::vector<std::unique_ptr<TMSg>> ReadHistoryMessages(const QString &text);

enum class HistoryShow {
    OnlyNew,  // the replay: what was handed over before in this run is left out
    All,  // a history asked for by the user
};
// Shows the messages of a history text; returns the number of records handed over.
int ShowHistoryMessages(const QString &text, HistoryShow mode = HistoryShow::OnlyNew);

}  // namespace parloo
