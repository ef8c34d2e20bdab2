/*
 * Queues each posted call under a mutex and runs at most one per queued wake-up.
 */
#include "platform/ThreadMailbox.h"

namespace parloo {

void ThreadMailbox::post(std::function<void()> call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(this, "runNext", Qt::QueuedConnection);
}

void ThreadMailbox::runNext()
{
    std::function<void()> call;
    {
        std::lock_guard lock(m_mutex);
        if (m_calls.empty())
            return;
        call = std::move(m_calls.front());
        m_calls.pop_front();
    }
    // Runs outside the lock, so a call may post again without deadlocking.
    call();
}

}  // namespace parloo
