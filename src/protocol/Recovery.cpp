#include "protocol/Recovery.h"

#include "protocol/History.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "session/Endpoints.h"
#include "session/Http.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/WorkerRegistry.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace parloo {

bool HandOverLiveMessage(std::unique_ptr<TMSg> msg, const QString &userId)
{
    if (!msg)
        return false;
    if (msg->FromId == userId) {
        // The echo names the buddy as its recipient: "to" is not read from the channel, so
        // it is the conversation of the history's own message only when ToId is known.
        if (!msg->ToId.isEmpty())
            Session.Shown.markShown(msg->ToId, msg->FromId, msg->ServiceTime, msg->Text);
        return false;
    }
    if (!Session.Shown.markShown(msg->FromId, msg->FromId, msg->ServiceTime, msg->Text))
        return false;
    SessionEvents *front = Session.MainWindow;
    if (!front)
        return false;
    front->MessageArrived(std::move(msg));
    return true;
}

namespace {
// A page or history that did not come (a dropped connection, a server error) is asked for
// again a few times: what it holds is nowhere else.
QString fetchWhole(const QString &url, QLatin1String mustHold)
{
    for (int attempt = 0; attempt < 3 && !Session.StopRequested; ++attempt) {
        if (attempt > 0 && !WaitUnlessStopped(kUnreadBatchPause))
            break;
        const QString answer = SessionGet(url);
        if (answer.contains(mustHold))
            return answer;
    }
    return QString();
}

// Messages older than this run's start by more than a clock's usual difference were there
// before: the sign-in's replay shows them or not, as the user chose.
constexpr qint64 kClockSlackMs = 5 * 60 * 1000;
}  // namespace

int RecoverMissedMessages()
{
    const QString userId = CurrentTokens().UserId;
    if (!IsDecimalId(userId) || Session.StopRequested)
        return 0;
    const QString display = ChatDisplayText(
        fetchWhole(ServiceUrl(QStringLiteral("/home.php")), QLatin1String("window.chatDisplay")));
    QStringList ids = UnreadConversationIds(display);
    for (const QString &id : Session.Shown.recentConversations(kMaxRecoveredConversations))
        if (!ids.contains(id))
            ids.append(id);
    ids = ids.mid(0, kMaxRecoveredConversations);

    std::vector<std::unique_ptr<TMSg>> found = ReadHistoryMessages(display);
    int unread = 0;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (Session.StopRequested)
            return 0;
        if (i > 0 && i % kUnreadBatch == 0 && !WaitUnlessStopped(kUnreadBatchPause))
            return 0;
        const QString answer = fetchWhole(
            ServiceUrl(QStringLiteral("/ajax/chat/history.php?id=%1&__a=1").arg(ids.at(i))),
            QLatin1String("\"history\""));
        if (answer.isEmpty())
            ++unread;
        for (std::unique_ptr<TMSg> &m : ReadHistoryMessages(answer))
            found.push_back(std::move(m));
    }
    if (display.isEmpty() || unread > 0) {
        qWarning("parloo: the channel skipped events and %s could not be read back",
                 display.isEmpty() ? "the list of unread conversations"
                                   : "some conversations' histories");
        // Not only on stderr: the user learns that some messages may never show.
        if (SessionEvents *front = Session.MainWindow; front && !Session.StopRequested)
            front->post(Notify::MessagesMissed);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a->ServiceTime < b->ServiceTime; });
    const qint64 since = Session.Shown.receivingSince() - kClockSlackMs;
    int shown = 0;
    for (std::unique_ptr<TMSg> &m : found) {
        if (Session.StopRequested)
            break;
        if (m->FromId == userId) {
            // The account's own messages are not shown live either; remembered, they stay
            // out of a later replay.
            Session.Shown.markShown(m->ToId, m->FromId, m->ServiceTime, m->Text);
            continue;
        }
        if (m->ServiceTime < since)
            continue;
        // Lost on the way, not replayed: shown and logged like any message that arrives.
        m->IsHistory = false;
        m->IsLive = true;
        if (HandOverLiveMessage(std::move(m), userId))
            ++shown;
    }
    if (shown > 0)
        qInfo("parloo: %d message(s) the channel skipped were read back from the histories", shown);
    return shown;
}

}  // namespace parloo
