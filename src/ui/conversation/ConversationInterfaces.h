#pragma once
// What the conversation window needs from the rest of the program, one small interface per
// capability. The window owns none of these objects; they outlive it.
#include <QImage>
#include <QString>

class QWidget;

namespace parloo {

// Requests to the chat service. Every call here runs on a worker thread of the window, never
// on the interface thread, and may block for as long as the request takes.
class ConversationService {
public:
    virtual ~ConversationService() = default;
    // 0 failed, 1 sent, 2 the buddy is not online.
    virtual int SendChatMessage(const QString &to, const QString &text) = 0;
    virtual bool ClearHistory(const QString &buddyId) = 0;
    // Gives the session up after repeated failed sends: stop the workers, wait for the
    // buddy-list worker, sign out, mark the channel stopped and report SessionLost.
    virtual void EndSessionAfterFailedSends() = 0;
    // The buddy's profile picture; a null image when there is none.
    virtual QImage BuddyPicture(const QString &buddyId) = 0;
};

// What the window asks of the main window. Called on the interface thread.
class ConversationHost {
public:
    virtual ~ConversationHost() = default;
    // False while the main window shows its sign-in page.
    virtual bool IsSignedIn() const = 0;
    // Moves the buddy to the Offline group of the buddy tree, with its notice; the tree calls
    // TChatDlg::SetPagePresence in turn.
    virtual void MoveBuddyOffline(const QString &buddyId) = 0;
    // Posts a status update for the signed-in user.
    virtual void PostStatus(const QString &text) = 0;
    // Minimizes the main window when it is showing and not minimized.
    virtual void MinimizeMainWindow() = 0;
    // Draws attention to the conversation window (taskbar flash).
    virtual void FlashConversation(QWidget *window) = 0;
    // The buddy's page started or stopped waiting unread, or closed while it waited: the buddy
    // tree reads it anew.
    virtual void PageReadChanged(const QString &buddyId) = 0;
};

// The questions and notices the window shows; message boxes and file dialogs by default.
class ConversationPrompts {
public:
    virtual ~ConversationPrompts() = default;
    virtual bool AskYesNo(QWidget *parent, const QString &text) = 0;
    // Path chosen for saving a conversation; empty when cancelled.
    virtual QString AskSavePath(QWidget *parent) = 0;
    virtual void Inform(QWidget *parent, const QString &text) = 0;
};

}  // namespace parloo
