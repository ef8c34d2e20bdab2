#include "protocol/BuddyList.h"

#include "session/Endpoints.h"
#include "protocol/Friends.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "protocol/Workers.h"
#include "session/Http.h"
#include "session/Session.h"
#include "settings/Options.h"

#include <QDateTime>
#include <mutex>

namespace parloo {

namespace {
std::mutex g_timingLock;
TBuddyPollTiming g_timing;
QDateTime g_friendsFetchTime;  // guarded by Session.DataLock

TBuddyPollTiming timing()
{
    std::lock_guard lock(g_timingLock);
    return g_timing;
}

void setStamp(QString &line, const QString &stamp)
{
    const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0)
        line = line.left(colon + 1) + stamp;
}

// The list-id field of an "O" line: the third colon-separated field, if any.
bool hasListId(const QString &line, const QString &listId)
{
    const QStringList parts = line.split(QLatin1Char(':'));
    return parts.size() >= 3 && parts.last() == listId;
}

QStringList::const_iterator findStampLine(const QStringList &lines, const QString &name)
{
    const QString prefix = name + QLatin1Char(':');
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        if (it->startsWith(prefix))
            return it;
    return lines.cend();
}
}  // namespace

bool ReadFriendLists(const QString &answer, QStringList &buddy, QStringList &signOn,
                     bool skipKnownStamps)
{
    const QLatin1String marker("\"flData\":");
    const qsizetype m = answer.indexOf(marker);
    if (m < 0)
        return false;
    const qsizetype start = m + marker.size();
    const qsizetype end = answer.indexOf(QLatin1String("}},"), start);
    if (end < 0)
        return false;
    QString object = answer.mid(start, end - start);
    const QLatin1String separator("},\"");
    for (;;) {
        const qsizetype s = object.indexOf(separator);
        if (s < 0)
            break;
        object.remove(0, s + separator.size());
        const qsizetype idEnd = object.indexOf(QLatin1String("\":{"));
        if (idEnd < 0)
            break;
        const QString listId = object.left(idEnd);
        const QLatin1String nameMarker("\"n\":\"");
        const qsizetype n = object.indexOf(nameMarker);
        if (n < 0)
            break;
        const qsizetype nameEnd = object.indexOf(QLatin1Char('"'), n + nameMarker.size());
        if (nameEnd < 0)
            break;
        const QString name = object.mid(n + nameMarker.size(), nameEnd - n - nameMarker.size());
        if (!IsDecimalId(listId))
            continue;
        buddy.prepend(QLatin1Char('G') + listId + QLatin1Char(':') + name);
        const QString stampLine = name + QStringLiteral(":-1");
        if (!skipKnownStamps || !signOn.contains(stampLine))
            signOn.prepend(stampLine);
    }
    return true;
}

bool ReadAvailableBuddies(const QString &answer, bool full, QStringList &buddy, QStringList &signOn,
                          QString &info)
{
    const QLatin1String availableMarker("\"nowAvailableList\":{");
    const qsizetype a = answer.indexOf(availableMarker);
    if (a < 0)
        return false;
    QString rest = answer.mid(a + availableMarker.size());
    const qsizetype w = rest.indexOf(QLatin1String("},\"wasAvailableIDs"));
    if (w < 0)
        return false;
    info = rest.mid(w);
    info.chop(1);
    QString available = rest.left(w);

    const QLatin1String listMarker("\"fl\":[\"");
    for (;;) {
        const qsizetype q = available.indexOf(QLatin1Char('"'));
        if (q < 0)
            break;
        available.remove(0, q + 1);
        const qsizetype close = available.indexOf(QLatin1Char('}'));
        if (close < 0)
            break;
        const QString entry = available.left(close);
        available.remove(0, close + 2);
        const qsizetype idEnd = entry.indexOf(QLatin1Char('"'));
        if (idEnd < 0)
            break;
        const QString userId = entry.left(idEnd);
        QString listId = QStringLiteral("-1");
        const qsizetype l = entry.indexOf(listMarker);
        if (l >= 0) {
            const qsizetype lEnd = entry.indexOf(QLatin1Char('"'), l + listMarker.size());
            if (lEnd < 0)
                break;
            listId = entry.mid(l + listMarker.size(), lEnd - l - listMarker.size());
        }
        if (userId.isEmpty() || !IsDecimalId(userId))
            continue;
        if (!IsDecimalId(listId))
            listId = QStringLiteral("-1");
        if (!full) {
            buddy.append(userId + QLatin1Char(':') + listId);
            continue;
        }
        const QString key = userId + QLatin1Char(':');
        bool matched = false;
        for (qsizetype i = 0; i < buddy.size(); ++i) {
            QString line = buddy.at(i);
            if (!(line.startsWith(QLatin1Char('X')) || line.startsWith(QLatin1Char('O'))) ||
                line.indexOf(key) != 1)
                continue;
            line[0] = QLatin1Char('O');
            if (!hasListId(line, listId))
                line += QLatin1Char(':') + listId;
            buddy[i] = line;
            if (i < signOn.size())
                setStamp(signOn[i], QStringLiteral("1"));
            matched = true;
        }
        if (!matched) {
            const QString name = BuddyNameFromInfo(userId, info);
            if (!name.isEmpty())
                buddy.append(QLatin1Char('O') + userId + QLatin1Char(':') + name +
                             QLatin1Char(':') + listId);
        }
    }
    return true;
}

QString BuddyNameFromInfo(const QString &userId, const QString &info)
{
    const QString marker = QLatin1Char('"') + userId + QStringLiteral("\":{\"name\":\"");
    const qsizetype m = info.indexOf(marker);
    if (m < 0)
        return QString();
    const qsizetype start = m + marker.size();
    const qsizetype end = info.indexOf(QLatin1Char('"'), start);
    return end < 0 ? info.mid(start) : info.mid(start, end - start);
}

void MarkSignOn(const QString &name)
{
    std::lock_guard lock(Session.DataLock);
    auto it = findStampLine(Session.SignOnTimes, name);
    if (it == Session.SignOnTimes.cend())
        return;
    const qint64 seconds =
        g_friendsFetchTime.isValid() ? g_friendsFetchTime.secsTo(QDateTime::currentDateTime()) : 0;
    const qsizetype index = it - Session.SignOnTimes.cbegin();
    Session.SignOnTimes[index] = name + QLatin1Char(':') + QString::number(seconds);
}

qint64 SignOnStamp(const QString &name)
{
    std::lock_guard lock(Session.DataLock);
    auto it = findStampLine(Session.SignOnTimes, name);
    if (it == Session.SignOnTimes.cend())
        return -1;
    bool ok = false;
    const qint64 v = it->mid(name.size() + 1).toLongLong(&ok);
    return ok ? v : -1;
}

int32_t CompareSignOn(const QString &a, const QString &b)
{
    return static_cast<int32_t>(SignOnStamp(b) - SignOnStamp(a));
}

bool PollBuddyList(bool full)
{
    int retries = 0;
    QStringList buddy, signOn;
    QString answer;
    for (;;) {
        if (Session.StopRequested)
            return false;
        buddy.clear();
        if (full) {
            {
                std::lock_guard lock(Session.DataLock);
                g_friendsFetchTime = QDateTime::currentDateTime();
            }
            TDirectory dir = FetchFriendsDirectory();
            buddy = dir.BuddyLines;
            signOn = dir.SignOnLines;
            if (Session.StopRequested)
                return false;
            if (buddy.isEmpty()) {
                if (retries < 3) {
                    ++retries;
                    continue;
                }
                {
                    std::lock_guard lock(Session.DataLock);
                    Session.BuddyList.clear();
                    Session.SignOnTimes.clear();
                }
                if (Session.MainWindow)
                    Session.MainWindow->post(Notify::NoContacts);
                return false;
            }
        } else {
            std::lock_guard lock(Session.DataLock);
            signOn = Session.SignOnTimes;
        }
        const TTokens t = CurrentTokens();
        const QList<FormField> fields{
            {QStringLiteral("user"), t.UserId},
            {QStringLiteral("popped_out"), QStringLiteral("false")},
            {QStringLiteral("force_render"), QStringLiteral("true")},
            {QStringLiteral("buddy_list"), QStringLiteral("1")},
            {QStringLiteral("post_form_id"), t.PostFormId},
            {QStringLiteral("fb_dtsg"), t.FbDtsg},
            {QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest")},
            {QStringLiteral("__a"), QStringLiteral("1")},
        };
        answer =
            SessionPost(ServiceUrl(QStringLiteral("/ajax/chat/buddy_list.php")), QString(), fields);
        if (Session.StopRequested)
            return false;
        if (!answer.isEmpty())
            break;
        if (retries < 3) {
            ++retries;
            continue;
        }
        EndSession(Notify::SessionLost, WorkerRole::BuddyList);
        return false;
    }

    if (!ReadFriendLists(answer, buddy, signOn, !full))
        Session.GroupsShown = false;
    QString info;
    const bool hadInfo = ReadAvailableBuddies(answer, full, buddy, signOn, info);
    std::lock_guard lock(Session.DataLock);
    Session.BuddyList = buddy;
    Session.SignOnTimes = signOn;
    if (hadInfo)
        Session.BuddyInfo = info;
    return true;
}

void SetBuddyPollTiming(const TBuddyPollTiming &t)
{
    std::lock_guard lock(g_timingLock);
    g_timing = t;
}

namespace {
void runBuddyList()
{
    const TBuddyPollTiming t = timing();
    if (!WaitUnlessStopped(t.FirstDelay))
        return;
    const bool read = PollBuddyList(true);
    bool empty;
    {
        std::lock_guard lock(Session.DataLock);
        empty = Session.BuddyList.isEmpty();
    }
    if (!read || empty || Session.StopRequested)
        return;
    if (Session.MainWindow)
        Session.MainWindow->post(Notify::BuddyListReady);
    while (WaitUnlessStopped(t.Interval)) {
        if (PollBuddyList(false) && !Session.StopRequested && Session.MainWindow)
            Session.MainWindow->post(Notify::BuddyListChanged);
    }
}
}  // namespace

void BuddyListWorker()
{
    SetCurrentWorkerRole(WorkerRole::BuddyList);
    runBuddyList();
    SetBuddyPollRunning(false);
}

void StartBuddyListWorker()
{
    if (Session.StopRequested || Session.BuddyPollRunning)
        return;
    SetBuddyPollRunning(true);
    StartWorker([] { BuddyListWorker(); });
}

}  // namespace parloo
