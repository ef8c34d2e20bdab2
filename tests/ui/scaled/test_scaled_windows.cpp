// The program object at twice the scale: the host form, the main window before and after
// signing in, the conversation window with a page, the emoticon picker, the chat log viewer and
// a presence pop-up; then in French, with the dialogs. Each window is saved
// as a picture under test-artefacts/scaled/ in the build folder (looked at, not compared), no
// visible named control may reach outside its parent, and no caption may be cut short.
#include "ui/ProgramOnScreen.h"
#include "ui/common/AlertCenter.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/EmoticonPicker.h"

#include "app/ProductWebFront.h"
#include "app/ProductWindows.h"
#include "ui/main/TGroupEditDlg.h"
#include "ui/main/TmsgDlg.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>

namespace parloo::test {
namespace {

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

// The visible buttons and one-line labels of a window whose caption does not fit their width.
QStringList CutCaptions(QWidget *window)
{
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || !w->isVisibleTo(window))
            continue;
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->icon().isNull())
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w); l && !l->wordWrap() && l->pixmap().isNull())
            text = l->text();
        if (text.isEmpty())
            continue;
        // A push button's size hint has a minimum width of the style's; its text needs less.
        const int needed = qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w)
                               ? w->fontMetrics().horizontalAdvance(text) + 4
                               : w->sizeHint().width();
        if (needed > w->width())
            cut << QStringLiteral("%1 \"%2\" (%3 < %4)")
                       .arg(w->objectName(), text)
                       .arg(w->width())
                       .arg(needed);
    }
    return cut;
}

class ScaledWindows : public ProgramOnScreen {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ProgramOnScreen::SetUp();
        QDir().mkpath(QStringLiteral(PARLOO_ARTEFACT_DIR));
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
        const QStringList cut = CutCaptions(window);
        EXPECT_TRUE(cut.isEmpty()) << name << ": " << cut.join(u'\n').toStdString();
    }
};

TEST_F(ScaledWindows, EveryWindowAtTwiceTheScale)
{
    startProgram();
    if (program->host().isVisible())
        ASSERT_NO_FATAL_FAILURE(look(&program->host(), "splash"));
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    ASSERT_NO_FATAL_FAILURE(look(&form(), "sign-in"));
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(look(&form(), "buddy-list"));

    TConversationPage *page = receiveMessage(QStringLiteral("Shall we meet at eight?"));
    ASSERT_NE(page, nullptr);
    QTest::keyClicks(page->RichEdit1, QStringLiteral("Yes, see you there :)"));
    ASSERT_NO_FATAL_FAILURE(look(&chat(), "conversation"));

    QTest::mouseClick(page->btnemot, Qt::LeftButton);
    Tfrmemot *picker = chat().EmoticonPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(look(picker, "emoticons"));
    picker->hide();

    QWidget *log = newWindow([&] {
        chat().ChatLogViewer()->ShowLog(chat().ChatLogPathOf(quietBuddy()),
                                        QStringLiteral("Chat log"));
    });
    ASSERT_NE(log, nullptr);
    ASSERT_NO_FATAL_FAILURE(look(log, "chat-log"));
    log->hide();

    QWidget *popup = newWindow([&] {
        program->alerts().ShowPresencePopup(QStringLiteral("Seán O'Brien"),
                                            QStringLiteral("1000777"), true);
    });
    ASSERT_NE(popup, nullptr);
    ASSERT_NO_FATAL_FAILURE(look(popup, "presence-popup"));
}

// French captions are longer than the English ones: every window still shows them whole.
TEST_F(ScaledWindows, EveryWindowInFrench)
{
    m_registry.setValue(QStringLiteral("Software\\Facebook Chat Client"),
                        QStringLiteral("CurrentLang"),
                        RegistryValue::fromString(QStringLiteral("French.lang")));
    startProgram();
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    ASSERT_EQ(form().btnSignin->text(), QStringLiteral("Se connecter"));
    ASSERT_NO_FATAL_FAILURE(look(&form(), "fr-sign-in"));
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(look(&form(), "fr-buddy-list"));
    TConversationPage *page = receiveMessage(QStringLiteral("On se voit à huit heures ?"));
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(look(&chat(), "fr-conversation"));

    ProductWebFront &p = program->productWeb();
    const std::pair<QWidget *, const char *> dialogs[] = {
        {&program->composer(), "fr-composer"},
        {&program->groupEditor(), "fr-group-editor"},
        {&p.aboutBox(), "fr-about"},
        {&p.optionalPrompt(), "fr-optional-update"},
        {&p.announcement(), "fr-announcement"},
    };
    p.aboutBox().refreshTexts(QStringLiteral("French.lang"), QStringLiteral("1.42"));
    for (const auto &[window, name] : dialogs) {
        window->show();
        ASSERT_NO_FATAL_FAILURE(look(window, name));
        window->hide();
    }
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
