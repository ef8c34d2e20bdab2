// The program object at twice the scale: the host form, the main window before and after
// signing in, the conversation window with a page and the emoticon picker. Each window is saved
// as a picture under test-artefacts/scaled/ in the build folder (looked at, not compared), and
// no visible named control may reach outside its parent.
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
#include "ui/conversation/EmoticonPicker.h"
#include "ui/main/TForm1.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace parloo::test {
namespace {

struct AnsweringBoxes : MessageBoxes {
    bool askYesNo(const QString &, const QString &, bool) override { return false; }
    void inform(const QString &, const QString &) override {}
};

struct AnsweringPrompts : ConversationPrompts {
    bool AskYesNo(QWidget *, const QString &) override { return true; }
    QString AskSavePath(QWidget *) override { return {}; }
    void Inform(QWidget *, const QString &) override {}
};

// The named controls of a window that reach outside their parent's rectangle. Scrolled
// contents and Qt's own parts (names starting "qt_") are left out: they are cut on purpose.
QStringList ClippedControls(QWidget *window)
{
    QStringList clipped;
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (QWidget *w : children) {
        QWidget *parent = w->parentWidget();
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
            w->isWindow() || !parent || !w->isVisibleTo(window))
            continue;
        if (parent->objectName() == QLatin1String("qt_scrollarea_viewport") ||
            qobject_cast<QAbstractScrollArea *>(parent))
            continue;
        if (!parent->rect().contains(w->geometry()))
            clipped << QStringLiteral("%1 (%2,%3 %4x%5) in %6 (%7x%8)")
                           .arg(w->objectName())
                           .arg(w->x())
                           .arg(w->y())
                           .arg(w->width())
                           .arg(w->height())
                           .arg(parent->objectName())
                           .arg(parent->width())
                           .arg(parent->height());
    }
    return clipped;
}

class ScaledWindows : public ::testing::Test {
protected:
    ScaledWindows() : sim(sim::World::demo()) {}

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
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
        QDir().mkpath(QStringLiteral(PARLOO_ARTEFACT_DIR));
    }

    void TearDown() override
    {
        if (program)
            program->host().FormClose();
        EXPECT_FALSE(AnyWorkerRunning());
        program.reset();
        sim.stop();
    }

    // Saves the window's picture and checks its controls.
    void look(QWidget *window, const char *name)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::qWait(100);  // let the window paint itself after its last change
        const QPixmap shot = window->grab();
        EXPECT_EQ(shot.devicePixelRatio(), 2.0) << name;
        EXPECT_EQ(shot.width(), window->width() * 2) << name;
        EXPECT_TRUE(
            shot.save(QStringLiteral(PARLOO_ARTEFACT_DIR "/%1.png").arg(QLatin1String(name))))
            << name;
        const QStringList clipped = ClippedControls(window);
        EXPECT_TRUE(clipped.isEmpty()) << name << ": " << clipped.join(u'\n').toStdString();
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

TEST_F(ScaledWindows, EveryWindowAtTwiceTheScale)
{
    m_autostart =
        std::make_unique<AutostartEntry>(m_dir.filePath(QStringLiteral("autostart/parloo.desktop")),
                                         QStringLiteral("/usr/bin/parloo"));
    program = std::make_unique<Program>(ProgramEnvironment{
        m_registry, m_credentials, *m_autostart, boxes, prompts,
        m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("data")),
        DetectedLocale{QStringLiteral("English"), QStringLiteral("United States")}});
    program->start();
    TSplashScreen &host = program->host();
    if (host.isVisible())
        ASSERT_NO_FATAL_FAILURE(look(&host, "splash"));

    TForm1 &form = program->mainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 15000));
    ASSERT_NO_FATAL_FAILURE(look(&form, "sign-in"));

    form.txtEmail->setText(me.email);
    form.txtPassword->setText(me.password);
    QTest::mouseClick(form.btnSignin, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return form.PageControl1->currentWidget() == form.TabSheet2 &&
                   form.TreeView1->topLevelItemCount() > 0;
        },
        15000));
    ASSERT_NO_FATAL_FAILURE(look(&form, "buddy-list"));

    // A friend writes: the conversation window opens with the message.
    QString buddy;
    for (const sim::Account &a : sim.world().accounts)
        if (a.alwaysOnline && !a.bot && me.friends.contains(a.id))
            buddy = a.id;
    ASSERT_FALSE(buddy.isEmpty());
    ASSERT_TRUE(sim.injectMessage(buddy, me.id, QStringLiteral("Shall we meet at eight?")));
    TChatDlg &chat = program->chatWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat.isVisible() && chat.FindPage(buddy); }, 15000));
    TConversationPage *page = chat.FindPage(buddy);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->WebBrowser1->GetDisplayBody().contains(QStringLiteral("eight")); }));
    QTest::keyClicks(page->RichEdit1, QStringLiteral("Yes, see you there :)"));
    ASSERT_NO_FATAL_FAILURE(look(&chat, "conversation"));

    QTest::mouseClick(page->btnemot, Qt::LeftButton);
    Tfrmemot *picker = chat.EmoticonPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(look(picker, "emoticons"));
    picker->hide();
}

TEST(ClippedControlsTest, FindsANamedControlReachingOutOfItsParent)
{
    QWidget window;
    window.resize(200, 100);
    auto *inside = new QPushButton(QStringLiteral("in"), &window);
    inside->setObjectName(QStringLiteral("inside"));
    inside->setGeometry(10, 10, 80, 30);
    auto *outside = new QPushButton(QStringLiteral("out"), &window);
    outside->setObjectName(QStringLiteral("outside"));
    outside->setGeometry(150, 80, 80, 30);
    auto *unnamed = new QPushButton(QStringLiteral("?"), &window);
    unnamed->setGeometry(190, 90, 80, 30);
    auto *hidden = new QPushButton(QStringLiteral("h"), &window);
    hidden->setObjectName(QStringLiteral("hidden"));
    hidden->setGeometry(190, 90, 80, 30);
    hidden->hide();
    const QStringList clipped = ClippedControls(&window);
    ASSERT_EQ(clipped.size(), 1);
    EXPECT_TRUE(clipped[0].startsWith(QStringLiteral("outside "))) << clipped[0].toStdString();
}

}  // namespace
}  // namespace parloo::test
