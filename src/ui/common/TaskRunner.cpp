/*
 * Starts each piece of work on a thread of its own and keeps it as a job whose shared finished
 * flag the thread sets under the mutex, then signals the condition variable. start reaps finished
 * jobs before adding one. deliver posts a continuation through the mailbox, guarded by the context
 * and the stop flag. busy scans the flags. joinAll swaps the list out and joins it, round after
 * round, so threads started while it waits are joined too.
 */
#include "ui/common/TaskRunner.h"

namespace parloo {

void TaskRunner::start(std::function<void()> body)
{
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return;
    // Joins and drops finished jobs first, so the list keeps only work still running. A join here
    // waits at most for the thread's last few steps.
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_jobs.push_back(Job{std::thread([this, body = std::move(body), finished] {
                             body();
                             {
                                 // The flag is set under the mutex, so a joinAll waiter that
                                 // checked it cannot miss the notification between its check and
                                 // its wait.
                                 std::lock_guard done(m_mutex);
                                 finished->store(true);
                             }
                             m_finished.notify_all();
                         }),
                         finished});
}

void TaskRunner::deliver(QPointer<QObject> context, std::function<void()> continuation)
{
    if (m_stopped)
        return;
    // The context may go before the call runs: the guard is checked on its own thread.
    m_mailbox.post([this, context = std::move(context), continuation = std::move(continuation)] {
        if (context && !m_stopped)
            continuation();
    });
}

bool TaskRunner::busy()
{
    std::lock_guard lock(m_mutex);
    for (const Job &job : m_jobs)
        if (!job.finished->load())
            return true;
    return false;
}

void TaskRunner::joinAll(const std::function<void()> &whileWaiting)
{
    for (;;) {
        std::list<Job> jobs;
        {
            std::lock_guard lock(m_mutex);
            // Swapping frees the mutex for the joins, so start can add jobs meanwhile. The outer
            // loop collects those until a swap finds the list empty.
            jobs.swap(m_jobs);
        }
        if (jobs.empty())
            return;
        for (Job &job : jobs) {
            if (whileWaiting) {
                std::unique_lock lock(m_mutex);
                while (!job.finished->load()) {
                    lock.unlock();
                    whileWaiting();
                    lock.lock();
                    // Wakes on the finished notice or after 50 ms, whichever comes first, so
                    // whileWaiting keeps running about every 50 ms.
                    m_finished.wait_for(lock, std::chrono::milliseconds(50),
                                        [&] { return job.finished->load(); });
                }
            }
            if (job.thread.joinable())
                job.thread.join();
        }
    }
}

}  // namespace parloo
