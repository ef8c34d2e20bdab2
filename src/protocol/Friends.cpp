/*
 * Pages through the service's friend directory and turns each answer into buddy lines, sign-on
 * lines, names, ids and pictures. ReadDirectoryPage splits one answer into entries, and
 * FetchFriendsDirectory asks for pages 0, 1, 2 and so on until a page brings no readable friend, a
 * stop is requested or the page bound is reached. Names, pictures and ids are stored under
 * Session.DataLock, where FriendIds and FriendPicture read them back.
 */
#include "protocol/Friends.h"

#include "session/Endpoints.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "session/Http.h"
#include "session/Scraping.h"
#include "session/Session.h"

namespace parloo {

namespace {
// Same order and count as Session.FriendNames: both lists take only the entries that have a name,
// and both are stored under one lock.
QStringList g_friendIds;  // guarded by Session.DataLock

// A service that keeps answering full pages must not keep the worker paging forever.
constexpr int kMaxDirectoryPages = 100;

}  // namespace

QList<TDirectoryEntry> ReadDirectoryPage(const QString &answer)
{
    const QLatin1String idMarker("\"id\":");
    QList<TDirectoryEntry> entries;
    qsizetype at = answer.indexOf(idMarker);
    while (at >= 0) {
        // One entry runs to the next id member: no search below looks past it, so a page
        // without the delimiters costs one pass, not one pass per entry.
        const qsizetype next = answer.indexOf(idMarker, at + idMarker.size());
        const qsizetype stop = next < 0 ? answer.size() : next;
        // The view ends where the next entry starts, so a member missing here is never taken from
        // the next friend.
        const QStringView entry = QStringView(answer).first(stop);
        qsizetype pos = at;
        TDirectoryEntry e;
        // An entry that cannot be read ends the page; the friends after it on that page are
        // dropped.
        if (!CutAfterMarker(entry, pos, idMarker, QLatin1String(","), e.Id))
            break;
        // An id sent as a string, such as "123" with its quotes, becomes 123.
        if (e.Id.startsWith(QLatin1Char('"')))
            e.Id.remove(0, 1);
        if (e.Id.endsWith(QLatin1Char('"')))
            e.Id.chop(1);
        if (!JsonStringAfter(entry, pos, QLatin1String("\"title\":\""), e.Name))
            break;
        e.Name = CapName(e.Name);
        if (!JsonStringAfter(entry, pos, QLatin1String("\"pic\":\""), e.Picture))
            break;
        // A non-decimal id skips only this entry, because `at` still moves on to the next one.
        if (IsDecimalId(e.Id))
            entries.append(e);
        at = next;
    }
    return entries;
}

TDirectory FetchFriendsDirectory()
{
    TDirectory dir;
    QStringList names, ids, pictures;
    const TTokens t = CurrentTokens();
    for (int page = 0; page < kMaxDirectoryPages && !Session.StopRequested; ++page) {
        const QList<FormField> fields{
            {QStringLiteral("edge_type"), QStringLiteral("everyone")},
            {QStringLiteral("page"), QString::number(page)},
            {QStringLiteral("limit"), QStringLiteral("100")},
            {QStringLiteral("class"), QStringLiteral("FriendManager")},
            {QStringLiteral("node_id"), t.UserId},
            {QStringLiteral("post_form_id"), t.PostFormId},
            {QStringLiteral("fb_dtsg"), t.FbDtsg},
            {QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest")},
            {QStringLiteral("__a"), QStringLiteral("1")},
        };
        const QString answer = SessionPost(
            ServiceUrl(QStringLiteral("/ajax/social_graph/fetch.php")), QString(), fields);
        if (!answer.contains(QLatin1String("\"title\":\"")))
            break;
        const QList<TDirectoryEntry> entries = ReadDirectoryPage(answer);
        for (const TDirectoryEntry &e : entries) {
            // A nameless entry can still store its picture, but it adds no id or name, which keeps
            // the two lists in step.
            if (!e.Name.isEmpty()) {
                dir.BuddyLines.append(QLatin1Char('X') + e.Id + QLatin1Char(':') + e.Name);
                names.append(e.Name);
                ids.append(e.Id);
                dir.SignOnLines.append(e.Name + QStringLiteral(":0"));
            }
            if (!e.Picture.isEmpty())
                pictures.append(e.Id + QLatin1Char(':') + e.Picture);
        }
        if (entries.isEmpty())
            break;  // a page with the title member but no readable friend: nothing more to page
    }
    // The lists are replaced even when paging stopped early or found nothing.
    std::lock_guard lock(Session.DataLock);
    Session.FriendNames = names;
    Session.FriendPictures = pictures;
    g_friendIds = ids;
    return dir;
}

QStringList FriendIds()
{
    std::lock_guard lock(Session.DataLock);
    return g_friendIds;
}

QString FriendPicture(const QString &userId)
{
    // The colon keeps id 12 from matching the line "123:…".
    const QString prefix = userId + QLatin1Char(':');
    std::lock_guard lock(Session.DataLock);
    for (const QString &line : Session.FriendPictures)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

}  // namespace parloo
