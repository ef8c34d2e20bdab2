#include "ui/common/TaskRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace parloo;
using namespace std::chrono_literals;

// The exit joins the windows' work while it closes every connection again and again: work that
// starts a request after a close (a retry, the next friend of the composer) is nudged as long as
// it runs, work started while joining included.
TEST(TaskRunner, JoiningNudgesTheWorkUntilItReturns)
{
    TaskRunner runner;
    std::mutex m;
    std::condition_variable cv;
    int nudges = 0;
    // Returns once a nudge comes after the call, as a request made after a close ends at the
    // next close; false after a deadline far beyond the nudges' pace.
    auto waitForNudge = [&] {
        std::unique_lock l(m);
        const int seen = nudges;
        return cv.wait_for(l, 10s, [&] { return nudges > seen; });
    };
    std::atomic<int> ended{0};
    runner.run([&] {
        ended += waitForNudge();
        ended += waitForNudge();
        runner.run([&] { ended += waitForNudge(); });
    });
    runner.run([&] { ended += waitForNudge(); });
    runner.joinAll([&] {
        {
            std::lock_guard l(m);
            ++nudges;
        }
        cv.notify_all();
    });
    EXPECT_EQ(ended.load(), 4);
    EXPECT_FALSE(runner.busy());
}
