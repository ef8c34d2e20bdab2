#pragma once
// Hands calls from any thread to the thread a mailbox lives on. A call, with everything it
// captured, travels through a queue of ours guarded by a std::mutex, and Qt's event queue
// carries only a wake-up without data. So every hand-over is ordered by a lock that thread
// checkers see (Qt's own locks are invisible to them), and calls run one per wake-up, in the
// order they were posted, exactly like queued calls.
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace parloo {

class ThreadMailbox final : public QObject {
    Q_OBJECT
public:
    // Calls run on the thread that creates the mailbox (or the one it is moved to).
    explicit ThreadMailbox(QObject *parent = nullptr) : QObject(parent) {}

    // From any thread, while the mailbox exists. A call still waiting when the mailbox is
    // destroyed is dropped without running.
    void post(std::function<void()> call);

    // Runs the oldest waiting call. Invoked by the wake-up that post() queues.
    Q_INVOKABLE void runNext();

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

}  // namespace parloo
