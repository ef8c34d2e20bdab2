#include "app/Program.h"

#include "app/ApplicationSetup.h"
#include "app/CoreAdapters.h"
#include "app/ProductWebFront.h"
#include "app/SocialAdapters.h"
#include "app/TSplashScreen.h"
#include "conversation/Emoticons.h"
#include "i18n/LanguageFile.h"
#include "i18n/StringTable.h"
#include "platform/DesktopNotifications.h"
#include "platform/GlobalHotkeys.h"
#include "platform/PrivateFiles.h"
#include "platform/ShellOpen.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"
#include "protocol/Pictures.h"
#include "protocol/SettingsBinding.h"
#include "session/Endpoints.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/TimeHelpers.h"
#include "settings/HotkeyKeys.h"
#include "settings/Options.h"
#include "ui/common/AlertCenter.h"
#include "ui/common/TNotifyDlg.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/ThreadCheck.h"
#include "ui/common/UiText.h"
#include "ui/conversation/ChatWindow.h"
#include "ui/main/QtSessionEvents.h"
#include "platform/NetworkWatch.h"
#include "protocol/Channel.h"
#include "ui/main/TForm1.h"
#include "ui/main/TGroupEditDlg.h"
#include "ui/main/TmsgDlg.h"
#include "ui/preferences/TFontDlg.h"
#include "ui/preferences/TOptionDlg.h"
#include "ui/common/SpellChecker.h"
#include "ui/common/SpellMarks.h"

#include <QApplication>
#include <QIcon>
#include <QDir>
#include <QWindow>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QMessageBox>

namespace parloo {

namespace {

// Shows a window that may be hidden or minimized and brings it to the front.
void BringBack(QWidget &w)
{
    if (!w.isVisible())
        w.show();
    if (w.isMinimized())
        w.showNormal();
    w.raise();
    w.activateWindow();
}

}  // namespace

bool QtMessageBoxes::askYesNo(const QString &caption, const QString &text, bool withAppIcon)
{
    QMessageBox box(withAppIcon ? QMessageBox::NoIcon : QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    if (withAppIcon)
        box.setIconPixmap(AppPixmap(QStringLiteral("parloo-48.png")));
    return box.exec() == QMessageBox::Yes;
}

void QtMessageBoxes::inform(const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

Program::Program(ProgramEnvironment env) : m_env(std::move(env))
{
    // Settings first: the windows read them as they are made.
    MakePrivateFolder(m_env.dataFolder);
    QDir().mkpath(m_env.configFolder);
    LoadEndpoints(m_env.configFolder);
    m_store = std::make_unique<OptionsStore>(m_env.registry, &m_env.credentials, m_env.autostart,
                                             m_env.locale, GlobalSettingsTargets());
    m_store->BeginLoadOptions();
    // The start-up requests go through the saved proxy: its password has to be in first.
    if (Options.UseProxy)
        m_store->AwaitSecrets();
    ApplyProxyOptions();
    Options.AppliedLang = Options.CurrentLang;
    loadLanguage();

    m_tasks = std::make_unique<TaskRunner>();
    m_tray = std::make_unique<TrayIcon>(TrayIcon::Handlers{[this] { BringBack(mainWindow()); },
                                                           [this] {
                                                               TForm1 &w = mainWindow();
                                                               if (!w.isVisible())
                                                                   w.show();
                                                               w.raise();
                                                               w.Signout1Click();
                                                           },
                                                           [this] { m_host->Exit2Click(); }});
    m_product = std::make_unique<ProductWebFront>(
        ProductWebFront::Parts{m_env.boxes, *m_tasks, m_env.updaterPath, m_env.locale.languageName,
                               [](const QString &address, QImage &picture) {
                                   return LoadBannerPicture(address, picture);
                               }});
    m_host = std::make_unique<TSplashScreen>(TSplashScreen::Parts{
        *m_store, m_env.credentials, *m_tray, [this]() -> TForm1 & { return mainWindow(); },
        [this]() -> QtSessionEvents & {
            buildWindows();
            return *m_events;
        },
        [this] { return m_windowsBuilt == m_windowSteps.size(); },
        [this] { buildNextWindowLater(); }, *m_tasks, *m_product, m_env.instance, m_env.pictures});

    // The other windows are made while the splash holds, once the start-up worker has
    // answered, one a turn of the event loop; whatever needs one of them first finishes them
    // all (buildWindows).
    m_windowSteps = {
        [this] {
            // The splash shows without waiting for the dictionaries or the icon theme.
            m_spelling = std::make_unique<SpellChecker>(
                SystemDictionaryFolders(),
                QDir(m_env.dataFolder).filePath(QStringLiteral("words.txt")));
            ApplySpelling();
            // The windows' icon: the desktop theme's, else the program's own picture. Set once
            // the splash shows: a frameless splash shows no icon, and handing a large picture
            // to the display server held its first showing back.
            if (QIcon::hasThemeIcon(QStringLiteral("parloo"))) {
                QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("parloo")));
            } else if (const QPixmap icon = AppPixmap(QStringLiteral("parloo.png"));
                       !icon.isNull()) {
                QApplication::setWindowIcon(QIcon(icon));
            }
        },
        [this] {
            // Message 4 from a pop-up goes to the main window.
            m_notifier = std::make_unique<FreedesktopNotifier>();
            m_alerts = std::make_unique<AlertCenter>(
                m_tray.get(),
                [this](uint32_t lo, uint32_t hi) { m_main->WMOpenConversation(lo, hi); },
                *m_notifier);
        },
        [this] {
            m_chatServices = std::make_unique<ChatServices>(*m_store, *m_alerts, *this, *m_tasks);
            ChatRendering rendering;
            rendering.env.dataFolder = m_env.dataFolder;
            rendering.env.emoticonFolderUrl = EmoticonFolderUrl(ProgramFolder());
            rendering.env.text = [](const QString &id) { return Str(id); };
            rendering.env.timeText = [](qint64 ms) { return MessageTimeText(ms); };
            rendering.env.unescape = [](const QString &t) { return UnescapeUnicode(t); };
            m_chat = std::make_unique<TChatDlg>(*m_chatServices, *m_chatServices, *m_chatServices,
                                                m_env.prompts, *m_tasks, *m_chatServices, rendering,
                                                *m_spelling);
            m_chatView = std::make_unique<ChatDlgView>(*m_chat);
            // The conversation window, its log viewer and its picker speak the chosen
            // language from the start, like every other window.
            m_chat->ApplyLanguage(Options.CurrentLang);
        },
        [this] {
            m_session = std::make_unique<CoreSession>([this] { m_product->StartBannerWorker(); },
                                                      [this] { watchNetwork(); });
            m_settings = std::make_unique<StoreSettings>(*m_store);
            m_lookup = std::make_unique<ProtocolLookup>();
            m_social = std::make_unique<CoreSocial>();
            m_music = std::make_unique<DesktopMusic>(*m_store);
            m_main = std::make_unique<TForm1>(MainWindowServices{
                *m_session, *m_settings, m_env.boxes, *m_chatView, *m_alerts, *m_lookup, *m_tasks,
                *this, *m_social, *m_music, m_retryTimer, m_env.dataFolder});
            // The about box is modal to the main window: while it shows, the window takes no
            // click and no key.
            TAboutBox &about = m_product->aboutBox();
            about.setParent(m_main.get(), about.windowFlags());
            AttachSpelling(*m_main->txtStatus, *m_spelling);
            // The key bindings, once, with the main window.
            LoadHotkeys(m_env.registry, m_hotkeys);
        },
        [this] {
            m_sink = std::make_unique<MainWindowSink>(*m_main, *m_chatView, *m_session);
            m_events = std::make_unique<QtSessionEvents>(m_sink.get());
            Session.MainWindow = m_events.get();
            m_globalHotkeys = NewGlobalHotkeys([this](int id) { GlobalHotkeyPressed(id); });
            ApplyHotkeysEverywhere();
        },
        [this] {
            // The first pop-up and the first showing of the conversation window pay for style
            // sheets, fonts and layouts once. Paid here, hidden, while the splash shows: the
            // first message of a burst from a buddy who just came online does not wait for them
            // while the service's window of events runs on.
            PopupStack scratch;
            const std::unique_ptr<TNotifyDlg> popup =
                std::make_unique<TNotifyDlg>(scratch, QStringLiteral("Parloo"), QString(), true,
                                             QString(), [](uint32_t, uint32_t) {});
            popup->winId();
            popup->grab();
            m_chat->grab();
        },
    };
}

TForm1 &Program::mainWindow()
{
    buildWindows();
    return *m_main;
}

TChatDlg &Program::chatWindow()
{
    buildWindows();
    return *m_chat;
}

// The composer, the group editor and the preferences are made the first time they are asked
// for: a start that never opens them does not pay for them.
TmsgDlg &Program::composer()
{
    buildWindows();
    if (!m_composer) {
        m_composer = std::make_unique<TmsgDlg>(*m_main, *m_social, m_env.boxes, *m_tasks);
        AttachSpelling(*m_composer->RichEdit1, *m_spelling);
        AttachSpelling(*m_composer->Edit1, *m_spelling);
    }
    return *m_composer;
}

TGroupEditDlg &Program::groupEditor()
{
    buildWindows();
    if (!m_groupEdit)
        m_groupEdit = std::make_unique<TGroupEditDlg>(*m_main, *m_social, m_env.boxes, *m_tasks);
    return *m_groupEdit;
}

AlertCenter &Program::alerts()
{
    buildWindows();
    return *m_alerts;
}

TOptionDlg &Program::preferences()
{
    buildWindows();
    if (!m_optionDlg) {
        m_fontDlg = std::make_unique<TFontDlg>(m_env.boxes, m_preferencePrompts);
        m_fontDlg->ApplyLanguage(Options.CurrentLang);
        // Modal to their owners: the preferences to the main window, the font dialog to the
        // preferences.
        m_optionDlg = std::make_unique<TOptionDlg>(
            OptionDlgParts{*m_store, m_hotkeys, m_env.boxes, m_preferencePrompts, *this, *m_fontDlg,
                           m_env.locale.languageName, m_spelling->Languages()},
            m_main.get());
        m_fontDlg->setParent(m_optionDlg.get(), m_fontDlg->windowFlags());
        m_optionDlg->ApplyLanguage(Options.CurrentLang);
    }
    return *m_optionDlg;
}

TFontDlg &Program::fontDialog()
{
    preferences();
    return *m_fontDlg;
}

HotkeyTable &Program::hotkeys()
{
    buildWindows();
    return m_hotkeys;
}

void Program::buildWindows()
{
    PARLOO_ASSERT_UI_THREAD();
    while (m_windowsBuilt < m_windowSteps.size())
        m_windowSteps[m_windowsBuilt++]();
}

void Program::watchNetwork()
{
    // Back on the network or awake again: reconnect now, not after the back-off. Made with the
    // first sign-in, when there is a connection to lose: its sources load GIO and Qt's network
    // plug-ins and join the system bus, which the sign-in page has no use for.
    if (m_networkWatch)
        return;
    m_networkWatch = std::make_unique<NetworkWatch>([this] {
        NetworkBack();
        if (m_main)
            m_main->RetryNow();
    });
}

void Program::buildNextWindowLater()
{
    QTimer::singleShot(0, m_host.get(), [this] {
        // An application that ended during the splash makes nothing more.
        if (m_host->closed() || m_windowsBuilt == m_windowSteps.size())
            return;
        m_windowSteps[m_windowsBuilt++]();
        buildNextWindowLater();
    });
}

Program::~Program()
{
    // Every worker and every piece of the runner's work is joined here, and nothing is
    // delivered to the windows any more.
    m_host->FormClose();
    Session.MainWindow = nullptr;
    m_globalHotkeys.reset();
    // The windows go before the runner whose continuations name them, and before the sink and
    // the notification front-end that reach them: the conversation window's services reach
    // the main window, so it goes first.
    m_networkWatch.reset();
    m_host.reset();
    m_product.reset();
    m_fontDlg.reset();  // a child of the preferences dialog, which is one of the main window
    m_optionDlg.reset();
    m_groupEdit.reset();
    m_composer.reset();
    m_chat.reset();
    m_main.reset();
    m_events.reset();
    m_sink.reset();
    m_chatView.reset();
}

void Program::start()
{
    // Which of the two windows the user had last: a later start brings that one back.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, m_host.get(),
                     [this](QWindow *focused) {
                         if (!focused)
                             return;
                         if (m_chat && focused == m_chat->windowHandle())
                             m_chatLastActive = true;
                         else if (m_main && focused == m_main->windowHandle())
                             m_chatLastActive = false;
                     });
    m_env.instance.listen([this] { SecondStart(); });
    m_host->FormCreate();
    m_host->show();
    // The secrets come in while the splash is up; the windows get them from here on.
    m_tasks->run(m_host.get(), m_store->SecretsReadWaiter(), [this] {
        m_store->AwaitSecrets();
        ApplyProxyOptions();
    });
}

bool Program::loadLanguage()
{
    LanguageDocument doc;
    // An installer kept the installed version in the settings; an install by the package
    // manager has none there, and then the program's own version is the one installed (an
    // empty one would make every version the update server names look newer).
    QString installed = m_store->ReadInstalledVersion();
    if (installed.isEmpty())
        installed = QStringLiteral(PARLOO_VERSION);
    if (!LoadLanguageStrings(Options.CurrentLang, doc, Strings, installed))
        return false;
    // Qt's standard buttons and dialogs ("Yes", "No", the file dialog) in the same language.
    LoadQtTranslations(Options.CurrentLang);
    return true;
}

void Program::notAvailable()
{
    m_env.boxes.inform(QStringLiteral("Parloo for Facebook"),
                       QStringLiteral("This command is not available in this version."));
}

void Program::ShowPreferences()
{
    // The dialog shows the saved proxy password, and what it saves must not be overwritten by a
    // late answer of the credential store.
    m_store->AwaitSecrets();
    ApplyProxyOptions();
    preferences().Option1Click();
}
void Program::ShowHelp() { m_product->ShowHelp(); }
void Program::CheckForUpdate() { m_product->CheckForUpdate(); }
void Program::OpenHomePage() { m_product->OpenHomePage(); }
void Program::ShowAbout() { m_product->ShowAbout(); }
void Program::Recommend() { composer().RecommendParlooForFaceBook1Click(); }
void Program::WriteToWall() { composer().Writetouserswall1Click(); }
void Program::SendMail() { composer().Sendmail1Click(); }
void Program::EditGroup() { groupEditor().EditGroup1Click(); }

// The recommendation links open the composer with the recommendation texts: the menu item's
// tag asks for them. A disabled item does nothing and keeps its tag for its next use.
void Program::MultiMail()
{
    m_main->Sendmail1->setProperty("tag", 1);
    if (m_main->Sendmail1->isEnabled())
        m_main->Sendmail1->trigger();
}

void Program::MultiWall()
{
    m_main->Writetouserswall1->setProperty("tag", 1);
    if (m_main->Writetouserswall1->isEnabled())
        m_main->Writetouserswall1->trigger();
}

void Program::OpenServicePage(const QString &path) { OpenOutsideUrl(ServiceUrl(path)); }

bool Program::ComposerAllowsSignOut() { return !m_composer || m_composer->AllowsSignOut(); }

bool Program::ApplyLanguageEverywhere()
{
    PARLOO_ASSERT_UI_THREAD();
    buildWindows();
    // A file that cannot be read leaves every text as it is, and the language still pending.
    if (!loadLanguage())
        return false;
    const QString file = Options.CurrentLang;
    m_main->ApplyLanguage(file);
    m_chat->ApplyLanguage(file);
    // A dialog not made yet takes the language when it is.
    if (m_composer)
        m_composer->ApplyLanguage(file);
    if (m_groupEdit)
        m_groupEdit->ApplyLanguage(file);
    m_product->ApplyLanguage(file);
    m_host->ApplyLanguage(file);
    if (m_optionDlg) {
        m_optionDlg->ApplyLanguage(file);  // captions, then its page tree again
        m_fontDlg->ApplyLanguage(file);
    }
    Options.AppliedLang = Options.CurrentLang;
    ApplySpelling();
    return true;
}

void Program::ApplyHotkeysEverywhere()
{
    PARLOO_ASSERT_UI_THREAD();
    buildWindows();
    m_main->ApplyHotkeys(m_hotkeys);
    m_chat->ApplyChatShortcuts(m_hotkeys);
    const std::pair<int, uint16_t *> systemWide[] = {{hkiOpenMain, &m_main->HotkeyOpenMain},
                                                     {hkiOpenChat, &m_main->HotkeyOpenChat}};
    for (const auto &[entry, held] : systemWide) {
        const int id = entry + 1;
        m_globalHotkeys->release(id);
        *held = 0;
        const HotkeyEntry &e = m_hotkeys[entry];
        if (e.Enabled && e.Shortcut &&
            m_globalHotkeys->grab(id, ShortcutKeyCombination(e.Shortcut)))
            *held = uint16_t(id);
    }
}

void Program::GlobalHotkeyPressed(int id)
{
    // Before the main window is made (the splash, the start-up prompts) there is nothing to
    // bring up.
    if (!m_main->Created())
        return;
    if (id == hkiOpenMain + 1) {
        BringBack(*m_main);
    } else if (id == hkiOpenChat + 1) {
        // A hidden conversation window stays hidden.
        TChatDlg &w = *m_chat;
        if (!w.isVisible())
            return;
        if (w.isMinimized())
            w.showNormal();
        w.raise();
        w.activateWindow();
    }
}

void Program::SecondStart()
{
    PARLOO_ASSERT_UI_THREAD();
    if (m_host->closed())
        return;
    if (!m_main || !m_main->Created()) {
        // The splash, an update prompt or the announcement: whatever of the start-up shows.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->isMinimized()) {
                w->raise();
                w->activateWindow();
            }
        return;
    }
    if (m_chatLastActive && m_chat->isVisible())
        BringBack(*m_chat);
    else
        BringBack(*m_main);
}

bool Program::TakeBanner(QImage &picture, QString &hint)
{
    return m_product->TakeBanner(picture, hint);
}

void Program::BannerClicked() { m_product->BannerClicked(); }

void Program::CloseHost() { m_host->close(); }

// --- what the preferences dialog's OK applies ---------------------------------------------

bool Program::IsSignedIn() { return m_main->Signout1->isEnabled(); }

void Program::languageChanged(const QString &) { ApplyLanguageEverywhere(); }

void Program::signOutNow() { m_main->Signout1->trigger(); }

void Program::proxyChanged()
{
    // Signed out, the next requests (the update check, the next sign-in) use it at once;
    // signed in, the session keeps its proxy until the next sign-in.
    if (!IsSignedIn()) {
        ApplySavedProxy(Options);
        ApplyProxyOptions();
    }
}

void Program::sortOrderChanged() { m_main->buddyTree()->RefreshGroups(); }

void Program::hotkeysChanged()
{
    SaveHotkeys(m_env.registry, m_hotkeys);
    ApplyHotkeysEverywhere();
}

void Program::ApplySpelling()
{
    const QString language = QFileInfo(Options.AppliedLang).completeBaseName();
    m_spelling->Configure(Options.CheckSpelling, Options.SpellLanguage, language,
                          QLocale::system().name());
}

void Program::preferencesApplied()
{
    ApplySpelling();
    BuddyTree &buddies = *m_main->buddyTree();
    if (buddies.model().TopCount() > 1) {
        // The buddy selected under the Online group stays selected.
        BuddyNode *selected = buddies.CurrentNode();
        BuddyNode *online = buddies.onlineGroup();
        bool underOnline = false;
        for (BuddyNode *n = selected ? selected->parent() : nullptr; n; n = n->parent())
            underOnline = underOnline || n == online;
        buddies.ApplyHideOffline();
        if (underOnline)
            buddies.SetCurrentNode(selected);
    }
    m_chat->ApplyWindowSize();
    m_main->ApplyMainWindowSize();
    m_main->tmSoundStatus->setInterval(StatusIntervalMs(Options.StatusInterval));
}

}  // namespace parloo
