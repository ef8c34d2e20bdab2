#pragma once
// What the status row, the message composer and the friend-list editor need from the rest of
// the program. The requests block: the windows call them only off the interface thread
// (through the TaskRunner).
#include <QString>
#include <QStringList>

namespace parloo {

class SocialRequests {
public:
    virtual ~SocialRequests() = default;
    virtual bool SetStatus(const QString &text, const QString &privacy) = 0;
    virtual bool PostToWall(const QString &profileId, const QString &text) = 0;
    virtual bool SendPrivateMessage(const QString &userId, const QString &text,
                                    const QString &subject) = 0;
    // 1 sent, 2 the recipient is no longer online, 0 failure.
    virtual int SendChatMessage(const QString &userId, const QString &text) = 0;
    // The members text of the list ("[1,2]"), or "error".
    virtual QString FetchFriendList(const QString &listId) = 0;
    virtual bool SaveFriendList(const QString &listId, const QString &name,
                                const QStringList &memberIds) = 0;
    // Interface thread: the friends directory of this sign-in (names as sent, ids in their order).
    virtual QStringList FriendNames() = 0;
    virtual QStringList FriendIds() = 0;
    // Blocking: the session is given up after repeated failures to send (workers stopped,
    // signed out, SessionLost posted to the main window).
    virtual void GiveUpSession() = 0;
};

// The song each source reports now; empty when it has none. Blocking (an X server, the
// settings store, a bus round trip): read off the interface thread.
struct TSongSources {
    QString Winamp;  // the "Winamp v1.x" window's title
    QString Player;  // the "WMPSong" value
    QString Mpris;  // the now-playing track of an MPRIS player on the session bus
};

class MusicSources {
public:
    virtual ~MusicSources() = default;
    // A source may be left unread when one before it already has a song other than lastSong.
    virtual TSongSources ReadSongs(const QString &lastSong) = 0;
};

// The song to publish after lastSong: Winamp's title, else the "WMPSong" value, else the MPRIS
// track, each only when it is not empty and differs from lastSong; empty when none qualifies.
inline QString ChooseSong(const QString &lastSong, const TSongSources &s)
{
    for (const QString *song : {&s.Winamp, &s.Player, &s.Mpris})
        if (!song->isEmpty() && *song != lastSong)
            return *song;
    return QString();
}

}  // namespace parloo
