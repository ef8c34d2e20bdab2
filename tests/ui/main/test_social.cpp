// The status row (typed status, music status and its sources), the message composer (its
// states, the progress of a run, cancelling, the recipient limit, the recommendation) and the
// friend-list editor, on a main window wired to fakes.
#include "Fakes.h"

#include "i18n/StringTable.h"
#include "ui/common/UiText.h"
#include "ui/main/TGroupEditDlg.h"
#include "ui/main/TmsgDlg.h"

#include <QAccessible>
#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

namespace parloo::test {
namespace {

// Waits by spinning the event loop and re-checking the condition until it holds or the time runs
// out, returning false on timeout. The tests use it for results that worker tasks deliver back
// through the event loop, with ten seconds as the default limit.
bool WaitUi(const std::function<bool()> &condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

// Builds the composer and the friend-list editor on the signed-in main window. Both dialogs share
// the fakes for the social service, the message boxes and the task runner, so every test can read
// their requests, boxes and runs.
struct SocialFixture : MainWindowFixture {
    std::unique_ptr<TmsgDlg> composer;
    std::unique_ptr<TGroupEditDlg> editor;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Puts the string table back to its built-in texts, so the English captions these tests
        // expect hold even if an earlier test loaded another language.
        Strings.reset();
        composer = std::make_unique<TmsgDlg>(*w, social, boxes, tasks);
        editor = std::make_unique<TGroupEditDlg>(*w, social, boxes, tasks);
    }
    // Any worker still blocked in the gated social fake is let through, and every task is joined,
    // before the dialogs go. Otherwise a finishing run could still report to a composer or editor
    // already destroyed. The dialogs are dropped before the base teardown because both were built
    // on the main window.
    void TearDown() override
    {
        social.gated = false;
        social.release(1000);
        tasks.joinAll();
        editor.reset();
        composer.reset();
        MainWindowFixture::TearDown();
    }
    // Collects the text of every box shown so far, in order. Tests compare whole lists, so any
    // extra box fails them.
    QStringList texts()
    {
        QStringList out;
        for (const auto &s : boxes.shown)
            out << s.text;
        return out;
    }
    // A linear search of the buddy model by caption that returns the first match, or nullptr when
    // no node has that caption.
    BuddyNode *node(const QString &caption)
    {
        for (BuddyNode *n : w->buddyTree()->model().Nodes())
            if (n->text() == caption)
                return n;
        return nullptr;
    }
    // Selection is rebuilt from nothing, in the order given. The composer's recipient order
    // follows this order.
    void select(const QStringList &captions)
    {
        w->TreeView1->clearSelection();
        for (const QString &c : captions)
            w->buddyTree()->SelectNode(node(c));
    }
};

// ---- Status row -----------------------------------------------------------------------------

TEST_F(SocialFixture, TypedStatusIsTrimmedSentAndEndsTheMusicStatus)
{
    signInWithBuddies({QStringLiteral("O1:Ann")});
    // The privacy value comes back as the last field of the recorded status call.
    Options.StatusPrivacy = QStringLiteral("40");
    // The music status is switched on first, so the test can show that a typed status ends it.
    w->btnMusicStatusClick();
    ASSERT_TRUE(w->tmSoundStatus->isActive());

    // Whitespace only trims to nothing: a box is shown and no request goes out.
    w->txtStatus->setText(QStringLiteral("  \t "));
    w->btnSetStatusClick();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Status text is empty.")});
    EXPECT_TRUE(w->tmSoundStatus->isActive()) << "a refused status leaves the music status on";

    // The gate holds the request so the disabled row can be checked while the status is on its
    // way.
    social.gated = true;
    w->txtStatus->setText(QStringLiteral("  Out for lunch\n"));
    w->btnSetStatusClick();
    EXPECT_FALSE(w->btnSetStatus->isEnabled());
    EXPECT_FALSE(w->btnMusicStatus->isEnabled());
    EXPECT_FALSE(w->txtStatus->isEnabled());
    EXPECT_FALSE(w->tmSoundStatus->isActive());
    EXPECT_EQ(w->btnMusicStatus->property("tag").toInt(), 0);
    EXPECT_FALSE(Options.IsSoundStatus);
    // Lets the held request finish, and settle() then delivers its result to the window.
    social.release();
    settle();
    // What goes out is the trimmed text: "  Out for lunch\n" becomes "Out for lunch".
    EXPECT_EQ(social.recorded(), QStringList{QStringLiteral("status|Out for lunch|40")});
    EXPECT_TRUE(w->btnSetStatus->isEnabled());
    EXPECT_TRUE(w->btnMusicStatus->isEnabled());
    EXPECT_TRUE(w->txtStatus->isEnabled());
    EXPECT_EQ(texts().size(), 1) << "success shows nothing";

    // A failed send shows one box and leaves the field exactly as typed, untrimmed.
    social.gated = false;
    social.statusResult = false;
    w->btnSetStatusClick();
    settle();
    EXPECT_EQ(texts().last(), QStringLiteral("Setting status failed!"));
    EXPECT_EQ(w->txtStatus->text(), QStringLiteral("  Out for lunch\n"));
}

// Index 0 of the glyphs is the grey image and index 1 the orange one. Both are 29 by 25, and they
// must differ so the icon check below can tell the states apart.
TEST_F(SocialFixture, MusicButtonTogglesGlyphTimerAndSavedOption)
{
    const QImage grey = w->ImgSoundStatus[0].toImage(), orange = w->ImgSoundStatus[1].toImage();
    EXPECT_EQ(grey.size(), QSize(29, 25));
    EXPECT_NE(grey, orange);
    // The first click switches the music status on and the second switches it off. Each click
    // saves the settings once.
    for (const bool on : {true, false}) {
        const int saves = settings.saves;
        w->btnMusicStatusClick();
        EXPECT_EQ(w->btnMusicStatus->property("tag").toInt(), on ? 1 : 0);
        EXPECT_EQ(Options.IsSoundStatus, on);
        EXPECT_EQ(w->tmSoundStatus->isActive(), on);
        EXPECT_EQ(w->btnMusicStatus->icon().pixmap(29, 25).toImage(), (on ? orange : grey));
        EXPECT_EQ(settings.saves, saves + 1);
    }
    settle();
    EXPECT_TRUE(social.recorded().isEmpty()) << "switching on publishes nothing at once";
}

// FormCreate is run again so the timer re-reads the option. From the table, a value N of 1 or more
// gives N minutes, and 0 gives 30 seconds.
TEST_F(SocialFixture, TimerPeriodFollowsStatusInterval)
{
    for (const auto &[interval, ms] : {std::pair{0, 30000}, {1, 60000}, {5, 300000}}) {
        Options.StatusInterval = interval;
        w->FormCreate();
        EXPECT_EQ(w->tmSoundStatus->interval(), ms) << interval;
    }
}

// Hints are read when the mouse enters a button, so an enter event is sent to each button after
// the texts are changed.
TEST_F(SocialFixture, HintsComeFromTheLanguageTextsWhenTheMouseComesOver)
{
    Strings.setText(QStringLiteral("msgstatushint"), QStringLiteral("Publier"));
    Strings.setText(QStringLiteral("msgmusicstatushint"), QStringLiteral("Chanson"));
    for (QPushButton *b : {w->btnSetStatus, w->btnMusicStatus}) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(b, &enter);
    }
    EXPECT_EQ(w->btnSetStatus->toolTip(), QStringLiteral("Publier"));
    EXPECT_EQ(w->btnMusicStatus->toolTip(), QStringLiteral("Chanson"));
}

// Holds one timer tick: what each of the three sources reports, and the song expected to go out.
struct Tick {
    QString winamp, player, mpris;
    QString published;  // empty: nothing goes out
};

// Each row is checked against the whole record so far, so a song published twice fails at once.
// Traced through the table: song a goes out once. When Winamp repeats while the plug-in has
// something new, the plug-in's song is taken, and two reporting sources alternate. Once neither of
// the first two has anything new, the MPRIS track goes out. Last come ticks with only c, or
// nothing, which add no call.
TEST_F(SocialFixture, MusicTicksPublishEachNewSongOnce)
{
    signInWithBuddies({QStringLiteral("O1:Ann")});
    w->btnMusicStatusClick();
    const QString a = QStringLiteral("1. Artist - Song A - Winamp"), b = QStringLiteral("Song B");
    const QString c = QStringLiteral("Singer - Song C");
    const std::vector<Tick> ticks{
        {{}, {}, {}, {}},  // no source: nothing
        {a, {}, {}, a},   {a, {}, {}, {}},  // the same song is not published again
        {a, b, {}, b},  // Winamp repeats, the plug-in has another: the plug-in's song
        {a, b, {}, a},  // both report: they alternate
        {a, b, {}, b},    {b, b, c, c},  // nothing new from the first two: the MPRIS player's track
        {{}, {}, c, {}},  {{}, {}, {}, {}},
    };
    QStringList expected;
    for (const Tick &t : ticks) {
        // Each published status uses the music message text and ends with privacy 80, since this
        // test sets no privacy of its own.
        music.set(t.winamp, t.player, t.mpris);
        w->tmSoundStatusTimer();
        settle();
        if (!t.published.isEmpty())
            expected << QStringLiteral("status|") +
                            FormatText(UiText("msgMusicStatus"), t.published) +
                            QStringLiteral("|80");
        EXPECT_EQ(social.recorded(), expected)
            << t.winamp.toStdString() << " / " << t.player.toStdString();
    }
    // The message text puts " is listening to " before the song.
    EXPECT_TRUE(social.recorded().first().startsWith(QStringLiteral("status| is listening to ")));
    // LastSong stays at the last song published, even after sources fall silent.
    EXPECT_EQ(w->LastSong, c);
}

// The tick only starts reading the sources. Switching off before their answers are settled must
// drop what they report.
TEST_F(SocialFixture, TickAfterTheMusicStatusWasSwitchedOffSendsNothing)
{
    signInWithBuddies({QStringLiteral("O1:Ann")});
    w->btnMusicStatusClick();
    music.set(QStringLiteral("Song"), {});
    w->tmSoundStatusTimer();
    w->btnMusicStatusClick();  // off before the sources have answered
    settle();
    EXPECT_TRUE(social.recorded().isEmpty());
}

// ---- Composer -------------------------------------------------------------------------------

struct ComposerFixture : SocialFixture {
    void SetUp() override
    {
        SocialFixture::SetUp();
        // Four buddies are used. "Bob <b>" checks that markup in a caption is shown as plain text,
        // and Cy is treated below as offline.
        signInWithBuddies({QStringLiteral("O1:Ann"), QStringLiteral("O2:Bob <b>"),
                           QStringLiteral("X3:Cy"), QStringLiteral("O4:Dee")});
    }
};

TEST_F(ComposerFixture, WallPostRunShowsProgressUpToDone)
{
    select({QStringLiteral("Ann"), QStringLiteral("Bob <b>"), QStringLiteral("Cy")});
    composer->Writetouserswall1Click();
    ASSERT_TRUE(composer->isVisible());
    EXPECT_EQ(composer->ComposerMode, TmsgDlg::WallPost);
    EXPECT_TRUE(composer->TaskOpen);
    EXPECT_EQ(composer->Recipients.size(), 3);
    // The recipients field lists each caption followed by a comma.
    EXPECT_EQ(composer->Memo1->toPlainText(), QStringLiteral("Ann,Bob <b>,Cy,"));
    EXPECT_TRUE(composer->Edit1->isHidden());
    EXPECT_TRUE(composer->RichEdit1->toPlainText().isEmpty());
    EXPECT_EQ(composer->windowTitle(), UiText("wallDlgCaption"));

    composer->msgDlgSendClick();
    EXPECT_FALSE(composer->Panel1->isVisible()) << "an empty text sends nothing";

    // The gate lets one recipient through per release, so progress can be watched step by step.
    // Bob, id 2, fails, and the run still goes on to the end.
    social.gated = true;
    social.failingIds = {QStringLiteral("2")};  // one failing recipient of three
    composer->RichEdit1->setPlainText(QStringLiteral("  Happy new year!  "));
    composer->msgDlgSendClick();
    EXPECT_TRUE(composer->Panel1->isVisible());
    EXPECT_FALSE(composer->msgDlgCloseBtn->isVisible());
    // The bar's maximum is the number of recipients, 3 here.
    EXPECT_EQ(composer->ProgressBar1->maximum(), 3);
    EXPECT_EQ(composer->Label1->text(), QStringLiteral("Sending to Ann"));
    EXPECT_EQ(composer->Label1->textFormat(), Qt::PlainText);
    const QStringList statuses{QStringLiteral("Progress 1/3"), QStringLiteral("Progress 2/3"),
                               QStringLiteral("Done")};
    // Each release ends one request. The status reads "Progress 1/3", then "Progress 2/3", then
    // "Done", and the Close button appears only with "Done".
    for (int i = 0; i < 3; ++i) {
        social.release();
        ASSERT_TRUE(WaitUi([&] { return composer->ProgressBar1->value() == i + 1; }));
        EXPECT_EQ(composer->lbStatus->text(), statuses[i]);
        EXPECT_EQ(composer->msgDlgCloseBtn->isVisible(), i == 2);
    }
    settle();
    // The text goes out trimmed, and the failing recipient is still called.
    EXPECT_EQ(social.recorded(), (QStringList{QStringLiteral("wall|1|Happy new year!"),
                                              QStringLiteral("wall|2|Happy new year!"),
                                              QStringLiteral("wall|3|Happy new year!")}));
    EXPECT_FALSE(composer->TaskOpen);
    EXPECT_EQ(composer->ComposerMode, TmsgDlg::Idle);
    composer->msgDlgCloseBtnClick();
    EXPECT_FALSE(composer->isVisible());
    EXPECT_TRUE(boxes.shown.empty()) << "failures are not reported";
}

TEST_F(ComposerFixture, PrivateMessageCarriesItsSubjectEvenEmpty)
{
    select({QStringLiteral("Dee")});
    composer->Sendmail1Click();
    EXPECT_EQ(composer->ComposerMode, TmsgDlg::PrivateMessage);
    EXPECT_TRUE(composer->Edit1->isVisibleTo(composer.get()));
    composer->RichEdit1->setPlainText(QStringLiteral("Hello"));
    composer->msgDlgSendClick();
    settle();
    // A private message is recorded as id, subject and text. An empty subject leaves an empty
    // field between the bars.
    EXPECT_EQ(social.recorded(), QStringList{QStringLiteral("mail|4||Hello")});
}

// With 25 buddies (ids 101 to 125) plus the Online group selected first, there are 26 entries.
// Only the first 20 are taken, and the group among them is dropped and unselected, which leaves 19
// recipients and 19 commas.
TEST_F(ComposerFixture, AtMostTwentyRecipientsAndGroupsAreSkipped)
{
    QStringList lines;
    for (int i = 1; i <= 25; ++i)
        lines << QStringLiteral("O%1:Friend %1").arg(100 + i);
    signInWithBuddies(lines);
    // 26 entries in the order selected: the Online group first, then the 25 buddies.
    w->TreeView1->clearSelection();
    BuddyTree *tree = w->buddyTree();
    BuddyNode *online = tree->model().Top(0);
    tree->SelectNode(online);
    for (int i = 0; i < online->childCount(); ++i)
        tree->SelectNode(online->child(i));
    composer->Sendmail1Click();
    EXPECT_EQ(composer->Recipients.size(), 19) << "the first 20 entries, less the group";
    EXPECT_FALSE(tree->IsSelected(online)) << "the group among them is unselected";
    EXPECT_EQ(composer->Memo1->toPlainText().count(QLatin1Char(',')), 19);
}

// The composer opens with the focus in its text, past the subject and the recipients, and the
// caret after a recommendation's text.
TEST_F(ComposerFixture, OpensWithTheFocusInItsText)
{
    select({QStringLiteral("Dee")});
    // A tag of 1 on the menu action asks for the recommendation text to be filled in.
    w->Sendmail1->setProperty("tag", 1);
    composer->Sendmail1Click();
    ASSERT_TRUE(composer->Edit1->isVisibleTo(composer.get()));
    EXPECT_EQ(composer->focusWidget(), composer->RichEdit1);
    EXPECT_TRUE(composer->RichEdit1->textCursor().atEnd());
}

// A selection holding only a group has no recipient, so the composer stays hidden and idle.
TEST_F(ComposerFixture, NoBuddyInTheSelectionOpensNothing)
{
    w->TreeView1->clearSelection();
    w->buddyTree()->SelectNode(w->buddyTree()->model().Top(0));
    composer->Writetouserswall1Click();
    EXPECT_FALSE(composer->isVisible());
    EXPECT_EQ(composer->ComposerMode, TmsgDlg::Idle);
}

TEST_F(ComposerFixture, RecommendationTagsGiveTheRecommendationTexts)
{
    select({QStringLiteral("Ann")});
    w->Sendmail1->setProperty("tag", 1);
    composer->Sendmail1Click();
    EXPECT_EQ(composer->Edit1->text(), QStringLiteral("Pat Doe Recommends Parloo for Facebook"));
    EXPECT_TRUE(composer->RichEdit1->toPlainText().contains(
        QStringLiteral("Pat Doe is using Parloo for Facebook")));
    // The tag is reset once it is used, so the next message is a plain one.
    EXPECT_EQ(w->Sendmail1->property("tag").toInt(), 0);
}

TEST_F(ComposerFixture, ClosingWithTextAsksAndYesLetsTheRunGoOn)
{
    select({QStringLiteral("Ann"), QStringLiteral("Dee")});
    composer->Writetouserswall1Click();
    composer->RichEdit1->setPlainText(QStringLiteral("Hi"));
    // Closing with typed text asks the cancel question, and the answer No keeps the composer open.
    boxes.answers = {false};
    composer->close();
    EXPECT_TRUE(composer->isVisible()) << "No keeps the composer open";
    EXPECT_EQ(boxes.shown.back().text, UiText("msgCancelConfirm"));

    // With the run held by the gate, Yes hides the composer but does not stop the run. Both
    // recipients are still sent once released.
    social.gated = true;
    composer->msgDlgSendClick();
    boxes.answers = {true};
    composer->close();
    EXPECT_FALSE(composer->isVisible());
    social.release(2);
    settle();
    EXPECT_EQ(social.recorded().size(), 2) << "the hidden composer's run goes on";
}

// A run hidden by closing the composer goes on; its end leaves the task opened since alone, and
// a run of that task starts beside it and ends with "Done" of its own.
TEST_F(ComposerFixture, AHiddenRunLeavesTheNextTaskAlone)
{
    // Both orders are tried: the hidden run ending before the new task sends, and the new task
    // sending while the hidden run is still held.
    for (const bool sendBeforeTheHiddenRunEnds : {false, true}) {
        SCOPED_TRACE(sendBeforeTheHiddenRunEnds ? "sent while hidden run sends"
                                                : "hidden run ended first");
        {
            // The record is cleared under the fake's lock, because worker threads write to it.
            std::lock_guard lock(social.m);
            social.calls.clear();
        }
        select({QStringLiteral("Ann"), QStringLiteral("Dee")});
        composer->Writetouserswall1Click();
        composer->RichEdit1->setPlainText(QStringLiteral("first"));
        social.gated = true;
        composer->msgDlgSendClick();
        boxes.answers = {true};
        composer->close();  // the run goes on, hidden
        ASSERT_FALSE(composer->isVisible());

        select({QStringLiteral("Bob <b>")});
        composer->Sendmail1Click();
        composer->RichEdit1->setPlainText(QStringLiteral("second"));
        // The hidden run's end leaves the private-message task that was opened since then
        // untouched: still open, with no progress panel and no Close button.
        if (!sendBeforeTheHiddenRunEnds) {
            social.release(2);
            ASSERT_TRUE(WaitUi([&] { return social.recorded().size() == 2; }));
            settle();
            EXPECT_TRUE(composer->TaskOpen);
            EXPECT_EQ(composer->ComposerMode, TmsgDlg::PrivateMessage);
            EXPECT_FALSE(composer->Panel1->isVisible());
            EXPECT_FALSE(composer->msgDlgCloseBtn->isVisible());
        }
        composer->msgDlgSendClick();
        EXPECT_TRUE(composer->Panel1->isVisible()) << "Send starts the new task's run";
        EXPECT_EQ(composer->Label1->text(), QStringLiteral("Sending to Bob <b>"));
        // When both runs are held, three requests wait (two wall posts and one mail); otherwise
        // only the mail waits.
        social.release(sendBeforeTheHiddenRunEnds ? 3 : 1);
        ASSERT_TRUE(WaitUi([&] {
            return social.recorded().size() == 3 &&
                   composer->lbStatus->text() == QStringLiteral("Done");
        }));
        settle();
        EXPECT_TRUE(social.recorded().contains(QStringLiteral("wall|1|first")));
        EXPECT_TRUE(social.recorded().contains(QStringLiteral("wall|4|first")));
        EXPECT_TRUE(social.recorded().contains(QStringLiteral("mail|2||second")));
        EXPECT_EQ(composer->lbStatus->text(), QStringLiteral("Done"));
        // The finished new task shows its own "Done", with no leftover "Sending to" line from
        // either run.
        EXPECT_FALSE(composer->Label1->text().contains(QStringLiteral("Sending to")));
        EXPECT_TRUE(composer->msgDlgCloseBtn->isVisible());
        EXPECT_FALSE(composer->TaskOpen);
        EXPECT_EQ(composer->ComposerMode, TmsgDlg::Idle);
        composer->msgDlgCloseBtnClick();
        // The gate is lifted so the next loop starts from the same state.
        social.gated = false;
    }
}

TEST_F(ComposerFixture, ConfirmedSignOutStopsTheRunBeforeTheNextRecipient)
{
    select({QStringLiteral("Ann"), QStringLiteral("Bob <b>"), QStringLiteral("Dee")});
    composer->Writetouserswall1Click();
    composer->RichEdit1->setPlainText(QStringLiteral("Hi"));
    social.gated = true;
    composer->msgDlgSendClick();

    // While a run is sending, the sign-out question asks about ending the task. Yes returns false,
    // because the composer cancels its run and signs out itself once the run stops.
    boxes.answers = {true};
    EXPECT_FALSE(composer->AllowsSignOut());
    EXPECT_EQ(boxes.shown.back().text, UiText("msgEndTask"));
    EXPECT_EQ(composer->lbStatus->text(), UiText("msgClosing"));
    EXPECT_TRUE(composer->CancelSending);
    EXPECT_FALSE(composer->TaskOpen);

    // Only the request already under way finishes. The run stops before Bob, then the composer
    // hides and asks the main window to sign out.
    social.release();  // the first recipient's request ends; the run stops there
    ASSERT_TRUE(WaitUi([&] { return !composer->isVisible(); }));
    // The close asked the main window to sign out.
    ASSERT_TRUE(WaitUi([&] { return session.count(QStringLiteral("signout")) == 1; }));
    EXPECT_EQ(social.recorded(), QStringList{QStringLiteral("wall|1|Hi")});
    EXPECT_EQ(composer->ComposerMode, TmsgDlg::Idle);
}

TEST_F(ComposerFixture, SignOutQuestionTable)
{
    struct Row {
        const char *name;
        bool typed;
        bool answer;
        bool allows;
        bool stillOpen;
    };
    // In both rows No is answered: sign-out is allowed, the composer stays open, and nothing was
    // sent, so the mode is idle.
    for (const Row &r : {Row{"nothing typed, task open, No", false, false, true, true},
                         Row{"typed, No", true, false, true, true}}) {
        select({QStringLiteral("Ann")});
        composer->Writetouserswall1Click();
        composer->RichEdit1->setPlainText(r.typed ? QStringLiteral("x") : QString());
        boxes.answers = {r.answer};
        EXPECT_EQ(composer->AllowsSignOut(), r.allows) << r.name;
        EXPECT_EQ(composer->isVisible(), r.stillOpen) << r.name;
        EXPECT_EQ(composer->ComposerMode, TmsgDlg::Idle) << r.name;
    }
    // A hidden composer allows sign-out without showing any box.
    composer->hide();
    EXPECT_TRUE(composer->AllowsSignOut()) << "a hidden composer asks nothing";
}

TEST_F(ComposerFixture, YesWhileNothingIsSendingClosesTheComposerAndSignsOut)
{
    select({QStringLiteral("Ann")});
    composer->Sendmail1Click();
    // A subject alone counts as typed text, so the question is asked. Yes closes the composer,
    // which then signs out on its own, so false is returned and nothing is sent.
    composer->Edit1->setText(QStringLiteral("subject only"));
    boxes.answers = {true};
    EXPECT_FALSE(composer->AllowsSignOut()) << "the composer's close signs out";
    EXPECT_FALSE(composer->isVisible());
    ASSERT_TRUE(WaitUi([&] { return session.count(QStringLiteral("signout")) == 1; }));
    EXPECT_TRUE(social.recorded().isEmpty());
}

TEST_F(ComposerFixture, YesAfterAFinishedRunClosesTheComposerAndGoesOn)
{
    select({QStringLiteral("Ann")});
    composer->Writetouserswall1Click();
    composer->RichEdit1->setPlainText(QStringLiteral("Hi"));
    composer->msgDlgSendClick();
    settle();
    // With the run over and no task open, Yes hides the composer and allows the main window's own
    // sign-out to go on.
    ASSERT_FALSE(composer->TaskOpen);
    boxes.answers = {true};
    EXPECT_TRUE(composer->AllowsSignOut());
    EXPECT_FALSE(composer->isVisible());
}

// Each chat attempt takes the next queued result. From the table: 1 gives "Message sent.", 2 gives
// the offline box, and 0 makes another attempt. Two 0s in a row count one give-up and show
// nothing.
TEST_F(ComposerFixture, RecommendationByChatResults)
{
    struct Row {
        std::deque<int> results;
        QString shown;  // empty: nothing shown
        int givenUp;
    };
    const QString offline = QStringLiteral("Ann is no longer online.Recommend has not been sent.");
    const std::vector<Row> rows{{{1}, QStringLiteral("Message sent."), 0},
                                {{2}, offline, 0},
                                {{0, 2}, offline, 0},
                                {{0, 1}, QStringLiteral("Message sent."), 0},
                                {{0, 0}, QString(), 1}};
    for (const Row &r : rows) {
        boxes.shown.clear();
        social.givenUp = 0;
        social.chatResults = r.results;
        select({QStringLiteral("Ann")});
        composer->RecommendParlooForFaceBook1Click();
        settle();
        EXPECT_EQ(texts(), r.shown.isEmpty() ? QStringList() : QStringList{r.shown});
        EXPECT_EQ(social.givenUp, r.givenUp);
    }
    // The first call goes to Ann, id 1, as a chat carrying the invitation text.
    EXPECT_TRUE(social.recorded().first().startsWith(
        QStringLiteral("chat|1|has invited you to use Parloo for Facebook")));
    social.calls.clear();
    // Cy is offline, so no recommendation request is made.
    select({QStringLiteral("Cy")});  // offline: no recommendation
    composer->RecommendParlooForFaceBook1Click();
    settle();
    EXPECT_TRUE(social.recorded().isEmpty());
}

TEST_F(SocialFixture, ComposerAndEditorTakeTheirCaptionsFromTheLanguageFile)
{
    composer->ApplyLanguage(QStringLiteral("French.lang"));
    editor->ApplyLanguage(QStringLiteral("French.lang"));
    EXPECT_EQ(composer->lbSendto->text(), QStringLiteral("Destinataires :"));
    EXPECT_EQ(composer->msgDlgSend->text(), QStringLiteral("&Envoyer"));
    EXPECT_EQ(composer->CancelBtn->text(), QStringLiteral("&Annuler"));
    EXPECT_EQ(editor->CancelBtn->text(), QStringLiteral("&Annuler"));
    // Loading English afterwards replaces the French captions.
    composer->ApplyLanguage(QStringLiteral("English.lang"));
    EXPECT_EQ(composer->lbSendto->text(), QStringLiteral("Send to:"));
}

// Every button of the composer and of the friend-list editor has a mnemonic of its own in
// either language (Alt and the letter reach it).
TEST_F(SocialFixture, DialogButtonsHaveDistinctMnemonicsInEveryLanguage)
{
    // QKeySequence::mnemonic gives the Alt-and-letter key of the '&' marker, or an empty sequence
    // when there is none. Keys are collected per window, so the composer and the editor may share
    // a letter.
    for (const QString language : {QStringLiteral("English.lang"), QStringLiteral("French.lang")}) {
        composer->ApplyLanguage(language);
        editor->ApplyLanguage(language);
        for (QWidget *window :
             {static_cast<QWidget *>(composer.get()), static_cast<QWidget *>(editor.get())}) {
            QStringList keys;
            for (QPushButton *button : window->findChildren<QPushButton *>()) {
                SCOPED_TRACE((language + QLatin1Char(' ') + button->objectName()).toStdString());
                const QKeySequence key = QKeySequence::mnemonic(button->text());
                ASSERT_FALSE(key.isEmpty()) << button->text().toStdString();
                EXPECT_FALSE(keys.contains(key.toString())) << key.toString().toStdString();
                keys << key.toString();
            }
        }
    }
}

// ---- Friend-list editor ---------------------------------------------------------------------

struct EditorFixture : SocialFixture {
    void SetUp() override
    {
        SocialFixture::SetUp();
        // Both options are set so that friend-list groups appear in the tree.
        Options.ShowGroup = true;
        Options.GroupsShown = true;
        // The names are stored as the service sends them, with an HTML entity and a JSON escape.
        // The list later shows them decoded as "Ann & Co" and "Dée". Id 123 is a prefix of 1234,
        // which checks that membership is matched exactly.
        social.friendNames = {QStringLiteral("Ann &amp; Co"), QStringLiteral("Short"),
                              QStringLiteral("Long"), QStringLiteral("D\\u00e9e")};
        social.friendIds = {QStringLiteral("1"), QStringLiteral("123"), QStringLiteral("1234"),
                            QStringLiteral("4")};
        signInWithBuddies({QStringLiteral("G7:Work"), QStringLiteral("G-1:Other friends"),
                           QStringLiteral("O1:Ann & Co:7"), QStringLiteral("O1234:Long"),
                           QStringLiteral("O4:Dee:7")});
        // The window is shown and expanded so each node has a visual rectangle where the popup can
        // be placed.
        w->show();
        w->TreeView1->expandAll();
    }
    void popupAt(const QString &caption)
    {
        // Places the popup at the centre of the node's rectangle, as if the context menu had
        // opened over it. The editor acts on the node under this point.
        w->PopupPosition = w->buddyTree()->VisualRect(node(caption)).center();
    }
};

TEST_F(EditorFixture, EditGroupChecksTheMembersAndSavesTheList)
{
    // The members answer lists 1234 and 4, so only those two items start checked.
    social.members = QStringLiteral("[1234,4]");
    popupAt(QStringLiteral("Work"));
    editor->EditGroup1Click();
    ASSERT_TRUE(WaitUi([&] { return editor->isVisible(); }));
    EXPECT_EQ(social.recorded(), QStringList{QStringLiteral("fetch|7")});
    EXPECT_EQ(editor->listId(), QStringLiteral("7"));
    EXPECT_EQ(editor->txtGroupName->text(), QStringLiteral("Work"));
    // The group name is limited to 50 characters.
    EXPECT_EQ(editor->txtGroupName->maxLength(), 50);
    ASSERT_EQ(editor->clbBuddyList->count(), 4);
    EXPECT_EQ(editor->clbBuddyList->item(0)->text(), QStringLiteral("Ann & Co"));
    EXPECT_EQ(editor->clbBuddyList->item(3)->text(), QStringLiteral("Dée"));
    QList<bool> checked;
    for (int i = 0; i < 4; ++i)
        checked << (editor->clbBuddyList->item(i)->checkState() == Qt::Checked);
    // 123 is a prefix of the member 1234 and stays unchecked; 1 is no member.
    EXPECT_EQ(checked, (QList<bool>{false, false, true, true}));

    editor->clbBuddyList->item(0)->setCheckState(Qt::Checked);
    editor->clbBuddyList->item(3)->setCheckState(Qt::Unchecked);
    editor->txtGroupName->setText(QStringLiteral("Colleagues"));
    // The save lists the checked ids in list order (1, then 1234) and updates MemberIds. The tree
    // follows: the renamed group holds Ann & Co and Long, and Dee moves to the catch-all group.
    editor->OKBtnClick();
    ASSERT_TRUE(WaitUi([&] { return !editor->isVisible(); }));
    EXPECT_EQ(social.recorded().last(), QStringLiteral("save|7|Colleagues|1,1234"));
    EXPECT_EQ(editor->MemberIds, (QStringList{QStringLiteral("1"), QStringLiteral("1234")}));
    // The tree follows: renamed group, Long in, Dee out to the catch-all group.
    BuddyNode *group = node(QStringLiteral("Colleagues"));
    ASSERT_TRUE(group);
    QStringList inGroup;
    for (int i = 0; i < group->childCount(); ++i)
        inGroup << group->child(i)->text();
    inGroup.sort();
    EXPECT_EQ(inGroup, (QStringList{QStringLiteral("Ann & Co"), QStringLiteral("Long")}));
    EXPECT_EQ(node(QStringLiteral("Dee"))->parent(), node(QStringLiteral("Other friends")));
}

// On the accessibility bus the friends are check boxes: named, checked or not, and toggled by
// their action as by the space bar; the list saves what the action set.
TEST_F(EditorFixture, FriendsAreCheckBoxesThatTheBusCanToggle)
{
    social.members = QStringLiteral("[1234,4]");
    popupAt(QStringLiteral("Work"));
    editor->EditGroup1Click();
    ASSERT_TRUE(WaitUi([&] { return editor->isVisible(); }));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(editor->clbBuddyList);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 4);
    QAccessibleInterface *ann = list->child(0);
    ASSERT_TRUE(ann && ann->isValid());
    EXPECT_EQ(ann->role(), QAccessible::CheckBox);
    EXPECT_EQ(ann->text(QAccessible::Name), QStringLiteral("Ann & Co"));
    EXPECT_EQ(ann->parent(), list);
    EXPECT_EQ(list->indexOfChild(ann), 0);
    EXPECT_EQ(list->child(0), ann) << "one interface per item, kept";
    EXPECT_TRUE(ann->state().checkable);
    EXPECT_FALSE(ann->state().checked);
    EXPECT_TRUE(list->child(2)->state().checked);
    ASSERT_TRUE(ann->actionInterface());
    EXPECT_TRUE(
        ann->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    // Toggling through the bus flips the items like the space bar does, and the current row
    // follows the last item toggled, which is 2. The save then lists ids 1 and 4.
    ann->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    list->child(2)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(ann->state().checked);
    EXPECT_EQ(editor->clbBuddyList->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(editor->clbBuddyList->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(editor->clbBuddyList->currentRow(), 2);
    editor->OKBtnClick();
    ASSERT_TRUE(WaitUi([&] { return !editor->isVisible(); }));
    EXPECT_EQ(social.recorded().last(), QStringLiteral("save|7|Work|1,4"));
}

TEST_F(EditorFixture, FailuresTable)
{
    popupAt(QStringLiteral("Work"));
    // An unreadable members answer shows the retrieve-failure box and no editor.
    social.members = QStringLiteral("error");
    editor->EditGroup1Click();
    settle();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Failed to retreive group information!")});

    // An answer without the list id still opens the editor, with every friend unchecked.
    social.members = QStringLiteral("0");  // the list id was not in the answer
    editor->EditGroup1Click();
    ASSERT_TRUE(WaitUi([&] { return editor->isVisible(); }));
    for (int i = 0; i < editor->clbBuddyList->count(); ++i)
        EXPECT_EQ(editor->clbBuddyList->item(i)->checkState(), Qt::Unchecked);

    // A failed save keeps the editor open and shows an error box, and the tree keeps the old
    // group.
    social.saveResult = false;
    editor->OKBtnClick();
    settle();
    EXPECT_TRUE(editor->isVisible()) << "a failed save keeps the editor open";
    EXPECT_EQ(boxes.shown.back().caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("Fail to edit group"));
    EXPECT_TRUE(node(QStringLiteral("Work"))) << "nothing reached the tree";
}

TEST_F(EditorFixture, OnlyAFriendListGroupOpensTheEditor)
{
    // Neither the catch-all group nor a buddy opens the editor, and neither causes a fetch.
    for (const QString &caption : {QStringLiteral("Other friends"), QStringLiteral("Dee")}) {
        popupAt(caption);
        editor->EditGroup1Click();
        settle();
        EXPECT_FALSE(editor->isVisible()) << caption.toStdString();
    }
    EXPECT_TRUE(social.recorded().isEmpty());
}

TEST_F(EditorFixture, AnotherAccountsFriendsReplaceTheItems)
{
    popupAt(QStringLiteral("Work"));
    editor->EditGroup1Click();
    settle();
    social.friendNames = {QStringLiteral("Zed")};
    social.friendIds = {QStringLiteral("9")};
    // A second opening with another friend list replaces the items instead of adding to them.
    editor->EditGroup1Click();
    settle();
    ASSERT_EQ(editor->clbBuddyList->count(), 1);
    EXPECT_EQ(editor->clbBuddyList->item(0)->text(), QStringLiteral("Zed"));
}

}  // namespace
}  // namespace parloo::test
