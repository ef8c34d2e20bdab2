#pragma once
// Presence and friend lists from the buddy-list endpoint, polled every three minutes, held
// as text lines in Session.BuddyList and Session.SignOnTimes:
//   "G" + list id + ":" + list name                    a friend list (group)
//   "X" + user id + ":" + name                         a friend from the directory, offline
//   "O" + user id + ":" + name [":" + list id]         a friend online at a full poll
//   user id + ":" + list id                            a buddy online (incremental poll)
//   SignOnTimes: name + ":" + stamp (0 never seen online, 1 online at the first poll,
//   seconds since the directory fetch when seen coming online, -1 a friend list)
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>

namespace parloo {

// Inserts "G" lines at the top of `buddy` and "name:-1" lines at the top of `signOn`; false
// when the answer has no friend-list object. With `skipKnownStamps`, a list whose stamp line
// is already in `signOn` does not get another one.
bool ReadFriendLists(const QString &answer, QStringList &buddy, QStringList &signOn,
                     bool skipKnownStamps = false);

// Applies the available buddies of an answer: the full poll turns directory lines into "O"
// lines (and their stamps into 1), the incremental one appends "id:list" lines. Sets `info`
// to the names part of the answer. False when the answer has no available-buddies part.
bool ReadAvailableBuddies(const QString &answer, bool full, QStringList &buddy, QStringList &signOn,
                          QString &info);

// The JSON string after "<id>":{"name":" (decoded, through CapName), or empty.
QString BuddyNameFromInfo(const QString &userId, const QString &info);
// Every id's name in the info text (the first one of each id, through CapName), read in one
// pass.
QHash<QString, QString> BuddyNamesFromInfo(const QString &info);

void MarkSignOn(const QString &name);
// The same for several names at once (the buddies of one poll), in one pass over the lines.
void MarkSignOn(const QStringList &names);
qint64 SignOnStamp(const QString &name);
int32_t CompareSignOn(const QString &a, const QString &b);

// One poll; false when nothing was read (after NoContacts or the end of the session).
bool PollBuddyList(bool full);

// The worker's pauses: before the first poll, and between polls (180 s by default).
struct TBuddyPollTiming {
    std::chrono::milliseconds FirstDelay{1000};
    std::chrono::milliseconds Interval{180000};
};
void SetBuddyPollTiming(const TBuddyPollTiming &timing);

void BuddyListWorker();

}  // namespace parloo
