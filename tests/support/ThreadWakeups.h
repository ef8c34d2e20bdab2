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

// The thread's sleeps so far; -1 when the thread is gone.
inline long ThreadSleeps(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// The thread's wake-ups while it is watched for `watch`, after `settle` has let it reach its
// wait (the set-up of a wait, a connection for one, may wake it once or twice at first);
// -1 when the thread is gone. The time is an observation, not a deadline.
inline long WakeupsWhileWatched(pid_t tid, std::chrono::milliseconds watch,
                                std::chrono::milliseconds settle = std::chrono::milliseconds(500))
{
    std::this_thread::sleep_for(settle);
    const long before = ThreadSleeps(tid);
    std::this_thread::sleep_for(watch);
    const long after = ThreadSleeps(tid);
    return before < 0 || after < 0 ? -1 : after - before;
}

}  // namespace parloo::test
