#include "protocol/History.h"

#include "session/Endpoints.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "session/BuddyLines.h"
#include "session/Http.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/WorkerRegistry.h"

namespace parloo {

namespace {
const QLatin1String kMsgStartPlain("\"msg\":{\"text\":\"");
const QLatin1String kMsgStartEsc("\\\"msg\\\":{\\\"text\\\":\\\"");
const QLatin1String kMsgEndPlain("\"}");
const QLatin1String kMsgEndEsc("\\\"}");
const QLatin1String kFromPlain("\"from\":");
const QLatin1String kFromEsc("\\\"from\\\":");
const QLatin1String kToPlain("\"to\":");
const QLatin1String kToEsc("\\\"to\\\":");
const QLatin1String kTimePlain("\"time\":");
const QLatin1String kTimeEsc("\\\"time\\\":");

bool afterUpTo(const QString &text, QLatin1String marker, QString &out)
{
    const qsizetype m = text.indexOf(marker);
    if (m < 0)
        return false;
    const qsizetype start = m + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char(','), start);
    if (end < 0)
        return false;
    out = text.mid(start, end - start);
    return true;
}
}  // namespace

QString ChatDisplayText(const QString &homePage)
{
    const QLatin1String marker("window.chatDisplay = new ChatDisplay(");
    const qsizetype m = homePage.indexOf(marker);
    if (m < 0)
        return QString();
    const QString rest = homePage.mid(m + marker.size());
    const qsizetype end = rest.indexOf(QLatin1String("}}"));
    if (end < 0)
        return QString();
    return rest.left(end + 1);
}

QStringList UnreadConversationIds(const QString &displayText)
{
    QStringList ids;
    QString text = displayText;
    for (;;) {
        qsizetype m = text.indexOf(QLatin1String(", {\\\""));
        if (m < 0)
            m = text.indexOf(QLatin1String(",\\\""));
        if (m < 0)
            break;
        // Both markers end with the escaped quote: delete through their third character,
        // which leaves the text starting with the entry's id and its closing "\"".
        const bool longForm = text.mid(m, 4) == QLatin1String(", {\\");
        text.remove(0, m + (longForm ? 5 : 3));
        const qsizetype close = text.indexOf(QLatin1Char('}'));
        if (close < 0)
            break;
        const QString entry = text.left(close + 1);
        text.remove(0, close + 1);
        if (!entry.contains(QLatin1String("\\\"m\\\":")) ||
            entry.contains(QLatin1String("\\\"m\\\":0")))
            continue;
        const QString id = entry.left(entry.indexOf(QLatin1String("\\\"")));
        if (!id.isEmpty() && IsDecimalId(id))
            ids.append(id);
    }
    return ids;
}

QString OwnHistoryText(const QString &raw)
{
    QString t = raw;
    t.replace(QLatin1String("\\\\/"), QLatin1String("/"));
    t.replace(QLatin1String("\\/"), QLatin1String("/"));
    t.replace(QLatin1String("\\n"), QLatin1String("\n\r"));
    t.replace(QLatin1String("\\t"), QLatin1String("\t"));
    return UnescapeUnicode(DropEscapes(t));
}

int ShowHistoryMessages(const QString &input)
{
    QString text = input;
    text.replace(kMsgStartPlain, kMsgStartEsc);
    text.replace(kMsgEndEsc, kMsgEndPlain);
    text.replace(kMsgEndPlain, kMsgEndEsc);
    text.replace(kToPlain, kToEsc);
    text.replace(kTimePlain, kTimeEsc);
    text.replace(kFromPlain, kFromEsc);

    const QString userId = CurrentTokens().UserId;
    QStringList buddies;
    {
        std::lock_guard lock(Session.DataLock);
        buddies = Session.BuddyList;
    }
    SessionEvents *front = Session.MainWindow;
    int shown = 0;
    for (;;) {
        auto msg = std::make_unique<TMSg>();
        const qsizetype s = text.indexOf(kMsgStartEsc);
        if (s < 0)
            break;
        text.remove(0, s + kMsgStartEsc.size());
        const qsizetype e = text.indexOf(kMsgEndEsc);
        if (e < 0)
            break;
        QString body = text.left(e);
        body.replace(QLatin1String("\\t"), QLatin1String("\t"));
        body.replace(QLatin1String("\\\\n"), QLatin1String("\n\r"));
        body.replace(QLatin1String("\\n"), QLatin1String("\n\r"));
        body.replace(QLatin1String("\\\\\\///"), QLatin1String("//"));
        msg->Text = body;
        if (!afterUpTo(text, kFromEsc, msg->FromId) || !afterUpTo(text, kToEsc, msg->ToId) ||
            !afterUpTo(text, kTimeEsc, msg->Time))
            break;
        if (msg->Text.isEmpty() || !IsDecimalId(msg->FromId) || !IsDecimalId(msg->ToId))
            continue;
        if (!front)
            continue;
        if (msg->FromId != userId) {
            msg->FromName = EscapeUnicode(UnescapeUnicode(BuddyListName(buddies, msg->FromId)));
            msg->IsHistory = true;
            front->MessageArrived(std::move(msg));
            ++shown;
        } else {
            msg->Text = OwnHistoryText(msg->Text);
            msg->IsHistory = true;
            if (!front->showOwnHistoryMessage(std::move(msg)))
                break;
            ++shown;
        }
    }
    return shown;
}

void FetchRecentConversations(const QString &homePage)
{
    const QString display = ChatDisplayText(homePage);
    if (display.isEmpty())
        return;
    Session.HistoryLoading = true;
    ShowHistoryMessages(display);
    // A flood of unread conversations is fetched a few at a time, with a pause between, and
    // only up to a bound: the rest stay unread with the service for the next sign-in.
    const QStringList ids = UnreadConversationIds(display).mid(0, kMaxUnreadFetched);
    for (qsizetype i = 0; i < ids.size() && !Session.StopRequested; ++i) {
        if (i > 0 && i % kUnreadBatch == 0 && !WaitUnlessStopped(kUnreadBatchPause))
            break;
        const QString answer = SessionGet(
            ServiceUrl(QStringLiteral("/ajax/chat/history.php?id=%1&__a=1").arg(ids.at(i))));
        if (i == ids.size() - 1)
            Session.HistoryLoading = false;
        ShowHistoryMessages(answer);
    }
    Session.HistoryLoading = false;
}

}  // namespace parloo
