/*
 * Gives the conversation window a fake for each outside part it talks to, and a gtest fixture that
 * builds a TChatDlg on them. Each fake records what it is asked and answers from fields a test
 * sets. FakeService answers sends from a queue of scripted results, and can hold a send inside
 * SendChatMessage behind a gate so a test can watch the window while that send waits.
 * ChatWindowTest resets the global Options and Session in SetUp before the window is built, and
 * TearDown reopens the gate before destroying the window. WaitFor keeps events flowing while a
 * test waits for work that finishes through posted events or the task runner.
 */
#pragma once
// Fakes for what the conversation window needs, and a fixture holding a window built on them.
#include "conversation/Emoticons.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/common/SpellChecker.h"
#include "ui/common/TaskRunner.h"
#include "ui/conversation/ChatWindow.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationPage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace parloo::test {

// Processes events until the condition holds or five seconds have passed.
inline bool WaitFor(const std::function<bool()> &condition, int ms = 5000)
{
    // Counts from the call: the default of 5000 ms is the five seconds above, and the end-to-end
    // tests pass 10000.
    QDeadlineTimer deadline(ms);
    // The condition is tried before any event is processed, so a condition that already holds
    // returns true at once, even with a zero deadline.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Each pass handles pending events for at most 10 ms, so posted notices, finished tasks
        // and queued signals reach the window between checks of the condition.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class FakeService : public ConversationService {
public:
    struct Sent {
        QString to;
        QString text;
    };

    // Records each call under the mutex and answers from the scripted queue. The message is
    // recorded even when the answer is a failure, so a failed send and its retry show as two
    // entries.
    int SendChatMessage(const QString &to, const QString &text) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // While the gate is closed the call waits here with the mutex released, so SetGate,
        // SentMessages and the other locked members can still run from the test's thread.
        m_gateCv.wait(lock, [this] { return m_gateOpen; });
        m_sent.push_back({to, text});
        // With nothing scripted a send answers 1. In these tests 0 is a failed send and 2 a buddy
        // no longer online.
        if (m_results.empty())
            return 1;
        const int r = m_results.front();
        m_results.pop_front();
        return r;
    }
    bool ClearHistory(const QString &id) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cleared.push_back(id);
        return true;
    }
    // Counted without the mutex; the counter is atomic so that a test's WaitFor can read it while
    // sends are running.
    void EndSessionAfterFailedSends() override { ++m_endSessions; }
    QImage BuddyPicture(const QString &) override { return {}; }

    // Results of the next SendChatMessage calls (1 when none is left).
    void Script(std::initializer_list<int> results)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Appends, so several Script calls queue their results in call order.
        m_results.insert(m_results.end(), results);
    }
    void SetGate(bool open)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_gateOpen = open;
        }
        // Notified after the lock is dropped; opening the gate wakes every send waiting on it.
        m_gateCv.notify_all();
    }
    // Returns a copy taken under the lock, so the test reads a consistent list while a send may
    // still be recording.
    std::vector<Sent> SentMessages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    QStringList Cleared()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cleared;
    }
    int EndSessions() const { return m_endSessions; }

private:
    std::mutex m_mutex;
    std::condition_variable m_gateCv;
    bool m_gateOpen = true;
    std::deque<int> m_results;
    std::vector<Sent> m_sent;
    QStringList m_cleared;
    std::atomic<int> m_endSessions{0};
};

class FakeHost : public ConversationHost {
public:
    bool IsSignedIn() const override { return signedIn; }
    // Records the id, then runs the test's callback, which lets a test grey the page as the buddy
    // tree would.
    void MoveBuddyOffline(const QString &id) override
    {
        movedOffline << id;
        if (onMoveOffline)
            onMoveOffline(id);
    }
    void PostStatus(const QString &text) override { statuses << text; }
    void MinimizeMainWindow() override { ++minimized; }
    void FlashConversation(QWidget *) override { ++flashes; }
    void PageReadChanged(const QString &id) override { readChanged << id; }
    QStringList readChanged;

    bool signedIn = true;
    QStringList movedOffline;
    // What the buddy tree does with the move (it sets the page's presence).
    std::function<void(const QString &)> onMoveOffline;
    QStringList statuses;
    int minimized = 0;
    int flashes = 0;
};

class FakeSettings : public ChatWindowSettings {
public:
    // Hands back the fields; a 0 side means no remembered size, as the window-size test shows.
    void LoadChatWindowSize(int &w, int &h) override
    {
        w = width;
        h = height;
    }
    // Stores what the window saves, so a test can see that a resize wrote the new size back.
    void SaveChatWindowSize(int w, int h) override
    {
        width = w;
        height = h;
    }
    int width = 0;
    int height = 0;
};

// Sounds of received messages, recorded (no audio device offscreen).
struct RecordedSounds : SoundPlayer {
    QStringList played;
    void play(const QString &path) override { played << path; }
};

class FakePrompts : public ConversationPrompts {
public:
    // Keeps every question asked and answers with the answer field, which is yes by default.
    bool AskYesNo(QWidget *, const QString &text) override
    {
        questions << text;
        return answer;
    }
    QString AskSavePath(QWidget *) override { return savePath; }
    void Inform(QWidget *, const QString &text) override { notices << text; }

    bool answer = true;
    QString savePath;
    QStringList questions;
    QStringList notices;
};

class ChatWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Options is global: it is reset so no test sees another's settings, and message sounds
        // are switched off.
        Options = TOption{};
        Options.IsSoundMessage = false;
        {
            // The session fields are set under DataLock. The user id 100 is the own id that the
            // typing-notice test expects to be ignored.
            std::lock_guard<std::recursive_mutex> lock(Session.DataLock);
            Session.UserId = QStringLiteral("100");
            Session.UserName = QStringLiteral("Me");
            Session.HomePage.clear();
        }
        // The clear link does nothing while history is loading, so each test starts with this flag
        // false.
        Session.HistoryLoading = false;
        // The temporary folder is the data folder where the window writes its chat logs.
        ASSERT_TRUE(m_data.isValid());
        ChatRendering rendering;
        rendering.env.dataFolder = m_data.path();
        rendering.env.emoticonFolderUrl =
            EmoticonFolderUrl(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        // Built last, from members declared before it. Because it is declared last, the window is
        // also destroyed before every fake it refers to.
        window = std::make_unique<TChatDlg>(service, host, settings, prompts, runner, sounds,
                                            rendering, spelling);
    }
    void TearDown() override
    {
        // Reopened first, so that no send is left waiting on the closed gate while the window is
        // destroyed.
        service.SetGate(true);
        window.reset();
        // Reset again so that changed options do not carry over into tests that run without this
        // fixture.
        Options = TOption{};
    }

    // A page for an online buddy, captioned with the name.
    TConversationPage *OpenOnline(const QString &id, const QString &name)
    {
        // The status text has two blanks after the name, the same form as the offline text Bob  is
        // offline. that SetPagePresence writes.
        TConversationPage *page =
            window->OpenConversationPage(id, name + QStringLiteral("  is online."));
        window->SetPageCaption(page, name);
        return page;
    }
    // Types the text and presses Enter; waits until the send is over.
    void Send(TConversationPage *page, const QString &text);

    FakeService service;
    FakeHost host;
    FakeSettings settings;
    FakePrompts prompts;
    RecordedSounds sounds;
    TaskRunner runner;  // outlives the window
    // Off unless a test switches it on: the system's dictionaries, no personal words.
    SpellChecker spelling{SystemDictionaryFolders(), QString()};
    QTemporaryDir m_data;
    std::unique_ptr<TChatDlg> window;
};

}  // namespace parloo::test
