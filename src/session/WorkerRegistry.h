#pragma once
// The core's worker threads: a registry that keeps every std::thread until it is joined, and
// the stop signal that wakes every interruptible wait at once.
#include <chrono>
#include <functional>

namespace parloo {

// Starts a thread kept in the registry; finished threads are joined on the next start or by
// JoinAllWorkers.
void StartWorker(std::function<void()> body);
// Joins every worker that has already returned (never blocks on a running one).
void ReapWorkers();
// Stops everything (sets StopRequested and CancelSignIn, closes the connections), joins
// every worker and forgets the messages shown. Called before the process exits; must not be
// called from a worker.
void JoinAllWorkers();
// True while a started worker has not returned yet.
bool AnyWorkerRunning();

// Wakes every interruptible wait (call after setting StopRequested or CancelSignIn).
void WakeWaiters();
// Waits up to the duration; returns early (false) when StopRequested is set.
bool WaitUnlessStopped(std::chrono::milliseconds duration);
// A pause of a back-off: as WaitUnlessStopped, but it also ends early (true) at EndPauses.
bool PauseUnlessStopped(std::chrono::milliseconds duration);
// The network came back or the machine woke up: every pause ends now.
void EndPauses();
// Waits until the predicate holds (re-checked on every WakeWaiters and at least every
// `step`); `pump` runs between checks (the interface's event processing).
void WaitUntil(const std::function<bool()> &pred, const std::function<void()> &pump = {},
               std::chrono::milliseconds step = std::chrono::milliseconds(20));

// Wakes waiters after a run flag changed.
void SetChannelRunning(bool running);
void SetBuddyPollRunning(bool running);

// The role of the calling thread, as set by the worker bodies.
enum class WorkerRole { Interface, SignIn, Channel, BuddyList, Other };
WorkerRole CurrentWorkerRole();
void SetCurrentWorkerRole(WorkerRole role);

// True on a thread the registry started (a worker), false on the interface thread and on any
// thread of the front-end's own.
bool IsWorkerThread();

}  // namespace parloo
