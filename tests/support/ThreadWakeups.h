#pragma once
// How often a thread of this process wakes up, from its voluntary context switches in /proc
// (one for every time it goes to sleep again): a test shows with it that a waiting thread
// sleeps through its wait instead of waking to look around.
#include <chrono>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace parloo::test {

inline pid_t CurrentThreadId() { return gettid(); }

// A line of the thread's status ("voluntary_ctxt_switches:", "State:"); empty when the thread
// is gone.
inline std::string ThreadStatus(pid_t tid, const std::string &key)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    return {};
}

// The thread's sleeps so far; -1 when the thread is gone.
inline long ThreadSleeps(pid_t tid)
{
    const std::string count = ThreadStatus(tid, "voluntary_ctxt_switches:");
    return count.empty() ? -1 : std::stol(count);
}

// Waits until the thread has reached its wait: asleep, and its sleeps unchanged for `quiet`
// (the set-up of a wait, a connection for one, may wake it once or twice at first). False when
// that did not happen before the deadline or the thread is gone.
inline bool WaitUntilAsleep(pid_t tid, std::chrono::milliseconds quiet = std::chrono::milliseconds(200),
                            std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    long last = ThreadSleeps(tid);
    auto stillSince = std::chrono::steady_clock::now();
    while (last >= 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const long now = ThreadSleeps(tid);
        const bool asleep = ThreadStatus(tid, "State:").find('S') != std::string::npos;
        if (now != last || !asleep) {
            last = now;
            stillSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - stillSince >= quiet) {
            return true;
        }
    }
    return false;
}

// The thread's wake-ups while it is watched for `watch`, once it has reached its wait; -1 when
// the thread is gone. A thread that never settles is watched all the same: its wake-ups show.
// The time is an observation, not a deadline.
inline long WakeupsWhileWatched(pid_t tid, std::chrono::milliseconds watch)
{
    WaitUntilAsleep(tid);
    const long before = ThreadSleeps(tid);
    std::this_thread::sleep_for(watch);
    const long after = ThreadSleeps(tid);
    return before < 0 || after < 0 ? -1 : after - before;
}

}  // namespace parloo::test
