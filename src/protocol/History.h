#pragma once
// Conversation history after sign-in: the home page's chat state names the conversations
// with unread messages; each one's messages come from the history endpoint. Runs on the
// interface thread; messages from buddies go through MessageArrived, the user's own through
// SessionEvents::showOwnHistoryMessage.
#include <QString>
#include <QStringList>

namespace parloo {

// The chat-display text of the home page (up to and including the first "}" of "}}"), or
// empty when the page has none.
QString ChatDisplayText(const QString &homePage);
// The ids of the conversations with a non-zero unread count, in order.
QStringList UnreadConversationIds(const QString &displayText);
// The text of the user's own history message as shown in the conversation page.
QString OwnHistoryText(const QString &raw);

void FetchRecentConversations(const QString &homePage);
// Shows every message of a history text; returns the number of records handed over.
int ShowHistoryMessages(const QString &text);

}  // namespace parloo
