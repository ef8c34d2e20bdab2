#pragma once
// The one procedure by which a session ends (four entry points: the interface, the channel
// worker, repeated send failures, the buddy-list worker), and the starts of the session's
// workers.
#include "session/Notifications.h"
#include "session/WorkerRegistry.h"

#include <functional>

namespace parloo {

// Entry point 1, from the interface: stop the workers, end a request in progress at once,
// wait for both workers (pumping the interface's messages meanwhile so a worker inside
// MessageArrived can finish), then sign out. Posts nothing.
void SignOutFromInterface(const std::function<void()> &pump = {});

// Entry points 2 to 4: a worker (or the interface after repeated send failures) gives the
// session up. Only the first caller of a session does the work; a session already ending
// (StopRequested set) makes this a no-op that returns false. Otherwise: stop, end the other
// side's request at once, wait until the other workers have left (never the caller itself),
// sign out, post the notification, return true.
bool EndSession(Notification why, WorkerRole self, const std::function<void()> &pump = {});

// Starts the session's workers (each body in Protocol.cpp files).
void StartSignInWorker();
void StartBuddyListWorker();
void StartChannelWorker();

}  // namespace parloo
