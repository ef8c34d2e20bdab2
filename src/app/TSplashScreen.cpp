#include "app/TSplashScreen.h"

#include "app/CoreAdapters.h"
#include "app/ProductWebFront.h"
#include "app/StartPictures.h"
#include "conversation/Emoticons.h"
#include "i18n/LanguageFile.h"
#include "ui/common/WidgetCaptions.h"
#include "i18n/StringTable.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "platform/ShellOpen.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"
#include "productweb/PublicAddress.h"
#include "session/Endpoints.h"
#include "protocol/SettingsBinding.h"
#include "session/Http.h"
#include "protocol/Workers.h"
#include "session/Notifications.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/TimeHelpers.h"
#include "settings/Options.h"
#include "settings/OptionsStore.h"
#include "ui/common/AlertCenter.h"
#include "ui/main/QtSessionEvents.h"
#include "ui/main/TForm1.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/ThreadCheck.h"
#include "ui/common/UiText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <malloc.h>
#include <mutex>

namespace parloo {

TSplashScreen::TSplashScreen(Parts parts)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen), m_p(parts)
{
    setObjectName(QStringLiteral("SplashScreen"));
    setWindowTitle(QStringLiteral("Parloo for Facebook"));
    setFixedSize(467, 313);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(m_p.pictures.takeSplash()));
    Label2 = new QLabel(QStringLiteral("Splash Screen"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->hide();
    lbstatus = new QLabel(QStringLiteral("Checking for new version..."), this);
    lbstatus->setTextFormat(Qt::PlainText);
    lbstatus->setObjectName(QStringLiteral("lbstatus"));
    // White on the picture; a label draws no background of its own.
    QPalette white = lbstatus->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lbstatus->setPalette(white);
    lbstatus->move(290, 150);
    lbstatus->resize(170, 20);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    // A coarse timer of a second may fire 50 ms late: the sign-in page waits for it.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TSplashScreen::Timer1Timer);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

TSplashScreen::~TSplashScreen() { FormClose(); }

void TSplashScreen::ApplyLanguage(const QString &languageFile)
{
    xmlLang.clear();
    WidgetCaptions captions(*this);
    ApplyCaptions(languageFile, xmlLang, captions);
    m_p.tray.ApplyLanguage(languageFile);  // the tray menu belongs to this form
}

void TSplashScreen::FormCreate()
{
    ApplyLanguage(Options.CurrentLang);
    if (!Options.AutoUpdate)
        lbstatus->clear();
    // The start-up worker: public address, client id, the update check, then the
    // announcement; the splash says which of them is under way. With AutoUpdate off it says
    // nothing.
    m_p.product.StartStartupCheck(
        this,
        [this](const QString &id, const QString &text) {
            if (!Options.AutoUpdate)
                return;
            const QString translated = ReadLanguageText(xmlLang, id, QStringLiteral("Caption"));
            lbstatus->setText(translated.isEmpty() ? text : translated);
        },
        [this](int wParam, int lParam) { StartupResult(wParam, lParam); });
}

void TSplashScreen::StartupResult(int wParam, int lParam)
{
    if (m_closed)
        return;
    m_p.answered();
    m_p.product.HandleStartupResult(
        wParam, lParam, [this] { Timer1->start(); }, [this] { close(); });
}

void TSplashScreen::Timer1Timer()
{
    Timer1->stop();
    if (m_closed || m_mainShown)
        return;
    Options.ShowDemographics = false;
    // With an announcement, the main window follows when its window closes.
    if (!m_announcing && m_p.product.ShowAnnouncement([this] { showMainWindow(); })) {
        m_announcing = true;
        hide();
        return;
    }
    showMainWindow();
}

void TSplashScreen::showMainWindow()
{
    if (m_closed || m_mainShown)
        return;
    m_mainShown = true;
    // The sign-in page shows the remembered password and may sign in at once, through the
    // saved proxy: when it can need a secret not read yet, it waits for it.
    m_p.store.AwaitSignInSecrets();
    ApplyProxyOptions();
    TForm1 &main = m_p.main();
    main.FormCreate();
    main.show();
    hide();
    // The host form stays hidden from now on: its picture and its window's buffers are let go,
    // and with them what the start read, decoded and parsed is given back to the system once
    // the main window has painted.
    Image1->clear();
    destroy();
    m_p.tray.add();
    QTimer::singleShot(200, [] { malloc_trim(0); });
}

void TSplashScreen::Exit2Click()
{
    if (m_mainShown) {
        m_p.main().Exit1Click();  // saves the banner, ends a channel request, closes this form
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
    PARLOO_ASSERT_UI_THREAD();
    if (m_closed)
        return;
    m_closed = true;
    // A start from now on waits for this copy to end instead of asking it to show itself.
    m_p.instance.stopListening();
    if (m_mainShown) {
        TForm1 &main = m_p.main();
        Options.RememberSignin = main.chkremember->isChecked();
        {
            std::lock_guard lock(Session.DataLock);
            if (Options.RememberSignin) {
                Session.Email = main.txtEmail->text();
                Session.Password = main.txtPassword->text();
            } else {
                Session.Email.clear();
                Session.Password.clear();
            }
        }
        Options.AutoSignin = main.chkAuto->isChecked();
    }
    if (m_p.windowsBuilt()) {
        m_p.main().Tag = 10;
        m_p.main().hide();
    }
    m_p.store.SaveOptions();
    // The secrets saved at the end reach the keyring before the process ends, unless it does
    // not answer: a locked keyring may wait for a password that nobody types now. The write is
    // then abandoned, and the next start says that the password was not remembered.
    m_p.credentials.flush(kExitKeyringWaitMs);
    m_p.tray.remove();
    // Every worker stops and is joined before the objects they use go away. A worker blocked
    // in MessageArrived is released first; no continuation of the windows runs any more.
    m_p.product.announcement().onClosed = nullptr;
    m_p.product.announcement().hide();
    m_p.tasks.stop();
    m_p.product.stop();
    if (m_p.windowsBuilt())
        m_p.events().shutdown();
    Session.StopRequested = true;
    Session.CancelSignIn = true;
    JoinAllWorkers();
    // A window's work may start another request after the close above (a failed send is
    // retried at once, the composer sends to one friend after the other): closed again and
    // again until the work is done, it never waits out a time-out.
    m_p.tasks.joinAll([] { CloseConnections(); });
    Session.MainWindow = nullptr;
}

}  // namespace parloo
