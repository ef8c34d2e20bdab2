// The update prompts' accept and decline paths (with RemindOptionUpdate), "What is New?", the
// about box and the announcement window, offscreen and without any network.
#include "app/ProductWebFront.h"
#include "app/ProductWindows.h"
#include "i18n/StringTable.h"
#include "productweb/UpdateCheck.h"
#include "session/Endpoints.h"
#include "settings/Options.h"
#include "ui/common/CommonServices.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/UiText.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/main_e2e/UrlCatcher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "unit/conversation/PrintQString.h"

namespace parloo::test {
namespace {

struct Boxes : MessageBoxes {
    QStringList shown;
    bool askYesNo(const QString &, const QString &text, bool) override
    {
        shown << text;
        return false;
    }
    void inform(const QString &caption, const QString &text) override
    {
        shown << caption + QStringLiteral(": ") + text;
    }
};

class ProductWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = Options;
        UpdateState = TUpdateState{};
        UpdateState.WhatsNewPage = QStringLiteral("<h2>New in version 9</h2>");
        Options.CurrentLang = QStringLiteral("NoSuchLanguage.lang");
        front = std::make_unique<ProductWebFront>(ProductWebFront::Parts{
            boxes, tasks, dir.filePath(QStringLiteral("parloo-updater")), QStringLiteral("English"),
            [](const QString &, QImage &) { return false; }});
    }
    void TearDown() override
    {
        front.reset();
        Options = saved;
        UpdateState = TUpdateState{};
    }

    TOption saved;
    QTemporaryDir dir;
    Boxes boxes;
    TaskRunner tasks;
    UrlCatcher urls;
    std::unique_ptr<ProductWebFront> front;
    int proceeded = 0, ended = 0;
    std::function<void()> proceed = [this] { ++proceeded; };
    std::function<void()> end = [this] { ++ended; };
};

TEST_F(ProductWindows, PromptAnswersByItsRadioButtons)
{
    TDlgWhatNew whatsNew;
    TReQuireUpdateMSG prompt(whatsNew);
    const struct {
        const char *name;
        std::function<void(TReQuireUpdateMSG &)> act;
        bool accepted;
    } rows[] = {
        {"Yes and OK", [](TReQuireUpdateMSG &p) { p.OKBtn->click(); }, true},
        {"No and OK",
         [](TReQuireUpdateMSG &p) {
             p.rdNo->setChecked(true);
             p.OKBtn->click();
         },
         false},
        {"closed", [](TReQuireUpdateMSG &p) { p.reject(); }, false},
        {"Update Now in What is New?",
         [&](TReQuireUpdateMSG &p) {
             p.rdNo->setChecked(true);
             p.btnWhatNew->click();
             EXPECT_TRUE(whatsNew.isVisible());
             EXPECT_TRUE(
                 whatsNew.WebBrowser1->GetDisplayBody().contains(QStringLiteral("version 9")));
             whatsNew.btUpdateNow->click();
         },
         true},
        {"Close in What is New?, then OK with No",
         [&](TReQuireUpdateMSG &p) {
             p.btnWhatNew->click();
             whatsNew.BtClose->click();
             EXPECT_TRUE(p.isVisible());
             p.rdNo->setChecked(true);
             p.OKBtn->click();
         },
         false},
    };
    for (const auto &r : rows) {
        int answers = 0;
        bool accepted = !r.accepted;
        prompt.ask(QStringLiteral("New!\n\rNow."), UpdateState.WhatsNewPage, [&](bool a) {
            ++answers;
            accepted = a;
        });
        EXPECT_TRUE(prompt.isVisible()) << r.name;
        EXPECT_TRUE(prompt.rdYes->isChecked()) << r.name;
        EXPECT_EQ(prompt.lbContent->text(), QStringLiteral("New!\nNow.")) << r.name;
        r.act(prompt);
        EXPECT_EQ(answers, 1) << r.name;
        EXPECT_EQ(accepted, r.accepted) << r.name;
        EXPECT_FALSE(prompt.isVisible()) << r.name;
    }
}

TEST_F(ProductWindows, OptionalPromptAtStartUpFollowsRemindOptionUpdate)
{
    // Off: no prompt, the start goes on.
    Options.RemindOptionUpdate = false;
    front->HandleStartupResult(1, 0, proceed, end);
    EXPECT_FALSE(front->optionalPrompt().isVisible());
    EXPECT_EQ(proceeded, 1);

    // On, declined with "Don't remind me later": switched off, the start goes on.
    Options.RemindOptionUpdate = true;
    front->HandleStartupResult(1, 0, proceed, end);
    TnoRequireUpdate &prompt = front->optionalPrompt();
    ASSERT_TRUE(prompt.isVisible());
    // No updater beside the program: the prompt offers the download page.
    EXPECT_EQ(prompt.lbContent->text(), DisplayLines(Str("msgNewVersionDownload")));
    prompt.chkRemindUpdate->setChecked(true);
    prompt.rdNo->setChecked(true);
    prompt.OKBtn->click();
    EXPECT_FALSE(Options.RemindOptionUpdate);
    EXPECT_EQ(proceeded, 2);

    // Declined without it: reminded again.
    Options.RemindOptionUpdate = true;
    front->HandleStartupResult(1, 0, proceed, end);
    prompt.chkRemindUpdate->setChecked(false);
    prompt.rdNo->setChecked(true);
    prompt.OKBtn->click();
    EXPECT_TRUE(Options.RemindOptionUpdate);
    EXPECT_EQ(proceeded, 3);

    // Accepted without an updater: the download page, no error, and the start goes on.
    front->HandleStartupResult(1, 0, proceed, end);
    EXPECT_EQ(prompt.lbContent->text(), DisplayLines(Str("msgNewVersionDownload")));
    prompt.OKBtn->click();
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(u'\n').toStdString();
    EXPECT_EQ(proceeded, 4);
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_TRUE(urls.opened[0].endsWith(QStringLiteral("/download")));
}

// Installed from a package there is no updater: a required update, from a real update host or a
// broken or hostile one, says that a new version exists and offers the download page; no answer
// ends in an error or ends the program, and the start goes on.
TEST_F(ProductWindows, WithoutAnUpdaterARequiredUpdateOffersTheDownloadPageAndGoesOn)
{
    const struct {
        const char *name;
        bool yes;
    } rows[] = {{"Yes", true}, {"No", false}};
    for (const auto &r : rows) {
        urls.opened.clear();
        proceeded = 0;
        front->HandleStartupResult(1, 1, proceed, end);
        TReQuireUpdateMSG &prompt = front->requirePrompt();
        ASSERT_TRUE(prompt.isVisible()) << r.name;
        EXPECT_EQ(prompt.lbContent->text(), DisplayLines(Str("msgNewVersionDownload"))) << r.name;
        prompt.rdNo->setChecked(!r.yes);
        prompt.OKBtn->click();
        EXPECT_EQ(urls.opened.size(), r.yes ? 1 : 0) << r.name;
        if (r.yes && !urls.opened.isEmpty()) {
            EXPECT_TRUE(urls.opened[0].endsWith(QStringLiteral("/download"))) << r.name;
        }
        EXPECT_EQ(proceeded, 1) << r.name;
    }
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(u'\n').toStdString();
}

// With an updater beside the program (one a distribution provides), a required update ends the
// start either way: Yes starts the updater, No opens the download page.
TEST_F(ProductWindows, WithAnUpdaterARequiredUpdateEndsTheStartEitherWay)
{
    const QString updater = dir.filePath(QStringLiteral("parloo-updater"));
    QFile script(updater);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(front->UpdaterExists());

    front->HandleStartupResult(1, 1, proceed, end);
    ASSERT_TRUE(front->requirePrompt().isVisible());
    EXPECT_EQ(front->requirePrompt().lbContent->text(), DisplayLines(Str("msgNewVersion")));
    front->requirePrompt().rdNo->setChecked(true);
    front->requirePrompt().OKBtn->click();
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_TRUE(urls.opened[0].endsWith(QStringLiteral("/download")));

    front->HandleStartupResult(1, 1, proceed, end);
    front->requirePrompt().OKBtn->click();  // Yes: the updater
    EXPECT_EQ(ended, 2);
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(proceeded, 0);

    // No update: the start goes on at once.
    front->HandleStartupResult(0, 0, proceed, end);
    EXPECT_EQ(proceeded, 1);
}

// Help opens the help page for every language name the desktop reports, blanks and letters
// beyond ASCII included (an address built strictly from them was refused, and Help did nothing).
TEST_F(ProductWindows, HelpOpensForLanguageNamesWithBlanks)
{
    TEndpoints endpoints;
    endpoints.WebSite = QStringLiteral("www.product.localhost:8123");
    SetEndpoints(endpoints);
    for (const char *name : {"English", "FYRO Macedonian", "Norwegian Bokm\u00e5l"}) {
        urls.opened.clear();
        ProductWebFront help(
            ProductWebFront::Parts{boxes, tasks, QString(), QString::fromUtf8(name),
                                   [](const QString &, QImage &) { return false; }});
        help.ShowHelp();
        ASSERT_EQ(urls.opened.size(), 1) << name;
        EXPECT_EQ(QUrl(urls.opened[0]).query(QUrl::FullyDecoded),
                  QStringLiteral("act=hlp&lang=") + QString::fromUtf8(name));
    }
    SetEndpoints(TEndpoints{});
}

TEST_F(ProductWindows, AboutBoxShowsTheRunningVersion)
{
    Strings.setCurrentVersion(QStringLiteral("1.42"));
    front->ShowAbout();
    TAboutBox &about = front->aboutBox();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.windowTitle(), Str("AboutCaption"));
    EXPECT_EQ(about.Version->text(), QStringLiteral("Version 1.42"));
    EXPECT_EQ(about.ProductName->text(), QStringLiteral("Parloo for Facebook"));
    about.AboutOKButton->click();
    EXPECT_FALSE(about.isVisible());
}

TEST_F(ProductWindows, AnnouncementWindowOpensOnlyWebLinksAndRemembersDontShowAgain)
{
    EXPECT_FALSE(front->ShowAnnouncement([] {}));  // nothing fetched
    UpdateState.AnnouncementPage =
        QStringLiteral("<p>Hello <a href=\"https://example.com/\">x</a></p>");
    int closed = 0;
    ASSERT_TRUE(front->ShowAnnouncement([&] { ++closed; }));
    TfrmAnnouce &window = front->announcement();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.chkShowAnncounce->isChecked());
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c",
                             "https://example.com/", "http://example.org/x"})
        Q_EMIT window.WebBrowser1->anchorClicked(QUrl(QString::fromUtf8(link)));
    EXPECT_EQ(urls.opened, (QStringList{QStringLiteral("https://example.com/"),
                                        QStringLiteral("http://example.org/x")}));
    window.chkShowAnncounce->setChecked(true);
    EXPECT_FALSE(Options.IsShowAnnounce);
    window.chkShowAnncounce->setChecked(false);
    EXPECT_TRUE(Options.IsShowAnnounce);
    window.BtnAnnouceClose->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(ProductWindows, EscapeClosesTheAnnouncementWhereverItsFocusIs)
{
    UpdateState.AnnouncementPage = QStringLiteral("<p>Hello</p>");
    TfrmAnnouce &window = front->announcement();
    int closed = 0;
    // The page, the check box and the window itself leave Escape to the window; with a
    // modifier it is some other command.
    for (QWidget *target :
         std::initializer_list<QWidget *>{window.WebBrowser1, window.chkShowAnncounce, &window}) {
        ASSERT_TRUE(front->ShowAnnouncement([&] { ++closed; }));
        QTest::keyClick(target, Qt::Key_Escape, Qt::ShiftModifier);
        EXPECT_TRUE(window.isVisible()) << target->objectName().toStdString();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible()) << target->objectName().toStdString();
    }
    EXPECT_EQ(closed, 3);
}

}  // namespace
}  // namespace parloo::test
