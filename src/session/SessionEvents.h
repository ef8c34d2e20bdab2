#pragma once
// What the core needs from its front-end (the main window, or the CLI's loop): the one
// interface through which workers report. Workers never touch windows.
#include "session/Notifications.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

namespace parloo {

// One chat event: created by the channel worker or the history fetch, handed to the
// front-end by MessageArrived, which owns it from then on.
struct TMSg {
    uint8_t Reserved = 0;
    QString ToId;  // recipient (conversation history only)
    QString Reserved2;  // never set
    QString FromId;  // sender's numeric user id, decimal text
    QString FromName;  // sender's display name, JSON escapes decoded, one line, capped (CapName)
    QString Text;  // JSON escapes decoded; line breaks as LF CR
    QString Time;  // milliseconds since 1970-01-01 UTC, decimal text
    bool IsLive = false;
    bool IsHistory = false;
    // The service's own time of the message (ms), the same in the channel and in the
    // conversation's history, whatever clientTime says: what a message seen twice is known by.
    qint64 ServiceTime = 0;
};

class SessionEvents {
public:
    virtual ~SessionEvents() = default;

    // Message 1224: queued for the front-end's loop; returns at once, from any thread.
    virtual void post(int group, int event) = 0;
    void post(Notification n) { post(n.group, n.event); }

    // Synchronous: returns when the front-end has shown the message. The receiver owns the
    // record and disposes of it on every path (unique_ptr makes that automatic). Called from
    // the interface thread itself (history replay), it is a direct call.
    virtual void MessageArrived(std::unique_ptr<TMSg> msg) = 0;

    // Message 6 to the conversation window: a buddy is typing. The id arrives as the two
    // halves of the 64-bit user id (low in wParam, high in lParam).
    virtual void typingNotice(uint32_t low, uint32_t high) = 0;

    // The account's own profile picture, decoded on the sign-in worker (any thread).
    virtual void ownPictureLoaded(const QImage &picture) = 0;

    // The first sign-in of the run that knows the public address has begun: time for the
    // front-end to start its banner worker (any thread; at most once a run).
    virtual void bannerWorkerDue() = 0;

    // Conversation history replay (interface thread or the worker that replays): one of the
    // user's own earlier messages to msg->ToId (text already decoded), shown in that buddy's
    // conversation as history and not written to the chat log again. The receiver owns the
    // record. False when it could not be shown: the replay stops.
    virtual bool showOwnHistoryMessage(std::unique_ptr<TMSg> msg) = 0;
};

}  // namespace parloo
