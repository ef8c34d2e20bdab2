// The program object at twice the scale (test_ui_scaled) and at its own size
// (test_ui_scaled_1x): the host form, the main window before and after signing in and with each
// of its sign-in notices, the conversation window with a page, the emoticon picker, the chat
// log viewer and a presence pop-up; then in French, with the dialogs and every page of the
// preferences. Each window is saved as a picture under test-artefacts/ in the build folder
// (looked at, not compared), no visible named control may reach outside its parent, no caption
// or notice may be cut short, no page scrolls sideways, and each window's title on the X
// server is its own title, once.
#include "ui/ProgramOnScreen.h"
#include "app/ApplicationSetup.h"
#include "i18n/StringTable.h"
#include "session/Notifications.h"
#include "ui/common/UiText.h"
#include "ui/preferences/TOptionDlg.h"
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
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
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

// The visible buttons and labels of a window whose caption does not fit: a button or a one-line
// label narrower than its text, a word-wrapped label (a notice) lower than its lines.
// A caption as it shows: "&&" is an ampersand, a lone "&" marks the mnemonic.
QString ShownText(const QString &caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption.at(i);
    }
    return shown;
}

QStringList CutCaptions(QWidget *window)
{
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || !w->isVisibleTo(window))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w);
            l && l->wordWrap() && l->pixmap().isNull() && !l->text().isEmpty()) {
            const int needed = l->heightForWidth(l->width());
            if (needed > l->height())
                cut << QStringLiteral("%1 \"%2\" (%3 high < %4)")
                           .arg(l->objectName(), l->text())
                           .arg(l->height())
                           .arg(needed);
            continue;
        }
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->icon().isNull())
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w); l && !l->wordWrap() && l->pixmap().isNull())
            text = l->text();
        if (text.isEmpty())
            continue;
        // A push button's size hint has a minimum width of the style's; its text needs less,
        // as shown: a mnemonic's marker is an underline, not a character.
        const int needed = qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w)
                               ? w->fontMetrics().horizontalAdvance(ShownText(text)) + 4
                               : w->sizeHint().width();
        if (needed > w->width())
            cut << QStringLiteral("%1 \"%2\" (%3 < %4)")
                       .arg(w->objectName(), text)
                       .arg(w->width())
                       .arg(needed);
    }
    return cut;
}

// The scroll areas of a window that scroll sideways: what they hold is wider than they are.
QStringList SidewaysScrolling(QWidget *window)
{
    QStringList wide;
    for (QScrollArea *area : window->findChildren<QScrollArea *>()) {
        if (!area->isVisibleTo(window) || !area->widget())
            continue;
        const int needed = area->widget()->minimumSizeHint().width();
        if (area->horizontalScrollBar()->isVisible() || needed > area->viewport()->width())
            wide << QStringLiteral("%1 (%2 wide, holds %3)")
                        .arg(area->objectName())
                        .arg(area->viewport()->width())
                        .arg(needed);
    }
    return wide;
}

// The title the X server holds for a window (what a task bar or a window list shows).
QString ServerTitle(QWidget *window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("-notype"),
                 QStringLiteral("_NET_WM_NAME")});
    if (!xprop.waitForFinished(5000))
        return QStringLiteral("(xprop did not answer)");
    // _NET_WM_NAME = "title"
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype open = out.indexOf(QLatin1Char('"'));
    return open < 0 ? out : out.mid(open + 1).chopped(1);
}

class ScaledWindows : public ProgramOnScreen {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // As the program sets itself up in main().
        SetApplicationIdentity();
        ProgramOnScreen::SetUp();
        QDir().mkpath(QStringLiteral(PARLOO_ARTEFACT_DIR));
    }

    // Saves the window's picture and checks its controls.
    void look(QWidget *window, const char *name)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::qWait(100);  // let the window paint itself after its last change
        const QPixmap shot = window->grab();
        EXPECT_EQ(shot.devicePixelRatio(), qreal(PARLOO_TEST_SCALE)) << name;
        EXPECT_EQ(shot.width(), window->width() * PARLOO_TEST_SCALE) << name;
        EXPECT_TRUE(
            shot.save(QStringLiteral(PARLOO_ARTEFACT_DIR "/%1.png").arg(QLatin1String(name))))
            << name;
        const QStringList clipped = ClippedControls(window);
        EXPECT_TRUE(clipped.isEmpty()) << name << ": " << clipped.join(u'\n').toStdString();
        const QStringList cut = CutCaptions(window);
        EXPECT_TRUE(cut.isEmpty()) << name << ": " << cut.join(u'\n').toStdString();
        const QStringList wide = SidewaysScrolling(window);
        EXPECT_TRUE(wide.isEmpty()) << name << ": " << wide.join(u'\n').toStdString();
        if (!window->windowTitle().isEmpty()) {
            EXPECT_EQ(ServerTitle(window).toStdString(), window->windowTitle().toStdString())
                << name;
        }
    }

    // The sign-in page with each notice that the workers' answers leave on it.
    void lookAtSignInNotices(const char *prefix)
    {
        form().txtEmail->setText(me.email);
        form().txtPassword->setText(QStringLiteral("not the password"));
        QTest::mouseClick(form().btnSignin, Qt::LeftButton);
        ASSERT_TRUE(WaitUi([&] { return form().lblLoginError->isVisible(); }));
        ASSERT_NO_FATAL_FAILURE(look(&form(), (std::string(prefix) + "-wrong-password").c_str()));
        const std::pair<Notification, const char *> notices[] = {
            {Notify::SignInFailed, "sign-in-failed"}, {Notify::ConfirmComputer, "confirm-computer"},
            {Notify::NoContacts, "no-contacts"},      {Notify::SessionExpired, "session-expired"},
            {Notify::SessionLost, "connection-lost"},
        };
        for (const auto &[notice, name] : notices) {
            form().WMSessionEvent(notice.group, notice.event);
            ASSERT_TRUE(form().lblLoginError->isVisible()) << name;
            ASSERT_NO_FATAL_FAILURE(look(&form(), (std::string(prefix) + '-' + name).c_str()));
        }
    }
};

TEST_F(ScaledWindows, EveryWindow)
{
    startProgram();
    if (program->host().isVisible()) {
        ASSERT_NO_FATAL_FAILURE(look(&program->host(), "splash"));
    }
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow());
    ASSERT_NO_FATAL_FAILURE(look(&form(), "sign-in"));
    ASSERT_NO_FATAL_FAILURE(lookAtSignInNotices("sign-in"));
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

    // The update prompts with their texts, as a package-managed install shows them.
    ProductWebFront &p = program->productWeb();
    const std::pair<TReQuireUpdateMSG *, const char *> prompts[] = {
        {&p.optionalPrompt(), "optional-update"}, {&p.requirePrompt(), "required-update"}};
    for (const auto &[prompt, name] : prompts) {
        prompt->lbContent->setText(DisplayLines(Str("msgNewVersionDownload")));
        prompt->show();
        ASSERT_NO_FATAL_FAILURE(look(prompt, name));
        prompt->hide();
    }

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
    ASSERT_NO_FATAL_FAILURE(lookAtSignInNotices("fr-sign-in"));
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
        {&p.requirePrompt(), "fr-required-update"},
        {&p.announcement(), "fr-announcement"},
    };
    p.aboutBox().refreshTexts(QStringLiteral("French.lang"), QStringLiteral("1.42"));
    // The prompts with the longest of their texts.
    p.optionalPrompt().lbContent->setText(DisplayLines(Str("msgNewVersionNotRequire")));
    p.requirePrompt().lbContent->setText(DisplayLines(Str("msgNewVersion")));
    for (const auto &[window, name] : dialogs) {
        window->show();
        ASSERT_NO_FATAL_FAILURE(look(window, name));
        window->hide();
    }
    // Every page of the preferences, the shortcuts with their longer French captions too.
    TOptionDlg &preferences = program->preferences();
    preferences.Option1Click();
    for (int i = 0; i < preferences.PageControl1->count(); ++i) {
        preferences.PageControl1->setCurrentIndex(i);
        const std::string name = "fr-preferences-" + std::to_string(i + 1);
        ASSERT_NO_FATAL_FAILURE(look(&preferences, name.c_str()));
    }
    preferences.reject();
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
