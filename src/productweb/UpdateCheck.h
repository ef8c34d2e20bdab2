#pragma once
// The update check and the announcement: the update answer's text, the pages in the user's
// language, and the start-up check that runs once per start on a worker.
#include "productweb/ProductSite.h"

#include <QString>
#include <atomic>
#include <functional>

namespace parloo {

// Message 4025 to the host form: the start-up check's result.
inline constexpr int kStartupResultMessage = 4025;

// The process-wide values of the update check. Written on the interface thread only, from
// the results the workers hand back (a worker never writes them).
struct TUpdateState {
    QString LatestVersion;  // trimmed VERSION of the last update answer
    bool UpdateRequired = false;  // UPDATEREQUIRE equals "true", ignoring case
    bool ShowAnnouncement = false;  // SHOWANNOUNCEMENT equals "true", ignoring case
    QString WhatsNewPage;  // HTML, fetched when an update is found
    QString AnnouncementPage;  // HTML, fetched at start-up; empty when there is none
};
extern TUpdateState UpdateState;

// The update answer is plain text, not XML: each start tag is searched (case matters) in the
// text after the previous element, and its text runs up to the matching end tag. A missing
// VERSION gives an empty version and stops; a missing later element leaves its flag as it was.
// Returns the version text untrimmed.
QString ParseUpdateAnswer(const QString &answer, bool &updateRequired, bool &showAnnouncement);

// GET "/update.xml" and parse it; the flags are updated as the parse says.
QString FetchUpdateInfo(const PageFetcher &fetch, bool &updateRequired, bool &showAnnouncement);
// Empty when the announcement is not wanted (IsShowAnnounce off) or not offered
// (ShowAnnouncement off); otherwise the page with its fallback.
QString FetchAnnouncementPage(const PageFetcher &fetch, const QString &currentLang,
                              bool isShowAnnounce, bool showAnnouncement);
QString FetchWhatsNewPage(const PageFetcher &fetch, const QString &currentLang);

// True when the offered version compares greater than the running one, part by part: both are
// numbers separated by dots, a missing part counts as 0 ("1.42" equals "1.42.0", "1.5" is older
// than "1.42"). An offered text that is no such version is never newer, so a broken or hostile
// update host cannot ask for an update with any text; a running version that is none (empty)
// is older than every offered one.
bool IsNewerVersion(const QString &latestTrimmed, const QString &currentVersion);

// What the start-up check reads, taken on the interface thread before it starts.
struct StartupInputs {
    QString currentVersion;
    QString currentLang;
    bool autoUpdate = true;
    bool isShowAnnounce = true;
    bool signInCancelled = false;
    QString publicIP;  // Demographics.PublicIP
    QString clientId;  // Demographics.ClientId
    QString latestVersion;  // LatestVersion so far (kept for the whole run)
    bool updateRequired = false;
    bool showAnnouncement = false;
};

// What the start-up check found, handed back to the interface thread with message 4025.
struct StartupOutcome {
    int wParam = 0;  // 1: a newer version exists
    int lParam = 0;  // 1: and it is required
    QString publicIP;
    QString clientId;
    QString latestVersion;
    bool updateRequired = false;
    bool showAnnouncement = false;
    QString whatsNewPage;
    QString announcementPage;
    bool announcementFetched = false;  // the host form's announcement mark was taken here
};

struct StartupServices {
    PageFetcher fetch;
    std::function<QString()> lookUpPublicAddress;
    std::function<QString()> newClientId;
    // The host form's Tag: 0 until the announcement was fetched; set to 1 by the check.
    std::atomic<int> &announcementTag;
};

// The body of the start-up worker (StartupCheck): public address, client id, the
// update check, otherwise the announcement. Touches no window and no shared value.
StartupOutcome StartupCheck(const StartupInputs &in, const StartupServices &services);

// What the menu's "Check for Update" finds (on a worker).
struct MenuCheckOutcome {
    QString latestVersion;
    bool updateRequired = false;
    bool showAnnouncement = false;
    bool newer = false;
    QString whatsNewPage;
};
MenuCheckOutcome MenuUpdateCheck(const PageFetcher &fetch, const QString &currentVersion,
                                 const QString &currentLang, bool updateRequired,
                                 bool showAnnouncement);

}  // namespace parloo
