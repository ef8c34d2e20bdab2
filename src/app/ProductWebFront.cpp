/*
 * Runs the start-up check and the menu's update check on workers of the task runner. Their
 * findings are copied into the process-wide update and demographic state on the interface thread.
 * Each result is answered with an update prompt, the announcement window or a no-update box. The
 * prompt windows are made together on first need, and each prompt reports through a callback that
 * decides whether the start goes on or the application ends. The banner rotator is made with the
 * object and reads a copy of the demographic profile that StartBannerWorker takes under
 * m_profileLock.
 */
#include "app/ProductWebFront.h"

#include "app/CoreAdapters.h"
#include "i18n/StringTable.h"
#include "platform/ShellOpen.h"
#include "productweb/PublicAddress.h"
#include "session/Notifications.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/common/CommonServices.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/ThreadCheck.h"
#include "ui/common/UiText.h"
#include "ui/conversation/ConversationDisplay.h"

#include <QFileInfo>
#include <QProcess>

namespace parloo {

QString CurrentVersion() { return Strings.currentVersion(); }

ProductWebFront::ProductWebFront(Parts parts) : m_p(std::move(parts))
{
    // The list loader reads m_bannerProfile, the copy StartBannerWorker makes of Demographics,
    // under m_profileLock, so it never reads the process-wide value itself.
    m_rotator = std::make_unique<BannerRotator>(BannerRotator::Parts{
        [this] {
            TDemographic profile;
            {
                std::lock_guard lock(m_profileLock);
                profile = m_bannerProfile;
            }
            return LoadBannerList(DefaultPageFetcher(), BannerListUrl(), profile);
        },
        m_p.loadBannerPicture,
        [] {
            // Readiness goes through the main window's event sink; while Session.MainWindow is
            // null the notice is dropped.
            if (SessionEvents *events = Session.MainWindow)
                events->post(Notify::BannerReady);
        }});
}

// Ends the rotator's waits before the members, the rotator among them, are destroyed.
ProductWebFront::~ProductWebFront() { stop(); }

void ProductWebFront::makeWindows()
{
    // Made when one of them is first needed: most starts show none of them, and the splash
    // does not wait for them.
    if (m_about)
        return;
    // All five are made together, so m_about alone tells whether the set exists. The what-is-new
    // dialog comes first because both prompts keep a reference to it.
    m_whatsNew = std::make_unique<TDlgWhatNew>();
    m_require = std::make_unique<TReQuireUpdateMSG>(*m_whatsNew);
    m_optional = std::make_unique<TnoRequireUpdate>(*m_whatsNew);
    m_announce = std::make_unique<TfrmAnnouce>();
    m_about = std::make_unique<TAboutBox>();
    // A checked "Don't show again" turns announcements off in the options; ShowAnnouncement sets
    // the box with signals blocked, so only the user's toggles reach this handler.
    connect(m_announce->chkShowAnncounce, &QCheckBox::toggled, this,
            [](bool checked) { Options.IsShowAnnounce = !checked; });
    // Windows made after a language change take the current language here, since ApplyLanguage
    // skips them while m_about is empty.
    applyLanguageToWindows(Options.CurrentLang);
}

// Each accessor makes the whole set first, so a reference from any of them stays valid for this
// object's life.
TDlgWhatNew &ProductWebFront::whatsNew()
{
    makeWindows();
    return *m_whatsNew;
}

TReQuireUpdateMSG &ProductWebFront::requirePrompt()
{
    makeWindows();
    return *m_require;
}

TnoRequireUpdate &ProductWebFront::optionalPrompt()
{
    makeWindows();
    return *m_optional;
}

TfrmAnnouce &ProductWebFront::announcement()
{
    makeWindows();
    return *m_announce;
}

TAboutBox &ProductWebFront::aboutBox()
{
    makeWindows();
    return *m_about;
}

void ProductWebFront::stop() { m_rotator->stop(); }

void ProductWebFront::StartStartupCheck(
    QObject *context, std::function<void(const QString &, const QString &)> status,
    std::function<void(int, int)> result)
{
    PARLOO_ASSERT_UI_THREAD();
    // The worker gets this copy of the inputs and never reads the process-wide state itself.
    StartupInputs in;
    in.currentVersion = CurrentVersion();
    in.currentLang = Options.CurrentLang;
    in.autoUpdate = Options.AutoUpdate;
    in.isShowAnnounce = Options.IsShowAnnounce;
    in.signInCancelled = Session.CancelSignIn;
    in.publicIP = Demographics.PublicIP;
    in.clientId = Demographics.ClientId;
    in.latestVersion = UpdateState.LatestVersion;
    in.updateRequired = UpdateState.UpdateRequired;
    in.showAnnouncement = UpdateState.ShowAnnouncement;
    // The version-check status shows only when automatic updates are on.
    if (in.autoUpdate)
        status(QStringLiteral("lbstatus"), QStringLiteral("Checking for new version..."));
    auto announcementStep = [this, context, status, result, in](StartupOutcome found) {
        // The worker's findings become the process-wide values here, on the interface thread.
        if (!found.publicIP.isEmpty())
            Demographics.PublicIP = found.publicIP;
        // An empty address keeps the known one, while the client id is always taken from the
        // worker's answer.
        Demographics.ClientId = found.clientId;
        UpdateState.LatestVersion = found.latestVersion;
        UpdateState.UpdateRequired = found.updateRequired;
        UpdateState.ShowAnnouncement = found.showAnnouncement;
        // wParam 1 means an update was found. The announcement is not fetched, and the pair goes
        // on to HandleStartupResult, for example (1, 1) for the required prompt.
        if (found.wParam == 1) {
            UpdateState.WhatsNewPage = found.whatsNewPage;
            result(found.wParam, found.lParam);
            return;
        }
        int expected = 0;
        // The tag moves from 0 to 1 only once for this object. A second run of the check reports
        // (0, 0) at once and leaves the announcement page as the first run set it.
        if (!m_announcementTag.compare_exchange_strong(expected, 1)) {
            result(0, 0);
            return;
        }
        // The option as it was when the check began decides, together with the server's flag.
        const bool wanted = in.isShowAnnounce && found.showAnnouncement;
        if (!wanted) {
            // Nothing to fetch: no trip through a worker and back.
            UpdateState.AnnouncementPage.clear();
            status(QStringLiteral("msgSplashStarting"), QStringLiteral("Starting..."));
            result(0, 0);
            return;
        }
        status(QStringLiteral("msgSplashAnnouncement"),
               QStringLiteral("Loading the announcement..."));
        const QString lang = in.currentLang;
        // The page, empty or not, is stored before result reports (0, 0), so the following
        // ShowAnnouncement sees it.
        m_p.tasks.run<QString>(
            context,
            [lang, wanted] {
                return FetchAnnouncementPage(DefaultPageFetcher(), lang, wanted, wanted);
            },
            [status, result](QString page) {
                UpdateState.AnnouncementPage = page;
                status(QStringLiteral("msgSplashStarting"), QStringLiteral("Starting..."));
                result(0, 0);
            });
    };
    // Step 1's outcome comes back to announcementStep, which runs on the interface thread.
    m_p.tasks.run<StartupOutcome>(
        context,
        [in] {
            // Step 1 of StartupCheck; the announcement is step 2, after the splash says so.
            std::atomic<int> notYet{1};
            return StartupCheck(in, StartupServices{DefaultPageFetcher(),
                                                    [] { return LookUpPublicAddress(); },
                                                    [] { return NewClientId(); }, notYet});
        },
        announcementStep);
}

void ProductWebFront::HandleStartupResult(int wParam, int lParam, std::function<void()> proceed,
                                          std::function<void()> endApplication)
{
    PARLOO_ASSERT_UI_THREAD();
    // Only (1, 1), and (1, 0) with reminders on, stop for a prompt. Every other pair, (0, 0) or
    // (1, 0) with reminders off among them, goes straight to proceed.
    if (wParam == 1 && lParam == 1) {
        askRequired(true, proceed, endApplication);
        return;
    }
    if (wParam == 1 && lParam == 0 && Options.RemindOptionUpdate) {
        askOptional(true, proceed, endApplication);
        return;
    }
    proceed();
}

void ProductWebFront::askRequired(bool atStartup, std::function<void()> proceed,
                                  std::function<void()> endApplication)
{
    // Captions are applied on each ask so the prompt shows the current language.
    makeWindows();
    ApplyWindowCaptions(*m_require, Options.CurrentLang);
    if (!UpdaterExists()) {
        // Installed by a package manager, which updates the program: the prompt offers the
        // download page, and the program goes on whatever the answer (a required update from
        // an update host that is broken or hostile must not end every start).
        m_require->ask(Str("msgNewVersionDownload"), UpdateState.WhatsNewPage,
                       [this, atStartup, proceed](bool accepted) {
                           if (accepted)
                               OpenDownloadPage();
                           if (atStartup && proceed)
                               proceed();
                       });
        return;
    }
    // With the updater, Yes runs it and No opens the download page. At start-up the application
    // ends either way; from the menu the callbacks are empty and nothing ends.
    m_require->ask(Str("msgNewVersion"), UpdateState.WhatsNewPage,
                   [this, atStartup, endApplication](bool accepted) {
                       if (accepted)
                           RunUpdater();
                       else
                           OpenDownloadPage();
                       if (atStartup && endApplication)
                           endApplication();
                   });
}

void ProductWebFront::askOptional(bool atStartup, std::function<void()> proceed,
                                  std::function<void()> endApplication)
{
    makeWindows();
    ApplyWindowCaptions(*m_optional, Options.CurrentLang);
    const bool updater = UpdaterExists();
    m_optional->ask(Str(updater ? "msgNewVersionNotRequire" : "msgNewVersionDownload"),
                    UpdateState.WhatsNewPage,
                    [this, atStartup, updater, proceed, endApplication](bool accepted) {
                        if (!accepted) {
                            // Declining stores the reminder choice: a checked "Don't remind me
                            // later" turns RemindOptionUpdate off, so HandleStartupResult skips
                            // this prompt on later starts.
                            Options.RemindOptionUpdate = !m_optional->chkRemindUpdate->isChecked();
                            if (proceed)
                                proceed();
                            return;
                        }
                        // Without an updater the download page opens and the start goes on.
                        if (!updater) {
                            OpenDownloadPage();
                            if (proceed)
                                proceed();
                            return;
                        }
                        // From the menu the updater just starts; the empty callbacks are not
                        // called.
                        if (!atStartup) {
                            RunUpdater();
                            return;
                        }
                        // At start-up the application ends only when the updater started. A failed
                        // start shows the not-found box and the start goes on.
                        if (RunUpdater())
                            endApplication();
                        else
                            proceed();
                    });
}

bool ProductWebFront::ShowAnnouncement(std::function<void()> closed)
{
    PARLOO_ASSERT_UI_THREAD();
    // Nothing shows when the step-2 page is empty or announcements were turned off. On false the
    // caller goes on itself, and closed is never kept.
    if (UpdateState.AnnouncementPage.isEmpty() || !Options.IsShowAnnounce)
        return false;
    makeWindows();
    ApplyWindowCaptions(*m_announce, Options.CurrentLang);
    LoadDisplayFromText(*m_announce->WebBrowser1, UpdateState.AnnouncementPage);
    {
        // Blocked so that setting the box does not write the option back through the toggled
        // handler; the box shows the inverse of the option.
        QSignalBlocker block(m_announce->chkShowAnncounce);
        m_announce->chkShowAnncounce->setChecked(!Options.IsShowAnnounce);
    }
    m_announce->setWindowTitle(Str("AnnCaption"));
    m_announce->WebBrowser1->setAccessibleName(Str("accAnnouncement"));
    // Kept on the window and run from its closeEvent.
    m_announce->onClosed = std::move(closed);
    m_announce->show();
    return true;
}

void ProductWebFront::CheckForUpdate()
{
    PARLOO_ASSERT_UI_THREAD();
    // A second click while a check runs is ignored; only the continuation clears m_checking.
    if (m_checking)
        return;
    m_checking = true;
    const QString version = CurrentVersion();
    const QString lang = Options.CurrentLang;
    const bool required = UpdateState.UpdateRequired;
    const bool announce = UpdateState.ShowAnnouncement;
    m_p.tasks.run<MenuCheckOutcome>(
        this,
        [version, lang, required, announce] {
            return MenuUpdateCheck(DefaultPageFetcher(), version, lang, required, announce);
        },
        [this](MenuCheckOutcome found) {
            m_checking = false;
            UpdateState.LatestVersion = found.latestVersion;
            UpdateState.UpdateRequired = found.updateRequired;
            UpdateState.ShowAnnouncement = found.showAnnouncement;
            // The flags are stored whether or not a newer version exists. Without one only the box
            // shows, and the what-is-new page keeps its old value.
            if (!found.newer) {
                m_p.boxes.inform(QStringLiteral("Parloo for Facebook"), Str("msgNoNewVersion"));
                return;
            }
            UpdateState.WhatsNewPage = found.whatsNewPage;
            // Both prompts get atStartup false and empty callbacks here, so no answer ends the
            // application.
            if (UpdateState.UpdateRequired)
                askRequired(false, {}, {});
            else
                askOptional(false, {}, {});
        });
}

void ProductWebFront::ApplyLanguage(const QString &languageFile)
{
    // Before the windows exist there is nothing to caption; makeWindows applies the current
    // language when it makes them.
    if (m_about)
        applyLanguageToWindows(languageFile);
}

void ProductWebFront::applyLanguageToWindows(const QString &languageFile)
{
    // The about box is left out of this pass because refreshTexts applies its captions along with
    // its version text.
    for (QWidget *w : std::initializer_list<QWidget *>{m_whatsNew.get(), m_require.get(),
                                                       m_optional.get(), m_announce.get()})
        ApplyWindowCaptions(*w, languageFile);
    // Set after the caption pass, so these texts replace whatever that pass gave the window.
    m_announce->setWindowTitle(Str("AnnCaption"));
    m_announce->WebBrowser1->setAccessibleName(Str("accAnnouncement"));
    m_about->refreshTexts(languageFile, CurrentVersion());
}

void ProductWebFront::ShowAbout()
{
    makeWindows();
    // Texts are refreshed on every showing with the current language and version.
    m_about->refreshTexts(Options.CurrentLang, CurrentVersion());
    m_about->open();
}

void ProductWebFront::ShowHelp() { OpenOutsideUrl(HelpPageUrl(m_p.languageName)); }
void ProductWebFront::OpenHomePage() { OpenOutsideUrl(HomePageUrl()); }
void ProductWebFront::OpenDownloadPage() { OpenOutsideUrl(DownloadPageUrl()); }

bool ProductWebFront::UpdaterExists() const
{
    const QFileInfo info(m_p.updaterPath);
    // An empty path, a directory or a file without execute permission all count as no updater.
    return !m_p.updaterPath.isEmpty() && info.isFile() && info.isExecutable();
}

bool ProductWebFront::RunUpdater()
{
    // Packages are updated by the system's package manager; a distribution may put an updater
    // of its own beside the program. Nothing downloaded is ever run.
    if (!UpdaterExists() || !QProcess::startDetached(m_p.updaterPath, {})) {
        // Shown both when there is no updater and when it fails to start; the box names only the
        // file part of the path.
        m_p.boxes.inform(QStringLiteral("Error"),
                         QFileInfo(m_p.updaterPath).fileName() + QStringLiteral(" is not found!"));
        return false;
    }
    return true;
}

void ProductWebFront::StartBannerWorker()
{
    PARLOO_ASSERT_UI_THREAD();
    {
        // The loader reads this copy, so later changes to Demographics reach the banners only at
        // the next call.
        std::lock_guard lock(m_profileLock);
        m_bannerProfile = Demographics;
    }
    m_rotator->start();
}

bool ProductWebFront::TakeBanner(QImage &picture, QString &hint)
{
    return m_rotator->take(picture, hint);
}

void ProductWebFront::BannerClicked()
{
    // A banner without a link does nothing when clicked.
    const QString link = m_rotator->current().Link;
    if (!link.isEmpty())
        OpenOutsideUrl(link);
}

}  // namespace parloo
