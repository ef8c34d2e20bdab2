// The main window's sign-in page shown, and the commands that start and end a session: sign in
// (after the public address is looked up), cancel, sign out and exit.
#include "ui/main/TForm1.h"

#include "platform/PrivateFiles.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "settings/OptionsStore.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/ThreadCheck.h"
#include "ui/common/UiText.h"

#include <QTabWidget>
#include <mutex>

namespace parloo {

// Switches to the sign-in page and turns sign-out off in the menu and the tray. Sign In stays
// disabled while a sign-out runs; signOutDone clears m_signingOut and calls this again to enable
// it. The remember note is updated only once m_created is set.
void TForm1::TabSheet1Show()
{
    PageControl1->setCurrentWidget(TabSheet1);
    if (isVisible())
        txtEmail->setFocus();
    btnSignin->setEnabled(!m_signingOut);
    Signout1->setEnabled(false);
    m_s.alerts.SetTraySignOutEnabled(false);
    if (m_created)
        ShowRememberNote();
}

void TForm1::ShowRememberNote()
{
    const char *why = nullptr;
    // Maps the reason the keyring lacks the password to a text key. No yields no key, so the note
    // hides.
    switch (m_s.settings.AccountPasswordKept()) {
    case PasswordNotKept::No:
        break;
    case PasswordNotKept::NoService:
        why = "msgKeyringMissing";
        break;
    case PasswordNotKept::NoAnswer:
        why = "msgKeyringNoAnswer";
        break;
    case PasswordNotKept::Refused:
        why = "msgKeyringRefused";
        break;
    case PasswordNotKept::NotFound:
        why = "msgKeyringNotFound";
        break;
    }
    // The note shows only when there is a reason and Remember is checked. For example, Refused
    // with Remember on shows msgPasswordNotKept filled with msgKeyringRefused.
    if (!why || !chkremember->isChecked()) {
        lblRememberNote->hide();
        return;
    }
    lblRememberNote->setText(FormatText(UiText("msgPasswordNotKept"), UiText(why)));
    lblRememberNote->show();
}

// Auto sign-in needs Remember. Unchecking Remember clears and disables Auto and hides the note;
// checking it only re-enables Auto.
void TForm1::chkrememberClick()
{
    if (chkremember->isChecked()) {
        chkAuto->setEnabled(true);
    } else {
        chkAuto->setChecked(false);
        chkAuto->setEnabled(false);
        lblRememberNote->hide();
    }
}

void TForm1::lbForgotPasswordClick() { m_s.commands.OpenServicePage(QStringLiteral("/reset.php")); }

// Work begun under a serial counts as current only while no sign-in or sign-out has bumped
// m_serial since then and no stop is requested. For example, work captured at serial 4 is stale
// once a sign-out raises it to 5.
bool TForm1::sessionStillCurrent(uint64_t serial) const
{
    return serial == m_serial && !Session.StopRequested;
}

void TForm1::btnSigninClick()
{
    PARLOO_ASSERT_UI_THREAD();
    // Ignored while the address lookup or a sign-out is in progress.
    if (m_signingIn || m_signingOut)
        return;
    const QString caption = QStringLiteral("Parloo for Facebook");
    // From four expirations on, the user must confirm before signing in.
    if (ExpiredCount > 3 && !m_s.boxes.askYesNo(caption, DisplayLines(UiText("msgConflic"))))
        return;
    ApplySavedProxy(Options);  // proxy changes take effect at this sign-in
    btnSignin->setEnabled(false);
    Session.CancelSignIn = false;
    btnCancel->setVisible(true);
    btnCancel->setEnabled(true);

    const QString email = txtEmail->text();
    const QString password = txtPassword->text();
    // indexOf below 1 rejects an address with no '@' ("bob") or with '@' first ("@x.com").
    if (email.isEmpty() || password.isEmpty() || email.indexOf(QLatin1Char('@')) < 1) {
        btnSignin->setEnabled(true);
        m_s.boxes.inform(caption, DisplayLines(UiText("msgIncorrectPassword")));
        return;
    }
    // The settings store decides per email whether to ask. The answer goes both into Options and
    // into the store for that account.
    AnnounceAskedNow = m_s.settings.NeedsPromotionQuestion(email);
    if (AnnounceAskedNow) {
        const bool yes = m_s.boxes.askYesNo(caption, DisplayLines(UiText("msgPromote")), true);
        Options.PostUsageStatus = yes;
        m_s.settings.StorePromotionAnswer(email, yes);
    }

    // The address lookup runs on a worker; the sign-in goes on when it answers.
    m_signingIn = true;
    SessionControl *session = &m_s.session;
    m_s.tasks.run<QString>(
        this, [session] { return session->LookUpPublicAddress(); },
        [this, email, password](QString address) {
            m_signingIn = false;
            signInWithAddress(address, email, password);
        });
}

void TForm1::signInWithAddress(const QString &address, const QString &email,
                               const QString &password)
{
    PARLOO_ASSERT_UI_THREAD();
    // An empty address means the lookup failed. During a series of automatic retries, the error is
    // shown in the page and the next retry is scheduled; otherwise a box tells the user.
    if (address.isEmpty()) {
        btnSignin->setEnabled(true);
        if (retryingInARow()) {
            // Nobody may be at the desk: a box would stop the series until someone is.
            ShowSignInError(UiText("msgConnectFail"));
            automaticRetry();
            return;
        }
        m_s.boxes.inform(QStringLiteral("Parloo for Facebook"),
                         DisplayLines(UiText("msgInternetProblem")));
        return;
    }
    Demographics.PublicIP = address;

    Option1->setEnabled(false);
    LastShownText.clear();
    Session.StopRequested = false;
    // Raising the serial makes results left over from earlier sessions fail sessionStillCurrent.
    ++m_serial;
    layoutOverlay();
    Panel1->show();
    {
        // Workers read the credentials under the same lock.
        std::lock_guard lock(Session.DataLock);
        Session.Email = email;
        Session.Password = password;
    }
    Options.AutoSignin = chkAuto->isChecked();
    Options.RememberSignin = chkremember->isChecked();
    m_s.settings.SaveOptions();
    // Without Remember, the fields are cleared only after the credentials have been copied into
    // Session.
    if (!chkremember->isChecked()) {
        txtEmail->clear();
        txtPassword->clear();
    }
    m_tree->FreeBuddyTreeData();
    m_tree->Clear();
    Panel1->setCaption(FormatText(UiText("msgSignin"), email));
    tmSoundStatus->stop();
    m_s.session.StartSignInWorker();
    // This is read after the worker starts because SignInAttempt counts those starts; it
    // identifies this attempt's notices.
    m_signInAttempt = m_s.session.SignInAttempt();
}

void TForm1::btnCancelClick()
{
    btnCancel->setEnabled(false);
    btnSignin->setEnabled(true);
    // Only sets the flag; the running worker is not stopped here.
    Session.CancelSignIn = true;
}

// Re-entry is refused and the composer may veto. Bumping m_serial and setting StopRequested make
// sessionStillCurrent false for all work in flight before anything is torn down. The user id and
// name are copied under DataLock for the optional wall post, which the worker sends before
// SignOutFromInterface while the session still stands.
void TForm1::Signout1Click()
{
    PARLOO_ASSERT_UI_THREAD();
    if (m_signingOut)
        return;
    if (!m_s.commands.ComposerAllowsSignOut())
        return;
    m_signingOut = true;
    ++m_serial;
    tmSoundStatus->stop();
    Session.StopRequested = true;
    btnCancel->hide();
    Panel1->setCaption(QStringLiteral("Signing out..."));
    TabSheet1Show();
    btnSignin->setEnabled(false);  // until the session is gone
    layoutOverlay();
    Panel1->show();
    m_s.conversations.CloseAllPages();

    SessionControl *session = &m_s.session;
    QString wallText, userId;
    // The announcement goes only when usage posting is on and none was made earlier today.
    if (Options.PostUsageStatus && !AnnouncedEarlierToday) {
        QString userName;
        {
            std::lock_guard dl(Session.DataLock);
            userId = Session.UserId;
            userName = Session.UserName;
        }
        wallText = FormatText(UiText("msgLogoutStatus"), UnescapeUnicode(userName));
    }
    // The announcement goes out while the session still stands; then the workers stop, any
    // request in progress ends at once, and the session signs out.
    m_s.tasks.run(
        this,
        [session, userId, wallText] {
            if (!wallText.isEmpty())
                session->PostToWall(userId, wallText);
            session->SignOutFromInterface();
        },
        [this] { signOutDone(); });
}

// Runs on the interface thread after the blocking sign-out. m_signingOut is cleared before
// TabSheet1Show so that Sign In becomes enabled again. A language change chosen while signed in is
// applied only here.
void TForm1::signOutDone()
{
    PARLOO_ASSERT_UI_THREAD();
    m_signingOut = false;
    m_s.alerts.SetTrayIcon(0);
    m_s.alerts.SetTraySignOutEnabled(false);
    Panel1->hide();
    btnCancel->show();
    TabSheet1Show();
    m_tree->FreeBuddyTreeData();
    m_tree->Clear();
    Label1->clear();
    profileImg->clear();
    if (Options.CurrentLang != Options.AppliedLang)
        m_s.commands.ApplyLanguageEverywhere();
}

void TForm1::Exit1Click()
{
    PARLOO_ASSERT_UI_THREAD();
    // The shown banner is saved as banner.bmp only when a data folder is set and a picture exists.
    // The folder and file are made private; a failed save skips MakePrivateFile.
    if (!m_s.dataFolder.isEmpty() && !advImg->pixmap().isNull()) {
        MakePrivateFolder(m_s.dataFolder);
        const QString banner = m_s.dataFolder + QStringLiteral("/banner.bmp");
        if (advImg->pixmap().save(banner, "BMP"))
            MakePrivateFile(banner);
    }
    // Connections are closed only while a buddy poll runs.
    if (Session.BuddyPollRunning)
        m_s.session.CloseConnections();
    m_s.commands.CloseHost();
}

}  // namespace parloo
