// The main window with its collaborators, wired as the program wires them, against parloo-sim:
// sign in with the demo account, see the buddy list, receive a message (a conversation page
// opens and the window is flashed), answer it, sign out while a channel request is held, and
// end with every worker joined.
#include "Simulator.h"
#include "support/SimEndpoints.h"
#include "ui/main/Fakes.h"

#include "app/ChatDlgAdapter.h"
#include "app/CoreAdapters.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "protocol/BuddyList.h"
#include "session/Endpoints.h"
#include "protocol/Workers.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "settings/OptionsStore.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationPage.h"
#include "ui/common/AlertCenter.h"
#include "ui/main/QtSessionEvents.h"
#include "ui/main/TForm1.h"
#include "ui/main/TaskRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace parloo::test {
namespace {

// The program's alert centre with every call recorded; sounds are only recorded (no audio
// device offscreen).
class RecordingAlerts final : public Alerts {
public:
    explicit RecordingAlerts(AlertCenter &real) : m_real(real) {}
    void ShowPresencePopup(const QString &name, const QString &id, bool online) override
    {
        popups << id + (online ? QStringLiteral("+") : QStringLiteral("-"));
        m_real.ShowPresencePopup(name, id, online);
    }
    void PlaySoundFile(const QString &path) override { sounds << path; }
    void FlashConversation(QWidget *window) override
    {
        flashed << window;
        m_real.FlashConversation(window);
    }
    void SetTrayIcon(int image) override
    {
        tray = image;
        m_real.SetTrayIcon(image);
    }
    void SetTraySignOutEnabled(bool enabled) override
    {
        traySignOut = enabled;
        m_real.SetTraySignOutEnabled(enabled);
    }
    void ResetPopupStack() override { m_real.ResetPopupStack(); }

    QStringList popups;
    QStringList sounds;
    QList<QWidget *> flashed;
    int tray = -1;
    bool traySignOut = false;

private:
    AlertCenter &m_real;
};

// Waits on the condition while processing the interface's events.
bool WaitUi(const std::function<bool()> &condition, int ms = 15000)
{
    return QTest::qWaitFor(condition, ms);
}

class MainWindowE2E : public ::testing::Test {
protected:
    MainWindowE2E() : sim(sim::World::demo()) {}

    void SetUp() override
    {
        // A held channel request lasts far longer than any wait below, so a sign-out or an exit
        // that finishes within those waits has ended the request instead of waiting it out.
        sim.setHoldTime(120s);
        sim.setBotDelays(50ms, 100ms);
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("data"))));
        SetEndpoints(parloo::testing::EndpointsFor(sim));
        SetBuddyPollTiming({50ms, 180000ms});
        me = sim.demoAccount();
        Session.StopRequested = false;
        Session.CancelSignIn = false;

        // The host form's creation, in its order, with the settings in memory.
        m_autostart = std::make_unique<AutostartEntry>(
            m_dir.filePath(QStringLiteral("autostart/parloo.desktop")),
            QStringLiteral("/usr/bin/parloo"));
        m_store = std::make_unique<OptionsStore>(m_registry, &m_credentials, *m_autostart,
                                                 DetectUserLocale());
        m_store->LoadOptions();
        Options.AppliedLang = Options.CurrentLang;
        Options.ShowDemographics = false;
        m_tray = std::make_unique<TrayIcon>(TrayIcon::Handlers{{}, {}, {}});
        m_center = std::make_unique<AlertCenter>(m_tray.get(), [this](uint32_t lo, uint32_t hi) {
            if (form)
                form->WMOpenConversation(lo, hi);
        });
        alerts = std::make_unique<RecordingAlerts>(*m_center);
        m_chatServices = std::make_unique<ChatServices>(*m_store, *alerts);
        ChatRendering rendering;
        rendering.env.dataFolder = m_dir.filePath(QStringLiteral("data"));
        rendering.sounds = m_chatServices.get();
        chat = std::make_unique<TChatDlg>(*m_chatServices, *m_chatServices, *m_chatServices,
                                          rendering);
        m_chatView = std::make_unique<ChatDlgView>(*chat);
        m_settings = std::make_unique<StoreSettings>(*m_store);

        // createMainWindow.
        MainWindowServices s{&m_session,   m_settings.get(), &boxes, m_chatView.get(),
                             alerts.get(), &m_lookup,        &tasks};
        MainWindowHooks hooks;
        hooks.closeHost = [this] { closeHost(); };
        hooks.dataFolder = m_dir.filePath(QStringLiteral("data"));
        form = std::make_unique<TForm1>(s, hooks);
        m_chatServices->setMainWindow(form.get());
        m_sink = std::make_unique<MainWindowSink>(
            form.get(), [this](uint32_t lo, uint32_t hi) { m_chatView->TypingNotice(lo, hi); });
        m_events = std::make_unique<QtSessionEvents>(form.get(), m_sink.get());
        Session.MainWindow = m_events.get();
        form->FormCreate();
        form->show();
    }

    void TearDown() override
    {
        closeHost();
        EXPECT_FALSE(AnyWorkerRunning());
        form.reset();
        chat.reset();
        sim.stop();
    }

    // The host form's FormClose: release a worker waiting in MessageArrived, stop and join
    // every worker before the objects they use go.
    void closeHost()
    {
        if (m_closed)
            return;
        m_closed = true;
        if (form)
            form->Tag = 10;
        tasks.abandonWaits();
        if (m_events)
            m_events->shutdown();
        Session.StopRequested = true;
        Session.CancelSignIn = true;
        JoinAllWorkers();
        tasks.joinAll();
        Session.MainWindow = nullptr;
    }

    // Types the demo account and presses "Sign in"; waits for the buddy page with the tree.
    void signIn()
    {
        form->txtEmail->setText(me.email);
        form->txtPassword->setText(me.password);
        QTest::mouseClick(form->btnSignin, Qt::LeftButton);
        ASSERT_TRUE(WaitUi([&] { return form->PageControl1->currentWidget() == form->TabSheet2; }))
            << form->lblLoginError->text().toStdString();
        ASSERT_TRUE(WaitUi([&] { return sim.isPollHeld(me.id); }));
    }

    QTreeWidgetItem *treeNode(const QString &id) const
    {
        for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
            if (BuddyTree::NodeId(*it) == id && BuddyTree::NodeImage(*it) <= 1)
                return *it;
        return nullptr;
    }

    // A friend shown online without a session of its own who does not answer by itself.
    sim::Account quietOnlineFriend() const
    {
        for (const sim::Account &a : sim.world().accounts)
            if (a.alwaysOnline && !a.bot && me.friends.contains(a.id))
                return a;
        return {};
    }

    sim::Simulator sim;
    sim::Account me;
    QTemporaryDir m_dir;
    MemoryRegistryStore m_registry;
    MemoryCredentialStore m_credentials;
    std::unique_ptr<AutostartEntry> m_autostart;
    std::unique_ptr<OptionsStore> m_store;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<AlertCenter> m_center;
    std::unique_ptr<RecordingAlerts> alerts;
    std::unique_ptr<ChatServices> m_chatServices;
    std::unique_ptr<TChatDlg> chat;
    std::unique_ptr<ChatDlgView> m_chatView;
    std::unique_ptr<StoreSettings> m_settings;
    CoreSession m_session;
    ProtocolLookup m_lookup;
    FakeBoxes boxes;  // answers No: no announcement on the wall
    TaskRunner tasks;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<MainWindowSink> m_sink;
    std::unique_ptr<QtSessionEvents> m_events;
    bool m_closed = false;
};

}  // namespace

TEST_F(MainWindowE2E, SignInChatAndSignOutDuringALongPoll)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_EQ(alerts->tray, 1);
    EXPECT_TRUE(alerts->traySignOut);
    EXPECT_TRUE(form->Signout1->isEnabled());

    // Every friend is in the tree, the ones the service shows online under Online.
    const QStringList online = sim.onlineIds();
    for (const QString &id : me.friends) {
        QTreeWidgetItem *node = treeNode(id);
        ASSERT_NE(node, nullptr) << id.toStdString();
        EXPECT_EQ(BuddyTree::NodeImage(node), online.contains(id) ? 0 : 1) << id.toStdString();
    }
    QTreeWidgetItem *onlineGroup = form->buddyTree()->onlineGroup();
    ASSERT_NE(onlineGroup, nullptr);
    EXPECT_TRUE(onlineGroup->text(0).endsWith(
        QStringLiteral("(%1)").arg(online.count() - online.contains(me.id))))
        << onlineGroup->text(0).toStdString();

    // A friend writes: the page opens with the message and the window is flashed.
    const sim::Account buddy = quietOnlineFriend();
    ASSERT_FALSE(buddy.id.isEmpty());
    form->activateWindow();
    ASSERT_TRUE(sim.injectMessage(buddy.id, me.id, QStringLiteral("Are you there?")));
    TConversationPage *page = nullptr;
    ASSERT_TRUE(WaitUi([&] {
        page = chat->FindPage(buddy.id);
        return page &&
               page->WebBrowser1->GetDisplayBody().contains(QStringLiteral("Are you there?"));
    }));
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(chat->PageCaption(page), buddy.name);
    ASSERT_FALSE(alerts->flashed.isEmpty());
    EXPECT_EQ(alerts->flashed.last(), chat.get());

    // The answer typed in the page reaches the friend.
    QTest::keyClicks(page->RichEdit1, QStringLiteral("Yes, here"));
    QTest::keyClick(page->RichEdit1, Qt::Key_Return);
    ASSERT_TRUE(WaitUi([&] {
        for (const sim::Action &a : sim.actions(QStringLiteral("message")))
            if (a.userId == me.id && a.field(QStringLiteral("to")) == buddy.id &&
                a.field(QStringLiteral("text")).contains(QStringLiteral("Yes, here")))
                return true;
        return false;
    })) << chat->StatusText().toStdString()
        << " | " << page->RichEdit1->toPlainText().toStdString() << " | "
        << sim.actions(QStringLiteral("message")).size();
    ASSERT_TRUE(WaitUi(
        [&] { return page->WebBrowser1->GetDisplayBody().contains(QStringLiteral("Yes, here")); }));

    // Sign out while the channel request is held: done long before the request would end.
    ASSERT_TRUE(WaitUi([&] { return sim.isPollHeld(me.id); }));
    std::atomic<bool> signedOut{false};
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, form.get(), [&] {
        form->Signout1Click();
        signedOut = true;
    });
    ASSERT_TRUE(WaitUi([&] { return signedOut.load(); }, 30000));
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(Session.ChannelRunning);
    EXPECT_FALSE(Session.BuddyPollRunning);
    EXPECT_TRUE(WaitUi([&] { return !sim.isSignedIn(me.id); }));
    EXPECT_FALSE(sim.actions(QStringLiteral("signout")).isEmpty());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
    EXPECT_TRUE(form->Panel1->isHidden());
    EXPECT_TRUE(form->btnSignin->isEnabled());
    EXPECT_FALSE(form->Signout1->isEnabled());
    EXPECT_EQ(form->TreeView1->topLevelItemCount(), 0);
    EXPECT_EQ(chat->PageCount(), 0);
    EXPECT_EQ(alerts->tray, 0);
    EXPECT_FALSE(alerts->traySignOut);

    // Nothing is left running once the workers are joined.
    JoinAllWorkers();
    EXPECT_FALSE(AnyWorkerRunning());
    EXPECT_FALSE(Session.ChannelRunning);
    EXPECT_FALSE(Session.BuddyPollRunning);
}

TEST_F(MainWindowE2E, ExitWhileSignedInEndsEveryWorker)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(Session.ChannelRunning);
    QElapsedTimer clock;
    clock.start();
    form->Exit1Click();  // closes the host, which stops and joins every worker
    EXPECT_TRUE(m_closed);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(AnyWorkerRunning());
    EXPECT_FALSE(Session.ChannelRunning);
    EXPECT_FALSE(Session.BuddyPollRunning);
}

}  // namespace parloo::test
