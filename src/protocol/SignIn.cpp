/*
 * Runs the web sign-in on a worker thread and the sign-out that ends a session. BeginSignIn stops
 * any earlier session and waits for its workers, stores the credentials under Session.DataLock and
 * starts a worker whose body, signInSteps, fetches the home page, posts its login form, scrapes
 * the signed-in page for the logout target, user id, picture and channel, and ends with a
 * notification to the main window. Shared Session data is read and written under DataLock, and
 * CancelSignIn and StopRequested are checked between requests so a new sign-in or a sign-out can
 * cut a running one short.
 */
#include "protocol/SignIn.h"

#include "protocol/Channel.h"

#include "productweb/PublicAddress.h"
#include "session/Endpoints.h"
#include "protocol/Pictures.h"
#include "protocol/Sending.h"
#include "protocol/Workers.h"
#include "session/Http.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "protocol/SettingsBinding.h"
#include "settings/Options.h"

#include <QUrl>

#include <atomic>
#include <mutex>

namespace parloo {

namespace {
// Set by StartSignInWorker before the worker starts and cleared when its body returns; the waits
// in BeginSignIn and SignOutFromInterface read it.
std::atomic<bool> g_signInRunning{false};
// Turned true by the first MarkBannerWorkerStarted call and never reset here, so the banner worker
// starts once per run.
std::atomic<bool> g_bannerStarted{false};

const QString kIced = QStringLiteral("*ICED*");

QString recordName(const QString &record) { return PieceAfter(record, kIced, 1); }
QString recordValue(const QString &record) { return PieceAfter(record, kIced, 2); }

void notify(Notification n)
{
    if (Session.MainWindow)
        Session.MainWindow->post(n);
}

// Either flag cancels; the cancellation notice is posted here, so callers just return without
// posting another.
bool cancelled()
{
    if (!Session.CancelSignIn && !Session.StopRequested)
        return false;
    notify(Notify::SignInCancelled);
    return true;
}

// The login post carries the form's fields from the last to the first.
QList<FormField> loginFields(const QStringList &records, const QString &email,
                             const QString &password)
{
    QList<FormField> fields;
    // The email, pass and pass_placeholder fields get the user's credentials or a fixed text;
    // every other field keeps the value the page gave it.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        const QString name = recordName(records.at(i));
        const QString value = recordValue(records.at(i));
        if (name == QLatin1String("email")) {
            fields.append({name, email});
        } else if (name == QLatin1String("pass")) {
            fields.append({name, password});
        } else if (name == QLatin1String("pass_placeholder")) {
            fields.append({name, QStringLiteral("password")});
        } else if (name == QLatin1String("charset_test")) {
            fields.append({name, value});
            fields.append({name, value});
        } else {
            fields.append({name, value});
        }
    }
    return fields;
}

void startBannerOnce()
{
    // MainWindow is checked first, so the flag is only used up when there is a window to start the
    // worker; without one, a later call can still start it.
    if (Session.MainWindow && MarkBannerWorkerStarted())
        Session.MainWindow->bannerWorkerDue();
}

void signInSteps()
{
    {
        // Values scraped in a previous session are cleared first; an empty PictureUrl also makes
        // the photos page be fetched further down.
        std::lock_guard lock(Session.DataLock);
        Session.BuddyInfo.clear();
        Session.HomePage.clear();
        Session.PictureUrl.clear();
    }

    if (LookUpPublicAddress().isEmpty()) {
        notify(Notify::NoConnection);
        return;
    }
    startBannerOnce();

    QString email, password;
    {
        std::lock_guard lock(Session.DataLock);
        email = Session.Email;
        password = Session.Password;
    }
    if (email.isEmpty() || password.isEmpty()) {
        notify(Notify::SignInFailed);
        return;
    }

    CreateSessionHttp();
    CreateChannelHttp();

    const QString root = ServiceRoot();
    const QString home = SessionGet(root);
    const QString referer = HandheldLink(home);
    if (cancelled())
        return;

    // A form with a pass_placeholder field is preferred and one with a plain pass field is the
    // fallback; finding neither fails the attempt.
    QString form = FindForm(home, QStringLiteral("name=\"pass_placeholder\""));
    if (form.isEmpty())
        form = FindForm(home, QStringLiteral("name=\"pass\""));
    if (form.isEmpty()) {
        notify(Notify::SignInFailed);
        return;
    }
    QStringList records;
    const QString action = ReadForm(form, QString(), records);
    // The password goes to the service's own hosts only, whatever the page says.
    if (!IsServiceAddress(action)) {
        notify(Notify::SignInFailed);
        return;
    }
    const QString answer = SessionPost(action, referer, loginFields(records, email, password));
    if (cancelled())
        return;

    // The markers are tested in this order: an error explanation means a wrong password, a simple
    // message title means the service asks to confirm the computer, and an empty body means the
    // post failed.
    if (answer.contains(
            QLatin1String("<p class=\"sub_message\" id=\"standard_explanation\"><p>"))) {
        notify(Notify::WrongPassword);
        return;
    }
    if (answer.contains(QLatin1String("<div class=\"UISimpleMessage_Title\">"))) {
        notify(Notify::ConfirmComputer);
        return;
    }
    if (answer.isEmpty()) {
        notify(Notify::SignInFailed);
        return;
    }

    // The logout target is stored even when empty, so SignOut never finds an earlier one; an empty
    // target still ends the attempt as failed.
    QString logout = ExtractLogoutLink(answer);
    if (logout.isEmpty())
        logout = ExtractLogoutForm(answer);
    {
        std::lock_guard lock(Session.DataLock);
        Session.HomePage = answer;
        Session.LogoutTarget = logout;
    }
    if (logout.isEmpty()) {
        notify(Notify::SignInFailed);
        return;
    }

    ExtractSessionTokens(answer);
    QString pictureUrl, userId;
    {
        std::lock_guard lock(Session.DataLock);
        Session.FirstName = FirstWord(Session.UserName);
        pictureUrl = Session.PictureUrl;
        userId = Session.UserId;
    }
    // The user id goes into every path and form of the session: a page that does not give
    // a plain number is not a signed-in page this client can use.
    if (!IsDecimalId(userId)) {
        notify(Notify::SignInFailed);
        return;
    }
    Session.Shown.beginSession(userId);

    if (pictureUrl.isEmpty()) {
        // Without a picture on the signed-in page, the profile's photos page is tried, and its
        // result, possibly empty, is stored for later readers.
        pictureUrl =
            ExtractPhotosPicture(SessionGet(ServiceUrl(QStringLiteral("/profile.php?v=photos"))));
        std::lock_guard lock(Session.DataLock);
        Session.PictureUrl = pictureUrl;
    }
    if (!pictureUrl.isEmpty()) {
        std::optional<QImage> picture = LoadPicture(pictureUrl);
        if (picture && Session.MainWindow)
            Session.MainWindow->ownPictureLoaded(*picture);
    }
    if (cancelled())
        return;

    QString postFormId;
    {
        std::lock_guard lock(Session.DataLock);
        // ChannelName stays empty until the reconnect answer below names a channel.
        Session.ChannelPage = ExtractChannelPage(Session.HomePage, ServiceChannelDomain());
        Session.ChannelName.clear();
        postFormId = Session.PostFormId;
    }
    SetVisible();
    const QString reconnect = SessionGet(
        ServiceUrl(QStringLiteral(
                       "/ajax/presence/reconnect.php?reason=5&iframe_loaded=true&post_form_id=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(postFormId)) +
                   QStringLiteral("&__a=1")),
        root);
    if (cancelled())
        return;

    // A name that is not a plain host label is dropped, and an empty channel ends the attempt with
    // SessionLost instead of SignedIn.
    QString channel = ExtractHost(reconnect);
    if (!IsHostLabel(channel))
        channel.clear();
    {
        std::lock_guard lock(Session.DataLock);
        Session.ChannelName = channel;
    }
    bool seqRead = false;
    // An unreadable or negative sequence number is stored as -1: " 42 " trims to 42, while "abc"
    // or "-3" gives -1.
    const qint64 seq = ExtractSeq(reconnect).trimmed().toLongLong(&seqRead);
    Session.SignInSeq = seqRead && seq >= 0 ? seq : -1;
    notify(channel.isEmpty() ? Notify::SessionLost : Notify::SignedIn);
}
}  // namespace

// Accepts 1 to 63 ASCII letters, digits, '-' or '_': "chan-5_a" passes, while "a.b" or a
// 64-character name fails.
bool IsHostLabel(const QString &name)
{
    if (name.isEmpty() || name.size() > 63)
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('_'))
            return false;
    return true;
}

bool SignInRunning() { return g_signInRunning; }

// exchange returns the old value, so only the first caller gets true: false becomes true on the
// first call, and every later call sees true.
bool MarkBannerWorkerStarted() { return !g_bannerStarted.exchange(true); }

void SignInWorker()
{
    SetCurrentWorkerRole(WorkerRole::SignIn);
    signInSteps();
}

void BeginSignIn(const QString &email, const QString &password)
{
    // A session that is still ending must be gone before the flags are reset, or its
    // workers would carry on in the new one.
    Session.StopRequested = true;
    Session.CancelSignIn = true;
    WakeWaiters();
    // The second callable closes connections, so a request the old workers are still inside can
    // end and let the wait finish.
    WaitUntil(
        [] { return !Session.ChannelRunning && !Session.BuddyPollRunning && !g_signInRunning; },
        [] { CloseConnections(); });
    ReapWorkers();
    {
        std::lock_guard lock(Session.DataLock);
        Session.Email = email;
        Session.Password = password;
    }
    // The flags are reset only after the wait and after the new credentials are stored, so the new
    // worker starts with both clear.
    Session.CancelSignIn = false;
    Session.StopRequested = false;
    Session.GroupsShown = Options.ShowGroup;
    ++Session.SignInAttempt;
    ApplyProxyOptions();
    StartSignInWorker();
}

void StartSignInWorker()
{
    // The flag is raised before the worker exists, so a wait started right after this call already
    // sees a sign-in in progress.
    g_signInRunning = true;
    StartWorker([] {
        SignInWorker();
        g_signInRunning = false;
    });
}

void SignOut()
{
    QString logoutTarget;
    {
        std::lock_guard lock(Session.DataLock);
        Session.Email.clear();
        Session.Password.clear();
        logoutTarget = Session.LogoutTarget;
    }
    QStringList records;
    ReadForm(logoutTarget, QString(), records);
    QList<FormField> fields;
    for (qsizetype i = records.size() - 1; i >= 0; --i)
        fields.append({recordName(records.at(i)), recordValue(records.at(i))});
    {
        std::lock_guard lock(Session.DataLock);
        Session.BuddyList.clear();
        Session.SignOnTimes.clear();
        Session.FriendNames.clear();
    }
    const QString answer =
        SessionPost(ServiceUrl(QStringLiteral("/logout.php")), QString(), fields);
    {
        std::lock_guard lock(Session.DataLock);
        Session.LogoutTarget = answer;
    }
    ReleaseSessionClients();
}

}  // namespace parloo
