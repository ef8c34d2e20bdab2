#pragma once
// The program object that `parloo` runs, on a real display server that the test program's
// main() started (Xvfb, Weston): a demo account of an in-process parloo-sim, memory stores and
// answering boxes; the steps a person takes to reach each window.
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
#include "ui/conversation/ChatWindow.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/ConversationPage.h"
#include "ui/main/TForm1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace parloo::test {

class ProgramOnScreen : public ProgramTest {
protected:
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
        makeProgram();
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
                       form().buddyTree()->model().TopCount() > 0;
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
};

}  // namespace parloo::test
