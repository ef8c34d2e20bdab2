/*
 * Stops the session's workers, waits for them to leave and signs out. Both functions set
 * StopRequested, wake waiters and close connections before waiting, and pass WaitUntil a callable
 * that closes connections again and pumps the interface.
 */
#include "protocol/Workers.h"

#include "protocol/SignIn.h"
#include "session/Http.h"
#include "session/Session.h"

namespace parloo {

void SignOutFromInterface(const std::function<void()> &pump)
{
    Session.StopRequested = true;
    WakeWaiters();
    CloseConnections();
    WaitUntil(
        [] {
            // Unlike EndSession, this wait also covers a sign-in still in progress.
            if (Session.ChannelRunning || Session.BuddyPollRunning || SignInRunning())
                return false;
            return true;
        },
        [&] {
            // Something may have started a request just after the first close.
            CloseConnections();
            if (pump)
                pump();
        });
    SignOut();
}

bool EndSession(Notification why, WorkerRole self, const std::function<void()> &pump)
{
    if (Session.StopRequested.exchange(true))
        return false;  // the session is already ending through another path
    WakeWaiters();
    CloseConnections();
    WaitUntil(
        [self] {
            // The caller's own role counts as gone, since it cannot leave while it is inside this
            // call.
            const bool channelOut = self == WorkerRole::Channel || !Session.ChannelRunning;
            const bool buddyOut = self == WorkerRole::BuddyList || !Session.BuddyPollRunning;
            return channelOut && buddyOut;
        },
        [&] {
            CloseConnections();
            if (pump)
                pump();
        });
    SignOut();
    // The caller's own running flag is cleared only after SignOut has returned.
    if (self == WorkerRole::Channel)
        SetChannelRunning(false);
    if (self == WorkerRole::BuddyList)
        SetBuddyPollRunning(false);  // it only returns from here on
    if (Session.MainWindow)
        Session.MainWindow->post(why);
    return true;
}

}  // namespace parloo
