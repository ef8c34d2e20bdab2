#pragma once
// The friends directory (every friend, page by page) and the friends' pictures.
#include <QList>
#include <QString>
#include <QStringList>

namespace parloo {

struct TDirectoryEntry {
    QString Id;
    QString Name;  // as sent (neither entity- nor escape-decoded), through CapName
    QString Picture;  // "\/" already turned into "/"
};

// The friends of one directory answer, in order, up to the first entry that cannot be read.
// Entries whose id is not a decimal number are left out.
QList<TDirectoryEntry> ReadDirectoryPage(const QString &answer);

// What one directory fetch produced; BuddyList ("X" lines) and SignOnTimes are handed to the
// buddy-list poll, which commits them; FriendNames, FriendPictures and FriendIds are
// committed by the fetch itself.
struct TDirectory {
    QStringList BuddyLines;
    QStringList SignOnLines;
};
TDirectory FetchFriendsDirectory();

// The friends' user ids in the order of Session.FriendNames (the friend-list editor's list).
QStringList FriendIds();

// The picture address of the friend, or empty.
QString FriendPicture(const QString &userId);

}  // namespace parloo
