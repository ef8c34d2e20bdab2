#pragma once
// Single chat requests on one-shot clients: sending a message, clearing a conversation's
// stored history, becoming visible in chat.
#include <QString>

namespace parloo {

enum SendResult : int { SendFailed = 0, SendOk = 1, SendNotOnline = 2 };

// True when an AJAX answer reports success (""No error."" or ""error":0").
bool AnswerSucceeded(const QString &answer);
// A random message id / poll number in [1000000000, 2147483646).
QString RandomTenDigits();

int SendChatMessage(const QString &to, const QString &text);
bool ClearHistory(const QString &id);
void SetVisible();

// The session's page tokens, read together.
struct TTokens {
    QString UserId;
    QString PostFormId;
    QString FbDtsg;
};
TTokens CurrentTokens();

}  // namespace parloo
