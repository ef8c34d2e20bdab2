#pragma once
// What the main window needs from the rest of the program, one small interface per capability,
// so that the window can be driven by the real core or by a test's fakes.
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace parloo {

struct TMSg;

// Standard message boxes; Yes/No answers true for Yes.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual bool askYesNo(const QString &caption, const QString &text,
                          bool withAppIcon = false) = 0;
    virtual void inform(const QString &caption, const QString &text) = 0;
};

// The session's workers and requests. Blocking calls here are only ever made off the
// interface thread (see TaskRunner).
class SessionControl {
public:
    virtual ~SessionControl() = default;
    virtual void StartSignInWorker() = 0;
    virtual void StartBuddyListWorker() = 0;
    virtual void StartChannelWorker() = 0;
    virtual void CloseConnections() = 0;
    virtual void SignOut() = 0;  // blocking (a request)
    virtual QString LookUpPublicAddress() = 0;  // blocking
    virtual void PostToWall(const QString &userId, const QString &text) = 0;  // blocking
    virtual void ShareLink(const QString &link) = 0;  // blocking
    // Blocking; replays the recent conversations of the home page through MessageArrived.
    virtual void FetchRecentConversations(const QString &homePage) = 0;
    virtual void ReportError(const QString &code, const QString &language) = 0;  // background
    virtual void StartBannerWorker() = 0;
    // Asks every worker to stop and waits for all of them (application end).
    virtual void StopAndJoinWorkers() = 0;
};

// The settings store operations the main window uses.
class MainSettings {
public:
    virtual ~MainSettings() = default;
    virtual void SaveOptions() = 0;
    virtual bool NeedsPromotionQuestion(const QString &email) = 0;
    virtual void StorePromotionAnswer(const QString &email, bool answer) = 0;
    virtual bool WasAnnouncedToday(const QString &email) = 0;
    virtual void MarkAnnouncedToday(const QString &email) = 0;
    virtual void LoadMainWindowSize(int &width, int &height) = 0;
    virtual void SaveMainWindowSize(int width, int height) = 0;
};

// The conversation window as the dispatcher and the buddy tree drive it. Pages are named by
// the buddy's user id.
class ConversationView {
public:
    virtual ~ConversationView() = default;
    // True when the page exists afterwards (created when there was none).
    virtual bool OpenConversationPage(const QString &userId, const QString &statusLine) = 0;
    virtual void SetPagePresence(const QString &userId, bool online) = 0;
    virtual void SetPageCaption(const QString &userId, const QString &caption) = 0;
    virtual void EnableSaveConversation(const QString &userId) = 0;
    virtual bool HasDisplay(const QString &userId) = 0;
    virtual QString DisplayBody(const QString &userId) = 0;
    virtual void AppendMessage(const QString &userId, const QString &fromName, const QString &text,
                               const QString &time, bool scroll, bool noLog) = 0;
    virtual bool IsActivePage(const QString &userId) = 0;
    virtual void ActivatePage(const QString &userId) = 0;
    virtual void SetPageIcon(const QString &userId, int image) = 0;
    virtual void SetFormattingEnabled(bool disabled, const QString &userId) = 0;
    virtual QString ActivePageCaption() = 0;
    virtual void SetWindowCaption(const QString &caption) = 0;
    // Shows the window when hidden; with raise, also restores it and brings it to the front.
    virtual void ShowWindow(bool raise) = 0;
    virtual bool IsShowingNotMinimized() = 0;
    virtual bool HasFocus() = 0;
    virtual QWidget *window() = 0;
    virtual void ClearStatusText() = 0;
    virtual void ClearChattingStatusPosted() = 0;
    virtual void CloseAllPages() = 0;  // sign-out: no active display, window closed, pages gone
    virtual void TypingNotice(uint32_t low, uint32_t high) = 0;
    virtual void FocusInput() = 0;
    // Shows the chat log of that buddy (its log file under the data folder) in the log window.
    virtual void ShowChatHistory(const QString &buddyId, const QString &caption) = 0;
    virtual void Minimize() = 0;
};

// Attention: pop-ups, sounds, the taskbar flash and the tray icon.
class Alerts {
public:
    virtual ~Alerts() = default;
    virtual void ShowPresencePopup(const QString &name, const QString &userId, bool online) = 0;
    virtual void PlaySoundFile(const QString &path) = 0;
    virtual void FlashConversation(QWidget *window) = 0;
    virtual void SetTrayIcon(int image) = 0;  // 0 signed out, 1 signed in
    virtual void SetTraySignOutEnabled(bool enabled) = 0;
    virtual void ResetPopupStack() = 0;  // PopupStackOffset := 0
};

}  // namespace parloo

namespace parloo {

// Buddy-list helpers of the protocol that the tree reads.
class BuddyLookup {
public:
    virtual ~BuddyLookup() = default;
    // The name of a user id in the last buddy-list answer (BuddyInfo); empty when absent.
    virtual QString BuddyNameFromInfo(const QString &userId, const QString &info) = 0;
    // Refreshes the sign-on stamp of a friend in SignOnTimes (a buddy came online).
    virtual void MarkSignOn(const QString &name) = 0;
};

}  // namespace parloo
