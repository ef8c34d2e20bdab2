/*
 * Polls the buddy-list endpoint and turns its answer into the lines of Session.BuddyList and
 * Session.SignOnTimes, and keeps the sign-on stamps that order names. A full poll starts from the
 * friends directory, prepends friend-list lines and marks online friends. An incremental poll
 * starts from the stored stamps and appends id:list lines for the buddies online. The worker runs
 * one full poll after a delay, then incremental polls at each interval until a stop is requested.
 * Session data is replaced under Session.DataLock, and the timing has its own lock.
 */
#include "protocol/BuddyList.h"

#include "session/Endpoints.h"
#include "protocol/Friends.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "protocol/Workers.h"
#include "session/Http.h"
#include "session/Scraping.h"
#include "session/TextKey.h"
#include "session/Session.h"
#include "settings/Options.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <bitset>
#include <mutex>

namespace parloo {

namespace {
// Guards g_timing only. timing() returns a copy, so the worker reads both pauses once and keeps
// them for its whole run.
std::mutex g_timingLock;
TBuddyPollTiming g_timing;
// Set at the start of each full poll. MarkSignOn counts seconds from this time and uses 0 while it
// is unset.
QDateTime g_friendsFetchTime;  // guarded by Session.DataLock

TBuddyPollTiming timing()
{
    std::lock_guard lock(g_timingLock);
    return g_timing;
}

void setStamp(QString &line, const QString &stamp)
{
    // The stamp replaces everything after the last colon, so "Ann:0" with "1" becomes "Ann:1". A
    // line without a colon is left unchanged.
    const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0)
        line = line.left(colon + 1) + stamp;
}

// The list-id field of an "O" line: the third colon-separated field, if any.
bool hasListId(const QString &line, const QString &listId)
{
    const QStringList parts = line.split(QLatin1Char(':'));
    // "O12:Ann" has only two fields and never matches, so the caller appends ":" and the list id;
    // "O12:Ann:7" matches "7".
    return parts.size() >= 3 && parts.last() == listId;
}

QStringList::const_iterator findStampLine(const QStringList &lines, const QString &name)
{
    // The colon ends the prefix, so "Ann" does not find the line of "Anna". The first matching
    // line wins.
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
    const QStringView object = QStringView(answer).mid(start, end - start);
    const QLatin1String separator("},\"");
    const QLatin1String nameMarker("\"n\":\"");
    QSet<QString> knownStamps;
    if (skipKnownStamps)
        knownStamps = QSet<QString>(signOn.cbegin(), signOn.cend());
    // Each turn finds the next "},\"" and takes the list id up to the following "\":{", then the
    // name after the "n" key. A missing piece ends the loop, while a non-decimal id skips only its
    // own entry.
    for (qsizetype p = 0;;) {
        const qsizetype s = object.indexOf(separator, p);
        if (s < 0)
            break;
        p = s + separator.size();
        const qsizetype idEnd = object.indexOf(QLatin1String("\":{"), p);
        if (idEnd < 0)
            break;
        const QString listId = object.mid(p, idEnd - p).toString();
        qsizetype n = p;
        QString name;
        if (!JsonStringAfter(object, n, nameMarker, name))
            break;
        if (!IsDecimalId(listId))
            continue;
        name = CapName(name);
        // Each line is prepended, so the lists end up in the reverse of their order in the answer.
        buddy.prepend(QLatin1Char('G') + listId + QLatin1Char(':') + name);
        const QString stampLine = name + QStringLiteral(":-1");
        // knownStamps is built from signOn before the loop. Repeated incremental polls therefore
        // do not pile up another "name:-1" line for a list they already hold.
        if (!skipKnownStamps || !knownStamps.contains(stampLine))
            signOn.prepend(stampLine);
    }
    return true;
}

QHash<QString, QString> BuddyNamesFromInfo(const QString &info)
{
    // Every "<id>":{"name":"<name>" of the text, the first one of each id.
    const QLatin1String marker("\":{\"name\":\"");
    QHash<QString, QString> names;
    const QStringView text(info);
    qsizetype previous = 0;  // the id's opening quote is looked for after the last name only
    for (qsizetype m = text.indexOf(marker); m >= 0; m = text.indexOf(marker, previous)) {
        // The id is the text between the last quote before the marker and the marker itself,
        // searched only after the previous name ended. For "12":{"name":"Ann"} it gives 12. With
        // no quote in that span, no id is stored for the entry.
        const qsizetype back =
            m > previous ? text.mid(previous, m - previous).lastIndexOf(u'"') : -1;
        const QString id = back < 0
                               ? QString()
                               : text.mid(previous + back + 1, m - previous - back - 1).toString();
        QString name;
        qsizetype end = 0;
        if (!ReadJsonString(text, m + marker.size(), name, &end)) {
            // An open string runs to the end of the text.
            if (back >= 0 && !names.contains(id))
                names.insert(id, CapName(text.mid(m + marker.size()).toString()));
            // Nothing can follow an unterminated string, so the loop stops here.
            break;
        }
        previous = end;
        if (back >= 0 && !names.contains(id))
            names.insert(id, CapName(name));
    }
    return names;
}

bool ReadAvailableBuddies(const QString &answer, bool full, QStringList &buddy, QStringList &signOn,
                          QString &info)
{
    const QLatin1String availableMarker("\"nowAvailableList\":{");
    const qsizetype a = answer.indexOf(availableMarker);
    if (a < 0)
        return false;
    const qsizetype from = a + availableMarker.size();
    const qsizetype w = answer.indexOf(QLatin1String("},\"wasAvailableIDs"), from);
    if (w < 0)
        return false;
    // The info text runs from "},\"wasAvailableIDs" to the end of the answer, minus the answer's
    // last character.
    info = answer.mid(w);
    info.chop(1);
    const QStringView available = QStringView(answer).mid(from, w - from);

    // The full poll looks buddies up by id: directory lines by the id after their kind letter,
    // names in the info text once for all.
    QHash<QString, QList<qsizetype>> linesById;
    QHash<QString, QString> infoNames;
    bool infoRead = false;
    if (full) {
        // Only X and O lines carry an id after their kind letter. The index list keeps every line
        // of an id, so an id with several lines has all of them changed.
        for (qsizetype i = 0; i < buddy.size(); ++i) {
            const QString &line = buddy.at(i);
            if (!(line.startsWith(QLatin1Char('X')) || line.startsWith(QLatin1Char('O'))))
                continue;
            const qsizetype colon = line.indexOf(QLatin1Char(':'), 1);
            if (colon > 1)
                linesById[line.mid(1, colon - 1)].append(i);
        }
    }

    const QLatin1String listMarker("\"fl\":[\"");
    for (qsizetype p = 0;;) {
        // An entry starts at the next quote. The user id ends at the following quote and the entry
        // at the next '}'. When "fl":[" is present, its first quoted value is the list id;
        // otherwise the list id is -1.
        const qsizetype q = available.indexOf(QLatin1Char('"'), p);
        if (q < 0)
            break;
        p = q + 1;
        const qsizetype close = available.indexOf(QLatin1Char('}'), p);
        if (close < 0)
            break;
        const QStringView entry = available.mid(p, close - p);
        // Moving two past the brace skips the brace and the character after it before the next
        // quote is searched.
        p = close + 2;
        const qsizetype idEnd = entry.indexOf(QLatin1Char('"'));
        if (idEnd < 0)
            break;
        const QString userId = entry.left(idEnd).toString();
        QString listId = QStringLiteral("-1");
        const qsizetype l = entry.indexOf(listMarker);
        if (l >= 0) {
            const qsizetype lEnd = entry.indexOf(QLatin1Char('"'), l + listMarker.size());
            if (lEnd < 0)
                break;
            listId = entry.mid(l + listMarker.size(), lEnd - l - listMarker.size()).toString();
        }
        if (userId.isEmpty() || !IsDecimalId(userId))
            continue;
        // A list id that is not decimal falls back to -1, the same as an entry with no list.
        if (!IsDecimalId(listId))
            listId = QStringLiteral("-1");
        if (!full) {
            buddy.append(userId + QLatin1Char(':') + listId);
            continue;
        }
        const auto found = linesById.constFind(userId);
        if (found != linesById.cend()) {
            for (const qsizetype i : *found) {
                QString line = buddy.at(i);
                // The stamp line at the same index as the buddy line is set to 1. An index past
                // the end of signOn changes no stamp.
                line[0] = QLatin1Char('O');
                // If the line already ends in this list id, it is left as it is. A different list
                // id is appended after the existing one.
                if (!hasListId(line, listId))
                    line += QLatin1Char(':') + listId;
                buddy[i] = line;
                if (i < signOn.size())
                    setStamp(signOn[i], QStringLiteral("1"));
            }
            continue;
        }
        if (!infoRead) {
            infoNames = BuddyNamesFromInfo(info);
            infoRead = true;
        }
        const QString name = infoNames.value(userId);
        if (!name.isEmpty()) {
            // The new line is indexed too, so a repeat of this id later in the answer updates it
            // instead of adding a second line. An id with no name in the info text is dropped.
            linesById[userId].append(buddy.size());
            buddy.append(QLatin1Char('O') + userId + QLatin1Char(':') + name + QLatin1Char(':') +
                         listId);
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
    QString name;
    if (ReadJsonString(info, start, name))
        return CapName(name);
    return CapName(info.mid(start));
}

void MarkSignOn(const QString &name)
{
    std::lock_guard lock(Session.DataLock);
    auto it = findStampLine(Session.SignOnTimes, name);
    if (it == Session.SignOnTimes.cend())
        return;
    // An unset fetch time gives 0, which is the same stamp as "never seen online".
    const qint64 seconds =
        g_friendsFetchTime.isValid() ? g_friendsFetchTime.secsTo(QDateTime::currentDateTime()) : 0;
    const qsizetype index = it - Session.SignOnTimes.cbegin();
    Session.SignOnTimes[index] = name + QLatin1Char(':') + QString::number(seconds);
}

void MarkSignOn(const QStringList &names)
{
    std::lock_guard lock(Session.DataLock);
    // A line starts with a name without colons and a colon exactly when its text before the
    // first colon is that name: one pass marks them all. Names with colons go one by one.
    for (const QString &name : names) {
        // A name that contains a colon cannot be matched against the text before a line's first
        // colon, so the whole list goes through the single-name overload instead.
        if (name.contains(QLatin1Char(':'))) {
            for (const QString &n : names)
                MarkSignOn(n);
            return;
        }
    }
    // Most lines name nobody who signed on: one bit per value of the names' hash turns them
    // away before the table of names is searched.
    QSet<TextView> wanted;
    wanted.reserve(names.size());
    // A clear bit proves that the name is absent. A set bit may be a collision, and the set lookup
    // then decides.
    std::bitset<4096> maybe;
    for (const QString &name : names) {
        wanted.insert(TextView{name});
        maybe.set(QuickTextHash(name, 0) % maybe.size());
    }
    if (wanted.isEmpty())
        return;
    const qint64 seconds =
        g_friendsFetchTime.isValid() ? g_friendsFetchTime.secsTo(QDateTime::currentDateTime()) : 0;
    const QString stamp = QLatin1Char(':') + QString::number(seconds);
    QStringList &lines = Session.SignOnTimes;
    // remove() takes out each name once it is matched, so a name restamps only its first line, as
    // the single-name overload does. The loop ends once every name has been used.
    for (qsizetype i = 0; i < lines.size() && !wanted.isEmpty(); ++i) {
        const QStringView text(lines.at(i));
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QStringView name = text.left(colon);
        if (!maybe.test(QuickTextHash(name, 0) % maybe.size()) || !wanted.remove(TextView{name}))
            continue;
        QString line;
        line.reserve(name.size() + stamp.size());
        line.append(name);
        line.append(stamp);
        lines[i] = std::move(line);
    }
}

qint64 SignOnStamp(const QString &name)
{
    std::lock_guard lock(Session.DataLock);
    auto it = findStampLine(Session.SignOnTimes, name);
    if (it == Session.SignOnTimes.cend())
        return -1;
    bool ok = false;
    // The stamp is the text after "name:". A stamp that is not a number reads as -1, the same as a
    // missing name.
    const qint64 v = it->mid(name.size() + 1).toLongLong(&ok);
    return ok ? v : -1;
}

int32_t CompareSignOn(const QString &a, const QString &b)
{
    // The result is b's stamp minus a's. With a at 30 and b at 5 it returns -25, so the larger
    // stamp sorts first in an ascending order.
    return static_cast<int32_t>(SignOnStamp(b) - SignOnStamp(a));
}

bool PollBuddyList(bool full)
{
    // One counter of three retries covers both an empty directory and an empty answer, which
    // allows four attempts in all.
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
                // The time is taken before the directory is read, so later sign-ons are measured
                // from the start of this poll.
                g_friendsFetchTime = QDateTime::currentDateTime();
            }
            TDirectory dir = FetchFriendsDirectory();
            buddy = dir.BuddyLines;
            signOn = dir.SignOnLines;
            if (Session.StopRequested)
                return false;
            // When the directory is still empty after the retries, both lists are cleared and
            // NoContacts is reported instead of ending the session.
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
            // The buddy list starts empty here, so the stored list is replaced by this poll's G
            // lines and id:list lines.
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
        // An empty answer four times in a row ends the session as lost.
        EndSession(Notify::SessionLost, WorkerRole::BuddyList);
        return false;
    }

    // A missing friend-list object hides the groups but does not stop the available buddies from
    // being read.
    if (!ReadFriendLists(answer, buddy, signOn, !full))
        Session.GroupsShown = false;
    QString info;
    const bool hadInfo = ReadAvailableBuddies(answer, full, buddy, signOn, info);
    std::lock_guard lock(Session.DataLock);
    Session.BuddyList = buddy;
    Session.SignOnTimes = signOn;
    // Without an available-buddies part, the stored info text from an earlier answer is kept.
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
    // Polling goes on only after a full poll that stored a non-empty list.
    if (!read || empty || Session.StopRequested)
        return;
    if (Session.MainWindow)
        Session.MainWindow->post(Notify::BuddyListReady);
    // A stop request ends the pause early and with it the loop. An incremental poll that returns
    // false posts nothing, and the worker waits for the next interval.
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
    // This runs on every way out of runBuddyList, so a later StartBuddyListWorker can start
    // polling again.
    SetBuddyPollRunning(false);
}

void StartBuddyListWorker()
{
    if (Session.StopRequested || Session.BuddyPollRunning)
        return;
    // The flag is set before the worker starts, so a later call returns early while this worker
    // runs.
    SetBuddyPollRunning(true);
    StartWorker([] { BuddyListWorker(); });
}

}  // namespace parloo
