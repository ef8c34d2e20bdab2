#pragma once
// The windows' background work: a blocking request runs on a thread of its own, and what
// follows it runs later on the interface thread as a continuation. Nothing here waits on the
// interface thread, so a window never freezes and no event loop is ever nested. Every thread
// started here is joined by joinAll() (or the destructor). Results reach the interface thread
// through a mailbox, so what a thread computed is handed over under a lock.
#include "platform/ThreadMailbox.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace parloo {

class TaskRunner {
public:
    // Create the runner on the interface thread: continuations run on it.
    TaskRunner() = default;
    TaskRunner(const TaskRunner &) = delete;
    TaskRunner &operator=(const TaskRunner &) = delete;
    ~TaskRunner() { joinAll(); }

    // Runs work on a thread; then done(result) on the interface thread, unless the context is
    // gone or the runner was stopped meanwhile. The runner may outlive the context: the work
    // must name only what outlives the runner (services), never the window itself.
    template <class R>
    void run(QObject *context, std::function<R()> work, std::function<void(R)> done)
    {
        start([this, ctx = QPointer<QObject>(context), work = std::move(work),
               done = std::move(done)] {
            R result = work();
            deliver(ctx, [done, result = std::move(result)] { done(result); });
        });
    }
    void run(QObject *context, std::function<void()> work, std::function<void()> done)
    {
        start([this, ctx = QPointer<QObject>(context), work = std::move(work),
               done = std::move(done)] {
            work();
            deliver(ctx, done);
        });
    }
    // Work that nothing follows.
    void run(std::function<void()> work) { start(std::move(work)); }

    // True while some work has not returned.
    bool busy();
    // From now on no continuation runs and no new work starts (the application is ending);
    // work still running is joined by joinAll.
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }
    // Joins every thread started, those started while it joins included. whileWaiting, when
    // given, runs every 50 ms while some work has not returned (the exit ends the requests that
    // work starts meanwhile, such as a retry).
    void joinAll(const std::function<void()> &whileWaiting = {});

private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void start(std::function<void()> body);
    // From the work's thread: the guard is only looked at on the interface thread.
    void deliver(QPointer<QObject> context, std::function<void()> continuation);

    ThreadMailbox m_mailbox;
    std::mutex m_mutex;
    std::condition_variable m_finished;  // a job's finished flag was set (under m_mutex)
    std::list<Job> m_jobs;
    std::atomic<bool> m_stopped{false};
};

}  // namespace parloo
