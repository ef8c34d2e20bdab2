/*
 * Runs blocking work on threads that it owns. Every started thread is kept in m_threads until
 * joinAll joins it. Waits spin a nested event loop that polls a predicate on a timer, so the
 * interface keeps handling events.
 */
#include "ui/main/TaskRunner.h"

#include <QEventLoop>
#include <QTimer>

namespace parloo {

TaskRunner::~TaskRunner() { joinAll(); }

void TaskRunner::start(std::function<void()> work, std::shared_ptr<std::atomic<bool>> done)
{
    std::lock_guard lock(m_mutex);
    // The done flag is set only after work returns, so a waiter sees completion only once all of
    // the work has finished.
    m_threads.emplace_back([work = std::move(work), done] {
        work();
        *done = true;
    });
}

bool TaskRunner::runAndWait(std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    start(std::move(work), done);
    // The flag is polled every 10 ms.
    return waitUntil([done] { return done->load(); }, 10);
}

void TaskRunner::runDetachedFromUi(std::function<void()> work)
{
    start(std::move(work), std::make_shared<std::atomic<bool>>(false));
}

bool TaskRunner::waitUntil(const std::function<bool()> &pred, int intervalMs)
{
    if (pred())
        return true;
    if (m_abandon)
        return false;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(intervalMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (pred() || m_abandon)
            loop.quit();
    });
    timer.start();
    loop.exec();
    return pred();
}

void TaskRunner::joinAll()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // The threads are swapped out under the lock and joined outside it, so a worker that
        // starts another task does not deadlock. Threads started during the joins wait for the
        // next joinAll.
        threads.swap(m_threads);
    }
    for (auto &t : threads)
        if (t.joinable())
            t.join();
}

}  // namespace parloo
