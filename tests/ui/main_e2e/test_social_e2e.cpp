// The program object against parloo-sim: a status and the music status, a private message to
// three friends and a wall post to two, the recommendation by chat and the shared link, and a
// friend list edited with the tree following. Only the platform pieces are the test's.
#include "Simulator.h"
#include "ui/ProgramTestParts.h"

#include "app/Program.h"
#include "app/TSplashScreen.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "protocol/BuddyList.h"
#include "protocol/Workers.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/UiText.h"
#include "ui/conversation/ChatWindow.h"
#include "ui/main/TForm1.h"
#include "ui/main/TGroupEditDlg.h"
#include "ui/main/TmsgDlg.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace parloo::test {
namespace {

class SocialE2E : public ProgramTest {
protected:
    // Bot delays of 50 ms and 100 ms are set on the simulator for every test. ShowLastMsg is
    // written as 0 before makeProgram runs in startAndSignIn, so the program starts with it.
    void SetUp() override
    {
        ProgramTest::SetUp();
        sim.setBotDelays(50ms, 100ms);
        setting(QStringLiteral("ShowLastMsg"), RegistryValue::fromDword(0));
    }

    // Writes one value under the program's settings key in the test's in-memory registry. Tests
    // call it before startAndSignIn for start-time settings, or mid-test for WMPSong, which the
    // music status timer reads again on its next tick.
    void setting(const QString &name, const RegistryValue &value)
    {
        m_registry.setValue(QStringLiteral("Software\\Facebook Chat Client"), name, value);
    }

    // Builds and starts the program, waits for the main form to show, then signs in. Its fatal
    // assertions only return from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void startAndSignIn()
    {
        makeProgram();
        program->start();
        ASSERT_TRUE(WaitUi([&] { return form().isVisible(); }));
        ASSERT_NO_FATAL_FAILURE(signIn());
    }

    // Linear scan over every tree node, returning the first non-group node with this id that has a
    // parent; nullptr when none matches.
    BuddyNode *buddy(const QString &id)
    {
        for (BuddyNode *it : form().buddyTree()->model().Nodes())
            if (BuddyTree::NodeId(it) == id && !it->isGroup() && it->parent())
                return it;
        return nullptr;
    }
    // First group node whose NodeId equals the friend list id, such as "1003"; nullptr when no
    // group node carries it.
    BuddyNode *group(const QString &listId)
    {
        for (BuddyNode *it : form().buddyTree()->model().Nodes())
            if (BuddyTree::NodeId(it) == listId && it->isGroup())
                return it;
        return nullptr;
    }
    // Replaces the tree selection with the given buddies, in list order. An unknown id fails the
    // assertion with the id in the message, and the selection then holds only the ids before it.
    void select(const QStringList &ids)
    {
        form().TreeView1->clearSelection();
        for (const QString &id : ids) {
            BuddyNode *n = buddy(id);
            ASSERT_NE(n, nullptr) << id.toStdString();
            form().buddyTree()->SelectNode(n);
        }
    }
    // Collects one field from each recorded action of the given kind, in the order sim.actions
    // returns them, so the list comparisons below depend on that order.
    QStringList actionField(const QString &kind, const QString &field)
    {
        QStringList out;
        for (const sim::Action &a : sim.actions(kind))
            out << a.field(field);
        return out;
    }
};

}  // namespace

TEST_F(SocialE2E, StatusAndMusicStatus)
{
    ASSERT_NO_FATAL_FAILURE(startAndSignIn());
    // The privacy is set on the global Options after sign-in; the status action must carry it
    // verbatim as "50".
    Options.StatusPrivacy = QStringLiteral("50");
    form().txtStatus->setText(QStringLiteral("Reading <b>a book</b>"));
    QTest::mouseClick(form().btnSetStatus, Qt::LeftButton);
    // The wait covers both the recorded action and the button being enabled again, so the program
    // side has finished the request as well.
    ASSERT_TRUE(WaitUi([&] {
        return !sim.actions(QStringLiteral("status")).isEmpty() && form().btnSetStatus->isEnabled();
    }));
    const sim::Action status = sim.actions(QStringLiteral("status")).first();
    EXPECT_EQ(status.userId, me.id);
    EXPECT_EQ(status.field(QStringLiteral("status")), QStringLiteral("Reading <b>a book</b>"));
    EXPECT_EQ(status.field(QStringLiteral("privacy")), QStringLiteral("50"));
    EXPECT_TRUE(boxes.shown.filter(UiText("msgSetStatusFail")).isEmpty());

    // The plug-in's value names a song: the first tick publishes it, the next ones do not.
    setting(QStringLiteral("WMPSong"), RegistryValue::fromString(QStringLiteral("Nocturne")));
    QTest::mouseClick(form().btnMusicStatus, Qt::LeftButton);
    // Clicking starts the timer, but the test calls the timer slot directly rather than waiting
    // for it to fire.
    EXPECT_TRUE(form().tmSoundStatus->isActive());
    auto statuses = [&] { return sim.actions(QStringLiteral("status")).size(); };
    form().tmSoundStatusTimer();
    ASSERT_TRUE(WaitUi([&] { return statuses() == 2 && form().btnMusicStatus->isEnabled(); }));
    // Two more ticks with the same song. Each waits until the task runner is idle, so any publish
    // would already be recorded before the count is checked.
    for (int tick = 0; tick < 2; ++tick) {
        form().tmSoundStatusTimer();
        ASSERT_TRUE(WaitUi([&] { return !program->tasks().busy(); }));
    }
    EXPECT_EQ(statuses(), 2) << "the same song is not published again";
    setting(QStringLiteral("WMPSong"), RegistryValue::fromString(QStringLiteral("Gymnopédie")));
    form().tmSoundStatusTimer();
    ASSERT_TRUE(WaitUi([&] { return statuses() == 3 && form().btnMusicStatus->isEnabled(); }));
    // Three actions in all: the typed status, then the two songs, each prefixed with " is
    // listening to" (leading space included), unlike the typed text.
    EXPECT_EQ(actionField(QStringLiteral("status"), QStringLiteral("status")),
              (QStringList{QStringLiteral("Reading <b>a book</b>"),
                           QStringLiteral(" is listening to Nocturne"),
                           QStringLiteral(" is listening to Gymnopédie")}));
}

TEST_F(SocialE2E, PrivateMessageToThreeAndWallPostToTwo)
{
    ASSERT_NO_FATAL_FAILURE(startAndSignIn());
    const QStringList three{QStringLiteral("1000321"), QStringLiteral("573920001"),
                            QStringLiteral("100000222222222")};
    ASSERT_NO_FATAL_FAILURE(select(three));
    // SendMail opens the composer with one recipient per selected buddy, three here.
    program->SendMail();
    TmsgDlg &c = program->composer();
    ASSERT_TRUE(c.isVisible());
    EXPECT_EQ(c.Recipients.size(), 3);
    c.Edit1->setText(QStringLiteral("Hello"));
    c.RichEdit1->setPlainText(QStringLiteral("A message for you"));
    QTest::mouseClick(c.msgDlgSend, Qt::LeftButton);
    // The close button appearing marks the end of the run; the progress bar then stands at 3, one
    // step per recipient.
    ASSERT_TRUE(WaitUi([&] { return c.msgDlgCloseBtn->isVisible(); }));
    EXPECT_EQ(c.ProgressBar1->value(), 3);
    EXPECT_EQ(c.lbStatus->text(), UiText("msgDone"));
    // One private_message action per recipient, in selection order, each with the same subject.
    EXPECT_EQ(actionField(QStringLiteral("private_message"), QStringLiteral("to")), three);
    EXPECT_EQ(actionField(QStringLiteral("private_message"), QStringLiteral("subject")),
              QStringList(3, QStringLiteral("Hello")));
    QTest::mouseClick(c.msgDlgCloseBtn, Qt::LeftButton);
    EXPECT_FALSE(c.isVisible());

    const QStringList two{QStringLiteral("1000321"), QStringLiteral("100000111111111")};
    ASSERT_NO_FATAL_FAILURE(select(two));
    // The same composer reference c is shown again, with the new two-buddy selection.
    program->WriteToWall();
    ASSERT_TRUE(c.isVisible());
    c.RichEdit1->setPlainText(QStringLiteral("On your wall"));
    QTest::mouseClick(c.msgDlgSend, Qt::LeftButton);
    ASSERT_TRUE(WaitUi([&] { return c.msgDlgCloseBtn->isVisible(); }));
    EXPECT_EQ(actionField(QStringLiteral("wall"), QStringLiteral("target")), two);
    EXPECT_EQ(actionField(QStringLiteral("wall"), QStringLiteral("text")),
              QStringList(2, QStringLiteral("On your wall")));
    // The wall posts go out without Accept headers; their composer pages were fetched too.
    for (const sim::RecordedRequest &r : sim.requests()) {
        if (r.path != QLatin1String("/ajax/updatestatus.php"))
            continue;
        for (const auto &h : r.headers)
            EXPECT_FALSE(h.first.toLower().startsWith("accept")) << h.first.toStdString();
    }
}

TEST_F(SocialE2E, RecommendationByChatAndTheSharedLink)
{
    boxes.yes = true;  // yes to the announcements at this first sign-in: the link is shared
    ASSERT_NO_FATAL_FAILURE(startAndSignIn());
    // The share is sent as part of this sign-in, so the test waits for it before touching the
    // tree; only a non-empty url is required.
    ASSERT_TRUE(WaitUi([&] { return !sim.actions(QStringLiteral("share")).isEmpty(); }));
    EXPECT_FALSE(actionField(QStringLiteral("share"), QStringLiteral("url")).first().isEmpty());

    const QString online = QStringLiteral("573920001");
    ASSERT_NO_FATAL_FAILURE(select({online}));
    // The confirmation box is the signal that the recommendation message was sent.
    program->Recommend();
    ASSERT_TRUE(WaitUi([&] { return boxes.shown.contains(UiText("msgMessageSent")); }));
    bool sent = false;
    // The flag is OR-ed over all message actions, so any single matching message to that buddy is
    // enough.
    for (const sim::Action &a : sim.actions(QStringLiteral("message")))
        sent |= a.field(QStringLiteral("to")) == online &&
                a.field(QStringLiteral("text")).startsWith(QStringLiteral("has invited you"));
    EXPECT_TRUE(sent);
}

TEST_F(SocialE2E, EditingAFriendListMovesItsMembersInTheTree)
{
    // ShowGroup=1 is set before start, and Options.GroupsShown confirms that the tree shows friend
    // lists as groups.
    setting(QStringLiteral("ShowGroup"), RegistryValue::fromDword(1));
    ASSERT_NO_FATAL_FAILURE(startAndSignIn());
    ASSERT_TRUE(Options.GroupsShown);
    // Expanding gives every group row a real VisualRect. The test then points PopupPosition at the
    // centre of the row for list 1003 and expects the editor to open that list.
    form().TreeView1->expandAll();
    BuddyNode *work = group(QStringLiteral("1003"));
    ASSERT_NE(work, nullptr);
    form().PopupPosition = form().buddyTree()->VisualRect(work).center();
    program->EditGroup();
    TGroupEditDlg &e = program->groupEditor();
    ASSERT_TRUE(WaitUi([&] { return e.isVisible(); }));
    EXPECT_EQ(e.listId(), QStringLiteral("1003"));
    // FriendIds runs parallel to the checklist rows, index for index; sorting makes the check
    // independent of row order.
    QStringList checked;
    for (int i = 0; i < e.clbBuddyList->count(); ++i)
        if (e.clbBuddyList->item(i)->checkState() == Qt::Checked)
            checked << e.FriendIds[i];
    checked.sort();
    EXPECT_EQ(checked, (QStringList{QStringLiteral("4294967301"), QStringLiteral("573920001")}));

    // Chloé leaves the list, Анна joins it, and it is renamed.
    for (int i = 0; i < e.clbBuddyList->count(); ++i) {
        if (e.FriendIds[i] == QLatin1String("573920001"))
            e.clbBuddyList->item(i)->setCheckState(Qt::Unchecked);
        if (e.FriendIds[i] == QLatin1String("100000111111111"))
            e.clbBuddyList->item(i)->setCheckState(Qt::Checked);
    }
    e.txtGroupName->setText(QStringLiteral("Büro"));
    QTest::mouseClick(e.OKBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUi(
        [&] { return !sim.actions(QStringLiteral("list_edit")).isEmpty() && !e.isVisible(); }));
    const sim::Action edit = sim.actions(QStringLiteral("list_edit")).first();
    EXPECT_EQ(edit.field(QStringLiteral("list_id")), QStringLiteral("1003"));
    EXPECT_EQ(edit.field(QStringLiteral("name")), QStringLiteral("Büro"));
    // The members arrive as one comma-separated field and are sorted for the same reason as above.
    QStringList members = edit.field(QStringLiteral("members")).split(QLatin1Char(','));
    members.sort();
    EXPECT_EQ(members,
              (QStringList{QStringLiteral("100000111111111"), QStringLiteral("4294967301")}));
    // The tree follows the save: the group node is renamed and buddies move in or out of it.
    // startsWith leaves room for anything the tree shows after the name.
    EXPECT_TRUE(work->text().startsWith(QStringLiteral("Büro")));
    EXPECT_EQ(buddy(QStringLiteral("100000111111111"))->parent(), work);
    EXPECT_NE(buddy(QStringLiteral("573920001"))->parent(), work);
}

}  // namespace parloo::test

namespace parloo::test {

TEST_F(SocialE2E, FailedRequestsAreReported)
{
    setting(QStringLiteral("ShowGroup"), RegistryValue::fromDword(1));
    ASSERT_NO_FATAL_FAILURE(startAndSignIn());
    struct Row {
        const char *name;
        sim::FaultKind kind;
        const char *path;
    };
    // Two faulted status attempts: an error answer from updatestatus.php, and a home.php page with
    // no composer id. Either way exactly one failure box is shown, the button comes back, and the
    // typed text stays.
    for (const Row &r : {Row{"error answer", sim::FaultKind::AjaxError, "/ajax/updatestatus.php"},
                         Row{"no composer id", sim::FaultKind::NoComposerId, "/home.php"}}) {
        // Cleared for each row, so the equality check sees only this row's box.
        boxes.shown.clear();
        sim.addFault({r.kind, QStringLiteral("www"), QString::fromLatin1(r.path), 1});
        form().txtStatus->setText(QStringLiteral("Not sent"));
        QTest::mouseClick(form().btnSetStatus, Qt::LeftButton);
        ASSERT_TRUE(WaitUi([&] { return !boxes.shown.isEmpty(); })) << r.name;
        EXPECT_EQ(boxes.shown, QStringList{UiText("msgSetStatusFail")}) << r.name;
        EXPECT_TRUE(form().btnSetStatus->isEnabled()) << r.name;
        EXPECT_EQ(form().txtStatus->text(), QStringLiteral("Not sent")) << r.name;
    }
    // Neither faulted attempt produced a recorded status action.
    EXPECT_TRUE(sim.actions(QStringLiteral("status")).isEmpty());

    // One failing recipient of three: the run goes on and ends with "Done".
    sim.addFault({sim::FaultKind::AjaxError, QStringLiteral("www"),
                  QStringLiteral("/ajax/gigaboxx/endpoint/MessageComposerEndpoint.php"), 1});
    ASSERT_NO_FATAL_FAILURE(select({QStringLiteral("1000321"), QStringLiteral("573920001"),
                                    QStringLiteral("100000222222222")}));
    program->SendMail();
    TmsgDlg &c = program->composer();
    c.RichEdit1->setPlainText(QStringLiteral("Three tries"));
    QTest::mouseClick(c.msgDlgSend, Qt::LeftButton);
    ASSERT_TRUE(WaitUi([&] { return c.msgDlgCloseBtn->isVisible(); }));
    EXPECT_EQ(c.lbStatus->text(), UiText("msgDone"));
    // The first recipient's request meets the fault, so only the other two appear, still in
    // selection order.
    EXPECT_EQ(actionField(QStringLiteral("private_message"), QStringLiteral("to")),
              (QStringList{QStringLiteral("573920001"), QStringLiteral("100000222222222")}));
    QTest::mouseClick(c.msgDlgCloseBtn, Qt::LeftButton);

    // The friend list: its fetch fails, then its save.
    form().TreeView1->expandAll();
    BuddyNode *work = group(QStringLiteral("1003"));
    ASSERT_NE(work, nullptr);
    form().PopupPosition = form().buddyTree()->VisualRect(work).center();
    // The first EditGroup fails while fetching the list: one box is shown and the editor stays
    // hidden. The second call then opens it normally.
    boxes.shown.clear();
    sim.addFault({sim::FaultKind::AjaxError, QStringLiteral("www"),
                  QStringLiteral("/friends/ajax/edit_list.php"), 1});
    program->EditGroup();
    ASSERT_TRUE(WaitUi([&] { return !boxes.shown.isEmpty(); }));
    EXPECT_EQ(boxes.shown, QStringList{QStringLiteral("Failed to retreive group information!")});
    TGroupEditDlg &e = program->groupEditor();
    EXPECT_FALSE(e.isVisible());
    program->EditGroup();
    ASSERT_TRUE(WaitUi([&] { return e.isVisible(); }));
    sim.addFault({sim::FaultKind::AjaxError, QStringLiteral("www"),
                  QStringLiteral("/friends/ajax/superfriends_add.php"), 1});
    e.txtGroupName->setText(QStringLiteral("Not saved"));
    QTest::mouseClick(e.OKBtn, Qt::LeftButton);
    // The failed save adds a second box, keeps the editor open, records no list_edit, and leaves
    // the group name unchanged.
    ASSERT_TRUE(WaitUi([&] { return boxes.shown.size() == 2; }));
    EXPECT_EQ(boxes.shown.last(), QStringLiteral("Fail to edit group"));
    EXPECT_TRUE(e.isVisible());
    EXPECT_TRUE(sim.actions(QStringLiteral("list_edit")).isEmpty());
    EXPECT_FALSE(work->text().startsWith(QStringLiteral("Not saved")));
}

}  // namespace parloo::test

namespace parloo::test {

TEST_F(SocialE2E, ConfirmedSignOutStopsTheRunThenSignsOut)
{
    ASSERT_NO_FATAL_FAILURE(startAndSignIn());
    ASSERT_NO_FATAL_FAILURE(select({QStringLiteral("1000321"), QStringLiteral("573920001"),
                                    QStringLiteral("100000222222222")}));
    program->WriteToWall();
    TmsgDlg &c = program->composer();
    c.RichEdit1->setPlainText(QStringLiteral("Stopped early"));
    QTest::mouseClick(c.msgDlgSend, Qt::LeftButton);
    // The first recipient's request is under way: the sign-out asks, and Yes stops the run.
    boxes.yes = true;
    form().Signout1->trigger();
    // trigger shows the confirmation box at once, but right after it the page has not changed yet.
    EXPECT_EQ(boxes.shown.last(), UiText("msgEndTask"));
    EXPECT_EQ(form().PageControl1->currentWidget(), form().TabSheet2) << "not yet";
    // Waits up to 60 s for the run to stop and the sign-out to finish. Only the first recipient's
    // post is recorded, and the composer ends hidden and Idle.
    ASSERT_TRUE(
        WaitUi([&] { return !sim.isSignedIn(me.id) && form().btnSignin->isEnabled(); }, 60000));
    EXPECT_FALSE(c.isVisible());
    EXPECT_EQ(c.ComposerMode, TmsgDlg::Idle);
    EXPECT_EQ(actionField(QStringLiteral("wall"), QStringLiteral("target")),
              QStringList{QStringLiteral("1000321")});
}

}  // namespace parloo::test

namespace parloo::test {

TEST_F(SocialE2E, RecommendationLinkWithSendMailDisabledWaitsForTheNextSendMail)
{
    ASSERT_NO_FATAL_FAILURE(startAndSignIn());
    ASSERT_NO_FATAL_FAILURE(select({QStringLiteral("1000321")}));
    form().Sendmail1->setEnabled(false);  // as the last buddy menu shown left it
    form().lbSendMail->setEnabled(true);
    // Clicking the label while Sendmail1 is disabled shows nothing. Enabling and triggering the
    // action then opens the composer with the default subject formatted with the user's name.
    Q_EMIT form().lbSendMail->clicked();
    TmsgDlg &c = program->composer();
    EXPECT_FALSE(c.isVisible());
    form().Sendmail1->setEnabled(true);
    form().Sendmail1->trigger();
    ASSERT_TRUE(c.isVisible());
    EXPECT_EQ(c.Edit1->text(), FormatText(UiText("msgDefaultSubject"), me.name));
    EXPECT_EQ(c.windowTitle(), UiText("msgDlgCaption"));
}

}  // namespace parloo::test
