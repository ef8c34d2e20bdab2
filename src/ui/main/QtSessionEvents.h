#pragma once
// The core's SessionEvents delivered to the main window on the interface thread: posted
// notifications become queued calls, a received message a blocking queued call (a direct
// call when made from the interface thread itself, as the history replay may). Calls travel
// through a mailbox, so what a worker hands over is ordered by a lock.
#include "platform/ThreadMailbox.h"
#include "session/SessionEvents.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace parloo {

class TForm1;

// What the notifications are delivered to (the main window, or a test's recorder).
class SessionEventSink {
public:
    virtual ~SessionEventSink() = default;
    // attempt: the sign-in attempt current when the notice was posted.
    virtual void onSessionEvent(int group, int event, uint64_t attempt) = 0;
    virtual void onMessageArrived(std::unique_ptr<TMSg> msg) = 0;
    virtual void onTyping(uint32_t low, uint32_t high) = 0;
    virtual void onOwnPicture(const QImage &picture) = 0;
    virtual void onBannerWorkerDue() = 0;
    virtual bool onOwnHistoryMessage(std::unique_ptr<TMSg> msg) = 0;
};

class QtSessionEvents final : public SessionEvents {
public:
    // Created on the interface thread; sink: where calls go.
    explicit QtSessionEvents(SessionEventSink *sink);
    ~QtSessionEvents() override;

    using SessionEvents::post;
    void post(int group, int event) override;
    void MessageArrived(std::unique_ptr<TMSg> msg) override;
    void typingNotice(uint32_t low, uint32_t high) override;
    void ownPictureLoaded(const QImage &picture) override;
    void bannerWorkerDue() override;
    bool showOwnHistoryMessage(std::unique_ptr<TMSg> msg) override;

    // From now on nothing is delivered: a worker blocked in MessageArrived returns at once and
    // its record is disposed of. Called before the workers are joined at application end.
    void shutdown();

    // How many workers wait right now for a call to run on the interface thread. Counted under
    // the lock they wait on, so a worker counted here is inside its wait: the call's end or
    // shutdown() wakes it.
    int waitingWorkers() const;

private:
    // Runs f on the interface thread and waits for it (directly when already there); false
    // when it could not run because the application is ending.
    bool callOnUi(const std::function<void()> &f);
    // Queues f for the interface thread unless the application is ending.
    void queue(std::function<void()> f);

    // Shared with the queued calls, which may outlive this object.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::atomic<bool> closed{false};
        int waiting = 0;  // guarded by mutex
    };
    ThreadMailbox m_mailbox;
    SessionEventSink *m_sink;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class ConversationView;
class SessionControl;

// Forwards to the main window and the conversation window.
class MainWindowSink final : public SessionEventSink {
public:
    MainWindowSink(TForm1 &window, ConversationView &conversations, SessionControl &session)
        : m_window(window), m_conversations(conversations), m_session(session)
    {}
    void onSessionEvent(int group, int event, uint64_t attempt) override;
    void onMessageArrived(std::unique_ptr<TMSg> msg) override;
    void onTyping(uint32_t low, uint32_t high) override;
    void onOwnPicture(const QImage &picture) override;
    void onBannerWorkerDue() override;
    bool onOwnHistoryMessage(std::unique_ptr<TMSg> msg) override;

private:
    TForm1 &m_window;
    ConversationView &m_conversations;
    SessionControl &m_session;
};

}  // namespace parloo
