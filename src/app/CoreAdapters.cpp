/*
 * Adapters through which the front end reaches the session, the settings and protocol lookups.
 * CoreSession forwards session actions to protocol functions and the shared Session state, and
 * calls its m_signingIn and m_startBanner callbacks around sign-in and the banner. StoreSettings
 * forwards to OptionsStore and converts window sizes to width and height. Calls that block assert
 * they are off the interface thread. NewClientId makes a random client id.
 */
#include "app/CoreAdapters.h"

#include "productweb/ErrorReport.h"
#include "productweb/PublicAddress.h"
#include "protocol/BuddyList.h"
#include "protocol/History.h"
#include "protocol/Requests.h"
#include "protocol/SignIn.h"
#include "protocol/Workers.h"
#include "session/Http.h"
#include "session/Session.h"
#include "settings/OptionsStore.h"
#include "ui/common/ThreadCheck.h"

#include <QUuid>
#include <mutex>

namespace parloo {

void CoreSession::StartSignInWorker()
{
    // The callback runs before the credentials are read and sign-in begins.
    m_signingIn();
    QString email, password;
    {
        // Email and password are copied under DataLock, and the block ends before BeginSignIn, so
        // sign-in never runs while holding the lock.
        std::lock_guard lock(Session.DataLock);
        email = Session.Email;
        password = Session.Password;
    }
    BeginSignIn(email, password);
}

void CoreSession::StartBuddyListWorker() { parloo::StartBuddyListWorker(); }
void CoreSession::StartChannelWorker() { parloo::StartChannelWorker(); }

void CoreSession::CloseConnections()
{
    parloo::CloseConnections();
    // Waiters are woken only after the connections are closed.
    WakeWaiters();
}

void CoreSession::SignOutFromInterface()
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    // On a thread of the window's runner: the interface thread stays free, so a worker
    // inside MessageArrived finishes without any pumping here.
    parloo::SignOutFromInterface();
}
QString CoreSession::LookUpPublicAddress()
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    return parloo::LookUpPublicAddress();
}

void CoreSession::PostToWall(const QString &userId, const QString &text)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    parloo::PostToWall(userId, text);
}

void CoreSession::ShareLink(const QString &link)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    parloo::ShareLink(link);
}

void CoreSession::FetchRecentConversations(const QString &homePage)
{
    PARLOO_ASSERT_NOT_UI_THREAD();
    parloo::FetchRecentConversations(homePage);
}
void CoreSession::ReportError(const QString &code, const QString &language)
{
    PostErrorReport(code, language);
}

void CoreSession::StartBannerWorker()
{
    // The sign-in worker asks no more once the front-end has started the rotator.
    MarkBannerWorkerStarted();
    // The front-end callback runs after the mark is set.
    m_startBanner();
}

// An atomic read of the session's sign-in attempt counter.
uint64_t CoreSession::SignInAttempt() { return Session.SignInAttempt.load(); }

void StoreSettings::SaveOptions() { m_store.SaveOptions(); }
void StoreSettings::LoadAccountView() { m_store.LoadAccountView(); }
bool StoreSettings::NeedsPromotionQuestion(const QString &email)
{
    return m_store.NeedsPromotionQuestion(email);
}
void StoreSettings::StorePromotionAnswer(const QString &email, bool answer)
{
    m_store.StorePromotionAnswer(email, answer);
}
bool StoreSettings::WasAnnouncedToday(const QString &email)
{
    return m_store.WasAnnouncedToday(email);
}
void StoreSettings::MarkAnnouncedToday(const QString &email) { m_store.MarkAnnouncedToday(email); }

void StoreSettings::LoadMainWindowSize(int &width, int &height)
{
    // Split into the out parameters the interface uses.
    const QSize s = m_store.LoadMainWindowSize();
    width = s.width();
    height = s.height();
}

void StoreSettings::SaveMainWindowSize(int width, int height)
{
    m_store.SaveMainWindowSize(width, height);
}

QString ProtocolLookup::BuddyNameFromInfo(const QString &userId, const QString &info)
{
    return parloo::BuddyNameFromInfo(userId, info);
}

void ProtocolLookup::MarkSignOn(const QStringList &names) { parloo::MarkSignOn(names); }

QString NewClientId()
{
    // A random UUID in RFC 4122 byte order; bytes 10 to 15, the last six, become 12 uppercase hex
    // digits. Bytes 0A 1B 2C 3D 4E 5F would give "0A1B2C3D4E5F".
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    return QString::fromLatin1(bytes.mid(10, 6).toHex().toUpper());
}

}  // namespace parloo
