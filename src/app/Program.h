#pragma once
// The composition root: builds the whole program once (settings, core adapters, windows,
// tray, the front-end of the session's notifications) and connects them. `parloo` runs it;
// the end-to-end tests run the very same object with their own environment.
#include "app/ChatDlgAdapter.h"
#include "app/StartPictures.h"
#include "settings/Hotkeys.h"
#include "settings/OptionsStore.h"
#include "ui/main/MainServices.h"
#include "ui/preferences/PreferencesServices.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace parloo {

class AlertCenter;
class AutostartEntry;
class ChatDlgView;
class ConversationPrompts;
class CoreSession;
class CredentialStore;
class MainWindowSink;
class ProductWebFront;
class ProtocolLookup;
class QtSessionEvents;
class RegistryStore;
class SingleInstance;
class StoreSettings;
class TChatDlg;
class CoreSocial;
class DesktopMusic;
class GlobalHotkeys;
class NetworkWatch;
class TGroupEditDlg;
class TmsgDlg;
class TForm1;
class TSplashScreen;
class TaskRunner;
class TrayIcon;
class DesktopNotifier;
class TFontDlg;
class TOptionDlg;
class SpellChecker;

// What differs between the installed program and a test run of it.
struct ProgramEnvironment {
    RegistryStore &registry;
    CredentialStore &credentials;
    AutostartEntry &autostart;
    MessageBoxes &boxes;
    ConversationPrompts &prompts;
    QString configFolder;  // endpoints.ini
    QString dataFolder;  // chat logs, banner.bmp
    DetectedLocale locale;
    // The updater stand-in (`parloo-updater` beside the program); it may not exist.
    QString updaterPath;
    // The single-instance guard of this copy: the program listens on it for later starts
    // from start() until the host form closes.
    SingleInstance &instance;
    // The splash picture, being read since the program started.
    StartPictures &pictures;
};

class Program final : public MainCommands, public MainWindowAccess, public PreferencesHost {
public:
    // Loads the settings and the language and makes the splash; the main and conversation
    // windows are made (hidden) after start(), while the splash is up, or at once by the first
    // accessor that needs one of them; the composer, the group editor and the preferences when
    // they are first asked for.
    explicit Program(ProgramEnvironment env);
    // Ends the application as closing the host form does, if that has not happened yet.
    ~Program() override;

    // Shows the splash and starts the start-up worker; the main window follows.
    void start();

    TSplashScreen &host() { return *m_host; }
    TForm1 &mainWindow() override;
    TChatDlg &chatWindow();
    TrayIcon &tray() { return *m_tray; }
    TmsgDlg &composer();
    TaskRunner &tasks() { return *m_tasks; }
    TGroupEditDlg &groupEditor();
    AlertCenter &alerts();
    OptionsStore &store() { return *m_store; }
    ProductWebFront &productWeb() { return *m_product; }
    TOptionDlg &preferences();
    TFontDlg &fontDialog();
    // The twenty key bindings, loaded when the main window is made; the preferences dialog
    // changes them, saves them with SaveHotkeys and then calls ApplyHotkeysEverywhere.
    HotkeyTable &hotkeys();

    // The table in force: the main window's twelve commands, the conversation window's eight,
    // and the two system-wide hotkeys grabbed again (a combination another program holds is
    // left without a word).
    void ApplyHotkeysEverywhere();
    // The language file CurrentLang on every window: the string table, then the captions of
    // each window; AppliedLang := CurrentLang when the file could be read. False, with
    // nothing changed, when it could not.
    bool ApplyLanguageEverywhere() override;
    // System-wide hotkey `id` (1: the main window, 2: the conversation window) was pressed.
    void GlobalHotkeyPressed(int id);
    // A later start of the program asked this copy to show itself: the window the user had
    // last active (the main window, or the conversation window), shown, restored, raised and
    // activated; before the main window, whatever of the start-up is on screen, raised.
    void SecondStart();

    // MainCommands.
    void ShowPreferences() override;
    void ShowHelp() override;
    void CheckForUpdate() override;
    void OpenHomePage() override;
    void ShowAbout() override;
    void Recommend() override;
    void WriteToWall() override;
    void SendMail() override;
    void EditGroup() override;
    void MultiMail() override;
    void MultiWall() override;
    void OpenServicePage(const QString &path) override;
    bool ComposerAllowsSignOut() override;
    bool TakeBanner(QImage &picture, QString &hint) override;
    void BannerClicked() override;
    void CloseHost() override;

    // PreferencesHost: what the preferences dialog's OK applies.
    bool IsSignedIn() override;
    void languageChanged(const QString &language) override;
    void signOutNow() override;
    void proxyChanged() override;
    void sortOrderChanged() override;
    void hotkeysChanged() override;
    void preferencesApplied() override;
    // Spell checking as the preferences and the language in use ask.
    void ApplySpelling();

private:
    void notAvailable();
    // Makes whatever windows are not made yet.
    void buildWindows();
    // Makes the next window on the next turn of the event loop, and so on.
    void buildNextWindowLater();
    bool loadLanguage();
    // Starts watching the network and the machine's sleep, once.
    void watchNetwork();

    ProgramEnvironment m_env;
    std::unique_ptr<OptionsStore> m_store;
    std::unique_ptr<TaskRunner> m_tasks;
    std::unique_ptr<SpellChecker> m_spelling;  // outlives the boxes it marks
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<AlertCenter> m_alerts;
    std::unique_ptr<ChatServices> m_chatServices;
    std::unique_ptr<TChatDlg> m_chat;
    std::unique_ptr<ChatDlgView> m_chatView;
    std::unique_ptr<ProductWebFront> m_product;
    std::unique_ptr<CoreSession> m_session;
    std::unique_ptr<StoreSettings> m_settings;
    std::unique_ptr<ProtocolLookup> m_lookup;
    std::unique_ptr<CoreSocial> m_social;
    std::unique_ptr<DesktopMusic> m_music;
    QtRetryTimer m_retryTimer;
    std::unique_ptr<TForm1> m_main;
    std::unique_ptr<TmsgDlg> m_composer;
    std::unique_ptr<TGroupEditDlg> m_groupEdit;
    HotkeyTable m_hotkeys{};
    StandardPreferencesPrompts m_preferencePrompts;
    std::unique_ptr<TFontDlg> m_fontDlg;
    std::unique_ptr<TOptionDlg> m_optionDlg;
    std::unique_ptr<MainWindowSink> m_sink;
    std::unique_ptr<QtSessionEvents> m_events;
    std::unique_ptr<TSplashScreen> m_host;
    std::unique_ptr<GlobalHotkeys> m_globalHotkeys;
    std::unique_ptr<NetworkWatch> m_networkWatch;
    std::vector<std::function<void()>> m_windowSteps;
    size_t m_windowsBuilt = 0;
    bool m_chatLastActive = false;  // of the two, the conversation window had the focus last
};

// The message boxes of the running program.
class QtMessageBoxes final : public MessageBoxes {
public:
    bool askYesNo(const QString &caption, const QString &text, bool withAppIcon) override;
    void inform(const QString &caption, const QString &text) override;
};

}  // namespace parloo
