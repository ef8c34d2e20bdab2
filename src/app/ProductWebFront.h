#pragma once
// The product web services as the windows see them: the start-up check's
// two steps and the answer to its result, the menu's update check, the about box, help and
// home page, the updater stand-in, and the banner rotator.
#include "app/ProductWindows.h"
#include "productweb/Banners.h"
#include "productweb/UpdateCheck.h"

#include <QObject>
#include <functional>
#include <memory>

namespace parloo {

class MessageBoxes;
class TaskRunner;

class ProductWebFront : public QObject {
    Q_OBJECT
public:
    struct Parts {
        MessageBoxes &boxes;
        TaskRunner &tasks;
        // The updater stand-in: `parloo-updater` beside the program, if a distribution provides
        // one. Nothing downloaded is ever run.
        QString updaterPath;
        // The detected user-interface language name ("English"), for the help page.
        QString languageName;
        // Reads a banner picture (LoadBannerPicture); true only when this call made one.
        std::function<bool(const QString &address, QImage &picture)> loadBannerPicture;
    };
    explicit ProductWebFront(Parts parts);
    ~ProductWebFront() override;

    // The windows are made on first use.
    TDlgWhatNew &whatsNew();
    TReQuireUpdateMSG &requirePrompt();
    TnoRequireUpdate &optionalPrompt();
    TfrmAnnouce &announcement();
    TAboutBox &aboutBox();
    BannerRotator &rotator() { return *m_rotator; }

    // The start-up check (interface thread): step 1 (public address, client id, update) on a
    // worker, then, without an update, step 2 (the announcement); `status` tells the splash
    // what is happening (the text with the id of its language element), `result` gets message
    // 4025's parameters.
    void StartStartupCheck(QObject *context,
                           std::function<void(const QString &id, const QString &text)> status,
                           std::function<void(int wParam, int lParam)> result);
    // Message 4025: the prompts. `proceed` continues the start (Timer1); `endApplication`
    // closes the host form.
    void HandleStartupResult(int wParam, int lParam, std::function<void()> proceed,
                             std::function<void()> endApplication);
    // Timer1: shows the announcement when there is one to show; false otherwise. `closed`
    // runs when the announcement window closes.
    bool ShowAnnouncement(std::function<void()> closed);

    // Menu items.
    void CheckForUpdate();  // Checkforupdate1Click, on a worker
    bool checkingForUpdate() const { return m_checking; }
    void ShowAbout();  // About1Click
    // The captions of the update prompts, the what-is-new page, the announcement window and
    // the about box from the language file.
    void ApplyLanguage(const QString &languageFile);
    void ShowHelp();  // Help2Click
    void OpenHomePage();  // Homepage1Click
    void OpenDownloadPage();
    // Starts the updater stand-in; false (and the not-found box) when there is none.
    bool RunUpdater();
    bool UpdaterExists() const;

    // Banners.
    void StartBannerWorker();
    bool TakeBanner(QImage &picture, QString &hint);
    void BannerClicked();  // advImgClick
    // The application ends: every wait of the rotator ends.
    void stop();

private:
    void makeWindows();
    void applyLanguageToWindows(const QString &languageFile);
    // Without an updater (a package manager updates the program) both prompts offer the
    // download page instead, and the start goes on.
    void askRequired(bool atStartup, std::function<void()> proceed,
                     std::function<void()> endApplication);
    void askOptional(bool atStartup, std::function<void()> proceed,
                     std::function<void()> endApplication);

    Parts m_p;
    std::unique_ptr<TDlgWhatNew> m_whatsNew;
    std::unique_ptr<TReQuireUpdateMSG> m_require;
    std::unique_ptr<TnoRequireUpdate> m_optional;
    std::unique_ptr<TfrmAnnouce> m_announce;
    std::unique_ptr<TAboutBox> m_about;
    std::unique_ptr<BannerRotator> m_rotator;
    std::atomic<int> m_announcementTag{0};  // the host form's Tag
    bool m_checking = false;
    TDemographic m_bannerProfile;
    std::mutex m_profileLock;
};

// The running version (CurrentVersion): "1.42" until a language file is loaded, then the
// installed version.
QString CurrentVersion();

}  // namespace parloo
