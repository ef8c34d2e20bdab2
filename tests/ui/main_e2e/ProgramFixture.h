#pragma once
// The program object that `parloo` runs, built and started as `parloo` does against an
// in-process parloo-sim; only the platform pieces (settings store, credential store, message
// boxes, the browser) are the test's.
#include "Simulator.h"
#include "ui/ProgramTestParts.h"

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
#include <QTimer>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace std::chrono_literals;

#include "app/ProductWebFront.h"
#include "productweb/UpdateCheck.h"
#include "UrlCatcher.h"

namespace parloo::test {

class ProgramE2E : public ProgramTest {
protected:
    using ProgramTest::ProgramTest;
    void SetUp() override
    {
        ProgramTest::SetUp();
        sim.setBotDelays(50ms, 100ms);
        setting(QStringLiteral("ShowLastMsg"), 0);
        // No announcement unless a test says otherwise. A new program object is a new run.
        UpdateState = TUpdateState{};
        Demographics.PublicIP.clear();
        updaterPath = m_dir.filePath(QStringLiteral("bin/parloo-updater"));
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
        makeProgram(updaterPath);
        program->start();
    }

    ProductWebFront &product() { return program->productWeb(); }

    TChatDlg &chat() { return program->chatWindow(); }

    BuddyNode *treeNode(const QString &id)
    {
        for (BuddyNode *n : form().buddyTree()->model().Nodes())
            if (BuddyTree::NodeId(n) == id && BuddyTree::NodeImage(n) <= 1)
                return n;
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

    // Waits until the program's background work is done and the event loop has turned once
    // more, so that whatever was already due has happened: a check that something did not
    // happen means something after it.
    bool waitUntilQuiet()
    {
        if (!WaitUi([&] { return !program->tasks().busy(); }))
            return false;
        const auto turned = std::make_shared<bool>(false);
        QTimer::singleShot(0, qApp, [turned] { *turned = true; });
        return WaitUi([turned] { return *turned; });
    }

    QString pageText(const QString &buddyId)
    {
        TConversationPage *page = chat().FindPage(buddyId);
        return page ? page->WebBrowser1->GetDisplayBody() : QString();
    }

    QString updaterPath;
    UrlCatcher urls;
};

}  // namespace parloo::test
