#pragma once
// What every test of the whole program shares: the answers the test gives in place of a person,
// and the throw-away surroundings of a program started against an in-process parloo-sim.
#include "Simulator.h"

#include "app/Program.h"
#include "app/TSplashScreen.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "platform/SingleInstance.h"
#include "protocol/BuddyList.h"
#include "protocol/Workers.h"
#include "session/Session.h"
#include "ui/main/TForm1.h"
#include "ui/conversation/ConversationInterfaces.h"
#include "ui/main/MainServices.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace parloo::test {

// Waits on the condition while processing the interface's events.
inline bool WaitUi(const std::function<bool()> &condition, int ms = 15000)
{
    return QTest::qWaitFor(condition, ms);
}

// Message boxes answered by the test: `yes` to every question (No unless a test says so, so
// nothing is announced on the wall).
struct AnsweringBoxes : MessageBoxes {
    QStringList shown;
    bool yes = false;
    bool askYesNo(const QString &, const QString &text, bool) override
    {
        shown << text;
        return yes;
    }
    void inform(const QString &, const QString &text) override { shown << text; }
};

struct AnsweringPrompts : ConversationPrompts {
    bool AskYesNo(QWidget *, const QString &) override { return true; }
    QString AskSavePath(QWidget *) override { return {}; }
    void Inform(QWidget *, const QString &) override {}
};

// Writes the endpoints file that points the program at the simulator into the config folder.
inline bool WriteSimEndpoints(const sim::Simulator &sim, const QString &configFolder)
{
    QFile endpoints(configFolder + QStringLiteral("/endpoints.ini"));
    return QDir().mkpath(configFolder) && endpoints.open(QIODevice::WriteOnly) &&
           endpoints.write(sim.endpointsIni().toUtf8()) >= 0;
}

// The installed version is the one the update server offers: no update prompt at start.
inline void OfferTheInstalledVersion(RegistryStore &registry, sim::Simulator &sim)
{
    registry.setValue(QStringLiteral("Software\\Facebook Chat Client"), QStringLiteral("Version"),
                      RegistryValue::fromString(QStringLiteral("1.42")));
    sim.setLatestVersion(QStringLiteral("1.42"), false, false);
}

// The demo world of an in-process parloo-sim, a throw-away folder for the program's config and
// data, memory stores and answering boxes; `makeProgram` builds the program as `parloo` does.
// Every worker is joined and the simulator stopped at the end of each test.
class ProgramTest : public ::testing::Test {
protected:
    explicit ProgramTest(sim::World world = sim::World::demo()) : sim(std::move(world)) {}

    void SetUp() override
    {
        using namespace std::chrono_literals;
        // A held channel request lasts far longer than any wait of a test, so a sign-out or an
        // exit that finishes within those waits has ended the request instead of waiting it out.
        sim.setHoldTime(120s);
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(WriteSimEndpoints(sim, m_dir.filePath(QStringLiteral("config"))));
        SetBuddyPollTiming({50ms, 180000ms});
        me = sim.demoAccount();
        Session.StopRequested = false;
        Session.CancelSignIn = false;
        OfferTheInstalledVersion(m_registry, sim);
    }

    void TearDown() override
    {
        if (program)
            program->host().FormClose();
        EXPECT_FALSE(AnyWorkerRunning());
        program.reset();
        sim.stop();
    }

    void makeProgram(const QString &updaterPath = QString())
    {
        m_autostart = std::make_unique<AutostartEntry>(
            m_dir.filePath(QStringLiteral("autostart/parloo.desktop")),
            QStringLiteral("/usr/bin/parloo"));
        program = std::make_unique<Program>(ProgramEnvironment{
            m_registry, m_credentials, *m_autostart, boxes, prompts,
            m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("data")),
            DetectedLocale{QStringLiteral("English"), QStringLiteral("United States")}, updaterPath,
            m_instance, m_pictures});
    }

    TForm1 &form() { return program->mainWindow(); }

    // Types the demo account and presses "Sign in"; waits for the buddy page and the channel.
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

    sim::Simulator sim;
    sim::Account me;
    QTemporaryDir m_dir;
    MemoryRegistryStore m_registry;
    MemoryCredentialStore m_credentials;
    std::unique_ptr<AutostartEntry> m_autostart;
    // The program listens beside it for later starts; no test holds its lock.
    SingleInstance m_instance{m_dir.filePath(QStringLiteral("PRLFB_instance"))};
    AnsweringBoxes boxes;
    AnsweringPrompts prompts;
    StartPictures m_pictures;
    std::unique_ptr<Program> program;
};

}  // namespace parloo::test
