#pragma once
// What the main window needs from the rest of the program, one small interface per capability,
// so that the window can be driven by the real core or by a test's fakes.
#include "settings/OptionsStore.h"
#include "ui/common/CommonServices.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QTime;
class QWidget;

namespace parloo {

struct TMSg;

// The clock and the one-shot timer of the automatic sign-in retries.
class RetryTimer {
public:
    virtual ~RetryTimer() = default;
    // The time of day now (the line of the next attempt names one).
    virtual QTime Now() = 0;
    // Runs `due` once on the interface thread after `ms`, unless `context` is gone by then.
    virtual void Start(int ms, QObject *context, std::function<void()> due) = 0;
};

// The wall clock and Qt's timers.
class QtRetryTimer final : public RetryTimer {
public:
    QTime Now() override;
    void Start(int ms, QObject *context, std::function<void()> due) override;
};

// The session's workers and requests. Blocking calls here are only ever made off the
// interface thread (through the TaskRunner).
class SessionControl {
public:
    virtual ~SessionControl() = default;
    virtual void StartSignInWorker() = 0;
    virtual void StartBuddyListWorker() = 0;
    virtual void StartChannelWorker() = 0;
    virtual void CloseConnections() = 0;
    // Blocking: stops the workers, ends a request in progress at once (again and again until
    // both workers have left), then signs out.
    virtual void SignOutFromInterface() = 0;
    virtual QString LookUpPublicAddress() = 0;  // blocking
    virtual void PostToWall(const QString &userId, const QString &text) = 0;  // blocking
    virtual void ShareLink(const QString &link) = 0;  // blocking
    // Blocking; replays the recent conversations of the home page through MessageArrived.
    virtual void FetchRecentConversations(const QString &homePage) = 0;
    virtual void ReportError(const QString &code, const QString &language) = 0;  // background
    virtual void StartBannerWorker() = 0;
    // The sign-in attempt whose notices are current (counts the starts of the sign-in worker).
    virtual uint64_t SignInAttempt() = 0;
};

// The settings store operations the main window uses.
class MainSettings {
public:
    virtual ~MainSettings() = default;
    virtual void SaveOptions() = 0;
    // The signed-in account's own view settings (SortList, ShowGroup, HideOffline).
    virtual void LoadAccountView() = 0;
    virtual bool NeedsPromotionQuestion(const QString &email) = 0;
    virtual void StorePromotionAnswer(const QString &email, bool answer) = 0;
    virtual bool WasAnnouncedToday(const QString &email) = 0;
    virtual void MarkAnnouncedToday(const QString &email) = 0;
    virtual void LoadMainWindowSize(int &width, int &height) = 0;
    virtual void SaveMainWindowSize(int width, int height) = 0;
    // With "Remember" on: whether the desktop's keyring keeps the account's password.
    virtual PasswordNotKept AccountPasswordKept() = 0;
};

// What the main window's menus and links open in other windows, and what it asks of the
// program around it.
class MainCommands {
public:
    virtual ~MainCommands() = default;
    virtual void ShowPreferences() = 0;  // Option1
    virtual void ShowHelp() = 0;  // Help2
    virtual void CheckForUpdate() = 0;  // Checkforupdate1
    virtual void OpenHomePage() = 0;  // Homepage1
    virtual void ShowAbout() = 0;  // About1
    virtual void Recommend() = 0;  // RecommendParlooForFaceBook1
    virtual void WriteToWall() = 0;  // Writetouserswall1
    virtual void SendMail() = 0;  // Sendmail1
    virtual void EditGroup() = 0;  // EditGroup1
    virtual void MultiMail() = 0;  // lbSendMail
    virtual void MultiWall() = 0;  // lbSendWall
    // Opens a page of the chat service's web site (path from "/") in the browser.
    virtual void OpenServicePage(const QString &path) = 0;
    // Sign-out with the message composer at work: false stops the sign-out here.
    virtual bool ComposerAllowsSignOut() = 0;
    // Applies CurrentLang to every window and records it as AppliedLang (sign-out with a
    // language change pending); false, with nothing recorded, when the file could not be read.
    virtual bool ApplyLanguageEverywhere() = 0;
    // The banner picture and its hint prepared by the banner worker; false when none.
    virtual bool TakeBanner(QImage &picture, QString &hint) = 0;
    // The banner picture was clicked (advImgClick): its link opens when it is http or https.
    virtual void BannerClicked() = 0;
    // Ends the application (the host form closes).
    virtual void CloseHost() = 0;
};

// Whether a conversation page waits unread: the buddy tree tells a screen reader so.
class UnreadPages {
public:
    virtual ~UnreadPages() = default;
    virtual bool HasUnreadPage(const QString &userId) = 0;
};

// The conversation window as the dispatcher and the buddy tree drive it. Pages are named by
// the buddy's user id.
class ConversationView : public UnreadPages {
public:
    // True when the page exists afterwards (created when there was none).
    virtual bool OpenConversationPage(const QString &userId, const QString &statusLine) = 0;
    virtual void SetPagePresence(const QString &userId, bool online) = 0;
    virtual void SetPageCaption(const QString &userId, const QString &caption) = 0;
    virtual void EnableSaveConversation(const QString &userId) = 0;
    virtual bool HasDisplay(const QString &userId) = 0;
    virtual QString DisplayBody(const QString &userId) = 0;
    virtual void AppendMessage(const QString &userId, const QString &fromName, const QString &text,
                               const QString &time, bool scroll, bool noLog) = 0;
    // A received message of a buddy who has no page and can get none (too many are open):
    // logged as AppendMessage would, and the user told so.
    virtual void LogWithoutPage(const QString &userId, const QString &fromName, const QString &text,
                                const QString &time) = 0;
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
    // Sign-out: every page closed as the user would close it (chat logs auto-cleared when the
    // preference says so), no active display, the window closed.
    virtual void CloseAllPages() = 0;
    virtual void TypingNotice(uint32_t low, uint32_t high) = 0;
    virtual void FocusInput() = 0;
    // Shows the chat log of that buddy (its log file under the data folder) in the log window.
    virtual void ShowChatHistory(const QString &buddyId, const QString &caption) = 0;
    virtual void Minimize() = 0;
};

}  // namespace parloo

namespace parloo {

// Buddy-list helpers of the protocol that the tree reads.
class BuddyLookup {
public:
    virtual ~BuddyLookup() = default;
    // The name of a user id in the last buddy-list answer (BuddyInfo); empty when absent.
    virtual QString BuddyNameFromInfo(const QString &userId, const QString &info) = 0;
    // Refreshes the sign-on stamps of friends in SignOnTimes (buddies came online), all of
    // one poll at once.
    virtual void MarkSignOn(const QStringList &names) = 0;
};

}  // namespace parloo
