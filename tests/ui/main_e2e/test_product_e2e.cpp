// The product web services through the program object against parloo-sim: the start-up check
// with an optional update, a required update and an announcement; "Check for Update" from the
// menu; the about box, help and home page; the banner rotator with shortened minutes, a click
// on the banner, and banner.bmp shown at the next start.
#include "ProgramFixture.h"

#include "i18n/StringTable.h"
#include "productweb/Banners.h"
#include "settings/OptionsStore.h"

#include <QFileInfo>

#include "unit/conversation/PrintQString.h"

namespace parloo::test {
namespace {

class ProductE2E : public ProgramE2E {
protected:
    void TearDown() override
    {
        ProgramE2E::TearDown();
        SetBannerMinute(std::chrono::minutes(1));
    }

    QString site() const { return QStringLiteral("http://") + sim.webSite(); }

    // An updater stand-in that leaves a mark when it runs.
    QString installUpdater()
    {
        const QString mark = m_dir.filePath(QStringLiteral("updater-ran"));
        QDir().mkpath(QFileInfo(updaterPath).path());
        QFile f(updaterPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
        return mark;
    }

    // Ends the program as its exit does and builds the next run's state: the settings stay
    // in the registry, the process-wide values of a run go.
    void endRun()
    {
        if (program && !program->host().closed())
            program->host().FormClose();
        program.reset();
        UpdateState = TUpdateState{};
    }
};

// The other windows are made while the splash is up; an exit before they are all made ends
// cleanly, makes nothing more afterwards, and keeps the remembered account's password, which
// the credential store may not even have handed over yet.
TEST_F(ProductE2E, AnExitDuringTheSplashEndsCleanlyAndKeepsTheRememberedPassword)
{
    const QString key = QStringLiteral("Software\\Facebook Chat Client");
    m_registry.setValue(key, QStringLiteral("Remember signin"), RegistryValue::fromDword(1));
    m_registry.setValue(key, QStringLiteral("Email"), RegistryValue::fromString(me.email));
    m_credentials.write(OptionsStore::AccountSecretKey(me.email), me.password);
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    EXPECT_TRUE(program->host().isVisible());
    program->host().Exit2Click();
    EXPECT_TRUE(program->host().closed());
    ASSERT_TRUE(waitUntilQuiet());  // window steps that were due would have run
    EXPECT_EQ(Session.MainWindow, nullptr);
    EXPECT_EQ(m_credentials.secrets().value(OptionsStore::AccountSecretKey(me.email)), me.password);
    EXPECT_EQ(m_registry.value(key, QStringLiteral("Email"))->text, me.email);
}

TEST_F(ProductE2E, TheSignInPageShowsTheRememberedPassword)
{
    const QString key = QStringLiteral("Software\\Facebook Chat Client");
    m_registry.setValue(key, QStringLiteral("Remember signin"), RegistryValue::fromDword(1));
    m_registry.setValue(key, QStringLiteral("Email"), RegistryValue::fromString(me.email));
    m_credentials.write(OptionsStore::AccountSecretKey(me.email), me.password);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(form().txtEmail->text(), me.email);
    EXPECT_EQ(form().txtPassword->text(), me.password);
}

TEST_F(ProductE2E, OptionalUpdateDeclinedWithDontRemindIsNotOfferedAtTheNextStart)
{
    sim.setLatestVersion(QStringLiteral("1.50"), false, false);
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    EXPECT_EQ(program->host().lbstatus->text(), QStringLiteral("Checking for new version..."));
    TnoRequireUpdate &prompt = product().optionalPrompt();
    ASSERT_TRUE(WaitUi([&] { return prompt.isVisible(); }));
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(prompt.lbContent->text(), DisplayLines(Str("msgNewVersionNotRequire")));
    EXPECT_TRUE(prompt.rdYes->isChecked());
    EXPECT_EQ(UpdateState.LatestVersion, QStringLiteral("1.50"));

    // "What is New?" shows the page of the user's language; "Close" comes back.
    QTest::mouseClick(prompt.btnWhatNew, Qt::LeftButton);
    ASSERT_TRUE(WaitUi([&] { return product().whatsNew().isVisible(); }));
    EXPECT_TRUE(product().whatsNew().WebBrowser1->GetDisplayBody().contains(
        QStringLiteral("New in version 1.50")));
    QTest::mouseClick(product().whatsNew().BtClose, Qt::LeftButton);
    EXPECT_TRUE(prompt.isVisible());

    prompt.chkRemindUpdate->setChecked(true);
    prompt.rdNo->setChecked(true);
    QTest::mouseClick(prompt.OKBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUi([&] { return form().isVisible(); }));
    EXPECT_FALSE(Options.RemindOptionUpdate);

    // The next start offers nothing; the menu's check still does.
    endRun();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_FALSE(product().optionalPrompt().isVisible());
    form().Checkforupdate1->trigger();
    ASSERT_TRUE(WaitUi([&] { return product().optionalPrompt().isVisible(); }));
    // Accepted without an updater: the not-found box, and the program keeps running.
    QTest::mouseClick(product().optionalPrompt().OKBtn, Qt::LeftButton);
    EXPECT_TRUE(boxes.shown.contains(QStringLiteral("parloo-updater is not found!")));
    EXPECT_FALSE(program->host().closed());
}

TEST_F(ProductE2E, WithoutAnInstalledVersionInTheSettingsTheProgramsOwnIsInstalled)
{
    // A package-managed install: nothing in the settings names the installed version.
    m_registry.setValue(QStringLiteral("Software\\Facebook Chat Client"), QStringLiteral("Version"),
                        RegistryValue::fromString(QString()));
    sim.setLatestVersion(QStringLiteral(PARLOO_VERSION), false, false);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_FALSE(product().optionalPrompt().isVisible());
    form().Checkforupdate1->trigger();
    ASSERT_TRUE(WaitUi([&] { return !boxes.shown.isEmpty(); }));
    EXPECT_EQ(boxes.shown.last(), DisplayLines(Str("msgNoNewVersion")));
    EXPECT_FALSE(product().optionalPrompt().isVisible());
}

TEST_F(ProductE2E, OptionalUpdateAcceptedStartsTheUpdaterAndEnds)
{
    const QString mark = installUpdater();
    sim.setLatestVersion(QStringLiteral("1.50"), false, false);
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    ASSERT_TRUE(WaitUi([&] { return product().optionalPrompt().isVisible(); }));
    // "Update Now" in the what-is-new page accepts the prompt.
    QTest::mouseClick(product().optionalPrompt().rdNo, Qt::LeftButton);
    QTest::mouseClick(product().optionalPrompt().btnWhatNew, Qt::LeftButton);
    ASSERT_TRUE(WaitUi([&] { return product().whatsNew().isVisible(); }));
    QTest::mouseClick(product().whatsNew().btUpdateNow, Qt::LeftButton);
    ASSERT_TRUE(WaitUi([&] { return program->host().closed(); }));
    EXPECT_TRUE(WaitUi([&] { return QFile::exists(mark); }));
    EXPECT_FALSE(form().isVisible());
}

TEST_F(ProductE2E, RequiredUpdateDeclinedOpensTheDownloadPageAndEnds)
{
    sim.setLatestVersion(QStringLiteral("1.50"), true, true);
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    TReQuireUpdateMSG &prompt = product().requirePrompt();
    ASSERT_TRUE(WaitUi([&] { return prompt.isVisible(); }));
    EXPECT_EQ(prompt.lbContent->text(), DisplayLines(Str("msgNewVersion")));
    EXPECT_TRUE(UpdateState.UpdateRequired);
    prompt.rdNo->setChecked(true);
    QTest::mouseClick(prompt.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(program->host().closed());
    EXPECT_EQ(urls.opened, QStringList{site() + QStringLiteral("/download")});
    EXPECT_FALSE(form().isVisible());
    // The what-is-new page was fetched, no announcement: the update came first.
    QStringList announceHost;
    for (const sim::RecordedRequest &r : sim.requests())
        if (r.hostRole == QStringLiteral("announce"))
            announceHost << r.path;
    EXPECT_EQ(announceHost, QStringList{QStringLiteral("/download/english.html")});
}

TEST_F(ProductE2E, AnnouncementComesBeforeTheMainWindow)
{
    sim.setLatestVersion(QStringLiteral("1.42"), false, true);
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    TfrmAnnouce &window = product().announcement();
    ASSERT_TRUE(WaitUi([&] { return window.isVisible(); }));
    EXPECT_FALSE(form().isVisible());
    EXPECT_FALSE(program->host().isVisible());
    EXPECT_EQ(window.windowTitle(), Str("AnnCaption"));
    EXPECT_TRUE(window.WebBrowser1->GetDisplayBody().contains(QStringLiteral("Welcome!")));
    EXPECT_FALSE(window.chkShowAnncounce->isChecked());
    bool announcePage = false;
    for (const sim::RecordedRequest &r : sim.requests())
        announcePage |=
            r.hostRole == QStringLiteral("announce") && r.path == QStringLiteral("/English.html");
    EXPECT_TRUE(announcePage);

    window.chkShowAnncounce->setChecked(true);
    EXPECT_FALSE(Options.IsShowAnnounce);
    QTest::mouseClick(window.BtnAnnouceClose, Qt::LeftButton);
    ASSERT_TRUE(WaitUi([&] { return form().isVisible(); }));
    EXPECT_FALSE(window.isVisible());

    // "Don't show again" holds at the next start.
    endRun();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_FALSE(product().announcement().isVisible());
}

TEST_F(ProductE2E, MenuCheckSaysWhenThereIsNothingNewAndOffersARequiredUpdate)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    form().Checkforupdate1->trigger();
    ASSERT_TRUE(WaitUi([&] { return boxes.shown.contains(Str("msgNoNewVersion")); }));

    // Garbage from the update server: nothing new either.
    boxes.shown.clear();
    sim.setUpdateAnswerKind(sim::UpdateAnswerKind::Garbage);
    form().Checkforupdate1->trigger();
    ASSERT_TRUE(WaitUi([&] { return boxes.shown.contains(Str("msgNoNewVersion")); }));

    sim.setUpdateAnswerKind(sim::UpdateAnswerKind::Normal);
    sim.setLatestVersion(QStringLiteral("2.0"), true, false);
    form().Checkforupdate1->trigger();
    ASSERT_TRUE(WaitUi([&] { return product().requirePrompt().isVisible(); }));
    QTest::mouseClick(product().requirePrompt().OKBtn, Qt::LeftButton);  // "Yes": the updater
    EXPECT_TRUE(boxes.shown.contains(QStringLiteral("parloo-updater is not found!")));
    EXPECT_FALSE(program->host().closed());  // the program keeps running
    EXPECT_TRUE(form().isVisible());
}

TEST_F(ProductE2E, AboutHelpAndHomePage)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    form().About1->trigger();
    ASSERT_TRUE(WaitUi([&] { return product().aboutBox().isVisible(); }));
    EXPECT_EQ(product().aboutBox().Version->text(), QStringLiteral("Version 1.42"));
    EXPECT_EQ(product().aboutBox().ProductName->text(), QStringLiteral("Parloo for Facebook"));
    QTest::mouseClick(product().aboutBox().AboutOKButton, Qt::LeftButton);
    EXPECT_FALSE(product().aboutBox().isVisible());

    form().Help2->trigger();
    form().Homepage1->trigger();
    EXPECT_EQ(urls.opened, (QStringList{site() + QStringLiteral("/index.php?act=hlp&lang=English"),
                                        site() + QStringLiteral("/index.php?lang=en")}));
}

TEST_F(ProductE2E, BannersRotateOpenTheirLinksAndTheLastOneShowsAtTheNextStart)
{
    // Three banners, two of them for this user; a banner "minute" of a quarter second.
    SetBannerMinute(std::chrono::milliseconds(250));
    sim::Banner a, b, c;
    a.image = QStringLiteral("banner_a.png");
    a.rank = QStringLiteral("1");
    a.link = QStringLiteral("https://example.com/a");
    a.tooltip = QStringLiteral("First banner");
    b.image = QStringLiteral("banner_b.gif");
    b.rank = QStringLiteral("2");
    b.duration = QStringLiteral("1m");
    b.language = QStringLiteral("deutsch,english");
    b.tooltip = QStringLiteral("Second banner");
    c.image = QStringLiteral("banner_c.jpg");
    c.rank = QStringLiteral("3");
    c.country = QStringLiteral("germany");
    c.tooltip = QStringLiteral("Not for you");
    sim.setBanners({c, b, a});

    ASSERT_NO_FATAL_FAILURE(startProgram());
    QLabel *picture = form().advImg;
    QStringList seen;
    ASSERT_TRUE(WaitUi([&] {
        const QString tip = picture->toolTip();
        if (!tip.isEmpty() && (seen.isEmpty() || seen.last() != tip))
            seen << tip;
        return seen.size() >= 3;
    })) << seen.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(seen.mid(0, 3),
              (QStringList{QStringLiteral("First banner"), QStringLiteral("Second banner"),
                           QStringLiteral("First banner")}));
    EXPECT_TRUE(picture->isVisible());
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_FALSE(form().Panel2->captionLabel()->isVisible());

    // A click opens the link of the banner shown, whichever it is.
    product().rotator().stop();  // the picture stays as it is from here on
    ASSERT_TRUE(waitUntilQuiet());
    const QString tip = picture->toolTip();
    ASSERT_TRUE(tip == QStringLiteral("First banner") || tip == QStringLiteral("Second banner"))
        << tip.toStdString();
    QTest::mouseClick(picture, Qt::LeftButton);
    ASSERT_EQ(urls.opened.size(), 1);
    if (tip == QStringLiteral("First banner"))
        EXPECT_EQ(urls.opened.last(), QStringLiteral("https://example.com/a"));
    else
        EXPECT_EQ(urls.opened.last(), site() + QStringLiteral("/index.php?lang=en&b=2"));

    // Exit saves the picture; the next start shows it before any new banner arrives.
    const QImage shown = picture->pixmap().toImage();
    form().Exit1->trigger();
    const QString saved = m_dir.filePath(QStringLiteral("data/banner.bmp"));
    ASSERT_TRUE(QFile::exists(saved));
    sim.setBanners({});
    endRun();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_FALSE(form().advImg->pixmap().isNull());
    EXPECT_EQ(form().advImg->pixmap().size(), shown.size());
}

TEST_F(ProductE2E, AnnouncementLinksOpenOnlyWhenTheyAreWebAddresses)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    TfrmAnnouce &window = product().announcement();
    LoadDisplayFromText(*window.WebBrowser1,
                        QStringLiteral("<a href=\"file:///etc/passwd\">x</a>"
                                       "<a href=\"javascript:alert(1)\">y</a>"
                                       "<a href=\"https://example.com/\">z</a>"));
    Q_EMIT window.WebBrowser1->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    Q_EMIT window.WebBrowser1->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    Q_EMIT window.WebBrowser1->anchorClicked(QUrl(QStringLiteral("https://example.com/")));
    EXPECT_EQ(urls.opened, QStringList{QStringLiteral("https://example.com/")});
}

}  // namespace
}  // namespace parloo::test
