#pragma once
// The status row's, the composer's and the friend-list editor's services implemented by the
// core: the service's requests and the desktop's media players.
#include "ui/main/SocialServices.h"

namespace parloo {

class OptionsStore;

class CoreSocial final : public SocialRequests {
public:
    bool SetStatus(const QString &text, const QString &privacy) override;
    bool PostToWall(const QString &profileId, const QString &text) override;
    bool SendPrivateMessage(const QString &userId, const QString &text,
                            const QString &subject) override;
    int SendChatMessage(const QString &userId, const QString &text) override;
    QString FetchFriendList(const QString &listId) override;
    bool SaveFriendList(const QString &listId, const QString &name,
                        const QStringList &memberIds) override;
    QStringList FriendNames() override;
    QStringList FriendIds() override;
    void GiveUpSession() override;
};

// Winamp's window (X11), the "WMPSong" value of the settings, an MPRIS player (session D-Bus).
class DesktopMusic final : public MusicSources {
public:
    explicit DesktopMusic(OptionsStore &store) : m_store(store) {}
    TSongSources ReadSongs(const QString &lastSong) override;

private:
    OptionsStore &m_store;
};

}  // namespace parloo
