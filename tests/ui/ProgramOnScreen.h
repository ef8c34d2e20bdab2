#pragma once
// The program object that `parloo` runs, on a real display server that the test program's
// main() started (Xvfb, Weston): a demo account of an in-process parloo-sim, memory stores and
// answering boxes; the steps a person takes to reach each window.
#include "Simulator.h"

#include "app/Program.h"
#include "app/TSplashScreen.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "protocol/BuddyList.h"
#include "protocol/Workers.h"
#include "session/Session.h"
#include "ui/conversation/ChatWindow.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationPage.h"
#include "ui/main/TForm1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace parloo::test {

struct AnsweringBoxes : MessageBoxes {
    bool askYesNo(const QString &, const QString &, bool) override { return false; }
    void inform(const QString &, const QString &) override {}
};

struct AnsweringPrompts : ConversationPrompts {
    bool AskYesNo(QWidget *, const QString &) override { return true; }
    QString AskSavePath(QWidget *) override { return {}; }
    void Inform(QWidget *, const QString &) override {}
};

class ProgramOnScreen : public ::testing::Test {
protected:
    ProgramOnScreen() : sim(sim::World::demo()) {}

    void SetUp() override
    {
        using namespace std::chrono_literals;
        sim.setHoldTime(120s);
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("config"))));
        QFile endpoints(m_dir.filePath(QStringLiteral("config/endpoints.ini")));
        ASSERT_TRUE(endpoints.open(QIODevice::WriteOnly));
        endpoints.write(sim.endpointsIni().toUtf8());
        endpoints.close();
        SetBuddyPollTiming({50ms, 180000ms});
        me = sim.demoAccount();
        Session.StopRequested = false;
        Session.CancelSignIn = false;
    }

    void TearDown() override
    {
        if (program)
            program->host().FormClose();
        EXPECT_FALSE(AnyWorkerRunning());
        program.reset();
        sim.stop();
    }

    TForm1 &form() { return program->mainWindow(); }
    TChatDlg &chat() { return program->chatWindow(); }

    // The window that `show` brings on screen.
    static QWidget *newWindow(const std::function<void()> &show)
    {
        QWidgetList before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before << w;
        show();
        QWidget *found = nullptr;
        QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && w->isVisible())
                    found = w;
            return found != nullptr;
        });
        return found;
    }

    void startProgram()
    {
        // The installed version is the one the update server offers: no prompt at start.
        m_registry.setValue(QStringLiteral("Software\\Facebook Chat Client"),
                            QStringLiteral("Version"),
                            RegistryValue::fromString(QStringLiteral("1.42")));
        sim.setLatestVersion(QStringLiteral("1.42"), false, false);
        m_autostart = std::make_unique<AutostartEntry>(
            m_dir.filePath(QStringLiteral("autostart/parloo.desktop")),
            QStringLiteral("/usr/bin/parloo"));
        program = std::make_unique<Program>(ProgramEnvironment{
            m_registry, m_credentials, *m_autostart, boxes, prompts,
            m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("data")),
            DetectedLocale{QStringLiteral("English"), QStringLiteral("United States")}});
        program->start();
    }

    void waitForMainWindow()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return form().isVisible(); }, 15000));
    }

    // Signs in with the demo account; waits for the buddy list with its friends.
    void signIn()
    {
        form().txtEmail->setText(me.email);
        form().txtPassword->setText(me.password);
        QTest::mouseClick(form().btnSignin, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form().PageControl1->currentWidget() == form().TabSheet2 &&
                       form().TreeView1->topLevelItemCount() > 0;
            },
            15000));
    }

    // A friend shown online who does not answer by himself.
    QString quietBuddy() const
    {
        for (const sim::Account &a : sim.world().accounts)
            if (a.alwaysOnline && !a.bot && me.friends.contains(a.id))
                return a.id;
        return {};
    }

    // A friend who is online writes; waits for the conversation page with the text.
    TConversationPage *receiveMessage(const QString &text)
    {
        const QString buddy = quietBuddy();
        EXPECT_FALSE(buddy.isEmpty());
        EXPECT_TRUE(sim.injectMessage(buddy, me.id, text));
        TConversationPage *page = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                page = chat().isVisible() ? chat().FindPage(buddy) : nullptr;
                return page && page->WebBrowser1->GetDisplayBody().contains(text);
            },
            15000));
        return page;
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
};

}  // namespace parloo::test
