#pragma once
// The hidden host form: shows the splash while the start-up worker runs, then shows the main
// window and the tray icon, and ends the application.
#include "i18n/LanguageFile.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace parloo {

class CredentialStore;
class OptionsStore;
class ProductWebFront;
class QtSessionEvents;
class SingleInstance;
class StartPictures;
class TForm1;
class TaskRunner;
class TrayIcon;

// The longest the end of the application waits for the keyring.
constexpr int kExitKeyringWaitMs = 2000;

class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    // What the host form shows and ends; all of it outlives the form.
    struct Parts {
        OptionsStore &store;
        CredentialStore &credentials;
        TrayIcon &tray;
        // The main window and the notification front-end are built while the splash is up:
        // these hand them over, finishing them first when they are not ready yet.
        std::function<TForm1 &()> main;
        std::function<QtSessionEvents &()> events;
        std::function<bool()> windowsBuilt;
        // The start-up worker's result is in: the other windows may be built now. (Built
        // before it, they would hold its result back on the interface thread.)
        std::function<void()> answered;
        TaskRunner &tasks;
        ProductWebFront &product;
        // Later starts stop being heard as soon as the application ends.
        SingleInstance &instance;
        StartPictures &pictures;
    };
    explicit TSplashScreen(Parts parts);
    ~TSplashScreen() override;

    QLabel *Image1;
    QLabel *Label2;
    QLabel *lbstatus;
    QWidget *Panel1;
    QTimer *Timer1;

    // The captions of the splash from the language file, which stays loaded for the status
    // texts of the start-up worker.
    void ApplyLanguage(const QString &languageFile);
    // Starts the start-up worker (public address, client id); the settings are loaded.
    void FormCreate();
    // Message 4025: the start-up worker's result (wParam 1: an update, lParam 1: required).
    void StartupResult(int wParam, int lParam);
    void Timer1Timer();
    void Exit2Click();
    // The end of the application, whatever started it: the settings saved, every worker
    // stopped and joined before the objects they use go.
    void FormClose();
    bool closed() const { return m_closed; }

protected:
    void showMainWindow();
    void closeEvent(QCloseEvent *e) override;

private:
    Parts m_p;
    LanguageDocument xmlLang;
    bool m_mainShown = false;
    bool m_announcing = false;
    bool m_closed = false;
};

}  // namespace parloo
