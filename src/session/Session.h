#pragma once
// The one signed-in session: credentials, page tokens, the channel's coordinates, the run
// flags of the workers, the two long-lived HTTP clients and the lists the workers fill.
#include "session/SessionEvents.h"
#include "session/ShownMessages.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace parloo {

class HttpClient;

struct TSession {
    QString Email;
    QString Password;
    QString UserId;
    QString PostFormId;
    QString FbDtsg;
    QString UserName;
    QString FirstName;
    QString PictureUrl;
    QString LogoutTarget;
    QString ChannelName;
    QString ChannelPage;
    QString HomePage;
    QString BuddyInfo;

    std::atomic<bool> HistoryLoading{false};
    std::atomic<bool> CancelSignIn{false};
    std::atomic<bool> StopRequested{false};
    std::atomic<bool> ChannelRunning{false};
    std::atomic<bool> BuddyPollRunning{false};
    std::atomic<int32_t> ReconnectCount{0};
    // Friend lists shown in this session: set from the ShowGroup preference when a sign-in
    // starts, cleared by the buddy-list worker when an answer carries none.
    std::atomic<bool> GroupsShown{false};
    // Counts the starts of the sign-in worker; a notice carries the value current when it was
    // posted, so the front-end can tell a late notice of an earlier attempt.
    std::atomic<uint64_t> SignInAttempt{0};

    // The channel's sequence number named by the sign-in's reconnect answer (-1: none): a
    // first poll sent further on than this skipped events.
    std::atomic<qint64> SignInSeq{-1};
    // The messages handed to the front-end, kept across the sign-ins of one account.
    ShownMessages Shown;

    // Target of every notification; set by the front-end before the first sign-in.
    SessionEvents *MainWindow = nullptr;

    // The session and channel clients. Shared so that a worker inside a request keeps its
    // client alive even when sign-out lets go of the session's reference.
    std::shared_ptr<HttpClient> SessionHttp;
    std::shared_ptr<HttpClient> ChannelHttp;

    QStringList BuddyList;
    QStringList SignOnTimes;
    QStringList FriendNames;
    QStringList FriendPictures;

    // Workers write the texts and lists above while the interface reads them: every access
    // from two threads goes through this lock (held briefly, never across a request).
    mutable std::recursive_mutex DataLock;
};

extern TSession Session;

// The three re-entrant locks of the session.
extern std::recursive_mutex HttpLock;  // SessionHttp and its request, for a whole request
extern std::recursive_mutex ConversationLock;  // conversation pages while a message is shown
extern std::recursive_mutex ChatLogLock;  // chat log files

}  // namespace parloo
