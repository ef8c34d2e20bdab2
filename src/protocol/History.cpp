#include "protocol/History.h"

#include "session/Endpoints.h"
#include "protocol/Channel.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "session/BuddyLines.h"
#include "session/Http.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/WorkerRegistry.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

namespace parloo {

namespace {
const QLatin1String kMsgStartPlain("\"msg\":{\"text\":\"");
const QLatin1String kMsgStartEsc("\\\"msg\\\":{\\\"text\\\":\\\"");
const QLatin1String kFromPlain("\"from\":");
const QLatin1String kToPlain("\"to\":");
const QLatin1String kTimePlain("\"time\":");

// The next occurrence of a marker at or after `from`, kept between calls so that a marker
// that is rare or absent is not searched for again and again.
struct NextMarker {
    QLatin1String marker;
    qsizetype at = -2;  // -2: not searched yet; -1: none left
    qsizetype find(QStringView text, qsizetype from)
    {
        if (at == -2 || (at >= 0 && at < from))
            at = text.indexOf(marker, from);
        return at;
    }
};

qsizetype firstOf(qsizetype a, qsizetype b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

struct HistoryEntry {
    QString text;  // decoded
    QString from, to, time;
};

// One message in the plain form: `entry` starts with the plain message start and holds
// nothing of the next message. False when a member is missing.
bool readPlainEntry(QStringView entry, HistoryEntry &out)
{
    qsizetype end = 0;
    if (!ReadJsonString(entry, kMsgStartPlain.size(), out.text, &end))
        return false;
    qsizetype pos = end;
    if (!CutAfterMarker(entry, pos, kFromPlain, QLatin1String(","), out.from))
        return false;
    pos = end;
    if (!CutAfterMarker(entry, pos, kToPlain, QLatin1String(","), out.to))
        return false;
    pos = end;
    return CutAfterMarker(entry, pos, kTimePlain, QLatin1String(","), out.time);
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
    const QStringView text(displayText);
    NextMarker longForm{QLatin1String(", {\\\"")}, shortForm{QLatin1String(",\\\"")};
    for (qsizetype pos = 0;;) {
        qsizetype m = longForm.find(text, pos);
        const bool isLong = m >= 0;
        if (!isLong)
            m = shortForm.find(text, pos);
        if (m < 0)
            break;
        // Both markers end with the escaped quote: skip through their third character, which
        // leaves the entry starting with its id and the id's closing "\"".
        const qsizetype from = m + (isLong ? 5 : 3);
        const qsizetype close = text.indexOf(QLatin1Char('}'), from);
        if (close < 0)
            break;
        const QStringView entry = text.mid(from, close + 1 - from);
        pos = close + 1;
        if (!entry.contains(QLatin1String("\\\"m\\\":")) ||
            entry.contains(QLatin1String("\\\"m\\\":0")))
            continue;
        const QString id = entry.left(entry.indexOf(QLatin1String("\\\""))).toString();
        if (!id.isEmpty() && IsDecimalId(id))
            ids.append(id);
    }
    return ids;
}

QString OwnHistoryText(const QString &raw) { return ChatTextLines(DecodeJsonEscapes(raw)); }

std::vector<std::unique_ptr<TMSg>> ReadHistoryMessages(const QString &input)
{
    std::vector<std::unique_ptr<TMSg>> out;
    const QStringView text(input);
    const QString userId = CurrentTokens().UserId;
    QStringList buddies;
    {
        std::lock_guard lock(Session.DataLock);
        buddies = Session.BuddyList;
    }
    QHash<QString, QString> names;  // sender id -> name in the buddy list
    // The home page embeds the chat state in a script string (every quote escaped); the
    // history endpoint answers plain JSON. Each message runs to the next message start of
    // either form, and nothing is looked for beyond it.
    NextMarker plain{kMsgStartPlain}, escaped{kMsgStartEsc};
    for (qsizetype pos = 0;;) {
        const qsizetype p = plain.find(text, pos);
        const qsizetype e = escaped.find(text, pos);
        const qsizetype start = firstOf(p, e);
        if (start < 0)
            break;
        const bool isEscaped = start == e;
        const qsizetype body = start + (isEscaped ? kMsgStartEsc.size() : kMsgStartPlain.size());
        const qsizetype stop = firstOf(plain.find(text, body), escaped.find(text, body));
        const QStringView region = text.mid(start, (stop < 0 ? text.size() : stop) - start);
        pos = body;

        HistoryEntry entry;
        const bool read = isEscaped ? readPlainEntry(DecodeJsonEscapes(region), entry)
                                    : readPlainEntry(region, entry);
        if (!read)
            break;
        if (entry.text.isEmpty() || !IsDecimalId(entry.from) || !IsDecimalId(entry.to))
            continue;
        auto msg = std::make_unique<TMSg>();
        msg->FromId = entry.from;
        msg->ToId = entry.to;
        msg->Time = entry.time;
        msg->ServiceTime = entry.time.trimmed().toLongLong();
        msg->Text = ChatTextLines(entry.text);
        msg->IsHistory = true;
        if (msg->FromId != userId) {
            auto name = names.constFind(msg->FromId);
            if (name == names.cend())
                name = names.insert(msg->FromId, BuddyListName(buddies, msg->FromId));
            msg->FromName = EscapeUnicode(UnescapeUnicode(*name));
        }
        out.push_back(std::move(msg));
    }
    return out;
}

namespace {
// The newest message of each conversation handed over before a replay began (-1: none), read
// the first time the replay meets the conversation: the replay's own earlier lines do not move
// it, or every buddy line after the first would count as missed.
class ReplayBaseline {
public:
    qint64 newestBefore(const QString &conversation)
    {
        auto it = m_newest.constFind(conversation);
        if (it == m_newest.cend())
            it = m_newest.insert(conversation, Session.Shown.knows(conversation)
                                                   ? Session.Shown.newestTime(conversation)
                                                   : -1);
        return *it;
    }

private:
    QHash<QString, qint64> m_newest;
};

int showHistory(const QString &input, HistoryShow mode, ReplayBaseline &baseline)
{
    SessionEvents *front = Session.MainWindow;
    if (!front)
        return 0;
    const QString userId = CurrentTokens().UserId;
    int shown = 0;
    for (std::unique_ptr<TMSg> &msg : ReadHistoryMessages(input)) {
        const bool own = msg->FromId == userId;
        if (mode == HistoryShow::OnlyNew) {
            const QString conversation = own ? msg->ToId : msg->FromId;
            // A conversation this run had shown before the replay: what is newer than its last
            // message came while the client was away (a lost session), and is shown and logged
            // as any message that arrives.
            const qint64 newest = baseline.newestBefore(conversation);
            const bool missed = !own && newest >= 0 && msg->ServiceTime > newest;
            if (!Session.Shown.markShown(conversation, msg->FromId, msg->ServiceTime, msg->Text))
                continue;
            if (missed) {
                msg->IsHistory = false;
                msg->IsLive = true;
            }
        }
        if (!own) {
            front->MessageArrived(std::move(msg));
            ++shown;
        } else {
            if (!front->showOwnHistoryMessage(std::move(msg)))
                break;
            ++shown;
        }
    }
    return shown;
}
}  // namespace

int ShowHistoryMessages(const QString &input, HistoryShow mode)
{
    ReplayBaseline baseline;
    return showHistory(input, mode, baseline);
}

void FetchRecentConversations(const QString &homePage)
{
    const QString display = ChatDisplayText(homePage);
    if (display.isEmpty())
        return;
    Session.HistoryLoading = true;
    ReplayBaseline baseline;
    showHistory(display, HistoryShow::OnlyNew, baseline);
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
        showHistory(answer, HistoryShow::OnlyNew, baseline);
    }
    Session.HistoryLoading = false;
}

}  // namespace parloo
