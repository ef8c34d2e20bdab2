/*
 * Test doubles for each service the main window TForm1 is built from, and a gtest fixture that
 * wires them into a window. Each fake records the calls it gets as tags, counters or lists, and
 * answers from fields a test sets beforehand, such as queued yes/no answers, chat results or
 * failing ids. FakeSocial's requests arrive from worker threads, so it guards its state with a
 * mutex; with gated set, it holds each request until the test releases a permit. FakeRetryTimer
 * keeps a frozen clock and runs timers only when fireDue is called. MainWindowFixture resets the
 * process-wide Options, Demographics and Session, builds the window with FormCreate, and puts a
 * CheckedModel on its buddy tree's model; tests then drive it with signIn or signInWithBuddies and
 * settle, and TearDown expects no model findings before destroying the window and joining the
 * runner's tasks.
 */
#pragma once
// Recording stand-ins for what the main window drives.
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/main/MainServices.h"
#include "ui/main/TForm1.h"
#include "ui/common/TaskRunner.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QPointer>
#include <QTime>
#include <QSet>
#include <condition_variable>
#include <QStringList>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

namespace parloo::test {

// Records every SessionControl call as a short tag in calls. note and count both take m, so a tag
// is never added while calls is being counted. Tests ask count("signin") and the like to see what
// the window started.
struct FakeSession : SessionControl {
    QStringList calls;
    QString address = QStringLiteral("127.0.0.1");
    std::mutex m;
    void note(const QString &c)
    {
        std::lock_guard l(m);
        calls << c;
    }
    int count(const QString &c)
    {
        std::lock_guard l(m);
        return calls.count(c);
    }
    void StartSignInWorker() override
    {
        // Bumps the process-wide Session.SignInAttempt before recording, so each sign-in gets a
        // new number that SignInAttempt() below reads back.
        ++Session.SignInAttempt;
        note(QStringLiteral("signin"));
    }
    void StartBuddyListWorker() override { note(QStringLiteral("buddies")); }
    void StartChannelWorker() override { note(QStringLiteral("channel")); }
    void CloseConnections() override { note(QStringLiteral("close")); }
    void SignOutFromInterface() override { note(QStringLiteral("signout")); }
    QString LookUpPublicAddress() override
    {
        note(QStringLiteral("lookup"));
        return address;
    }
    void PostToWall(const QString &, const QString &text) override
    {
        note(QStringLiteral("wall:") + text);
    }
    void ShareLink(const QString &) override { note(QStringLiteral("share")); }
    // Optional hook. When it is set, FetchRecentConversations calls it with the home value right
    // after recording "history", so a test can push conversations back from inside the request.
    std::function<void(const QString &)> replay;
    void FetchRecentConversations(const QString &home) override
    {
        note(QStringLiteral("history"));
        if (replay)
            replay(home);
    }
    void ReportError(const QString &code, const QString &) override
    {
        note(QStringLiteral("report:") + code);
    }
    void StartBannerWorker() override { note(QStringLiteral("banner")); }
    uint64_t SignInAttempt() override { return Session.SignInAttempt.load(); }
};

// Keeps what the window reads and writes in plain fields. makeWindow reuses this object, so a
// window made again sees what the previous one saved.
struct FakeSettings : MainSettings {
    int saves = 0;
    QMap<QString, bool> promotion;
    bool announcedToday = false;
    int marks = 0;
    int w = 0, h = 0;
    void SaveOptions() override { ++saves; }
    PasswordNotKept passwordKept = PasswordNotKept::No;
    PasswordNotKept AccountPasswordKept() override { return passwordKept; }
    int accountViews = 0;
    std::function<void()> onLoadAccountView;
    void LoadAccountView() override
    {
        ++accountViews;
        if (onLoadAccountView)
            onLoadAccountView();
    }
    // The question is due only for an email that has no stored answer; after
    // StorePromotionAnswer(e, a) the same e is never asked again, whatever a was. signIn stores
    // false first, so the question never interrupts a sign-in.
    bool NeedsPromotionQuestion(const QString &e) override { return !promotion.contains(e); }
    void StorePromotionAnswer(const QString &e, bool a) override { promotion[e] = a; }
    bool WasAnnouncedToday(const QString &) override { return announcedToday; }
    // The account argument is ignored, so one mark makes WasAnnouncedToday true for every account;
    // marks counts how many times the window marked.
    void MarkAnnouncedToday(const QString &) override
    {
        ++marks;
        announcedToday = true;
    }
    // The size round-trips through w and h, which start at 0 × 0, so a window made again by
    // makeWindow loads what the previous one saved.
    void LoadMainWindowSize(int &width, int &height) override
    {
        width = w;
        height = h;
    }
    void SaveMainWindowSize(int width, int height) override
    {
        w = width;
        h = height;
    }
};

// Records every dialog in order; question tells askYesNo apart from inform.
struct FakeBoxes : MessageBoxes {
    struct Shown {
        QString caption, text;
        bool question;
    };
    std::vector<Shown> shown;
    std::deque<bool> answers;
    bool askYesNo(const QString &c, const QString &t, bool) override
    {
        shown.push_back({c, t, true});
        // Answers are taken front first. Once the queue is empty every further question is
        // answered No, so a test queues answers only up to its last Yes.
        if (answers.empty())
            return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void inform(const QString &c, const QString &t) override { shown.push_back({c, t, false}); }
};

// Keeps one Page per conversation id. Methods that use pages[id] create the page on first use. The
// value() lookups in HasUnreadPage and ActivePageCaption read a default Page, with icon -1, and
// never add one.
struct FakeConversations : ConversationView {
    struct Page {
        QString caption, status;
        QStringList messages;
        int icon = -1;
        bool formattingDisabled = false;
        bool online = true;
    };
    QMap<QString, Page> pages;
    QString active;
    bool refuse = false;  // OpenConversationPage gives nothing
    bool throwOnAppend = false;
    bool visible = false;
    bool focused = false;
    QStringList presence;
    QString windowCaption;
    // With refuse set, no page is made and false is returned. Otherwise the first open of an id
    // stores its status, and that page becomes active only if nothing is active yet. Example:
    // opening "1" then "2" leaves "1" active, and opening "1" again keeps its first status.
    bool OpenConversationPage(const QString &id, const QString &status) override
    {
        if (refuse)
            return false;
        if (!pages.contains(id)) {
            pages[id].status = status;
            if (active.isEmpty())
                active = id;
        }
        return true;
    }
    void SetPagePresence(const QString &id, bool online) override
    {
        // Each call appends the id followed by "+" for online or "-" for offline, e.g. "1234-".
        presence << id + (online ? "+" : "-");
    }
    void SetPageCaption(const QString &id, const QString &c) override { pages[id].caption = c; }
    void EnableSaveConversation(const QString &) override {}
    bool HasDisplay(const QString &) override { return true; }
    QString DisplayBody(const QString &id) override
    {
        // The shown text is the page's messages joined by <br>; a page with no messages gives an
        // empty string.
        return pages[id].messages.join(QStringLiteral("<br>"));
    }
    void AppendMessage(const QString &id, const QString &, const QString &text, const QString &,
                       bool, bool) override
    {
        // Lets a test make the display fail; in that case the message is not kept.
        if (throwOnAppend)
            throw std::runtime_error("display failed");
        pages[id].messages << text;
    }
    void LogWithoutPage(const QString &id, const QString &, const QString &text,
                        const QString &) override
    {
        loggedWithoutPage << id + QLatin1Char(':') + text;
    }
    // One "id:text" entry per call.
    QStringList loggedWithoutPage;
    bool IsActivePage(const QString &id) override { return active == id; }
    // Unread means the page's icon is 1, the value tests set to mark a waiting page.
    bool HasUnreadPage(const QString &id) override { return pages.value(id).icon == 1; }
    void ActivatePage(const QString &id) override { active = id; }
    void SetPageIcon(const QString &id, int i) override { pages[id].icon = i; }
    void SetFormattingEnabled(bool d, const QString &id) override
    {
        pages[id].formattingDisabled = d;
    }
    QString ActivePageCaption() override { return pages.value(active).caption; }
    void SetWindowCaption(const QString &c) override { windowCaption = c; }
    // The argument is ignored; any call shows the window.
    void ShowWindow(bool) override { visible = true; }
    bool IsShowingNotMinimized() override { return visible; }
    bool HasFocus() override { return focused; }
    QWidget *window() override { return nullptr; }
    void ClearStatusText() override {}
    void ClearChattingStatusPosted() override {}
    // Drops every page and the active id and hides the window, so IsShowingNotMinimized is false
    // afterwards.
    void CloseAllPages() override
    {
        pages.clear();
        active.clear();
        visible = false;
    }
    void TypingNotice(uint32_t, uint32_t) override {}
    void FocusInput() override {}
    // Entries are "id|caption", e.g. "1|Ann 's chat history".
    QStringList history;
    void ShowChatHistory(const QString &id, const QString &caption) override
    {
        history << id + "|" + caption;
    }
    void Minimize() override {}
};

// Counts sounds and flashes, and records pop-ups as "name|id|on" or "name|id|off". tray stays -1
// until the window sets a tray picture.
struct FakeAlerts : Alerts {
    QStringList popups;
    int sounds = 0;
    int flashes = 0;
    int tray = -1;
    bool traySignOut = false;
    void ShowPresencePopup(const QString &n, const QString &id, bool on) override
    {
        popups << n + "|" + id + (on ? "|on" : "|off");
    }
    void PlaySoundFile(const QString &) override { ++sounds; }
    void FlashConversation(QWidget *) override { ++flashes; }
    void SetTrayIcon(int i) override { tray = i; }
    void SetTraySignOutEnabled(bool e) override { traySignOut = e; }
    bool TrayShown() override { return trayShown; }
    // Read by TrayShown; it is true unless a test hides the tray.
    bool trayShown = true;
    void ResetPopupStack() override {}
};

// Each command appends its own tag to calls. ComposerAllowsSignOut answers composerAllows,
// ApplyLanguageEverywhere always succeeds, and TakeBanner never hands out a picture.
struct FakeCommands : MainCommands {
    QStringList calls;
    bool composerAllows = true;
    void ShowPreferences() override { calls << QStringLiteral("preferences"); }
    void ShowHelp() override { calls << QStringLiteral("help"); }
    void CheckForUpdate() override { calls << QStringLiteral("update"); }
    void OpenHomePage() override { calls << QStringLiteral("home"); }
    void ShowAbout() override { calls << QStringLiteral("about"); }
    void Recommend() override { calls << QStringLiteral("recommend"); }
    void WriteToWall() override { calls << QStringLiteral("wall"); }
    void SendMail() override { calls << QStringLiteral("mail"); }
    void EditGroup() override { calls << QStringLiteral("group"); }
    void MultiMail() override { calls << QStringLiteral("multimail"); }
    void MultiWall() override { calls << QStringLiteral("multiwall"); }
    void OpenServicePage(const QString &path) override { calls << QStringLiteral("open:") + path; }
    bool ComposerAllowsSignOut() override { return composerAllows; }
    bool ApplyLanguageEverywhere() override
    {
        calls << QStringLiteral("language");
        return true;
    }
    bool TakeBanner(QImage &, QString &) override { return false; }
    void BannerClicked() override { calls << QStringLiteral("banner"); }
    void CloseHost() override { calls << QStringLiteral("close"); }
};

// The service's requests, answered from the worker threads. With `gated`, each request waits
// until the test lets one through (release), so the test sees the states in between.
struct FakeSocial : SocialRequests {
    std::mutex m;
    std::condition_variable cv;
    // When true, each request blocks in record until release hands out a permit.
    bool gated = false;
    // Permits granted and not yet used; changed only while m is held.
    int permits = 0;
    QStringList calls;  // "status|text|privacy", "wall|id|text", "mail|id|subject|text", ...
    // Ids for which PostToWall and SendPrivateMessage report failure; every other id succeeds.
    QSet<QString> failingIds;
    bool statusResult = true;
    // Results that SendChatMessage hands out in order; once the queue is empty it returns 1.
    std::deque<int> chatResults;
    QString members = QStringLiteral("[1]");
    bool saveResult = true;
    QStringList friendNames, friendIds;
    int givenUp = 0;

    // Adds n permits and wakes every waiting request. Each waiter that sees a permit takes exactly
    // one, so release(2) lets two gated requests through, in whatever order their threads wake.
    void release(int n = 1)
    {
        std::lock_guard l(m);
        permits += n;
        cv.notify_all();
    }
    // A unique_lock is used because cv.wait must unlock m while it waits; the predicate form
    // checks permits again after any wakeup. The call is added only after a permit is taken, so
    // recorded() shows only what has passed the gate. When not gated, the call is added at once.
    void record(const QString &call)
    {
        std::unique_lock l(m);
        if (gated) {
            cv.wait(l, [&] { return permits > 0; });
            --permits;
        }
        calls << call;
    }
    QStringList recorded()
    {
        std::lock_guard l(m);
        return calls;
    }
    // record takes m itself and releases it before returning, so the answer is read under a
    // second, separate lock; m is not recursive and could not be held across record.
    bool SetStatus(const QString &text, const QString &privacy) override
    {
        record(QStringLiteral("status|") + text + QLatin1Char('|') + privacy);
        std::lock_guard l(m);
        return statusResult;
    }
    bool PostToWall(const QString &id, const QString &text) override
    {
        record(QStringLiteral("wall|") + id + QLatin1Char('|') + text);
        std::lock_guard l(m);
        return !failingIds.contains(id);
    }
    bool SendPrivateMessage(const QString &id, const QString &text, const QString &subject) override
    {
        record(QStringLiteral("mail|") + id + QLatin1Char('|') + subject + QLatin1Char('|') + text);
        std::lock_guard l(m);
        return !failingIds.contains(id);
    }
    // Example: with chatResults {0, 2} the first call returns 0, the second 2, and every later
    // call 1.
    int SendChatMessage(const QString &id, const QString &text) override
    {
        record(QStringLiteral("chat|") + id + QLatin1Char('|') + text);
        std::lock_guard l(m);
        if (chatResults.empty())
            return 1;
        const int r = chatResults.front();
        chatResults.pop_front();
        return r;
    }
    // Returns members, which is "[1]" unless a test sets another text.
    QString FetchFriendList(const QString &id) override
    {
        record(QStringLiteral("fetch|") + id);
        std::lock_guard l(m);
        return members;
    }
    bool SaveFriendList(const QString &id, const QString &name, const QStringList &ids) override
    {
        record(QStringLiteral("save|") + id + QLatin1Char('|') + name + QLatin1Char('|') +
               ids.join(QLatin1Char(',')));
        std::lock_guard l(m);
        return saveResult;
    }
    QStringList FriendNames() override { return friendNames; }
    QStringList FriendIds() override { return friendIds; }
    // Only counts; the counter is guarded by m like the other shared fields.
    void GiveUpSession() override
    {
        std::lock_guard l(m);
        ++givenUp;
    }
};

// Holds the song sources a test sets. set and ReadSongs both take m, and reads counts how many
// times the sources were read.
struct FakeMusic : MusicSources {
    std::mutex m;
    TSongSources songs;
    int reads = 0;
    // The three strings fill TSongSources in this order; the third is empty unless a test gives
    // it.
    void set(const QString &winamp, const QString &player, const QString &mpris = QString())
    {
        std::lock_guard l(m);
        songs = {winamp, player, mpris};
    }
    TSongSources ReadSongs(const QString &) override
    {
        std::lock_guard l(m);
        ++reads;
        return songs;
    }
};

// The retries' clock stands still at noon; a timer runs only when the test fires it.
struct FakeRetryTimer : RetryTimer {
    struct Started {
        int ms;
        // A QPointer becomes null when its object is destroyed, so fireDue can skip a timer whose
        // context is gone.
        QPointer<QObject> context;
        std::function<void()> due;
    };
    // Frozen at 12:00:00; Now() reports another time only if a test moves now.
    QTime now{12, 0, 0};
    std::vector<Started> started;  // every timer started, in order; fired ones stay listed
    size_t fired = 0;  // how many of `started` have run
    QTime Now() override { return now; }
    // Only records the request; the delay is kept for tests to inspect and is never waited for.
    void Start(int ms, QObject *context, std::function<void()> due) override
    {
        started.push_back({ms, context, std::move(due)});
    }
    // Runs the timers that are due and not yet run, as the event loop would.
    void fireDue()
    {
        while (fired < started.size()) {
            Started &t = started[fired++];
            if (t.context)
                t.due();
        }
    }
    // True while some started timer has not yet been reached by fireDue.
    bool pending() const { return fired < started.size(); }
};

// names maps ids to names, and an unknown id gives an empty name; MarkSignOn appends every name it
// is given to marked.
struct FakeLookup : BuddyLookup {
    QMap<QString, QString> names;
    QStringList marked;
    QString BuddyNameFromInfo(const QString &id, const QString &) override
    {
        return names.value(id);
    }
    void MarkSignOn(const QStringList &n) override { marked << n; }
};

// Qt's model tester on a view's model for as long as it lives: every change the model reports
// is checked for consistency (rows, parents, persistent indexes), and what it finds is kept.
class CheckedModel {
public:
    // Warning mode makes the tester report through Qt's logging, in the qt.modeltest category,
    // instead of failing at once; the handler installed here catches those reports. s_findings
    // points at the newest instance only, so two CheckedModel objects must not be alive together.
    // makeWindow drops the old one before making the next.
    explicit CheckedModel(QAbstractItemModel *model)
        : m_tester(model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
        s_findings = &m_findings;
        s_previous = qInstallMessageHandler(record);
    }
    ~CheckedModel()
    {
        // Puts back the handler that was active before construction, and clears s_findings so
        // later messages are forwarded.
        qInstallMessageHandler(s_previous);
        s_findings = nullptr;
    }
    CheckedModel(const CheckedModel &) = delete;
    CheckedModel &operator=(const CheckedModel &) = delete;
    const QStringList &findings() const { return m_findings; }

private:
    // Reports in the qt.modeltest category go to the live instance's list. Any other message, and
    // any message while no instance is alive, goes to the previous handler if there was one.
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_findings && context.category &&
            QLatin1String(context.category) == QLatin1String("qt.modeltest"))
            s_findings->append(text);
        else if (s_previous)
            s_previous(type, context, text);
    }
    static inline QStringList *s_findings = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_findings;
    QAbstractItemModelTester m_tester;
};

// Tests in one process share Options, Demographics and Session, so this puts them back to fixed
// values: user id 100, empty lists, no stop or cancel requested, and no worker marked running. The
// Session fields are reset under Session.DataLock, which stays held until the function returns.
inline void ResetGlobals()
{
    Options = TOption();
    Demographics = TDemographic();
    Demographics.PublicIP = QStringLiteral("127.0.0.1");
    std::lock_guard l(Session.DataLock);
    Session.Email.clear();
    Session.Password.clear();
    Session.UserId = QStringLiteral("100");
    Session.UserName = QStringLiteral("Pat Doe");
    Session.HomePage.clear();
    Session.ChannelName.clear();
    Session.BuddyList.clear();
    Session.SignOnTimes.clear();
    Session.BuddyInfo.clear();
    Session.StopRequested = false;
    Session.CancelSignIn = false;
    Session.ChannelRunning = false;
    Session.BuddyPollRunning = false;
}

// A main window wired to the fakes.
struct MainWindowFixture : ::testing::Test {
    FakeSession session;
    FakeSettings settings;
    FakeBoxes boxes;
    FakeConversations conversations;
    FakeAlerts alerts;
    FakeLookup lookup;
    FakeCommands commands;
    FakeSocial social;
    FakeMusic music;
    FakeRetryTimer retries;
    TaskRunner tasks;
    std::unique_ptr<TForm1> w;
    // Declared after w, so even without TearDown it is destroyed before the window whose model it
    // watches.
    std::unique_ptr<CheckedModel> treeChecks;

    void SetUp() override
    {
        ResetGlobals();
        makeWindow();
    }
    // A main window as the program makes one at its start (the settings fake keeps its values).
    void makeWindow()
    {
        // A test may call makeWindow again to model a fresh start. The old window's model findings
        // are checked, and its tester is removed, before the old window goes.
        if (treeChecks) {
            EXPECT_EQ(treeChecks->findings(), QStringList());
            treeChecks.reset();
        }
        // The old window is destroyed before the new one is built, so two windows never share the
        // fakes.
        w.reset();
        w = std::make_unique<TForm1>(MainWindowServices{session, settings, boxes, conversations,
                                                        alerts, lookup, tasks, commands, social,
                                                        music, retries, QString()});
        // The tester is attached after FormCreate, so it follows the model from its built state
        // onward.
        w->FormCreate();
        treeChecks = std::make_unique<CheckedModel>(w->TreeView1->model());
    }
    void TearDown() override
    {
        // Order: findings checked, tester removed, window destroyed; then joinAll waits for
        // background tasks that are still running.
        EXPECT_EQ(treeChecks->findings(), QStringList());
        treeChecks.reset();
        w.reset();
        tasks.joinAll();
    }
    // Lets the window's background work finish and its continuations run.
    void settle()
    {
        // Gives up with a failure after 10 s. When the runner looks idle, events are processed
        // once more and the runner is checked again, because a continuation run by those events
        // may start new background work. Only an idle check on both sides of one pass of events
        // ends the wait.
        const QDeadlineTimer deadline(10000);
        do {
            QCoreApplication::processEvents();
            if (!tasks.busy()) {
                QCoreApplication::processEvents();
                if (!tasks.busy())
                    return;
            }
        } while (!deadline.hasExpired());
        ADD_FAILURE() << "background work did not finish";
    }
    // Types the account and presses "Sign in"; the address lookup answers.
    void signIn(const QString &email = QStringLiteral("pat@example.com"),
                const QString &password = QStringLiteral("pw"))
    {
        // Stores an answer for this email first, so the promotion question is never asked during
        // the sign-in.
        settings.promotion[email] = false;
        w->txtEmail->setText(email);
        w->txtPassword->setText(password);
        w->btnSigninClick();
        settle();
    }
    // Signs in and delivers SignedIn and BuddyListReady with the given buddy lines.
    void signInWithBuddies(const QStringList &lines)
    {
        signIn();
        {
            std::lock_guard l(Session.DataLock);
            // Written under DataLock, as ResetGlobals does, before the two session events are
            // delivered.
            Session.BuddyList = lines;
        }
        // settle afterwards lets whatever the two events started run to its end.
        w->WMSessionEvent(1, 1);
        w->WMSessionEvent(2, 0);
        settle();
    }
};

}  // namespace parloo::test
