// The conversation window: pages, presence, sending and its failures, formatting, closing,
// clearing, the links and the keyboard routing.
#include "ChatFixture.h"
#include "unit/conversation/LogFixture.h"

#include "ui/common/SpellMarks.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/ChatWindowMessages.h"
#include "ui/conversation/EmoticonPicker.h"
#include "ui/conversation/LogSearchPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QContextMenuEvent>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

namespace parloo::test {

// Counts the sign-outs before the send, so the second wait can tell a new one apart.
void ChatWindowTest::Send(TConversationPage *page, const QString &text)
{
    const int endsBefore = service.EndSessions();
    if (!text.isEmpty())
        QTest::keyClicks(page->RichEdit1, text);
    QTest::keyClick(page->RichEdit1, Qt::Key_Return);
    // The first wait is for the window to have no send request running. The second is for the
    // input to be writable again. After a third failed send the page stays read-only and the
    // session is ended instead, so a new sign-out also ends the wait.
    ASSERT_TRUE(WaitFor([&] { return !window->RequestsRunning(); }));
    ASSERT_TRUE(WaitFor(
        [&] { return !page->RichEdit1->isReadOnly() || service.EndSessions() > endsBefore; }));
}

TEST_F(ChatWindowTest, OpeningAPageTwiceReturnsItUnchanged)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    EXPECT_EQ(window->ActiveDisplay(), page->WebBrowser1);
    EXPECT_TRUE(page->RichEdit1->isEnabled());
    EXPECT_FALSE(page->Label1->isEnabled()) << "save link starts disabled";
    // The clear link carries the buddy's id in its hint property.
    EXPECT_EQ(page->TntLabel1->property("hint").toString(), QStringLiteral("200"));

    // Going offline rewrites the status text from the name and greys the input, Send and the style
    // buttons.
    window->SetPagePresence("200", false);
    EXPECT_EQ(page->lblStatus->text(), QStringLiteral("Bob  is offline."));
    // A second open with a different status text returns the same page and leaves its text and its
    // greyed state as they were.
    TConversationPage *again = window->OpenConversationPage("200", "Bob  is online.");
    EXPECT_EQ(again, page);
    EXPECT_EQ(window->PageCount(), 1);
    EXPECT_EQ(page->lblStatus->text(), QStringLiteral("Bob  is offline."));
    EXPECT_FALSE(page->RichEdit1->isEnabled());
    EXPECT_FALSE(page->CancelBtn->isEnabled());
    EXPECT_FALSE(page->btnBold->isEnabled());

    // A page opened with an offline status starts with its input and Send greyed; once presence
    // comes back, Send is enabled.
    TConversationPage *offline = window->OpenConversationPage("300", "Ann  is offline.");
    EXPECT_FALSE(offline->RichEdit1->isEnabled()) << "input only for an online buddy";
    EXPECT_FALSE(offline->CancelBtn->isEnabled()) << "Send follows the greyed page";
    window->SetPagePresence("300", true);
    EXPECT_TRUE(offline->CancelBtn->isEnabled());
}

TEST_F(ChatWindowTest, TabImagesFollowArrivalsActivationAndPresence)
{
    TConversationPage *a = OpenOnline("200", "Bob");
    TConversationPage *b = OpenOnline("300", "Ann");
    // Page a is made active from code, which leaves b inactive.
    window->SetActivePageFromCode(a);
    // A message for the inactive page of an online buddy marks it unread.
    window->SetPageImage(b, TChatDlg::ImageUnread);
    window->SetPagePresence("300", true);
    EXPECT_EQ(window->PageImage(b), TChatDlg::ImageUnread) << "presence keeps the unread mark";
    // Selecting b through the tab bar runs the page-change steps: b is marked read, the title
    // names Ann, and b's display becomes the active one.
    window->PageControl1->tabBar()->setCurrentIndex(1);  // as a click on the tab
    EXPECT_EQ(window->PageImage(b), TChatDlg::ImageOnlineRead);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Parloo for Facebook - Ann"));
    EXPECT_EQ(window->ActiveDisplay(), b->WebBrowser1);
    // Going offline replaces any image. Coming back online shows the page as read, not with the
    // unread mark it may have had before.
    window->SetPagePresence("300", false);
    EXPECT_EQ(window->PageImage(b), TChatDlg::ImageOffline);
    window->SetPagePresence("300", true);
    EXPECT_EQ(window->PageImage(b), TChatDlg::ImageOnlineRead);
}

// The buddy tree hears whenever a page starts or stops waiting unread, and when an unread page
// closes, so that its description for a screen reader follows; other image changes say nothing.
TEST_F(ChatWindowTest, UnreadChangesReachTheBuddyTree)
{
    TConversationPage *a = OpenOnline("200", "Bob");
    TConversationPage *b = OpenOnline("300", "Ann");
    window->SetActivePageFromCode(a);
    host.readChanged.clear();
    // Marking unread twice is reported once, because only a change between unread and not unread
    // is told.
    window->SetPageImage(b, TChatDlg::ImageUnread);
    window->SetPageImage(b, TChatDlg::ImageUnread);
    EXPECT_EQ(host.readChanged, QStringList{QStringLiteral("300")});
    // Going offline ends the unread mark and is reported. Coming back online shows the page as
    // read, so nothing more is said.
    window->SetPagePresence("300", false);  // offline: no longer marked unread
    window->SetPagePresence("300", true);
    EXPECT_EQ(host.readChanged, (QStringList{QStringLiteral("300"), QStringLiteral("300")}));
    host.readChanged.clear();
    window->SetPageImage(b, TChatDlg::ImageUnread);
    QPointer<TConversationPage> closing = b;
    // Closing frees the page later, so the test waits for the guarded pointer to turn null.
    b->SpeedButton1->click();  // closed unread
    ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }));
    // One report is for marking the page unread and one for closing it while unread.
    EXPECT_EQ(host.readChanged, (QStringList{QStringLiteral("300"), QStringLiteral("300")}));
    host.readChanged.clear();
    closing = a;
    a->SpeedButton1->click();  // read: nothing to tell
    ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }));
    EXPECT_TRUE(host.readChanged.isEmpty());
}

// The display shows every font at the point size chosen in the font dialog, as the dialog's
// sample does: a 14-point title is not a headline, and 10-point text is not small print.
TEST_F(ChatWindowTest, DisplayFontsShowAtTheChosenPointSize)
{
    const QString face = QStringLiteral("DejaVu Sans");
    // Each role gets its own size (14, 10, 8 and 20 points), so a line's height shows which font
    // it was laid out in.
    Options.RcvTitleFont = TFontType{face, 0, 14, false, false};
    Options.RcvFont = TFontType{face, 0, 10, false, false};
    Options.SendTitleFont = TFontType{face, 0, 8, false, false};
    Options.SendFont = TFontType{face, 0, 20, false, false};
    TConversationPage *page = OpenOnline("200", "Bob");
    TConversationDisplay *display = page->WebBrowser1;
    display->resize(600, 400);
    // The first message is from the buddy. The second is named Me, the session's user name set in
    // SetUp, and the rows expect it in the send fonts.
    window->Renderer().AppendMessage(*display, "200", QStringLiteral("Bob"),
                                     QStringLiteral("received"), QString(), false, true);
    window->Renderer().AppendMessage(*display, "200", QStringLiteral("Me"), QStringLiteral("sent"),
                                     QString(), false, true);
    display->ShowPendingNow();
    const struct {
        const char *text;
        int points;
    } rows[] = {{"Bob:", 14}, {"received", 10}, {"Me:", 8}, {"sent", 20}};
    // The window is shown and exposed so that the display lays out with real font metrics.
    window->show();
    window->SetActivePageFromCode(page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTextDocument *doc = display->document();
    (void)doc->size();  // the whole document laid out
    for (const auto &r : rows) {
        const QTextCursor found = doc->find(QLatin1String(r.text));
        ASSERT_FALSE(found.isNull()) << r.text;
        const QTextBlock block = found.block();
        QTextLayout *layout = block.layout();
        ASSERT_TRUE(layout && layout->lineCount() > 0) << r.text;
        // Finds the line that holds the found text, from the text's position inside its block.
        const QTextLine line =
            layout->lineForTextPosition(found.selectionStart() - block.position());
        ASSERT_TRUE(line.isValid()) << r.text;
        QFont chosen(face);
        chosen.setPointSize(r.points);
        // The line's height must match the chosen font's height at that point size, within one
        // pixel.
        EXPECT_NEAR(line.height(), QFontMetricsF(chosen).height(), 1.0) << r.text;
    }
}

TEST_F(ChatWindowTest, TheMessageBoxMarksAMisspellingAndTheMenuFixesIt)
{
    // Turns checking on with the system English dictionary; the assertion below ends the test
    // where that dictionary is missing.
    spelling.Configure(true, QString(), QStringLiteral("English"), QStringLiteral("C"));
    spelling.WaitForLoad();
    ASSERT_TRUE(spelling.Active()) << "hunspell-en-us is not installed";
    TConversationPage *page = OpenOnline("200", "Bob");
    window->show();
    QTest::keyClicks(page->RichEdit1, QStringLiteral("helo there"));
    // Marks are set in the background, so the test waits until exactly one mark covers helo: start
    // 0, length 4.
    ASSERT_TRUE(WaitFor([&] {
        const QList<WordSpan> marks = MisspelledWords(*page->RichEdit1);
        return marks.size() == 1 && marks[0].start == 0 && marks[0].length == 4;
    }));
    // The menu key with the cursor in the word, as a keyboard user opens it.
    QTextCursor c = page->RichEdit1->textCursor();
    // With the cursor inside the word, at position 2, the menu offers suggestions for that word.
    c.setPosition(2);
    page->RichEdit1->setTextCursor(c);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1));
    QApplication::sendEvent(page->RichEdit1->viewport(), &key);
    auto *menu = page->RichEdit1->findChild<QMenu *>(QStringLiteral("spellMenu"));
    ASSERT_NE(menu, nullptr);
    QAction *fix = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("spellSuggestion") &&
            a->text() == QLatin1String("hello"))
            fix = a;
    ASSERT_NE(fix, nullptr);
    // Choosing hello replaces the word in place, after which its mark goes.
    fix->trigger();
    menu->close();
    EXPECT_TRUE(WaitFor([&] { return MisspelledWords(*page->RichEdit1).isEmpty(); }));
    // Sends what is already in the box, hello there.
    Send(page, QString());
    ASSERT_EQ(service.SentMessages().size(), 1u);
    EXPECT_EQ(service.SentMessages()[0].text, QStringLiteral("hello there"));
}

TEST_F(ChatWindowTest, EnterSendsShiftEnterSendsCtrlEnterBreaksTheLine)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    // Both an empty and a blank input are tried; Send waits the same way in either case.
    Send(page, QString());
    EXPECT_TRUE(service.SentMessages().empty()) << "an empty input sends nothing";
    QTest::keyClicks(page->RichEdit1, QStringLiteral("   "));
    Send(page, QString());
    EXPECT_TRUE(service.SentMessages().empty()) << "a blank input sends nothing";
    page->RichEdit1->clear();

    QTest::keyClicks(page->RichEdit1, QStringLiteral("one"));
    // Ctrl+Enter adds a line break to the input instead of sending.
    QTest::keyClick(page->RichEdit1, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(page->RichEdit1, QStringLiteral("two"));
    EXPECT_TRUE(service.SentMessages().empty());
    EXPECT_EQ(page->RichEdit1->toPlainText(), QStringLiteral("one\ntwo"));

    QTest::keyClick(page->RichEdit1, Qt::Key_Return, Qt::ShiftModifier);
    // Shift+Enter sends like Enter, and the two lines are sent joined by <BR>. The send finishes
    // through the task runner, so the test waits for the recorded message and the end of the
    // request, then for the input to be writable again.
    ASSERT_TRUE(
        WaitFor([&] { return !service.SentMessages().empty() && !window->RequestsRunning(); }));
    ASSERT_TRUE(WaitFor([&] { return !page->RichEdit1->isReadOnly(); }));
    ASSERT_EQ(service.SentMessages().size(), 1u);
    EXPECT_EQ(service.SentMessages()[0].to, QStringLiteral("200"));
    EXPECT_EQ(service.SentMessages()[0].text, QStringLiteral("one<BR>two"));
    // After a send the input is cleared, the save link is enabled, the status says sent, the own
    // message is shown, and a chat log is written for the buddy.
    EXPECT_TRUE(page->RichEdit1->toPlainText().isEmpty());
    EXPECT_TRUE(page->Label1->isEnabled()) << "save link enabled by the first message";
    EXPECT_EQ(window->StatusText(), QStringLiteral("Message sent."));
    EXPECT_TRUE(page->WebBrowser1->GetDisplayBody().contains(QStringLiteral("Me")));
    EXPECT_TRUE(QFile::exists(window->ChatLogPathOf("200")));
}

TEST_F(ChatWindowTest, BoldStaysOnAfterASend)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    page->btnBold->click();
    // With bold on, the bold button's tag and the input's Tag both read 1.
    EXPECT_EQ(ButtonTag(page->btnBold), 1);
    EXPECT_EQ(page->RichEdit1->Tag, 1);
    Send(page, QStringLiteral("hi"));
    ASSERT_EQ(service.SentMessages().size(), 1u);
    // Bold text is sent wrapped in asterisks with a blank on each side.
    EXPECT_EQ(service.SentMessages()[0].text, QStringLiteral(" *hi* "));
    QTest::keyClicks(page->RichEdit1, QStringLiteral("x"));
    QTextCursor cursor = page->RichEdit1->textCursor();
    // The input keeps the bold format for text typed after the send.
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);

    page->btnBold->click();
    page->btnUnderLine->click();
    EXPECT_EQ(ButtonTag(page->btnBold), 0);
    // With bold off and underline on, the bold tag reads 0 and the input's Tag reads 2.
    EXPECT_EQ(page->RichEdit1->Tag, 2);
}

TEST_F(ChatWindowTest, SendingWhileSignedOutDisablesSend)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    // While signed out, a click on Send greys it and keeps the text; nothing is sent.
    host.signedIn = false;
    QTest::keyClicks(page->RichEdit1, QStringLiteral("hello"));
    page->CancelBtn->click();
    EXPECT_FALSE(page->CancelBtn->isEnabled());
    EXPECT_EQ(page->RichEdit1->toPlainText(), QStringLiteral("hello"));
    EXPECT_TRUE(service.SentMessages().empty());
}

TEST_F(ChatWindowTest, TheWindowKeepsRunningWhileASendWaits)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    // The closed gate holds the send inside FakeService, so the page stays in its sending state.
    service.SetGate(false);
    QTest::keyClicks(page->RichEdit1, QStringLiteral("slow"));
    QTest::keyClick(page->RichEdit1, Qt::Key_Return);
    EXPECT_TRUE(page->RichEdit1->isReadOnly());
    EXPECT_FALSE(page->CancelBtn->isEnabled());
    // The interface thread is free: other notices are handled meanwhile.
    TChatDlg::PostTypingNotice(window.get(), 200, 0);
    ASSERT_TRUE(WaitFor(
        [&] { return window->StatusText() == QStringLiteral("Bob is typing message..."); }));
    // Opening the gate lets the send finish: the page becomes writable and Send is enabled again.
    service.SetGate(true);
    ASSERT_TRUE(WaitFor([&] { return !page->RichEdit1->isReadOnly(); }));
    EXPECT_TRUE(page->CancelBtn->isEnabled());
    EXPECT_EQ(window->StatusText(), QStringLiteral("Message sent."));
}

// One row: the answers of the service for consecutive sends, and what must follow.
struct FailureCase {
    const char *name;
    std::vector<int> answers;  // in call order; a failed send is asked twice
    // Number of messages sent in a row.
    int sends;
    // How many times the session must be ended.
    int signOuts;
    // The ConsecutiveFailures value expected after the last send.
    int failuresAfter;
};

// Runs ChatWindowTest once per FailureCase row. A send takes one answer when it succeeds or
// reports the buddy offline, and two answers when it fails, because of its retry.
class SendFailures : public ChatWindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SendFailures, ThreeFailedSendsInARowSignOut)
{
    const FailureCase &c = GetParam();
    TConversationPage *page = OpenOnline("200", "Bob");
    // The answers are queued in order, one per call to the service.
    for (int r : c.answers)
        service.Script({r});
    for (int i = 0; i < c.sends; ++i)
        Send(page, QStringLiteral("m%1").arg(i));
    // For rows with no sign-out this holds at once; for three_failures it waits for the third
    // failed send to end the session.
    ASSERT_TRUE(WaitFor([&] { return service.EndSessions() == c.signOuts; }));
    // three_failures returns the count to 0 along with the sign-out. success_between runs fail,
    // fail, success (back to 0), fail, fail, which gives 2.
    EXPECT_EQ(window->ConsecutiveFailures(), c.failuresAfter);
    if (c.signOuts) {
        EXPECT_TRUE(page->RichEdit1->isReadOnly()) << "the page keeps its sending look";
        EXPECT_FALSE(page->CancelBtn->isEnabled());
    } else {
        EXPECT_FALSE(page->RichEdit1->isReadOnly());
    }
}

// In retry_succeeds the first send fails once and its retry answers 1, so only the next two sends
// count, leaving 2. In not_online_resets the answer 2 resets the count as a success does; no
// callback is set, so the page stays online.
INSTANTIATE_TEST_SUITE_P(
    Rows, SendFailures,
    ::testing::Values(FailureCase{"three_failures", {0, 0, 0, 0, 0, 0}, 3, 1, 0},
                      FailureCase{"retry_succeeds", {0, 1, 0, 0, 0, 0}, 3, 0, 2},
                      FailureCase{"success_between", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 5, 0, 2},
                      FailureCase{"not_online_resets", {0, 0, 0, 0, 2, 0, 0, 0, 0}, 5, 0, 2},
                      FailureCase{"two_failures", {0, 0, 0, 0}, 2, 0, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// Uses the parameterised fixture as a plain one. The two failing answers are the first attempt and
// its single retry.
TEST_F(SendFailures, FailedSendShowsTheNotice)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    service.Script({0, 0});
    Send(page, QStringLiteral("x"));
    EXPECT_EQ(service.SentMessages().size(), 2u) << "one retry";
    EXPECT_EQ(window->StatusText(),
              QStringLiteral("No reponsding from server. Send message fail!"));
}

TEST_F(ChatWindowTest, BuddyNoLongerOnlineShowsTheNoticeAndMovesHimOffline)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    // The callback greys the page the way the buddy tree would when the buddy is moved offline.
    host.onMoveOffline = [this](const QString &id) { window->SetPagePresence(id, false); };
    // Answer 2 means the buddy is no longer online.
    service.Script({2});
    Send(page, QStringLiteral("are you there"));
    EXPECT_EQ(host.movedOffline, QStringList{QStringLiteral("200")});
    EXPECT_FALSE(page->RichEdit1->isEnabled());
    EXPECT_FALSE(page->CancelBtn->isEnabled()) << "the greyed page keeps Send greyed";
    EXPECT_TRUE(
        page->WebBrowser1->GetDisplayBody().contains(QStringLiteral("is no longer online")));
    // After this answer the message is not kept in the input.
    EXPECT_TRUE(page->RichEdit1->toPlainText().isEmpty());
}

TEST_F(ChatWindowTest, AnUnwritableLogStillSendsTheMessageAndSaysSo)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    // A folder where the log file belongs: every write to the log fails.
    const QString log = window->ChatLogPathOf("200");
    // mkpath makes a folder at the log's path, so opening that path as a file fails.
    ASSERT_TRUE(QDir().mkpath(log));
    Send(page, QStringLiteral("not lost"));
    ASSERT_EQ(service.SentMessages().size(), 1u) << "the shown message is also sent";
    EXPECT_EQ(service.SentMessages()[0].text, QStringLiteral("not lost"));
    EXPECT_TRUE(page->WebBrowser1->GetDisplayBody().contains(QStringLiteral("not lost")));
    EXPECT_TRUE(page->RichEdit1->toPlainText().isEmpty());
    EXPECT_EQ(window->StatusText(), QStringLiteral("Message sent."));
    // The notice comes later than the send, so the test waits for it. It names the log in the
    // platform's own separators.
    ASSERT_TRUE(WaitFor([&] { return !prompts.notices.isEmpty(); }));
    ASSERT_EQ(prompts.notices.size(), 1);
    EXPECT_TRUE(prompts.notices[0].contains(QDir::toNativeSeparators(log)))
        << prompts.notices[0].toStdString();

    // With the log writable again a send says nothing more.
    ASSERT_TRUE(QDir(log).removeRecursively());
    Send(page, QStringLiteral("logged again"));
    // Lets any late notice arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.SentMessages().size(), 2u);
    // The log is written as a file again.
    EXPECT_TRUE(QFileInfo(log).isFile());
    EXPECT_EQ(prompts.notices.size(), 1);
}

TEST_F(ChatWindowTest, TheFourthPagePostsTheChattingStatusOncePerSession)
{
    // Switches on the posting of the chatting status.
    Options.PostUsageStatus = true;
    QList<TConversationPage *> pages;
    for (int i = 0; i < 5; ++i)
        pages << OpenOnline(QString::number(200 + i), QStringLiteral("B%1").arg(i));
    Send(pages[0], QStringLiteral("five pages"));
    // Five open pages post nothing; the status needs exactly four.
    EXPECT_TRUE(host.statuses.isEmpty()) << "only with exactly four pages";
    window->CloseAllPages();
    for (int i = 0; i < 4; ++i)
        pages[i] = OpenOnline(QString::number(200 + i), QStringLiteral("B%1").arg(i));
    // With four pages the first send posts the status; the next send in the same session does not.
    Send(pages[3], QStringLiteral("four"));
    Send(pages[2], QStringLiteral("again"));
    ASSERT_EQ(host.statuses.size(), 1);
    EXPECT_EQ(
        host.statuses[0],
        QStringLiteral(
            "Me is chatting with 4 friends using Parloo for Facebook (http://www.parloo.example)"));
    // Clearing the flag starts a new session, so the next send posts again.
    window->ClearChattingStatusPosted();
    Send(pages[1], QStringLiteral("new session"));
    EXPECT_EQ(host.statuses.size(), 2);
}

TEST_F(ChatWindowTest, TypingNoticeNamesTheBuddyButNeverTheUser)
{
    TConversationPage *bob = OpenOnline("200", "Bob");
    // A page for the user's own id, 100, which must still never be named.
    OpenOnline("100", "Me myself");
    // An id wider than 32 bits, to check that the two halves of the id are joined.
    TConversationPage *big = OpenOnline("5000000000", "Big");
    (void)bob;
    (void)big;
    // Each notice carries the id in two 32-bit halves. 5000000000 is 1 * 4294967296 + 705032704,
    // so high is 1 and low is 705032704, the value the mask gives.
    struct Row {
        uint32_t low, high;
        QString expected;
    } rows[] = {
        {100, 0, QString()},  // the user's own id
        {0, 0, QString()},
        {999, 0, QString()},  // no page
        {200, 0, QStringLiteral("Bob is typing message...")},
        {uint32_t(5000000000ull & 0xFFFFFFFFu), 1, QStringLiteral("Big is typing message...")},
    };
    for (const Row &row : rows) {
        // Cleared first, so each row sees only its own notice.
        window->SetStatusText(QString());
        TChatDlg::PostTypingNotice(window.get(), row.low, row.high);
        // The notice is posted to the window; sending the posted events delivers it before the
        // check.
        QCoreApplication::sendPostedEvents(window.get());
        EXPECT_EQ(window->StatusText(), row.expected) << row.low << " " << row.high;
    }
}

TEST_F(ChatWindowTest, CtrlDigitSelectsPagesWithoutThePageChangeSteps)
{
    // Ctrl with a digit picks the page of that number: Ctrl+3 with five pages gives index 2.
    // Ctrl+Alt+2 selects index 11, the twelfth page, and changes nothing when there are only
    // eleven pages. Ctrl+0, and a digit past the last page, change nothing.
    struct Row {
        int pages;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int expected;  // index afterwards; the first page stays active otherwise
    } rows[] = {
        {5, Qt::Key_3, Qt::ControlModifier, 2},
        {12, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, 11},
        {11, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, 0},
        {5, Qt::Key_0, Qt::ControlModifier, 0},
        {5, Qt::Key_7, Qt::ControlModifier, 0},
    };
    for (const Row &row : rows) {
        window->CloseAllPages();
        for (int i = 0; i < row.pages; ++i)
            OpenOnline(QString::number(300 + i), QStringLiteral("P%1").arg(i));
        window->SetActivePageFromCode(window->Page(0));
        // A title set by hand: the page-change steps would rewrite it, so finding it unchanged
        // shows they were skipped.
        window->setWindowTitle(QStringLiteral("before"));
        QTest::keyClick(window->Page(0)->RichEdit1, row.key, row.mods);
        EXPECT_EQ(window->PageControl1->currentIndex(), row.expected)
            << row.pages << " " << row.key;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("before")) << "no page-change steps";
        if (row.expected != 0) {
            EXPECT_TRUE(window->Page(0)->RichEdit1->toPlainText().isEmpty())
                << "a handled key never reaches the input";
        }
    }
}

TEST_F(ChatWindowTest, ShortcutsRunTheActions)
{
    // Loads the default table so that the shortcuts below are bound.
    window->ApplyChatShortcuts(DefaultHotkeys());
    TConversationPage *a = OpenOnline("200", "Bob");
    TConversationPage *b = OpenOnline("300", "Ann");
    window->SetActivePageFromCode(a);

    QTest::keyClick(a->RichEdit1, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(ButtonTag(a->btnBold), 1);
    // The display has the focus here, and Ctrl+U still reaches the underline action.
    QTest::keyClick(a->WebBrowser1, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(ButtonTag(a->btnUnderLine), 1) << "shortcuts reach the actions from the display too";

    // With two pages, Alt+2 moves from Bob to Ann, and pressed again from Ann it wraps back to
    // Bob. Alt+1 from Bob also lands on Ann.
    QTest::keyClick(a->RichEdit1, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(window->ActivePage(), b);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Parloo for Facebook - Ann"));
    QTest::keyClick(b->RichEdit1, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(window->ActivePage(), a) << "wraps around";
    QTest::keyClick(a->RichEdit1, Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(window->ActivePage(), b);

    // RunShortcutAction reports whether an action ran: M minimizes the main window through the
    // host, and N has no action.
    EXPECT_TRUE(window->RunShortcutAction('M', 2));
    EXPECT_EQ(host.minimized, 1);
    EXPECT_FALSE(window->RunShortcutAction('N', 2));

    // A switched-off entry: the action has no shortcut.
    HotkeyTable table = DefaultHotkeys();
    // Switching the bold entry off leaves bold with no shortcut, while underline keeps Ctrl+U.
    table[hkiChatBold].Enabled = false;
    window->ApplyChatShortcuts(table);
    EXPECT_FALSE(window->RunShortcutAction('B', 2));
    EXPECT_TRUE(window->Action(TChatDlg::Bold)->shortcut().isEmpty());
    EXPECT_EQ(window->Action(TChatDlg::Underline)->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+U")));
    b->btnBold->setEnabled(false);
    // A table given as raw values, with only the bold slot set for B. The action runs, but the
    // active page b has its bold button disabled, so the button's tag stays 0.
    window->ApplyChatShortcuts(
        std::array<uint32_t, TChatDlg::ActionCount>{0, 0, 0, 0, 0, 0x4000 | 'B', 0, 0});
    EXPECT_TRUE(window->RunShortcutAction('B', 2));
    EXPECT_EQ(ButtonTag(b->btnBold), 0) << "a disabled button is not clicked";
}

TEST_F(ChatWindowTest, PickerInsertsTheCodeWithBlanksAndReplacesTheSelection)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    Tfrmemot *picker = window->EmoticonPicker();
    // The picker has exactly ButtonCount tool buttons, each with its code as its tooltip.
    ASSERT_EQ(picker->findChildren<QToolButton *>().size(), Tfrmemot::ButtonCount);
    EXPECT_EQ(picker->Button(0)->toolTip(), QStringLiteral(":)"));
    EXPECT_EQ(picker->Button(22)->toolTip(), QStringLiteral(":putnam:"));
    EXPECT_EQ(picker->Button(9)->geometry().topLeft(), QPoint(34, 36));

    // The emoticon button shows the picker. A choice hides it and puts the code, with a blank on
    // each side, at the cursor.
    page->btnemot->click();
    EXPECT_TRUE(picker->isVisible());
    picker->Button(0)->click();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->PendingEmoticon(), QStringLiteral(" :) "));
    EXPECT_EQ(page->RichEdit1->toPlainText(), QStringLiteral(" :) "));

    page->RichEdit1->setPlainText(QStringLiteral("abcdef"));
    QTextCursor cursor = page->RichEdit1->textCursor();
    // Selects cd in abcdef (positions 2 to 4). The chosen <3 replaces the selection with blanks
    // around it, giving ab <3 ef.
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    page->RichEdit1->setTextCursor(cursor);
    picker->Button(19)->click();  // "<3"
    EXPECT_EQ(page->RichEdit1->toPlainText(), QStringLiteral("ab <3 ef"));
}

TEST_F(ChatWindowTest, ClosingTheWindowWithAutoClearEmptiesEveryConversation)
{
    // With auto-clear on, closing the window empties the conversations.
    Options.AutoClearHistory = true;
    TConversationPage *talked = OpenOnline("200", "Bob");
    TConversationPage *silent = OpenOnline("300", "Ann");
    Send(talked, QStringLiteral("hello"));
    const QString log = window->ChatLogPathOf("200");
    ASSERT_TRUE(QFile::exists(log));
    window->show();
    // Closing hides the window. The display of the page that was talked on is emptied and its log
    // removed at once, while clearing on the service finishes later, when the clear panel hides.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(talked->WebBrowser1->GetDisplayBody().isEmpty());
    EXPECT_FALSE(QFile::exists(log));
    ASSERT_TRUE(WaitFor([&] { return window->pnClearHistory->isHidden(); }));
    // Only 200 is cleared on the service; the page with no messages is not.
    EXPECT_EQ(service.Cleared(), QStringList{QStringLiteral("200")});
    EXPECT_EQ(window->PageCount(), 2) << "pages are kept";
    (void)silent;
}

TEST_F(ChatWindowTest, ClosingTheWindowWithoutAutoClearKeepsEverything)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    Send(page, QStringLiteral("hello"));
    window->show();
    window->close();
    // Without auto-clear, closing keeps the display, the log and the service's history.
    EXPECT_FALSE(page->WebBrowser1->GetDisplayBody().isEmpty());
    EXPECT_TRUE(QFile::exists(window->ChatLogPathOf("200")));
    EXPECT_TRUE(service.Cleared().isEmpty());
}

TEST_F(ChatWindowTest, TheCloseButtonFreesThePageAndTheLastOneHidesTheWindow)
{
    // Runs once without auto-clear and once with it; CloseAllPages starts each pass with no pages.
    for (bool autoClear : {false, true}) {
        Options.AutoClearHistory = autoClear;
        window->CloseAllPages();
        TConversationPage *a = OpenOnline("200", "Bob");
        QPointer<TConversationPage> b = OpenOnline("300", "Ann");
        Send(b, QStringLiteral("bye"));
        window->show();
        window->SetActivePageFromCode(b);
        // Closing the active page b frees it later; Bob's page then becomes active and names the
        // window.
        b->SpeedButton1->click();
        ASSERT_TRUE(WaitFor([&] { return b.isNull(); }));
        EXPECT_EQ(window->PageCount(), 1);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Parloo for Facebook - Bob"));
        EXPECT_EQ(window->ActiveDisplay(), a->WebBrowser1);
        // The closed page's log remains only when auto-clear is off.
        EXPECT_EQ(QFile::exists(window->ChatLogPathOf("300")), !autoClear);
        QPointer<TConversationPage> last = a;
        // Closing the last page hides the window and leaves no active display.
        a->SpeedButton1->click();
        ASSERT_TRUE(WaitFor([&] { return last.isNull(); }));
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->ActiveDisplay(), nullptr);
    }
}

TEST_F(ChatWindowTest, TheClearLinkAsksAndEmptiesTheConversation)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    Send(page, QStringLiteral("hello"));
    const QString log = window->ChatLogPathOf("200");

    // Declining leaves the link, the log and the display as they were.
    prompts.answer = false;
    page->TntLabel1->clicked();
    EXPECT_EQ(prompts.questions.last(),
              QStringLiteral("Are you sure you wish to clear the chat history with Bob?"));
    EXPECT_TRUE(page->TntLabel1->isEnabled());
    EXPECT_TRUE(QFile::exists(log));

    // While history is loading the link does nothing, and does not even ask.
    Session.HistoryLoading = true;
    page->TntLabel1->clicked();
    EXPECT_EQ(prompts.questions.size(), 1) << "nothing while history is loading";
    Session.HistoryLoading = false;

    prompts.answer = true;
    // Accepting greys the save link, and the clear link until clearing finishes. Then the service
    // has cleared 200, the log is gone and the display is empty.
    page->TntLabel1->clicked();
    EXPECT_FALSE(page->Label1->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return page->TntLabel1->isEnabled(); }));
    EXPECT_EQ(service.Cleared(), QStringList{QStringLiteral("200")});
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_TRUE(page->WebBrowser1->GetDisplayBody().isEmpty());
}

TEST_F(ChatWindowTest, TheSaveLinkWritesTheDisplayedConversation)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    prompts.savePath = m_data.filePath(QStringLiteral("saved.html"));
    // Enabled by hand so that the click runs with an empty display, which writes no file.
    page->Label1->setEnabled(true);
    page->Label1->clicked();
    EXPECT_FALSE(QFile::exists(prompts.savePath)) << "nothing to save yet";
    Send(page, QStringLiteral("keep me"));
    // The saved file is an HTML document holding the displayed text, and one notice reports
    // success.
    page->Label1->clicked();
    QFile saved(prompts.savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!doctype html>")));
    EXPECT_TRUE(html.contains(QStringLiteral("keep me")));
    EXPECT_EQ(prompts.notices, QStringList{QStringLiteral("Conversation saved successfully!")});

    // A path inside a missing folder fails to save and adds no notice.
    prompts.savePath = m_data.filePath(QStringLiteral("no/such/folder/x.html"));
    page->Label1->clicked();
    EXPECT_EQ(prompts.notices.size(), 1) << "a failed save is not reported as saved";
}

TEST_F(ChatWindowTest, TheLogLinkShowsTheBuddysLog)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    Send(page, QStringLiteral("logged line"));
    // The log link opens the shared viewer on Bob's log file, with Tag 0.
    page->Label2->clicked();
    TchatlogDlg *viewer = window->ChatLogViewer();
    ASSERT_TRUE(WaitFor([&] { return viewer->isVisible(); }));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Bob 's chat history"));
    EXPECT_EQ(viewer->Hint(), window->ChatLogPathOf("200"));
    EXPECT_EQ(viewer->Tag(), 0);
    EXPECT_TRUE(viewer->WebBrowser1->GetDisplayBody().contains(QStringLiteral("logged line")));
    viewer->hide();
}

TEST_F(ChatWindowTest, TheLogSearchFindsAcrossLogsAndOpensAHitAtItsPlace)
{
    // Writes the search fixture's logs into the data folder; the three CAFE hits below come from
    // these logs.
    ASSERT_TRUE(WriteLogFixture(m_data.path()));
    // A long log, read by the viewer a page at a time from its end, whose hit is pages before
    // its end: the second of three matches.
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << LoggedLine(QStringLiteral("Zoé"), kMonday, QStringLiteral("early line %1").arg(i));
    // The query elephant matches ÉLÉPHANT, éléphant and elephants alike, so this log gives three
    // hits. The second hit is followed by 1001 lines.
    lines << LoggedLine(QStringLiteral("Zoé"), kFriday, QStringLiteral("un ÉLÉPHANT rose"));
    lines << LoggedLine(QStringLiteral("Me"), kFriday, QStringLiteral("l'éléphant encore"));
    for (int i = 0; i < 1000; ++i)
        lines << LoggedLine(QStringLiteral("Zoé"), kMonday, QStringLiteral("later line %1").arg(i));
    lines << LoggedLine(QStringLiteral("Me"), kFriday, QStringLiteral("elephants, the end"));
    ASSERT_TRUE(WriteLog(m_data.filePath(QStringLiteral("100700.htm")), lines));

    TConversationPage *page = OpenOnline("200", "Bob");
    page->Label2->clicked();
    TchatlogDlg *viewer = window->ChatLogViewer();
    ASSERT_TRUE(WaitFor([&] { return viewer->isVisible(); }));
    LogSearchPanel *search = viewer->SearchPanel;
    // Both search fields have accessible names, and the label's buddy is the edit box.
    EXPECT_FALSE(search->edLogSearch->accessibleName().isEmpty());
    EXPECT_FALSE(search->lvLogSearch->accessibleName().isEmpty());
    EXPECT_EQ(search->lbLogSearch->buddy(), search->edLogSearch);

    // From the keyboard: Ctrl+F, the text, Enter.
    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    viewer->WebBrowser1->setFocus();
    // Ctrl+F in the log text moves the focus to the search box.
    QTest::keyClick(viewer->WebBrowser1, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->edLogSearch->hasFocus());
    QTest::keyClicks(search->edLogSearch, QStringLiteral("elephant"));
    QTest::keyClick(search->edLogSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !search->Running(); }));
    ASSERT_EQ(search->lvLogSearch->topLevelItemCount(), 3);
    QTreeWidgetItem *second = search->lvLogSearch->topLevelItem(1);
    EXPECT_EQ(second->text(0), QStringLiteral("Zoé"));
    EXPECT_EQ(second->text(1), kFriday);
    EXPECT_TRUE(second->text(2).contains(QStringLiteral("l'éléphant encore")));

    search->lvLogSearch->setFocus();
    search->lvLogSearch->setCurrentItem(second);
    // Enter on the second hit opens its log, read back page by page to the hit, and titled with
    // the name from the hit's first column.
    QTest::keyClick(search->lvLogSearch, Qt::Key_Return);
    EXPECT_EQ(viewer->Hint(), m_data.filePath(QStringLiteral("100700.htm")));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Zoé 's chat history"));
    // The pages up to the hit are read; every match shown is marked; the cursor is on the
    // hit's, in view, in the middle of the log.
    const QList<QTextEdit::ExtraSelection> marks = viewer->WebBrowser1->extraSelections();
    ASSERT_EQ(marks.size(), 3);
    const QTextCursor at = viewer->WebBrowser1->textCursor();
    EXPECT_EQ(at.selectedText(), QStringLiteral("éléphant"));
    // The cursor sits on the second of the three marks and selects the matched word.
    EXPECT_EQ(at.position(), marks[1].cursor.position());
    // The selection starts two characters after l, so 17 characters from there read l'éléphant
    // encore.
    EXPECT_EQ(viewer->WebBrowser1->document()->toPlainText().mid(at.selectionStart() - 2, 17),
              QStringLiteral("l'éléphant encore"));
    EXPECT_TRUE(
        viewer->WebBrowser1->viewport()->rect().intersects(viewer->WebBrowser1->cursorRect(at)));
    QScrollBar *bar = viewer->WebBrowser1->verticalScrollBar();
    // The scroll bar is at neither end of its range, because the hit lies inside the log.
    EXPECT_GT(bar->value(), bar->minimum());
    EXPECT_LT(bar->value(), bar->maximum());

    // Every account: the other account's log too; a query found nowhere lists nothing.
    search->chkLogSearchAll->setChecked(true);
    // With every account checked, the search also reads the other account's log; CAFE is found
    // three times across the fixture logs.
    search->edLogSearch->setText(QStringLiteral("CAFE"));
    search->Start();
    ASSERT_TRUE(WaitFor([&] { return !search->Running(); }));
    EXPECT_EQ(search->Hits().size(), 3);
    search->edLogSearch->setText(QStringLiteral("nowhere at all"));
    search->Start();
    ASSERT_TRUE(WaitFor([&] { return !search->Running(); }));
    EXPECT_EQ(search->lvLogSearch->topLevelItemCount(), 0);
    viewer->hide();
}

TEST_F(ChatWindowTest, TheContextMenuFollowsTheInput)
{
    TConversationPage *page = OpenOnline("200", "Bob");
    // The popup's items follow the input: with nothing typed, Cut and Undo are greyed.
    window->RichEdit1ContextPopup(page);
    EXPECT_FALSE(window->Cut1->isEnabled());
    EXPECT_FALSE(window->Undo1->isEnabled());
    QTest::keyClicks(page->RichEdit1, QStringLiteral("abc"));
    page->RichEdit1->selectAll();
    // With text selected and an edit to undo, Cut, Copy, Delete and Undo are enabled. Delete
    // empties the input and Undo brings abc back.
    window->RichEdit1ContextPopup(page);
    EXPECT_TRUE(window->Cut1->isEnabled());
    EXPECT_TRUE(window->Copy1->isEnabled());
    EXPECT_TRUE(window->Delete1->isEnabled());
    EXPECT_TRUE(window->Undo1->isEnabled());
    window->Delete1->trigger();
    EXPECT_TRUE(page->RichEdit1->toPlainText().isEmpty());
    window->Undo1->trigger();
    EXPECT_EQ(page->RichEdit1->toPlainText(), QStringLiteral("abc"));
}

// On the offscreen platform's 800 x 800 screen: half its width less 20, half its height
// plus 10, where no size is remembered.
TEST_F(ChatWindowTest, WindowSizeComesFromTheSettingsOrHalfTheScreen)
{
    // The expected sizes assume the offscreen screen of 800 by 800.
    ASSERT_EQ(window->screen()->size(), QSize(800, 800));
    window->show();
    // The fallback is worked out per axis: width 800 / 2 - 20 = 380 and height 800 / 2 + 10 = 410.
    // A zero saved side takes its fallback alone, and with remembering off both sides do. A saved
    // 120 x 100 is raised to the 200 x 250 minimum.
    struct Row {
        bool remember;
        int savedW, savedH;
        QSize size;
    } rows[] = {
        {true, 500, 400, {500, 400}},
        {true, 0, 400, {380, 400}},
        {true, 500, 0, {500, 410}},
        {false, 500, 400, {380, 410}},
        {true, 120, 100, {200, 250}},  // never below the smallest size
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.remember << ' ' << row.savedW << 'x' << row.savedH);
        Options.RememberWindowSize = row.remember;
        settings.width = row.savedW;
        settings.height = row.savedH;
        // Applied again with each row's saved size; the window saves its new size through
        // FakeSettings as it resizes.
        window->ApplyWindowSize();
        EXPECT_EQ(window->size(), row.size);
        EXPECT_EQ(settings.width, window->width()) << "resizing saves the size";
    }
}

}  // namespace parloo::test
