#pragma once
// The core's worker threads: a registry that keeps every std::thread until it is joined, the
// stop signal that wakes every interruptible wait at once, and the one procedure by which a
// session ends (four entry points: the interface, the channel worker, repeated send failures,
// the buddy-list worker).
#include "session/Notifications.h"

#include <chrono>
#include <functional>

namespace parloo {

// Starts a thread kept in the registry; finished threads are joined on the next start or by
// JoinAllWorkers.
void StartWorker(std::function<void()> body);
// Joins every worker that has already returned (never blocks on a running one).
void ReapWorkers();
// Stops everything (sets StopRequested and CancelSignIn, closes the connections) and joins
// every worker. Called before the process exits; must not be called from a worker.
void JoinAllWorkers();
// True while a started worker has not returned yet.
bool AnyWorkerRunning();

// Wakes every interruptible wait (call after setting StopRequested or CancelSignIn).
void WakeWaiters();
// Waits up to the duration; returns early (false) when StopRequested is set.
bool WaitUnlessStopped(std::chrono::milliseconds duration);
// Waits until the predicate holds (re-checked on every WakeWaiters and at least every
// `step`); `pump` runs between checks (the interface's event processing).
void WaitUntil(const std::function<bool()> &pred, const std::function<void()> &pump = {},
               std::chrono::milliseconds step = std::chrono::milliseconds(20));

// Wakes waiters after a run flag changed.
void SetChannelRunning(bool running);
void SetBuddyPollRunning(bool running);

// Entry point 1, from the interface: stop the workers, end a request in progress at once,
// wait for both workers (pumping the interface's messages meanwhile so a worker inside
// MessageArrived can finish), then sign out. Posts nothing.
void SignOutFromInterface(const std::function<void()> &pump = {});

// Entry points 2 to 4: a worker (or the interface after repeated send failures) gives the
// session up. Only the first caller of a session does the work; a session already ending
// (StopRequested set) makes this a no-op that returns false. Otherwise: stop, end the other
// side's request at once, wait until the other workers have left (never the caller itself),
// sign out, post the notification, return true.
enum class WorkerRole { Interface, SignIn, Channel, BuddyList, Other };
bool EndSession(Notification why, WorkerRole self, const std::function<void()> &pump = {});

// The role of the calling thread, as set by the worker bodies.
WorkerRole CurrentWorkerRole();
void SetCurrentWorkerRole(WorkerRole role);

// Starts the session's workers (each body in Protocol.cpp files).
void StartSignInWorker();
void StartBuddyListWorker();
void StartChannelWorker();

}  // namespace parloo
