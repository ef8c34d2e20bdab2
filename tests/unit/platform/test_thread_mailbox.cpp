// The mailbox that hands calls to another thread: order, the thread calls run on, and calls
// left waiting when it goes.
#include "platform/ThreadMailbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace parloo {
namespace {

struct App {
    int argc = 1;
    char name[8] = "mailbox";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

TEST(ThreadMailbox, CallsFromManyThreadsRunOnItsThreadInTheOrderEachPostedThem)
{
    App app;
    ThreadMailbox box;
    constexpr int kThreads = 4, kCalls = 200;
    // Touched only by the calls, which must all run on this thread.
    std::vector<std::pair<int, int>> ran;
    bool allOnThisThread = true;
    const std::thread::id here = std::this_thread::get_id();

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i)
                box.post([&, t, i, payload = std::vector<int>(8, i)] {
                    allOnThisThread = allOnThisThread && std::this_thread::get_id() == here &&
                                      payload.back() == i;
                    ran.emplace_back(t, i);
                });
        });
    QDeadlineTimer deadline(20000);
    while (ran.size() < size_t(kThreads * kCalls) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (std::thread &p : producers)
        p.join();

    ASSERT_EQ(ran.size(), size_t(kThreads * kCalls));
    EXPECT_TRUE(allOnThisThread);
    std::vector<int> next(kThreads, 0);
    for (const auto &[t, i] : ran)
        EXPECT_EQ(i, next[t]++) << "thread " << t;
}

TEST(ThreadMailbox, ACallStillWaitingWhenTheMailboxGoesIsDroppedWithoutRunning)
{
    App app;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    bool ran = false;
    {
        ThreadMailbox box;
        std::thread([&box, token = std::move(token), &ran]() mutable {
            box.post([token, &ran] { ran = true; });
        }).join();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());  // what the call captured is released with it
}

}  // namespace
}  // namespace parloo
