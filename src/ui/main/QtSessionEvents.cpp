/*
 * Carries session events from worker threads to the interface thread through a mailbox. The sink
 * forwards each one to the main window, the session or the conversation view. Fire-and-forget
 * events go through queue. MessageArrived and callOnUi make the worker wait until the posted call
 * has run or shutdown has closed the shared state, which each posted call captures. Once that
 * state is closed, new events are dropped, queued calls skip their work, and waiting workers are
 * released.
 */
#include "ui/main/QtSessionEvents.h"

#include "session/Session.h"
#include "ui/main/TForm1.h"

#include <QThread>

namespace parloo {

QtSessionEvents::QtSessionEvents(SessionEventSink *sink) : m_sink(sink) {}

QtSessionEvents::~QtSessionEvents() { shutdown(); }

// closed is set under the mutex and then every waiter is woken, so blocked workers return even if
// their call never runs. The destructor calls this too.
void QtSessionEvents::shutdown()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
    }
    m_state->cv.notify_all();
}

int QtSessionEvents::waitingWorkers() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->waiting;
}

void QtSessionEvents::post(int group, int event)
{
    SessionEventSink *sink = m_sink;
    // Stamps the event with the sign-in attempt current when it is posted, so the receiver can
    // tell which attempt it belongs to.
    const uint64_t attempt = Session.SignInAttempt.load();
    queue([sink, group, event, attempt] { sink->onSessionEvent(group, event, attempt); });
}

void QtSessionEvents::typingNotice(uint32_t low, uint32_t high)
{
    SessionEventSink *sink = m_sink;
    queue([sink, low, high] { sink->onTyping(low, high); });
}

void QtSessionEvents::queue(std::function<void()> f)
{
    // closed is checked both here and when the call runs, since shutdown can come in between.
    if (m_state->closed)
        return;
    m_mailbox.post([state = m_state, f = std::move(f)] {
        if (!state->closed)
            f();
    });
}

void QtSessionEvents::MessageArrived(std::unique_ptr<TMSg> msg)
{
    if (m_state->closed)
        return;  // msg goes here
    // On the mailbox thread the call is made directly; waiting there would block the very thread
    // that must run the posted call.
    if (QThread::currentThread() == m_mailbox.thread()) {
        m_sink->onMessageArrived(std::move(msg));
        return;
    }
    // The call owns the record until it has run or is dropped, so it is disposed of on every
    // path; the worker waits for it unless the application is ending.
    struct Call {
        std::unique_ptr<TMSg> msg;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    call->msg = std::move(msg);
    SessionEventSink *sink = m_sink;
    m_mailbox.post([state = m_state, sink, call] {
        // The message is taken out first, so it is disposed of whether it is shown or skipped.
        std::unique_ptr<TMSg> m = std::move(call->msg);
        if (!state->closed && m)
            sink->onMessageArrived(std::move(m));
        {
            std::lock_guard lock(state->mutex);
            call->done = true;
        }
        state->cv.notify_all();
    });
    std::unique_lock lock(m_state->mutex);
    ++m_state->waiting;
    // waiting counts the workers blocked here, which waitingWorkers reports.
    m_state->cv.wait(lock, [&] { return call->done || m_state->closed; });
    --m_state->waiting;
}

bool QtSessionEvents::callOnUi(const std::function<void()> &f)
{
    if (m_state->closed)
        return false;
    if (QThread::currentThread() == m_mailbox.thread()) {
        f();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    m_mailbox.post([state = m_state, f, done] {
        if (!state->closed)
            f();
        {
            std::lock_guard lock(state->mutex);
            *done = true;
        }
        state->cv.notify_all();
    });
    std::unique_lock lock(m_state->mutex);
    ++m_state->waiting;
    m_state->cv.wait(lock, [&] { return *done || m_state->closed; });
    --m_state->waiting;
    // True once the posted call has run, even if it skipped f because the state was closed; false
    // when shutdown released the wait first.
    return *done;
}

void QtSessionEvents::ownPictureLoaded(const QImage &picture)
{
    SessionEventSink *sink = m_sink;
    queue([sink, picture] { sink->onOwnPicture(picture); });
}

void QtSessionEvents::bannerWorkerDue()
{
    SessionEventSink *sink = m_sink;
    queue([sink] { sink->onBannerWorkerDue(); });
}

bool QtSessionEvents::showOwnHistoryMessage(std::unique_ptr<TMSg> msg)
{
    bool shown = false;
    // The message sits in a shared holder so it is moved out only if the call runs. shown stays
    // false when it does not.
    auto holder = std::make_shared<std::unique_ptr<TMSg>>(std::move(msg));
    SessionEventSink *sink = m_sink;
    callOnUi([&shown, sink, holder] { shown = sink->onOwnHistoryMessage(std::move(*holder)); });
    return shown;
}

void MainWindowSink::onOwnPicture(const QImage &picture) { m_window.SetProfilePicture(picture); }

void MainWindowSink::onBannerWorkerDue() { m_session.StartBannerWorker(); }

bool MainWindowSink::onOwnHistoryMessage(std::unique_ptr<TMSg> msg)
{
    return m_window.ShowOwnHistoryMessage(std::move(msg));
}

void MainWindowSink::onSessionEvent(int group, int event, uint64_t attempt)
{
    m_window.WMSessionEvent(group, event, attempt);
}

void MainWindowSink::onMessageArrived(std::unique_ptr<TMSg> msg)
{
    m_window.MessageArrived(std::move(msg));
}

void MainWindowSink::onTyping(uint32_t low, uint32_t high)
{
    m_conversations.TypingNotice(low, high);
}

}  // namespace parloo
