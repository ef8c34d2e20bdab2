#include "ui/main/QtSessionEvents.h"

#include "session/Session.h"
#include "ui/main/TForm1.h"

#include <QThread>

namespace parloo {

QtSessionEvents::QtSessionEvents(QObject *context, SessionEventSink *sink)
    : m_context(context), m_sink(sink)
{}

QtSessionEvents::~QtSessionEvents() { shutdown(); }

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
    if (m_state->closed || !m_context)
        return;
    SessionEventSink *sink = m_sink;
    const uint64_t attempt = Session.SignInAttempt.load();
    QMetaObject::invokeMethod(
        m_context,
        [state = m_state, sink, group, event, attempt] {
            if (!state->closed)
                sink->onSessionEvent(group, event, attempt);
        },
        Qt::QueuedConnection);
}

void QtSessionEvents::typingNotice(uint32_t low, uint32_t high)
{
    if (m_state->closed || !m_context)
        return;
    SessionEventSink *sink = m_sink;
    QMetaObject::invokeMethod(
        m_context,
        [state = m_state, sink, low, high] {
            if (!state->closed)
                sink->onTyping(low, high);
        },
        Qt::QueuedConnection);
}

void QtSessionEvents::MessageArrived(std::unique_ptr<TMSg> msg)
{
    QObject *context = m_context;
    if (m_state->closed || !context)
        return;  // msg goes here
    if (QThread::currentThread() == context->thread()) {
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
    const bool queued = QMetaObject::invokeMethod(
        context,
        [state = m_state, sink, call] {
            std::unique_ptr<TMSg> m = std::move(call->msg);
            if (!state->closed && m)
                sink->onMessageArrived(std::move(m));
            {
                std::lock_guard lock(state->mutex);
                call->done = true;
            }
            state->cv.notify_all();
        },
        Qt::QueuedConnection);
    if (!queued)
        return;
    std::unique_lock lock(m_state->mutex);
    ++m_state->waiting;
    m_state->cv.wait(lock, [&] { return call->done || m_state->closed; });
    --m_state->waiting;
}

bool QtSessionEvents::callOnUi(const std::function<void()> &f)
{
    QObject *context = m_context;
    if (m_state->closed || !context)
        return false;
    if (QThread::currentThread() == context->thread()) {
        f();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    const bool queued = QMetaObject::invokeMethod(
        context,
        [state = m_state, f, done] {
            if (!state->closed)
                f();
            {
                std::lock_guard lock(state->mutex);
                *done = true;
            }
            state->cv.notify_all();
        },
        Qt::QueuedConnection);
    if (!queued)
        return false;
    std::unique_lock lock(m_state->mutex);
    ++m_state->waiting;
    m_state->cv.wait(lock, [&] { return *done || m_state->closed; });
    --m_state->waiting;
    return *done;
}

void QtSessionEvents::ownPictureLoaded(const QImage &picture)
{
    if (m_state->closed || !m_context)
        return;
    SessionEventSink *sink = m_sink;
    QMetaObject::invokeMethod(
        m_context,
        [state = m_state, sink, picture] {
            if (!state->closed)
                sink->onOwnPicture(picture);
        },
        Qt::QueuedConnection);
}

void QtSessionEvents::bannerWorkerDue()
{
    if (m_state->closed || !m_context)
        return;
    SessionEventSink *sink = m_sink;
    QMetaObject::invokeMethod(
        m_context,
        [state = m_state, sink] {
            if (!state->closed)
                sink->onBannerWorkerDue();
        },
        Qt::QueuedConnection);
}

bool QtSessionEvents::showOwnHistoryMessage(std::unique_ptr<TMSg> msg)
{
    bool shown = false;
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
