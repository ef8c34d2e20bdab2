#pragma once
// Runs blocking requests of a window on worker threads and hands each answer back to the
// window on the interface thread, so the window never waits for the network.
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace parloo {

class BackgroundRunner {
public:
    // Answers are delivered as queued calls on the context's thread; none arrives after the
    // context is destroyed. The runner must be destroyed before the context's QObject part.
    explicit BackgroundRunner(QObject *context) : m_context(context) {}
    BackgroundRunner(const BackgroundRunner &) = delete;
    BackgroundRunner &operator=(const BackgroundRunner &) = delete;
    // Waits for the requests still running (their answers are dropped).
    ~BackgroundRunner() { JoinAll(); }

    template <class R>
    void Run(std::function<R()> work, std::function<void(R)> done)
    {
        // The runner is a member of its context and joins before the context is gone, so the
        // context outlives every worker.
        Start([work = std::move(work), done = std::move(done), ctx = m_context]() {
            R result = work();
            QMetaObject::invokeMethod(
                ctx, [done, result]() { done(result); }, Qt::QueuedConnection);
        });
    }

    // Work whose completion nobody waits for.
    void Run(std::function<void()> work) { Start(std::move(work)); }

    // True while a request has not returned.
    bool Busy()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &job : m_jobs)
            if (!job.finished->load())
                return true;
        return false;
    }

    void JoinAll()
    {
        std::vector<Job> jobs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            jobs.swap(m_jobs);
        }
        for (auto &job : jobs)
            if (job.thread.joinable())
                job.thread.join();
    }

private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void Start(std::function<void()> body)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Reap();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        m_jobs.push_back(Job{std::thread([body = std::move(body), finished]() {
                                 body();
                                 finished->store(true);
                             }),
                             finished});
    }

    void Reap()
    {
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            if (it->finished->load()) {
                it->thread.join();
                it = m_jobs.erase(it);
            } else {
                ++it;
            }
        }
    }

    QObject *m_context;
    std::mutex m_mutex;
    std::vector<Job> m_jobs;
};

}  // namespace parloo
