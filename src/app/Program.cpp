#include "app/Program.h"

#include "app/CoreAdapters.h"
#include "app/ProductWebFront.h"
#include "app/SocialAdapters.h"
#include "app/TSplashScreen.h"
#include "conversation/Emoticons.h"
#include "i18n/LanguageFile.h"
#include "i18n/StringTable.h"
#include "platform/PrivateFiles.h"
#include "platform/ShellOpen.h"
#include "platform/SpecialFolders.h"
#include "protocol/Pictures.h"
#include "protocol/SettingsBinding.h"
#include "session/Endpoints.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/TimeHelpers.h"
#include "settings/Options.h"
#include "ui/common/AlertCenter.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/UiText.h"
#include "ui/conversation/ChatWindow.h"
#include "ui/main/QtSessionEvents.h"
#include "ui/main/TForm1.h"
#include "ui/main/TGroupEditDlg.h"
#include "ui/main/TmsgDlg.h"

#include <QDir>
#include <QMessageBox>

namespace parloo {

bool QtMessageBoxes::askYesNo(const QString &caption, const QString &text, bool withAppIcon)
{
    QMessageBox box(withAppIcon ? QMessageBox::NoIcon : QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    if (withAppIcon)
        box.setIconPixmap(QPixmap::fromImage(AppPicture(QStringLiteral("parloo-48.png"))));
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
    m_store->LoadOptions();
    ApplyProxyOptions();
    Options.AppliedLang = Options.CurrentLang;
    loadLanguage();

    m_tasks = std::make_unique<TaskRunner>();
    m_tray = std::make_unique<TrayIcon>(TrayIcon::Handlers{[this] {
                                                               TForm1 &w = *m_main;
                                                               if (!w.isVisible())
                                                                   w.show();
                                                               if (w.isMinimized())
                                                                   w.showNormal();
                                                               w.raise();
                                                               w.activateWindow();
                                                           },
                                                           [this] {
                                                               TForm1 &w = *m_main;
                                                               if (!w.isVisible())
                                                                   w.show();
                                                               w.raise();
                                                               w.Signout1Click();
                                                           },
                                                           [this] { m_host->Exit2Click(); }});
    // Message 4 from a pop-up goes to the main window.
    m_alerts = std::make_unique<AlertCenter>(
        m_tray.get(), [this](uint32_t lo, uint32_t hi) { m_main->WMOpenConversation(lo, hi); });

    m_chatServices = std::make_unique<ChatServices>(*m_store, *m_alerts, *this, *m_tasks);
    ChatRendering rendering;
    rendering.env.dataFolder = m_env.dataFolder;
    rendering.env.emoticonFolderUrl = EmoticonFolderUrl(ProgramFolder());
    rendering.env.text = [](const QString &id) { return Str(id); };
    rendering.env.timeText = [](qint64 ms) { return MessageTimeText(ms); };
    rendering.env.unescape = [](const QString &t) { return UnescapeUnicode(t); };
    m_chat = std::make_unique<TChatDlg>(*m_chatServices, *m_chatServices, *m_chatServices,
                                        m_env.prompts, *m_tasks, *m_chatServices, rendering);
    m_chatView = std::make_unique<ChatDlgView>(*m_chat);

    m_product = std::make_unique<ProductWebFront>(
        ProductWebFront::Parts{m_env.boxes, *m_tasks, m_env.updaterPath, m_env.locale.languageName,
                               [](const QString &address, QImage &picture) {
                                   return LoadBannerPicture(address, picture);
                               }});
    m_session = std::make_unique<CoreSession>([this] { m_product->StartBannerWorker(); });
    m_settings = std::make_unique<StoreSettings>(*m_store);
    m_lookup = std::make_unique<ProtocolLookup>();
    m_social = std::make_unique<CoreSocial>();
    m_music = std::make_unique<DesktopMusic>(*m_store);
    m_main = std::make_unique<TForm1>(
        MainWindowServices{*m_session, *m_settings, m_env.boxes, *m_chatView, *m_alerts, *m_lookup,
                           *m_tasks, *this, *m_social, *m_music, m_env.dataFolder});
    m_composer = std::make_unique<TmsgDlg>(*m_main, *m_social, m_env.boxes, *m_tasks);
    m_groupEdit = std::make_unique<TGroupEditDlg>(*m_main, *m_social, m_env.boxes, *m_tasks);
    m_sink = std::make_unique<MainWindowSink>(*m_main, *m_chatView, *m_session);
    m_events = std::make_unique<QtSessionEvents>(m_main.get(), m_sink.get());
    Session.MainWindow = m_events.get();

    m_host = std::make_unique<TSplashScreen>(TSplashScreen::Parts{
        *m_store, m_env.credentials, *m_tray, *m_main, *m_events, *m_tasks, *m_product});
}

Program::~Program()
{
    // Every worker and every piece of the runner's work is joined here, and nothing is
    // delivered to the windows any more.
    m_host->FormClose();
    Session.MainWindow = nullptr;
    // The windows go before the runner whose continuations name them, and before the sink and
    // the notification front-end that reach them: the conversation window's services reach
    // the main window, so it goes first.
    m_host.reset();
    m_product.reset();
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
    m_host->FormCreate();
    m_host->show();
}

void Program::loadLanguage()
{
    LanguageDocument doc;
    // An installer kept the installed version in the settings; an install by the package
    // manager has none there, and then the program's own version is the one installed (an
    // empty one would make every version the update server names look newer).
    QString installed = m_store->ReadInstalledVersion();
    if (installed.isEmpty())
        installed = QStringLiteral(PARLOO_VERSION);
    LoadLanguageStrings(Options.CurrentLang, doc, Strings, installed);
}

void Program::notAvailable()
{
    m_env.boxes.inform(QStringLiteral("Parloo for Facebook"),
                       QStringLiteral("This command is not available in this version."));
}

void Program::ShowPreferences() { notAvailable(); }
void Program::ShowHelp() { m_product->ShowHelp(); }
void Program::CheckForUpdate() { m_product->CheckForUpdate(); }
void Program::OpenHomePage() { m_product->OpenHomePage(); }
void Program::ShowAbout() { m_product->ShowAbout(); }
void Program::Recommend() { m_composer->RecommendParlooForFaceBook1Click(); }
void Program::WriteToWall() { m_composer->Writetouserswall1Click(); }
void Program::SendMail() { m_composer->Sendmail1Click(); }
void Program::EditGroup() { m_groupEdit->EditGroup1Click(); }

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

bool Program::ComposerAllowsSignOut() { return m_composer->AllowsSignOut(); }

void Program::ApplyLanguage()
{
    loadLanguage();
    m_composer->ApplyLanguage(Options.CurrentLang);
    m_groupEdit->ApplyLanguage(Options.CurrentLang);
}

bool Program::TakeBanner(QImage &picture, QString &hint)
{
    return m_product->TakeBanner(picture, hint);
}

void Program::BannerClicked() { m_product->BannerClicked(); }

void Program::CloseHost() { m_host->close(); }

}  // namespace parloo
