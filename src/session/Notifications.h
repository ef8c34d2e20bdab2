#pragma once
// Numbered notifications from the workers to the front-end. The numbers are the window
// messages of the desktop client; the front-ends deliver them as queued calls on their own
// loop, so the codes stay what the rest of the program and its tests speak.

namespace parloo {

// Window message numbers used between threads and windows.
namespace WindowMessage {
constexpr int Typing = 6;  // channel worker -> conversation window
constexpr int OpenConversation = 4;  // pop-up -> main window
constexpr int Progress = 500;  // composer progress; emoticon picked
constexpr int CloseActivePage = 1525;  // conversation window closes its active page
constexpr int TrayCallback = 1025;  // tray icon -> host form
constexpr int SessionEvent = 1224;  // workers -> main window (group, event)
constexpr int StartupResult = 4025;  // start-up worker -> host form
}  // namespace WindowMessage

// Groups of message 1224 (wParam).
enum NotifyGroup : int {
    GroupSignIn = 1,
    GroupBuddyList = 2,
    GroupMessage = 3,
    GroupBanner = 5,
    GroupComposer = 7,
};

struct Notification {
    int group;
    int event;
    friend constexpr bool operator==(Notification, Notification) = default;
};

namespace Notify {
constexpr Notification SignInFailed{GroupSignIn, 0};
constexpr Notification SignedIn{GroupSignIn, 1};
constexpr Notification SessionLost{GroupSignIn, 2};
constexpr Notification SessionExpired{GroupSignIn, 3};
constexpr Notification SignInCancelled{GroupSignIn, 4};
constexpr Notification NoConnection{GroupSignIn, 5};
constexpr Notification NoContacts{GroupSignIn, 6};
constexpr Notification WrongPassword{GroupSignIn, 7};
constexpr Notification ConfirmComputer{GroupSignIn, 8};
constexpr Notification BuddyListReady{GroupBuddyList, 0};
constexpr Notification BuddyListChanged{GroupBuddyList, 1};
// The channel skipped events and what it skipped could not all be read back: messages may be
// missing, and the user is told so.
constexpr Notification MessagesMissed{GroupMessage, 0};
constexpr Notification BannerReady{GroupBanner, 0};
constexpr Notification SignOutNow{GroupComposer, 0};
}  // namespace Notify

// One number per notification, for a switch over the named constants.
constexpr int NotificationCode(Notification n) { return n.group * 100 + n.event; }

// The name of a notification as the CLI and logs print it ("SignedIn", ...); empty if unknown.
const char *NotificationName(Notification n);

}  // namespace parloo
