/*
 * Passes the service's requests to the protocol functions of the same name, each asserted to run
 * off the UI thread, and reads friend names from the session under its data lock. DesktopMusic
 * asks three song sources in order and stops at the first one that gives a title that is not empty
 * and not the last one reported.
 */
#include "app/SocialAdapters.h"

#include "platform/MusicPlayers.h"
#include "protocol/Friends.h"
#include "protocol/Requests.h"
#include "protocol/Sending.h"
#include "protocol/Workers.h"
#include "session/Session.h"
#include "settings/OptionsStore.h"
#include "ui/common/ThreadCheck.h"

#include <mutex>

namespace parloo {

bool CoreSocial::SetStatus(const QString &text, const QString &privacy)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    return parloo::SetStatus(text, privacy);
}

bool CoreSocial::PostToWall(const QString &profileId, const QString &text)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    return parloo::PostToWall(profileId, text);
}

bool CoreSocial::SendPrivateMessage(const QString &userId, const QString &text,
                                    const QString &subject)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    return parloo::SendPrivateMessage(userId, text, subject);
}

int CoreSocial::SendChatMessage(const QString &userId, const QString &text)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    return parloo::SendChatMessage(userId, text);
}

QString CoreSocial::FetchFriendList(const QString &listId)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    return parloo::FetchFriendList(listId);
}

bool CoreSocial::SaveFriendList(const QString &listId, const QString &name,
                                const QStringList &memberIds)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    return parloo::SaveFriendList(listId, name, memberIds);
}

QStringList CoreSocial::FriendNames()
{
    // Holding DataLock while the list is returned keeps a worker that changes the friend names
    // from being read half-way.
    std::lock_guard lock(Session.DataLock);
    return Session.FriendNames;
}

QStringList CoreSocial::FriendIds() { return parloo::FriendIds(); }

void CoreSocial::GiveUpSession()
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    EndSession(Notify::SessionLost, WorkerRole::Other);
}

TSongSources DesktopMusic::ReadSongs(const QString &lastSong)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    // Each source is asked only when the ones before it give nothing new.
    TSongSources s;
    s.Winamp = ReadWinampTitle();
    if (!s.Winamp.isEmpty() && s.Winamp != lastSong)
        return s;
    s.Player = m_store.ReadPlayerSong();
    if (!s.Player.isEmpty() && s.Player != lastSong)
        return s;
    // MPRIS is returned as read, even empty or equal to lastSong. With lastSong "A", Winamp "A"
    // and an empty player value, it is the only source left; fields of sources never asked stay
    // empty.
    s.Mpris = ReadMprisSong();
    return s;
}

}  // namespace parloo
