// The sign-in page's checks and message boxes, and the main window's states.
#include "Fakes.h"

#include "i18n/LanguageFile.h"
#include "i18n/StringTable.h"
#include "ui/common/UiText.h"
#include "unit/conversation/PrintQString.h"

#include <QMenu>
#include <QTreeView>

#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

using namespace parloo;
using namespace parloo::test;

namespace {
struct AppEnv : ::testing::Environment {
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "test_ui_main";
        static char *argv[] = {arg0, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new AppEnv);

const QString kCaption = QStringLiteral("Parloo for Facebook");

// "Remember me" and "Sign in automatically" ticked.
void TickAutomatic(TForm1 &w)
{
    w.chkremember->setChecked(true);
    w.chkrememberClick();
    w.chkAuto->setChecked(true);
}

struct InputRow {
    const char *email;
    const char *password;
    bool accepted;
};

class SignInInput : public MainWindowFixture, public ::testing::WithParamInterface<InputRow> {};
}  // namespace

TEST_P(SignInInput, RefusesBadInputWithOneBox)
{
    const InputRow row = GetParam();
    signIn(QString::fromUtf8(row.email), QString::fromUtf8(row.password));
    if (row.accepted) {
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(session.count(QStringLiteral("signin")), 1);
        EXPECT_EQ(settings.saves, 1);
        EXPECT_FALSE(w->btnSignin->isEnabled());
        EXPECT_FALSE(w->Option1->isEnabled());
        EXPECT_FALSE(w->Panel1->isHidden());
        EXPECT_EQ(w->Panel1->caption(),
                  QStringLiteral("Signing in as ") + QString::fromUtf8(row.email));
    } else {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, kCaption);
        EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Incorrect email or password!"));
        EXPECT_EQ(session.count(QStringLiteral("signin")), 0);
        EXPECT_EQ(settings.saves, 0);
        EXPECT_TRUE(w->btnSignin->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SignInInput,
    ::testing::Values(InputRow{"pat@example.com", "pw", true}, InputRow{"p@x", "pw", true},
                      InputRow{"@example.com", "pw", false}, InputRow{"", "pw", false},
                      InputRow{"pat@example.com", "", false}, InputRow{"no-at-sign", "pw", false}));

TEST_F(MainWindowFixture, RememberOffEmptiesTheBoxesAndStoresNothing)
{
    w->chkremember->setChecked(false);
    w->chkrememberClick();
    signIn();
    EXPECT_TRUE(w->txtEmail->text().isEmpty());
    EXPECT_TRUE(w->txtPassword->text().isEmpty());
    EXPECT_FALSE(Options.RememberSignin);
    EXPECT_EQ(Session.Email, QStringLiteral("pat@example.com"));
}

TEST_F(MainWindowFixture, RememberBoxGovernsAutomaticSignIn)
{
    w->chkremember->setChecked(true);
    w->chkrememberClick();
    EXPECT_TRUE(w->chkAuto->isEnabled());
    EXPECT_FALSE(w->chkAuto->isChecked());
    w->chkAuto->setChecked(true);
    w->chkremember->setChecked(false);
    w->chkrememberClick();
    EXPECT_FALSE(w->chkAuto->isEnabled());
    EXPECT_FALSE(w->chkAuto->isChecked());
}

TEST_F(MainWindowFixture, NoPublicAddressShowsTheInternetBox)
{
    session.address.clear();
    signIn();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Please check your internet connection and try again!"));
    EXPECT_TRUE(w->btnSignin->isEnabled());
    EXPECT_EQ(session.count(QStringLiteral("signin")), 0);
}

TEST_F(MainWindowFixture, FirstSignInOfAnAccountAsksThePromotionQuestion)
{
    boxes.answers.push_back(true);
    w->txtEmail->setText(QStringLiteral("new@example.com"));
    w->txtPassword->setText(QStringLiteral("pw"));
    w->btnSigninClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].question);
    EXPECT_TRUE(w->AnnounceAskedNow);
    EXPECT_TRUE(Options.PostUsageStatus);
    EXPECT_TRUE(settings.promotion.value(QStringLiteral("new@example.com")));
}

TEST_F(MainWindowFixture, StateTableThroughASession)
{
    // Signed out
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet1);
    EXPECT_TRUE(w->Panel1->isHidden());
    EXPECT_FALSE(w->Signout1->isEnabled());
    EXPECT_EQ(alerts.tray, 0);
    // Signing in
    signIn();
    EXPECT_FALSE(w->Panel1->isHidden());
    EXPECT_TRUE(w->btnCancel->isEnabled());
    EXPECT_FALSE(w->Option1->isEnabled());
    // Loading contacts
    {
        std::lock_guard l(Session.DataLock);
        Session.BuddyList = {QStringLiteral("O1:Ann"), QStringLiteral("X2:Bob")};
        Session.ChannelName = QStringLiteral("ch1");
    }
    w->WMSessionEvent(1, 1);
    EXPECT_EQ(w->Panel1->caption(), QStringLiteral("Loading buddy list ..."));
    EXPECT_FALSE(w->btnCancel->isEnabled());
    EXPECT_TRUE(w->Option1->isEnabled());
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Pat Doe"));
    EXPECT_EQ(session.count(QStringLiteral("buddies")), 1);
    // Signed in
    w->WMSessionEvent(2, 0);
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet2);
    EXPECT_TRUE(w->Panel1->isHidden());
    EXPECT_TRUE(w->Signout1->isEnabled());
    EXPECT_TRUE(alerts.traySignOut);
    EXPECT_EQ(alerts.tray, 1);
    EXPECT_EQ(session.count(QStringLiteral("channel")), 1);
    // Signing out -> signed out, through the core's own sign-out from the interface
    w->Signout1Click();
    EXPECT_TRUE(Session.StopRequested);
    EXPECT_FALSE(w->btnSignin->isEnabled());  // until the session is gone
    settle();
    EXPECT_EQ(session.count(QStringLiteral("signout")), 1);
    EXPECT_TRUE(w->btnSignin->isEnabled());
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet1);
    EXPECT_TRUE(w->Panel1->isHidden());
    EXPECT_FALSE(w->Signout1->isEnabled());
    EXPECT_FALSE(alerts.traySignOut);
    EXPECT_EQ(alerts.tray, 0);
    EXPECT_EQ(w->buddyTree()->model().TopCount(), 0);
}

namespace {
class BuddyPageFocus : public MainWindowFixture, public ::testing::WithParamInterface<bool> {};
}  // namespace

// The focus on the sign-in page goes to the buddy tree with the page, whether the window is on
// screen while the sign-in completes or is shown afterwards: a text field left with it (the
// status box, next in the chain) would blink its cursor twice a second while the window is
// active, and nobody asked for it.
TEST_P(BuddyPageFocus, GoesToTheTreeNotToTheStatusBox)
{
    const bool shownDuringSignIn = GetParam();
    if (shownDuringSignIn) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->txtPassword->setFocus();
        ASSERT_TRUE(w->txtPassword->hasFocus());
    }
    signInWithBuddies({QStringLiteral("O1:Ann"), QStringLiteral("X2:Bob")});
    if (!shownDuringSignIn) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    ASSERT_EQ(w->PageControl1->currentWidget(), w->TabSheet2);
    EXPECT_EQ(QApplication::focusWidget(), w->TreeView1);
    EXPECT_FALSE(w->txtStatus->hasFocus());
    w->hide();
}

INSTANTIATE_TEST_SUITE_P(WindowShownDuringSignIn, BuddyPageFocus, ::testing::Bool());

TEST_F(MainWindowFixture, CancelEnablesSignInAndWaitsForTheWorker)
{
    signIn();
    w->btnCancelClick();
    EXPECT_TRUE(Session.CancelSignIn);
    EXPECT_TRUE(w->btnSignin->isEnabled());
    EXPECT_FALSE(w->btnCancel->isEnabled());
    EXPECT_FALSE(w->Panel1->isHidden());
}

namespace {
struct FailureRow {
    int event;
    const char *text;  // expected error text; null: the label keeps what it showed
    bool retries;
};
class SignInFailures : public MainWindowFixture,
                       public ::testing::WithParamInterface<FailureRow> {};
}  // namespace

TEST_P(SignInFailures, LeaveTheSignInPageWithTheirText)
{
    const FailureRow row = GetParam();
    TickAutomatic(*w);
    signIn();
    w->lblLoginError->setText(QStringLiteral("earlier"));
    w->WMSessionEvent(1, row.event);
    retries.fireDue();  // the back-off has its own test
    settle();
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet1);
    // An automatic retry is signing in again: the preferences stay closed meanwhile.
    EXPECT_EQ(w->Option1->isEnabled(), !row.retries);
    EXPECT_EQ(alerts.tray, 0);
    if (row.text) {
        EXPECT_FALSE(w->lblLoginError->isHidden());
        EXPECT_EQ(w->lblLoginError->text(),
                  DisplayLines(Str(row.text)) +
                      (row.retries ? QStringLiteral("\nNext attempt at 12:00:05") : QString()));
    } else {
        EXPECT_EQ(w->lblLoginError->text(), QStringLiteral("earlier"));
    }
    EXPECT_EQ(session.count(QStringLiteral("signin")), row.retries ? 2 : 1);
    if (!row.retries)
        EXPECT_TRUE(w->btnSignin->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Events, SignInFailures,
    ::testing::Values(FailureRow{0, "msgLoginFail", false}, FailureRow{2, "msgConnectFail", true},
                      FailureRow{3, "msgLoginExpire", true}, FailureRow{4, nullptr, false},
                      FailureRow{5, nullptr, false}, FailureRow{6, "msgFriendList", true},
                      FailureRow{7, "msgWrongPassword", false},
                      FailureRow{8, "msgRegisterRequire", false}));

// The line of the next attempt is a text of the language file.
TEST_F(MainWindowFixture, TheNextAttemptIsShownInTheChosenLanguage)
{
    LanguageDocument doc;
    ASSERT_TRUE(
        LoadLanguageStrings(QStringLiteral("French.lang"), doc, Strings, QStringLiteral("1.42")));
    const auto english = qScopeGuard([] { Strings.reset(); });
    TickAutomatic(*w);
    signIn();
    w->WMSessionEvent(1, 2);  // SessionLost
    EXPECT_EQ(w->lblLoginError->text().split(QLatin1Char('\n')).last(),
              QStringLiteral("Prochaine tentative \u00E0 12:00:05"));
}

// Messages the connection skipped and that could not be read back: the buddy page says so in
// a line of its own, in the chosen language, until it is clicked away or the next sign-in.
namespace {
class MissingMessages : public MainWindowFixture,
                        public ::testing::WithParamInterface<const char *> {};
}  // namespace

TEST_P(MissingMessages, AreToldOnTheBuddyPage)
{
    {
        const char *lang = GetParam();
        LanguageDocument doc;
        if (*lang) {
            ASSERT_TRUE(LoadLanguageStrings(QString::fromLatin1(lang), doc, Strings,
                                            QStringLiteral("1.42")));
        }
        const auto english = qScopeGuard([] { Strings.reset(); });
        signInWithBuddies({QStringLiteral("O1:Ann")});
        EXPECT_TRUE(w->lblNotice->isHidden());
        w->WMSessionEvent(3, 0);  // MessagesMissed
        EXPECT_FALSE(w->lblNotice->isHidden());
        const QStringList around = Str("msgMessagesMissed").split(QStringLiteral("%s"));
        ASSERT_EQ(around.size(), 2);
        const QString text = w->lblNotice->text();
        EXPECT_TRUE(text.startsWith(around[0]) && text.endsWith(around[1])) << text.toStdString();
        EXPECT_EQ(text.size(), around[0].size() + 5 + around[1].size());  // the time, "HH:mm"
        EXPECT_EQ(w->lblNotice->textFormat(), Qt::PlainText);
        w->lblNotice->clicked();
        EXPECT_TRUE(w->lblNotice->isHidden());
        // Told again; the next sign-in starts without it.
        w->WMSessionEvent(3, 0);
        EXPECT_FALSE(w->lblNotice->isHidden());
        w->WMSessionEvent(1, 1);  // SignedIn
        EXPECT_TRUE(w->lblNotice->isHidden());
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MissingMessages, ::testing::Values("", "French.lang"),
                         [](const auto &info) {
                             return std::string(info.index == 0 ? "BuiltIn" : "French");
                         });

// Each automatic retry in a row waits twice as long as the one before, up to five minutes; the
// last line of the sign-in page names the time of the next attempt, and only the timer starts it.
TEST_F(MainWindowFixture, AutomaticRetriesBackOffAndShowTheNextAttempt)
{
    TickAutomatic(*w);
    signIn();
    const struct {
        int ms;
        const char *at;
    } steps[] = {{5000, "12:00:05"},   {10000, "12:00:10"}, {20000, "12:00:20"},
                 {40000, "12:00:40"},  {80000, "12:01:20"}, {160000, "12:02:40"},
                 {300000, "12:05:00"}, {300000, "12:05:00"}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const int before = session.count(QStringLiteral("signin"));
        w->WMSessionEvent(1, 2);  // SessionLost
        ASSERT_EQ(retries.started.size(), i + 1);
        EXPECT_EQ(retries.started.back().ms, steps[i].ms);
        EXPECT_EQ(w->lblLoginError->text().split(QLatin1Char('\n')).last(),
                  QStringLiteral("Next attempt at ") + QLatin1String(steps[i].at));
        settle();
        EXPECT_EQ(session.count(QStringLiteral("signin")), before);  // not before its time
        retries.fireDue();
        settle();
        EXPECT_EQ(session.count(QStringLiteral("signin")), before + 1);
    }
}

namespace {
// How a sign-in of the automatic retries fails on the way: a notice of the sign-in worker, or
// (no event) the public address lookup that does not answer.
struct FailedRetryRow {
    const char *name;
    int event;  // -1: the address lookup fails
};
class FailedRetry : public MainWindowFixture, public ::testing::WithParamInterface<FailedRetryRow> {
};
}  // namespace

// The session was lost and the first automatic retry fails on the way (the service's page did
// not read, the network is away): that is one more failure in the row, and the series goes on,
// waiting twice as long, with no box that waits for someone at the desk.
TEST_P(FailedRetry, GoesOnWithTheSeries)
{
    const FailedRetryRow row = GetParam();
    TickAutomatic(*w);
    signIn();
    w->WMSessionEvent(1, 2);  // SessionLost
    settle();
    ASSERT_EQ(retries.started.size(), 1u);
    if (row.event < 0)
        session.address.clear();
    retries.fireDue();
    settle();
    if (row.event >= 0) {
        ASSERT_EQ(session.count(QStringLiteral("signin")), 2);
        w->WMSessionEvent(1, row.event);
        settle();
    }
    ASSERT_EQ(retries.started.size(), 2u);
    EXPECT_EQ(retries.started.back().ms, 10000);
    EXPECT_EQ(w->lblLoginError->text().split(QLatin1Char('\n')).last(),
              QStringLiteral("Next attempt at 12:00:10"));
    EXPECT_TRUE(boxes.shown.empty());
    session.address = QStringLiteral("127.0.0.1");
    const int before = session.count(QStringLiteral("signin"));
    retries.fireDue();
    settle();
    EXPECT_EQ(session.count(QStringLiteral("signin")), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailedRetry,
                         ::testing::Values(FailedRetryRow{"SignInFailed", 0},
                                           FailedRetryRow{"NoConnection", 5},
                                           FailedRetryRow{"NoPublicAddress", -1}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {
// What the user does while an automatic retry waits, and how many sign-ins follow in all.
struct PendingRetryRow {
    const char *what;
    std::function<void(MainWindowFixture &)> meanwhile;
    int signIns;
};
void PrintTo(const PendingRetryRow &row, std::ostream *os) { *os << row.what; }
class PendingRetry : public MainWindowFixture,
                     public ::testing::WithParamInterface<PendingRetryRow> {};
}  // namespace

TEST_P(PendingRetry, GivesWayToWhatTheUserDidMeanwhile)
{
    TickAutomatic(*w);
    signIn();
    w->WMSessionEvent(1, 2);  // SessionLost
    settle();
    ASSERT_TRUE(retries.pending());
    const int before = session.count(QStringLiteral("signin"));
    GetParam().meanwhile(*this);
    retries.fireDue();
    settle();
    EXPECT_EQ(session.count(QStringLiteral("signin")) - before, GetParam().signIns);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PendingRetry,
    ::testing::Values(PendingRetryRow{"nothing", [](MainWindowFixture &) {}, 1},
                      PendingRetryRow{"a sign-in by hand, still under way",
                                      [](MainWindowFixture &f) { f.signIn(); }, 1},
                      PendingRetryRow{"a sign-in by hand, cancelled",
                                      [](MainWindowFixture &f) {
                                          f.signIn();
                                          f.w->btnCancelClick();
                                          ASSERT_TRUE(f.w->btnSignin->isEnabled());
                                      },
                                      1},
                      PendingRetryRow{"automatic sign-in unticked",
                                      [](MainWindowFixture &f) { f.w->chkAuto->setChecked(false); },
                                      0}),
    [](const auto &info) { return std::to_string(info.index); });

// A session that reached its buddy list starts the back-off afresh.
TEST_F(MainWindowFixture, TheBackOffStartsAgainAfterTheBuddyList)
{
    TickAutomatic(*w);
    signIn();
    for (int i = 0; i < 2; ++i) {
        w->WMSessionEvent(1, 2);  // SessionLost
        retries.fireDue();
        settle();
    }
    ASSERT_EQ(retries.started.back().ms, 10000);
    w->WMSessionEvent(1, 1);  // SignedIn: not yet a good session
    w->WMSessionEvent(1, 2);
    EXPECT_EQ(retries.started.back().ms, 20000);
    retries.fireDue();
    settle();
    w->WMSessionEvent(1, 1);
    w->WMSessionEvent(2, 0);  // BuddyListReady
    settle();
    w->WMSessionEvent(1, 2);
    EXPECT_EQ(retries.started.back().ms, 5000);
}

// The main window's size is kept whenever it changes and comes back at the next start when
// the preference says so; otherwise the next start has the usual width.
TEST_F(MainWindowFixture, TheWindowSizeComesBackAtTheNextStart)
{
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember);
        Options.RememberMainWindowSize = remember;
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->resize(430, 520);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.w == 430 && settings.h == 520; }))
            << settings.w << "x" << settings.h;
        makeWindow();
        if (remember)
            EXPECT_EQ(w->size(), QSize(430, 520));
        else
            EXPECT_EQ(w->width(), 400);
    }
}

TEST_F(MainWindowFixture, FourthExpiryAsksBeforeTheAutomaticRetry)
{
    TickAutomatic(*w);
    signIn();
    for (int i = 1; i <= 3; ++i) {
        w->WMSessionEvent(1, 3);
        retries.fireDue();
        settle();
        EXPECT_TRUE(boxes.shown.empty()) << i;
    }
    EXPECT_EQ(session.count(QStringLiteral("signin")), 4);
    boxes.answers.push_back(false);
    w->WMSessionEvent(1, 3);
    retries.fireDue();
    settle();
    EXPECT_EQ(w->ExpiredCount, 4);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, DisplayLines(Str("msgConflic")));
    EXPECT_EQ(session.count(QStringLiteral("signin")), 4);  // "No": nothing more
}

TEST_F(MainWindowFixture, AnnouncesOncePerDayAndSignsOutWithTheLine)
{
    Options.PostUsageStatus = true;
    signInWithBuddies({QStringLiteral("O1:Ann")});
    EXPECT_EQ(session.count(
                  FormatText(Str("msgLoginStatus"), QStringLiteral("Pat Doe")).prepend("wall:")),
              1);
    EXPECT_EQ(settings.marks, 1);
    w->Signout1Click();
    settle();
    EXPECT_EQ(session.count(
                  FormatText(Str("msgLogoutStatus"), QStringLiteral("Pat Doe")).prepend("wall:")),
              1);
    // A second sign-in the same day posts neither line.
    signInWithBuddies({QStringLiteral("O1:Ann")});
    w->Signout1Click();
    settle();
    EXPECT_EQ(settings.marks, 1);
    int walls = 0;
    for (const QString &c : session.calls)
        walls += c.startsWith(QStringLiteral("wall:"));
    EXPECT_EQ(walls, 2);
}

// A session that ends after the buddy list was shown leaves no way to sign out of it again:
// the menu's and the tray's "Sign out" go off with it.
class SessionEndsWhileSignedIn : public MainWindowFixture,
                                 public ::testing::WithParamInterface<Notification> {};

TEST_P(SessionEndsWhileSignedIn, SignOutGoesOff)
{
    signInWithBuddies({QStringLiteral("O1:Ann")});
    ASSERT_TRUE(w->Signout1->isEnabled());
    ASSERT_TRUE(alerts.traySignOut);
    w->WMSessionEvent(GetParam().group, GetParam().event);
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet1);
    EXPECT_FALSE(w->Signout1->isEnabled());
    EXPECT_FALSE(alerts.traySignOut);
    EXPECT_TRUE(w->btnSignin->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Events, SessionEndsWhileSignedIn,
                         ::testing::Values(Notify::SessionLost, Notify::SessionExpired,
                                           Notify::NoContacts));

TEST_F(MainWindowFixture, ACancelNoticeOfAnEarlierAttemptIsIgnored)
{
    signIn();
    const uint64_t first = Session.SignInAttempt;
    w->btnCancelClick();
    signIn();  // at once, before the first worker's notice has arrived
    ASSERT_EQ(session.count(QStringLiteral("signin")), 2);
    ASSERT_FALSE(w->Panel1->isHidden());
    w->WMSessionEvent(Notify::SignInCancelled.group, Notify::SignInCancelled.event, first);
    EXPECT_FALSE(w->Panel1->isHidden());  // the new attempt's overlay stays
    EXPECT_FALSE(w->btnSignin->isEnabled());
    // The current attempt's own notice is handled.
    w->WMSessionEvent(Notify::SignInCancelled.group, Notify::SignInCancelled.event,
                      Session.SignInAttempt);
    EXPECT_TRUE(w->Panel1->isHidden());
}

TEST_F(MainWindowFixture, SignedInReadsTheAccountsViewBeforeTheBuddyListStarts)
{
    settings.onLoadAccountView = [] { Options.ShowGroup = true; };
    signIn();
    Session.GroupsShown = false;
    w->WMSessionEvent(Notify::SignedIn.group, Notify::SignedIn.event);
    EXPECT_EQ(settings.accountViews, 1);
    EXPECT_TRUE(Session.GroupsShown);  // what the buddy-list worker starts with
    EXPECT_EQ(session.count(QStringLiteral("buddies")), 1);
}

TEST_F(MainWindowFixture, MenuCommandsReachTheirWindows)
{
    const std::pair<QAction *, const char *> rows[] = {
        {w->Option1, "preferences"},    {w->Help2, "help"},
        {w->Checkforupdate1, "update"}, {w->Homepage1, "home"},
        {w->About1, "about"},           {w->RecommendParlooForFaceBook1, "recommend"},
        {w->Writetouserswall1, "wall"}, {w->Sendmail1, "mail"},
        {w->EditGroup1, "group"},
    };
    for (const auto &[action, call] : rows) {
        commands.calls.clear();
        action->setEnabled(true);
        action->trigger();
        EXPECT_EQ(commands.calls, QStringList{QString::fromLatin1(call)}) << call;
    }
    commands.calls.clear();
    Q_EMIT w->lbSendMail->clicked();
    Q_EMIT w->lbSendWall->clicked();
    w->lbForgotPasswordClick();
    EXPECT_EQ(commands.calls, (QStringList{QStringLiteral("multimail"), QStringLiteral("multiwall"),
                                           QStringLiteral("open:/reset.php")}));
}

TEST_F(MainWindowFixture, RecommendationPanelFolds)
{
    w->Label5Click();
    EXPECT_EQ(w->Label5->text(), QStringLiteral("^"));
    EXPECT_EQ(w->Panel4->height(), 30);
    w->Label5Click();
    EXPECT_EQ(w->Label5->text(), QStringLiteral("x"));
}

TEST_F(MainWindowFixture, EveryControlHasItsName)
{
    for (const char *name : {"PageControl1",
                             "TabSheet1",
                             "Image1",
                             "lblLoginError",
                             "lblIntro",
                             "txtEmail",
                             "txtPassword",
                             "chkremember",
                             "chkAuto",
                             "lbForgotPassword",
                             "btnSignin",
                             "Panel1",
                             "Image2",
                             "btnCancel",
                             "TabSheet2",
                             "Panel3",
                             "profileImg",
                             "Label1",
                             "lbSignOut",
                             "GroupBox1",
                             "txtStatus",
                             "btnSetStatus",
                             "btnMusicStatus",
                             "wMPlayer",
                             "TreeView1",
                             "Panel4",
                             "Panel5",
                             "Label5",
                             "lbRecomend",
                             "lbSendMail",
                             "lbSendWall",
                             "Panel2",
                             "advImg",
                             "tmSoundStatus",
                             "Signout1",
                             "Exit1",
                             "Option1",
                             "Help2",
                             "Checkforupdate1",
                             "Homepage1",
                             "About1",
                             "PopupMenu1",
                             "Sendmessage1",
                             "RecommendParlooForFaceBook1",
                             "Writetouserswall1",
                             "Sendmail1",
                             "ShowChatHistory1",
                             "EditGroup1",
                             "SignOutAction",
                             "OptionAction",
                             "CheckUpdate",
                             "LoadHomePage",
                             "LoadAbout",
                             "OpenSelectedHistory",
                             "Recommend",
                             "aSendMail",
                             "aWriteWall",
                             "MultiMail",
                             "MultiWall",
                             "aMinimize"})
        EXPECT_NE(w->findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(MainWindowFixture, ClosingHidesWithATrayIconAndMinimizesWithout)
{
    // Without a tray nothing on screen would bring a hidden window back: it stays on the task
    // bar, minimized, and its menu keeps what the tray's menu offers.
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a tray icon" : "without a tray");
        alerts.trayShown = tray;
        w->showNormal();
        ASSERT_TRUE(w->isVisible());
        w->close();
        EXPECT_EQ(w->isVisible(), !tray);
        EXPECT_EQ(w->isMinimized(), !tray);
    }
    EXPECT_TRUE(w->Exit1->isEnabled());
    EXPECT_TRUE(w->MessengerMenu->actions().contains(w->Signout1));
}
