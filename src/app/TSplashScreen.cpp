#include "app/TSplashScreen.h"

#include "app/ChatDlgAdapter.h"
#include "app/CoreAdapters.h"
#include "conversation/Emoticons.h"
#include "i18n/LanguageFile.h"
#include "i18n/StringTable.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "platform/ShellOpen.h"
#include "platform/SpecialFolders.h"
#include "productweb/PublicAddress.h"
#include "protocol/Endpoints.h"
#include "protocol/Workers.h"
#include "session/Notifications.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/TimeHelpers.h"
#include "settings/Options.h"
#include "settings/OptionsStore.h"
#include "ui/conversation/alerts/AlertCenter.h"
#include "ui/main/QtSessionEvents.h"
#include "ui/main/TForm1.h"
#include "ui/main/TaskRunner.h"
#include "ui/main/UiText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <mutex>

namespace parloo {

class QtMessageBoxes final : public MessageBoxes {
public:
    bool askYesNo(const QString &caption, const QString &text, bool withAppIcon) override
    {
        QMessageBox box(withAppIcon ? QMessageBox::NoIcon : QMessageBox::Question, caption, text,
                        QMessageBox::Yes | QMessageBox::No);
        if (withAppIcon)
            box.setIconPixmap(QPixmap::fromImage(AppPicture(QStringLiteral("parloo-48.png"))));
        return box.exec() == QMessageBox::Yes;
    }
    void inform(const QString &caption, const QString &text) override
    {
        QMessageBox::information(nullptr, caption, text);
    }
};

TSplashScreen::TSplashScreen() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    setObjectName(QStringLiteral("SplashScreen"));
    setWindowTitle(QStringLiteral("Parloo for Facebook"));
    setFixedSize(467, 313);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(AppPicture(QStringLiteral("splash.png"))));
    Label2 = new QLabel(QStringLiteral("Splash Screen"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->hide();
    lbstatus = new QLabel(QStringLiteral("Checking for new version..."), this);
    lbstatus->setObjectName(QStringLiteral("lbstatus"));
    lbstatus->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    lbstatus->move(290, 150);
    lbstatus->resize(170, 20);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TSplashScreen::Timer1Timer);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    const QImage icon = AppPicture(QStringLiteral("parloo.png"));
    if (!icon.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

TSplashScreen::~TSplashScreen() { FormClose(); }

void TSplashScreen::FormCreate()
{
    m_tray = std::make_unique<TrayIcon>(TrayIcon::Handlers{[this] {
                                                               if (!m_main)
                                                                   return;
                                                               if (!m_main->isVisible())
                                                                   m_main->show();
                                                               if (m_main->isMinimized())
                                                                   m_main->showNormal();
                                                               m_main->raise();
                                                               m_main->activateWindow();
                                                           },
                                                           [this] {
                                                               if (!m_main)
                                                                   return;
                                                               if (!m_main->isVisible())
                                                                   m_main->show();
                                                               m_main->raise();
                                                               m_main->Signout1Click();
                                                           },
                                                           [this] { Exit2Click(); }});

    QDir().mkpath(DataFolder());
    QDir().mkpath(ConfigFolder());
    LoadEndpoints(ConfigFolder());
    m_registry = std::make_unique<FileRegistryStore>(FileRegistryStore::defaultPath());
    m_credentials = std::make_unique<KeychainCredentialStore>();
    m_autostart = std::make_unique<AutostartEntry>();
    m_store = std::make_unique<OptionsStore>(*m_registry, m_credentials.get(), *m_autostart,
                                             DetectUserLocale());
    m_store->LoadOptions();
    Options.AppliedLang = Options.CurrentLang;
    LanguageDocument doc;
    LoadLanguageStrings(Options.CurrentLang, doc, Strings, m_store->ReadInstalledVersion());
    if (!Options.AutoUpdate)
        lbstatus->clear();

    m_tasks = std::make_unique<TaskRunner>();
    // Message 4 from a pop-up reaches the main window once it exists.
    m_alerts = std::make_unique<AlertCenter>(m_tray.get(), [this](uint32_t lo, uint32_t hi) {
        if (m_main)
            m_main->WMOpenConversation(lo, hi);
    });
    m_chatServices = std::make_unique<ChatServices>(*m_store, *m_alerts);
    RenderEnvironment env;
    env.dataFolder = DataFolder();
    env.emoticonFolderUrl = EmoticonFolderUrl(ProgramFolder());
    env.text = [](const QString &id) { return Str(id); };
    env.timeText = [](qint64 ms) { return MessageTimeText(ms); };
    env.unescape = [](const QString &t) { return UnescapeUnicode(t); };
    ChatRendering rendering;
    rendering.env = env;
    rendering.sounds = m_chatServices.get();
    m_chat =
        std::make_unique<TChatDlg>(*m_chatServices, *m_chatServices, *m_chatServices, rendering);
    m_chatView = std::make_unique<ChatDlgView>(*m_chat);
    m_session = std::make_unique<CoreSession>();
    m_settings = std::make_unique<StoreSettings>(*m_store);
    m_lookup = std::make_unique<ProtocolLookup>();
    m_boxes = std::make_unique<QtMessageBoxes>();

    // The start-up worker: public address and client id; the update check reports "no update".
    StartWorker([this] {
        const QString address = LookUpPublicAddress();
        const QString client = NewClientId();
        QMetaObject::invokeMethod(
            this,
            [this, address, client] {
                if (!address.isEmpty())
                    Demographics.PublicIP = address;
                Demographics.ClientId = client;
                StartupResult(0);
            },
            Qt::QueuedConnection);
    });
}

void TSplashScreen::StartupResult(int wParam)
{
    (void)wParam;  // 0: no update to offer
    Timer1->start();
}

void TSplashScreen::Timer1Timer()
{
    Timer1->stop();
    Options.ShowDemographics = false;
    createMainWindow();
    m_main->show();
    hide();
    m_tray->add();
}

void TSplashScreen::createMainWindow()
{
    if (m_main)
        return;
    MainWindowServices s{m_session.get(), m_settings.get(), m_boxes.get(), m_chatView.get(),
                         m_alerts.get(),  m_lookup.get(),   m_tasks.get()};
    MainWindowHooks hooks;
    hooks.closeHost = [this] { close(); };
    hooks.openUrl = [](const QString &path) { OpenOutsideUrl(ServiceUrl(path)); };
    hooks.dataFolder = DataFolder();
    hooks.homePage = [] { OpenOutsideUrl(WebSiteUrl(QStringLiteral("/"))); };
    m_main = std::make_unique<TForm1>(s, hooks);
    m_chatServices->setMainWindow(m_main.get());
    m_sink = std::make_unique<MainWindowSink>(
        m_main.get(), [this](uint32_t lo, uint32_t hi) { m_chatView->TypingNotice(lo, hi); });
    m_events = std::make_unique<QtSessionEvents>(m_main.get(), m_sink.get());
    Session.MainWindow = m_events.get();
    m_main->FormCreate();
}

void TSplashScreen::Exit2Click()
{
    if (m_main) {
        m_main->Exit1Click();  // saves the banner, ends a channel request, closes this form
        return;
    }
    close();
}

void TSplashScreen::closeEvent(QCloseEvent *e)
{
    FormClose();
    e->accept();
    QApplication::quit();
}

void TSplashScreen::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_main) {
        Options.RememberSignin = m_main->chkremember->isChecked();
        {
            std::lock_guard lock(Session.DataLock);
            if (Options.RememberSignin) {
                Session.Email = m_main->txtEmail->text();
                Session.Password = m_main->txtPassword->text();
            } else {
                Session.Email.clear();
                Session.Password.clear();
            }
        }
        Options.AutoSignin = m_main->chkAuto->isChecked();
        m_main->Tag = 10;
        m_main->hide();
    }
    if (m_store)
        m_store->SaveOptions();
    if (m_tray)
        m_tray->remove();
    // Every worker stops and is joined before the objects they use go away. A worker blocked
    // in MessageArrived is released first.
    if (m_tasks)
        m_tasks->abandonWaits();
    if (m_events)
        m_events->shutdown();
    Session.StopRequested = true;
    Session.CancelSignIn = true;
    JoinAllWorkers();
    if (m_tasks)
        m_tasks->joinAll();
    Session.MainWindow = nullptr;
}

}  // namespace parloo
