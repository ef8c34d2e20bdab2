/*
 * Sends single chat requests and supplies the helpers the other request code shares.
 * AnswerSucceeded judges an answer by its text, RandomTenDigits makes message ids, and
 * CurrentTokens copies the session's page tokens under its lock. SendChatMessage and ClearHistory
 * reject a non-decimal id first; each request builds a one-shot client and posts once.
 */
#include "protocol/Sending.h"

#include "session/Endpoints.h"
#include "protocol/SignIn.h"
#include "session/Http.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/TimeHelpers.h"

#include <QRandomGenerator>

namespace parloo {

namespace {
const QString kFormUtf8 = QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8");
}

bool AnswerSucceeded(const QString &answer)
{
    // These are plain substring tests: either marker anywhere in the answer counts, and an empty
    // answer contains neither, so it counts as a failure.
    return answer.contains(QLatin1String("\"No error.\"")) ||
           answer.contains(QLatin1String("\"error\":0"));
}

QString RandomTenDigits()
{
    // bounded(low, high) excludes high, so results run from 1000000000 to 2147483645 and always
    // have ten digits.
    return QString::number(QRandomGenerator::global()->bounded(1000000000, 2147483646));
}

TTokens CurrentTokens()
{
    // Holding DataLock while copying keeps the three values from one moment, so an update made
    // under the same lock cannot mix old and new values.
    std::lock_guard lock(Session.DataLock);
    return {Session.UserId, Session.PostFormId, Session.FbDtsg};
}

int SendChatMessage(const QString &to, const QString &text)
{
    if (!IsDecimalId(to))
        return SendFailed;
    const TTokens t = CurrentTokens();
    std::unique_ptr<AjaxClient> client = NewAjaxClient(kFormUtf8);
    if (!client)
        return SendFailed;
    client->addField(QStringLiteral("msg_text"), text);
    client->addField(QStringLiteral("msg_id"), RandomTenDigits());
    client->addField(QStringLiteral("client_time"), UnixMillis());
    client->addField(QStringLiteral("to"), to);
    client->addField(QStringLiteral("popped_out"), QStringLiteral("true"));
    client->addField(QStringLiteral("num_tabs"), QStringLiteral("1"));
    client->addField(QStringLiteral("post_form_id"), t.PostFormId);
    client->addField(QStringLiteral("fb_dtsg"), t.FbDtsg);
    client->addField(QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest"));
    client->addField(QStringLiteral("__a"), QStringLiteral("1"));
    const QString answer = client->post(ServiceUrl(QStringLiteral("/ajax/chat/send.php")));
    if (AnswerSucceeded(answer))
        return SendOk;
    // The not-online texts are checked only after the success test fails; any other answer, an
    // empty one included, is SendFailed.
    if (answer.contains(QLatin1String("no longer online")) ||
        answer.contains(QLatin1String("destination not online")))
        return SendNotOnline;
    return SendFailed;
}

bool ClearHistory(const QString &id)
{
    if (!IsDecimalId(id))
        return false;
    const TTokens t = CurrentTokens();
    std::unique_ptr<AjaxClient> client = NewAjaxClient();
    if (!client)
        return false;
    // This request sends neither fb_dtsg nor "__a", unlike SetVisible on the same endpoint.
    client->addField(QStringLiteral("clear_history_id"), id);
    client->addField(QStringLiteral("post_form_id"), t.PostFormId);
    client->addField(QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest"));
    return AnswerSucceeded(client->post(ServiceUrl(QStringLiteral("/ajax/chat/settings.php"))));
}

void SetVisible()
{
    const TTokens t = CurrentTokens();
    std::unique_ptr<AjaxClient> client = NewAjaxClient();
    if (!client)
        return;
    client->addField(QStringLiteral("visibility"), QStringLiteral("true"));
    client->addField(QStringLiteral("post_form_id"), t.PostFormId);
    client->addField(QStringLiteral("fb_dtsg"), t.FbDtsg);
    client->addField(QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest"));
    client->addField(QStringLiteral("__a"), QStringLiteral("1"));
    // The answer is not checked; the function returns nothing either way.
    client->post(ServiceUrl(QStringLiteral("/ajax/chat/settings.php")));
}

}  // namespace parloo
