#pragma once
// Runs the interface's blocking requests (address lookup, announcements, history replay,
// sign-out) on worker threads while the interface keeps processing its events, so the windows
// never freeze. Every thread started here is joined by joinAll() (or the destructor).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace parloo {

class TaskRunner {
public:
    TaskRunner() = default;
    TaskRunner(const TaskRunner &) = delete;
    TaskRunner &operator=(const TaskRunner &) = delete;
    ~TaskRunner();

    // Runs work on a thread and processes interface events until it has finished. Returns
    // false when the wait was given up because the application is ending (the thread is still
    // joined later by joinAll).
    bool runAndWait(std::function<void()> work);
    // Starts work on a thread and returns at once.
    void runDetachedFromUi(std::function<void()> work);
    // Processes interface events until pred() holds, checking every intervalMs; false when
    // given up because the application is ending.
    bool waitUntil(const std::function<bool()> &pred, int intervalMs = 100);

    // Makes every wait return; later waits return at once.
    void abandonWaits() { m_abandon = true; }
    bool abandoned() const { return m_abandon; }
    void joinAll();

private:
    void start(std::function<void()> work, std::shared_ptr<std::atomic<bool>> done);

    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_abandon{false};
};

}  // namespace parloo
