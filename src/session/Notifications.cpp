/*
 * Gives each named notification its printable name by a linear scan over a fixed table of the
 * Notify constants.
 */
#include "session/Notifications.h"

namespace parloo {

const char *NotificationName(Notification n)
{
    struct Row {
        Notification code;
        const char *name;
    };
    static constexpr Row rows[] = {
        {Notify::SignInFailed, "SignInFailed"},
        {Notify::SignedIn, "SignedIn"},
        {Notify::SessionLost, "SessionLost"},
        {Notify::SessionExpired, "SessionExpired"},
        {Notify::SignInCancelled, "SignInCancelled"},
        {Notify::NoConnection, "NoConnection"},
        {Notify::NoContacts, "NoContacts"},
        {Notify::WrongPassword, "WrongPassword"},
        {Notify::ConfirmComputer, "ConfirmComputer"},
        {Notify::BuddyListReady, "BuddyListReady"},
        {Notify::BuddyListChanged, "BuddyListChanged"},
        {Notify::MessagesMissed, "MessagesMissed"},
        {Notify::BannerReady, "BannerReady"},
        {Notify::SignOutNow, "SignOutNow"},
    };
    for (const Row &r : rows)
        if (r.code == n)
            return r.name;
    // A group and event pair that is not in the table gets the empty string.
    return "";
}

}  // namespace parloo
