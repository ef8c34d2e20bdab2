// The conversation window against parloo-sim: a message typed in the window reaches the
// buddy with its markup, and a buddy's message shows in the page and in the chat log.
#include "ChatFixture.h"
#include "e2e/protocol/SessionFixture.h"

#include "conversation/ChatLog.h"
#include "platform/ThreadMailbox.h"
#include "protocol/Sending.h"
#include "protocol/Workers.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

namespace parloo::test {

namespace {

// Forwards each call to the real protocol, so a send travels through the signed-in session to the
// simulator.
class ProtocolService : public ConversationService {
public:
    int SendChatMessage(const QString &to, const QString &text) override
    {
        return parloo::SendChatMessage(to, text);
    }
    bool ClearHistory(const QString &id) override { return parloo::ClearHistory(id); }
    void EndSessionAfterFailedSends() override
    {
        // Ends the session as lost, which is what the window asks for after repeated failed sends.
        EndSession(Notify::SessionLost, WorkerRole::Other);
    }
    QImage BuddyPicture(const QString &) override { return {}; }
};

// Plays the dispatcher's part for received messages: the page is opened and the message
// rendered on the interface thread.
class WindowFrontEnd : public SessionEvents {
public:
    WindowFrontEnd(Recorder &rec, TChatDlg &window) : m_rec(rec), m_window(window) {}
    // Events go to SessionFixture's recorder, so its waits for session events still work.
    void post(int group, int event) override { m_rec.post(group, event); }
    void ownPictureLoaded(const QImage &) override {}
    void bannerWorkerDue() override {}
    bool showOwnHistoryMessage(std::unique_ptr<TMSg>) override { return false; }
    void typingNotice(uint32_t low, uint32_t high) override
    {
        TChatDlg *window = &m_window;
        // The notice passes through the mailbox to run on the interface thread, the thread the
        // window belongs to.
        m_mailbox.post([window, low, high] { TChatDlg::PostTypingNotice(window, low, high); });
    }
    void MessageArrived(std::unique_ptr<TMSg> msg) override
    {
        // Nothing is shown once the session is stopping.
        if (Session.StopRequested)
            return;
        // Copied out of the message, because the owning pointer ends with this call while the
        // lambda runs later.
        TMSg m = *msg;
        TChatDlg *window = &m_window;
        m_mailbox.post([window, m] {
            TConversationPage *page = window->OpenConversationPage(
                m.FromId, m.FromName + QStringLiteral("  is online."));
            window->SetPageCaption(page, m.FromName);
            // Enables the save link, as the first message of a conversation does.
            page->Label1->setEnabled(true);
            window->Renderer().AppendMessage(*page->WebBrowser1, m.FromId, m.FromName, m.Text,
                                             m.Time, m.IsLive, m.IsHistory);
        });
    }

private:
    Recorder &m_rec;
    TChatDlg &m_window;
    ThreadMailbox m_mailbox;
};

class ChatWindowE2E : public SessionFixture {
protected:
    // SessionFixture's setup comes first. Session.MainWindow is then pointed at the front end, so
    // received messages and typing notices reach this window.
    void SetUp() override
    {
        SessionFixture::SetUp();
        Options = TOption{};
        Options.IsSoundMessage = false;
        ASSERT_TRUE(m_data.isValid());
        ChatRendering rendering;
        rendering.env.dataFolder = m_data.path();
        window = std::make_unique<TChatDlg>(service, host, settings, prompts, runner, sounds,
                                            rendering, spelling);
        front = std::make_unique<WindowFrontEnd>(rec, *window);
        Session.MainWindow = front.get();
    }
    void TearDown() override
    {
        // Workers are joined before the window goes, so none of them calls into the window while
        // it is being destroyed.
        JoinAllWorkers();
        window.reset();
        SessionFixture::TearDown();
    }

    ProtocolService service;
    FakeHost host;
    FakeSettings settings;
    FakePrompts prompts;
    RecordedSounds sounds;
    TaskRunner runner;  // outlives the window
    // With an empty folder list no dictionary is found, so spelling stays off.
    SpellChecker spelling{{}, QString()};  // no dictionary: off
    QTemporaryDir m_data;
    std::unique_ptr<TChatDlg> window;
    std::unique_ptr<WindowFrontEnd> front;
};

}  // namespace

TEST_F(ChatWindowE2E, TypedMessageReachesTheBuddyAndHisMessageShowsInThePage)
{
    signInFully();
    QString buddy;
    // Any online id other than the user's own will do; the last one listed is taken.
    for (const QString &id : sim.onlineIds())
        if (id != me.id)
            buddy = id;
    ASSERT_FALSE(buddy.isEmpty());

    TConversationPage *page =
        window->OpenConversationPage(buddy, QStringLiteral("Buddy  is online."));
    window->SetPageCaption(page, QStringLiteral("Buddy"));
    // Bold is on only while hi is typed. The sent text is expected to carry the bold run as  *hi*
    // with a blank on each side, so with  there <3 typed after it the text reads  *hi*  there <3,
    // with the emoticon code left as typed.
    page->btnBold->click();
    QTest::keyClicks(page->RichEdit1, QStringLiteral("hi"));
    page->btnBold->click();
    QTest::keyClicks(page->RichEdit1, QStringLiteral(" there <3"));
    QTest::keyClick(page->RichEdit1, Qt::Key_Return);
    ASSERT_TRUE(
        WaitFor([&] { return window->StatusText() == QStringLiteral("Message sent."); }, 10000))
        << window->StatusText().toStdString();
    // The simulator records each message it receives; the newest is the one just sent.
    const QList<sim::Action> sent = sim.actions(QStringLiteral("message"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().field(QStringLiteral("to")), buddy);
    EXPECT_EQ(sent.last().field(QStringLiteral("text")), QStringLiteral(" *hi*  there <3"));

    // The reply comes back through the session to WindowFrontEnd::MessageArrived, which opens the
    // page and appends the message on the interface thread.
    ASSERT_TRUE(sim.injectMessage(buddy, me.id, QStringLiteral("reply from the buddy")));
    ASSERT_TRUE(WaitFor(
        [&] {
            return page->WebBrowser1->GetDisplayBody().contains(
                QStringLiteral("reply from the buddy"));
        },
        10000));
    EXPECT_TRUE(page->WebBrowser1->toPlainText().contains(QStringLiteral("reply from the buddy")));

    QFile log(window->ChatLogPathOf(buddy));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = DecodeLogBytes(log.readAll());
    // In the log the bold run is kept as HTML markup, not as the asterisks the buddy received.
    EXPECT_TRUE(logged.contains(QStringLiteral("<B><prev>hi</prev></B>"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("reply from the buddy")));
}

}  // namespace parloo::test
