#pragma once
// The hidden host form: shows the splash while the start-up worker runs, owns the settings,
// the tray icon and the long-lived windows, creates the main window, and ends the application.
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace parloo {

class AlertCenter;
class AutostartEntry;
class ChatDlgView;
class ChatServices;
class CoreSession;
class CredentialStore;
class FileRegistryStore;
class MainWindowSink;
class OptionsStore;
class ProtocolLookup;
class QtMessageBoxes;
class QtSessionEvents;
class StoreSettings;
class TChatDlg;
class TForm1;
class TaskRunner;
class TrayIcon;

class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    TSplashScreen();
    ~TSplashScreen() override;

    QLabel *Image1;
    QLabel *Label2;
    QLabel *lbstatus;
    QWidget *Panel1;
    QTimer *Timer1;

    void FormCreate();
    // Message 4025: the start-up worker's result (0: no update).
    void StartupResult(int wParam);
    void Timer1Timer();
    void Exit2Click();
    // The end of the application, whatever started it.
    void FormClose();

    TForm1 *mainWindow() const { return m_main.get(); }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void createMainWindow();

    std::unique_ptr<FileRegistryStore> m_registry;
    std::unique_ptr<CredentialStore> m_credentials;
    std::unique_ptr<AutostartEntry> m_autostart;
    std::unique_ptr<OptionsStore> m_store;
    std::unique_ptr<TaskRunner> m_tasks;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<AlertCenter> m_alerts;
    std::unique_ptr<ChatServices> m_chatServices;
    std::unique_ptr<TChatDlg> m_chat;
    std::unique_ptr<ChatDlgView> m_chatView;
    std::unique_ptr<CoreSession> m_session;
    std::unique_ptr<StoreSettings> m_settings;
    std::unique_ptr<ProtocolLookup> m_lookup;
    std::unique_ptr<QtMessageBoxes> m_boxes;
    std::unique_ptr<TForm1> m_main;
    std::unique_ptr<MainWindowSink> m_sink;
    std::unique_ptr<QtSessionEvents> m_events;
    bool m_closed = false;
};

}  // namespace parloo
