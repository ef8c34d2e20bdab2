#pragma once
// The program object that `parloo` runs, built and started as `parloo` does against an
// in-process parloo-sim; only the platform pieces (settings store, credential store, message
// boxes, the browser) are the test's.
#include "Simulator.h"

#include "app/Program.h"
#include "app/TSplashScreen.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "protocol/BuddyList.h"
#include "protocol/Workers.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/common/AlertCenter.h"
#include "ui/common/UiText.h"
#include "ui/conversation/ChatWindow.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationPage.h"
#include "ui/main/TForm1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace std::chrono_literals;

#include "app/ProductWebFront.h"
#include "productweb/UpdateCheck.h"
#include "UrlCatcher.h"

namespace parloo::test {

// Waits on the condition while processing the interface's events.
inline bool WaitUi(const std::function<bool()> &condition, int ms = 15000)
{
    return QTest::qWaitFor(condition, ms);
}

// Message boxes answered by the test: No to every question (no announcement on the wall).
struct AnsweringBoxes : MessageBoxes {
    QStringList shown;
    bool askYesNo(const QString &, const QString &text, bool) override
    {
        shown << text;
        return false;
    }
    void inform(const QString &, const QString &text) override { shown << text; }
};

struct AnsweringPrompts : ConversationPrompts {
    bool AskYesNo(QWidget *, const QString &) override { return true; }
    QString AskSavePath(QWidget *) override { return {}; }
    void Inform(QWidget *, const QString &) override {}
};

class ProgramE2E : public ::testing::Test {
protected:
    ProgramE2E() : sim(sim::World::demo()) {}

    void SetUp() override
    {
        // A held channel request lasts far longer than any wait below, so a sign-out or an exit
        // that finishes within those waits has ended the request instead of waiting it out.
        sim.setHoldTime(120s);
        sim.setBotDelays(50ms, 100ms);
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(m_dir.isValid());
        QFile endpoints(m_dir.filePath(QStringLiteral("config/endpoints.ini")));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("config"))));
        ASSERT_TRUE(endpoints.open(QIODevice::WriteOnly));
        endpoints.write(sim.endpointsIni().toUtf8());
        endpoints.close();
        SetBuddyPollTiming({50ms, 180000ms});
        me = sim.demoAccount();
        Session.StopRequested = false;
        Session.CancelSignIn = false;
        setting(QStringLiteral("ShowLastMsg"), 0);
        // The installed version is the one the update server offers, and there is no
        // announcement, unless a test says otherwise. A new program object is a new run.
        m_registry.setValue(QStringLiteral("Software\\Facebook Chat Client"),
                            QStringLiteral("Version"),
                            RegistryValue::fromString(QStringLiteral("1.42")));
        sim.setLatestVersion(QStringLiteral("1.42"), false, false);
        UpdateState = TUpdateState{};
        Demographics.PublicIP.clear();
        updaterPath = m_dir.filePath(QStringLiteral("bin/parloo-updater"));
    }

    void TearDown() override
    {
        if (program)
            program->host().FormClose();
        EXPECT_FALSE(AnyWorkerRunning());
        program.reset();
        sim.stop();
    }

    void setting(const QString &name, uint32_t value, const QString &key = QString())
    {
        m_registry.setValue(QStringLiteral("Software\\Facebook Chat Client") +
                                (key.isEmpty() ? QString() : QLatin1Char('\\') + key),
                            name, RegistryValue::fromDword(value));
    }

    // Builds and starts the program as `parloo` does; waits for the main window.
    void startProgram()
    {
        launchProgram();
        ASSERT_TRUE(WaitUi([&] { return form().isVisible(); }));
    }

    // Builds and starts the program; the splash is up and the start-up check under way.
    void launchProgram()
    {
        m_autostart = std::make_unique<AutostartEntry>(
            m_dir.filePath(QStringLiteral("autostart/parloo.desktop")),
            QStringLiteral("/usr/bin/parloo"));
        program = std::make_unique<Program>(ProgramEnvironment{
            m_registry, m_credentials, *m_autostart, boxes, prompts,
            m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("data")),
            DetectedLocale{QStringLiteral("English"), QStringLiteral("United States")},
            updaterPath});
        program->start();
    }

    ProductWebFront &product() { return program->productWeb(); }

    TForm1 &form() { return program->mainWindow(); }
    TChatDlg &chat() { return program->chatWindow(); }

    // Types the demo account and presses "Sign in"; waits for the buddy page with the tree.
    void signIn()
    {
        form().txtEmail->setText(me.email);
        form().txtPassword->setText(me.password);
        QTest::mouseClick(form().btnSignin, Qt::LeftButton);
        ASSERT_TRUE(WaitUi([&] {
            return form().PageControl1->currentWidget() == form().TabSheet2;
        })) << form().lblLoginError->text().toStdString();
        ASSERT_TRUE(WaitUi([&] { return sim.isPollHeld(me.id); }));
    }

    QTreeWidgetItem *treeNode(const QString &id)
    {
        for (QTreeWidgetItemIterator it(form().TreeView1); *it; ++it)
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

    QString pageText(const QString &buddyId)
    {
        TConversationPage *page = chat().FindPage(buddyId);
        return page ? page->WebBrowser1->GetDisplayBody() : QString();
    }

    sim::Simulator sim;
    sim::Account me;
    QTemporaryDir m_dir;
    MemoryRegistryStore m_registry;
    MemoryCredentialStore m_credentials;
    std::unique_ptr<AutostartEntry> m_autostart;
    AnsweringBoxes boxes;
    AnsweringPrompts prompts;
    std::unique_ptr<Program> program;
    QString updaterPath;
    UrlCatcher urls;
};

}  // namespace parloo::test
