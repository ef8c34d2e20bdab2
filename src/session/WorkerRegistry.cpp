/*
 * Runs background workers on their own threads, listed with a shared done flag and joined once
 * finished. A single condition variable under g_waitLock serves every wait: worker ends, running
 * flags, stop requests and EndPauses all notify it, and each wait re-checks its own condition.
 */
#include "session/WorkerRegistry.h"

#include "session/Http.h"
#include "session/Session.h"

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace parloo {

namespace {

struct Worker {
    std::thread thread;
    // Shared with the thread's lambda, so the flag outlives whichever of the entry and the thread
    // ends first.
    std::shared_ptr<std::atomic<bool>> done;
};

std::mutex g_registryLock;
std::list<Worker> g_workers;

std::mutex g_waitLock;
std::condition_variable g_waitCv;

thread_local WorkerRole t_role = WorkerRole::Interface;
thread_local bool t_isWorker = false;

// Takes the finished workers out of the registry; the caller joins them without the lock.
std::list<Worker> takeFinished()
{
    std::list<Worker> finished;
    std::lock_guard lock(g_registryLock);
    for (auto it = g_workers.begin(); it != g_workers.end();) {
        if (it->done->load()) {
            auto next = std::next(it);
            finished.splice(finished.end(), g_workers, it);
            it = next;
        } else {
            ++it;
        }
    }
    return finished;
}

void joinList(std::list<Worker> &list)
{
    for (Worker &w : list)
        if (w.thread.joinable() && w.thread.get_id() != std::this_thread::get_id())
            w.thread.join();
        else if (w.thread.joinable())
            w.thread.detach();  // a worker reaping itself: it is returning already
}

}  // namespace

WorkerRole CurrentWorkerRole() { return t_role; }
void SetCurrentWorkerRole(WorkerRole role) { t_role = role; }
bool IsWorkerThread() { return t_isWorker; }

void WakeWaiters()
{
    // Notifying under the lock means a waiter that has just checked its condition cannot miss the
    // change, since it holds the lock until it sleeps.
    std::lock_guard lock(g_waitLock);
    g_waitCv.notify_all();
}

void SetChannelRunning(bool running)
{
    Session.ChannelRunning = running;
    WakeWaiters();
}

void SetBuddyPollRunning(bool running)
{
    Session.BuddyPollRunning = running;
    WakeWaiters();
}

void StartWorker(std::function<void()> body)
{
    // Reaping first bounds the list to running workers plus any that finished since.
    ReapWorkers();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(g_registryLock);
    g_workers.push_back(Worker{std::thread([body = std::move(body), done] {
                                   t_isWorker = true;
                                   body();
                                   // Set only after the body returns; waking then lets
                                   // JoinAllWorkers and WaitUntil re-check at once.
                                   done->store(true);
                                   WakeWaiters();
                               }),
                               done});
}

void ReapWorkers()
{
    std::list<Worker> finished = takeFinished();
    joinList(finished);
}

bool AnyWorkerRunning()
{
    std::lock_guard lock(g_registryLock);
    for (const Worker &w : g_workers)
        if (!w.done->load())
            return true;
    return false;
}

void JoinAllWorkers()
{
    Session.CancelSignIn = true;
    Session.StopRequested = true;
    WakeWaiters();
    CloseConnections();
    // Workers may start others while being joined, so the registry is swapped out until a swap
    // finds it empty.
    for (;;) {
        std::list<Worker> all;
        {
            std::lock_guard lock(g_registryLock);
            all.swap(g_workers);
        }
        if (all.empty())
            break;
        // A worker may still start a short request after the close above; close again so
        // that nothing waits out a time-out.
        for (Worker &w : all) {
            while (!w.done->load()) {
                CloseConnections();
                std::unique_lock lock(g_waitLock);
                g_waitCv.wait_for(lock, std::chrono::milliseconds(50),
                                  [&] { return w.done->load(); });
            }
        }
        joinList(all);
    }
    // The run's sessions are over: a sign-in after this starts with nothing shown.
    Session.Shown.clear();
}

namespace {
// A generation count: a pause ends early once it differs from the value seen at the pause's start.
uint64_t g_networkBack = 0;  // guarded by g_waitLock
}  // namespace

bool PauseUnlessStopped(std::chrono::milliseconds duration)
{
    std::unique_lock lock(g_waitLock);
    const uint64_t before = g_networkBack;
    g_waitCv.wait_for(lock, duration,
                      [&] { return Session.StopRequested.load() || g_networkBack != before; });
    // True also when EndPauses cut the pause short. A 30 s pause ended after 2 s returns true at 2
    // s unless a stop was requested.
    return !Session.StopRequested;
}

void EndPauses()
{
    std::lock_guard lock(g_waitLock);
    ++g_networkBack;
    g_waitCv.notify_all();
}

bool WaitUnlessStopped(std::chrono::milliseconds duration)
{
    std::unique_lock lock(g_waitLock);
    // wait_for returns the predicate's value, so this is true after the full wait and false once a
    // stop is requested; EndPauses does not shorten it.
    return !g_waitCv.wait_for(lock, duration, [] { return Session.StopRequested.load(); });
}

void WaitUntil(const std::function<bool()> &pred, const std::function<void()> &pump,
               std::chrono::milliseconds step)
{
    for (;;) {
        if (pred())
            return;
        if (pump)
            pump();
        std::unique_lock lock(g_waitLock);
        // pred runs under g_waitLock here, so it must not take that lock. pump runs without the
        // lock after each step that ends with pred still false.
        if (g_waitCv.wait_for(lock, step, pred))
            return;
    }
}

}  // namespace parloo
