// The program object against a parloo-sim that misbehaves: hostile names and texts, floods of
// senders, presence changes and unread conversations, picture bombs, and an exit while every
// kind of request hangs. Nothing is lost, nothing hangs, and the person is told what the
// program left out.
#include "ProgramFixture.h"

#include "app/ProductWebFront.h"
#include "conversation/ChatLog.h"
#include "productweb/Banners.h"
#include "ui/common/TNotifyDlg.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTextDocument>

namespace parloo::test {
namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kUserBits =
    QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

QFileDevice::Permissions PermissionsOf(const QString &path)
{
    return QFile::permissions(path) & ~kUserBits;
}

// Pop-ups are windows of their own that outlive the program that showed them.
void CloseAllPopups()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TNotifyDlg *>(w))
            w->close();
    QApplication::processEvents();
}

int OpenPopups()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TNotifyDlg *>(w) && w->isVisible())
            ++n;
    return n;
}

QString StatusBarText(TChatDlg &chat)
{
    QString text;
    for (QLabel *l : chat.findChild<QStatusBar *>()->findChildren<QLabel *>())
        text += l->text();
    return text;
}

QString LogOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? DecodeLogBytes(f.readAll()) : QString();
}

}  // namespace

class HardeningE2E : public ProgramE2E {};

// The data folder, the chat logs and the saved banner are the user's alone, and older ones are
// tightened when they are written.
TEST_F(HardeningE2E, DataFolderLogsAndBannerArePrivate)
{
    const QString data = m_dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::setPermissions(data, QFileDevice::Permissions(0x7755)));
    const QString banner = data + QStringLiteral("/banner.bmp");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(banner, "BMP"));
    ASSERT_TRUE(QFile::setPermissions(banner, kOwnerOnly | QFileDevice::ReadOther));

    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(PermissionsOf(data),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_NO_FATAL_FAILURE(signIn());
    const sim::Account buddy = quietOnlineFriend();
    ASSERT_TRUE(sim.injectMessage(buddy.id, me.id, QStringLiteral("for your eyes")));
    const QString log = ChatLogPath(data, me.id, buddy.id);
    ASSERT_TRUE(WaitUi([&] { return LogOf(log).contains(QStringLiteral("for your eyes")); }));
    EXPECT_EQ(PermissionsOf(log), kOwnerOnly);

    form().Exit1->trigger();
    EXPECT_EQ(PermissionsOf(banner), kOwnerOnly);
}

// Buddies whose names and messages are markup, "\u003c" escapes, direction controls or a
// megabyte long: every window shows them as they are, the page shows the message as text, the
// long one cut with a note, and the log holds the same.
TEST_F(HardeningE2E, HostileNamesAndTexts)
{
    struct Row {
        const char *what;
        QString name;  // as the simulated service has it
        QString nameMark;  // part of the name that shows
        QString text;
        QString textMark;  // part of the text that shows
    };
    const Row rows[] = {
        {"markup", QStringLiteral("<img src=/dev/zero>Eve"), QStringLiteral("<img src="),
         QStringLiteral("<img src=/dev/zero> hi"), QStringLiteral("<img src=/dev/zero> hi")},
        {"escaped markup", QStringLiteral("\\u003cb\\u003eMallory\\u003c/b\\u003e"),
         QStringLiteral("Mallory"),
         QStringLiteral("\\u003cimg src=\"data:image/png;base64,AAAA\"\\u003e"),
         QStringLiteral("data:image/png;base64,AAAA")},
        {"direction controls", QStringLiteral("\u202Etnaw\u202C Trudy"),
         QStringLiteral("\u202Etnaw\u202C Trudy"), QStringLiteral("\u2067evil\u2069 & [*]"),
         QStringLiteral("\u2067evil\u2069 & [*]")},
        {"a megabyte", QStringLiteral("Oscar"), QStringLiteral("Oscar"),
         QString(1024 * 1024, QLatin1Char('m')) + QStringLiteral("TAIL"),
         QStringLiteral("the rest of this message was too long")},
    };
    const sim::Account buddy = quietOnlineFriend();
    ASSERT_FALSE(buddy.id.isEmpty());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        sim.setName(buddy.id, r.name);
        ASSERT_TRUE(sim.injectMessage(buddy.id, me.id, r.text));
        ASSERT_TRUE(WaitUi([&] { return !pageText(buddy.id).isEmpty(); }));
        TConversationPage *page = chat().FindPage(buddy.id);
        const QString body = pageText(buddy.id);
        // The page holds the text as text: no picture, nothing a megabyte long.
        EXPECT_FALSE(body.contains(QStringLiteral("<img src=/dev"), Qt::CaseInsensitive));
        EXPECT_FALSE(body.contains(QStringLiteral("<img src=\"data"), Qt::CaseInsensitive));
        EXPECT_LT(body.size(), 200 * 1024);
        QTextDocument shown;
        shown.setHtml(body);
        const QString visible = shown.toPlainText();
        EXPECT_TRUE(visible.contains(r.textMark)) << visible.left(300).toStdString();
        EXPECT_FALSE(visible.contains(QStringLiteral("TAIL")));
        // The name shows as it is in the tab, the window title and the status bar.
        const QString caption = chat().PageCaption(page);
        EXPECT_TRUE(caption.contains(r.nameMark)) << caption.toStdString();
        EXPECT_TRUE(caption.size() > 3) << caption.toStdString();
        const int index = chat().PageControl1->indexOf(page);
        EXPECT_EQ(
            chat().PageControl1->tabText(index).replace(QStringLiteral("&&"), QStringLiteral("&")),
            caption);
        EXPECT_EQ(page->lblStatus->textFormat(), Qt::PlainText);
        chat().winId();
        EXPECT_TRUE(chat().windowHandle()->title().endsWith(caption));
        // The status line is drawn at most a few times a second.
        EXPECT_TRUE(WaitUi([&] { return StatusBarText(chat()).contains(caption); }, 3000));
        const QString log =
            LogOf(ChatLogPath(m_dir.filePath(QStringLiteral("data")), me.id, buddy.id));
        EXPECT_TRUE(log.contains(r.textMark.toHtmlEscaped()) || log.contains(r.textMark));
        EXPECT_LT(log.size(), 1024 * 1024);
        page->SpeedButton1->click();
        ASSERT_TRUE(WaitUi([&] { return !chat().FindPage(buddy.id); }));
    }
}

// A banner whose hint is markup: the picture's tool tip shows the hint as it is.
TEST_F(HardeningE2E, BannerHintIsText)
{
    SetBannerMinute(std::chrono::milliseconds(250));
    sim::Banner a;
    a.image = QStringLiteral("banner_a.png");
    a.rank = QStringLiteral("1");
    a.tooltip = QStringLiteral("<img src=/dev/zero>Sale & more");
    sim.setBanners({a});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QLabel *picture = form().advImg;
    ASSERT_TRUE(WaitUi([&] { return !picture->toolTip().isEmpty(); }));
    QString shown = picture->toolTip();
    if (Qt::mightBeRichText(shown)) {
        QTextDocument doc;
        doc.setHtml(shown);
        shown = doc.toPlainText();
    }
    EXPECT_EQ(shown, QStringLiteral("<img src=/dev/zero>Sale & more"));
}

// Pictures that unpack to gigabytes are refused by their header, for the account's own picture
// and a buddy's alike; a progressive JPEG is an ordinary picture.
TEST_F(HardeningE2E, PictureBombAndProgressiveJpeg)
{
    struct Row {
        const char *what;
        sim::FaultKind fault;
        bool shown;
    };
    for (const Row &r : {Row{"a 20000 x 20000 PNG", sim::FaultKind::PictureBomb, false},
                         Row{"a progressive JPEG", sim::FaultKind::ProgressiveJpeg, true}}) {
        SCOPED_TRACE(r.what);
        sim.clearFaults();
        sim.addFault({r.fault, QStringLiteral("pics")});
        sim.clearRecords();
        if (!program) {
            ASSERT_NO_FATAL_FAILURE(startProgram());
        }
        ASSERT_NO_FATAL_FAILURE(signIn());
        const sim::Account buddy = quietOnlineFriend();
        ASSERT_TRUE(sim.injectMessage(buddy.id, me.id, QStringLiteral("look at me")));
        ASSERT_TRUE(WaitUi([&] { return pageText(buddy.id).contains(QStringLiteral("look")); }));
        // Both pictures were asked for and answered.
        ASSERT_TRUE(sim.waitFor(
            [](const QList<sim::RecordedRequest> &requests, const QList<sim::Action> &) {
                int pictures = 0;
                for (const sim::RecordedRequest &q : requests)
                    pictures += q.hostRole == QLatin1String("pics");
                return pictures >= 2;
            },
            15s));
        TConversationPage *page = chat().FindPage(buddy.id);
        if (r.shown) {
            EXPECT_TRUE(WaitUi([&] { return !page->Image1->pixmap().isNull(); }));
            EXPECT_TRUE(WaitUi([&] { return !form().profileImg->pixmap().isNull(); }));
            EXPECT_EQ(page->Image1->pixmap().size(), QSize(120, 120));
        } else {
            ASSERT_TRUE(waitUntilQuiet());  // the answers have been decoded (or refused)
            EXPECT_TRUE(page->Image1->pixmap().isNull() || page->Image1->pixmap().width() <= 4096);
            EXPECT_TRUE(form().profileImg->pixmap().isNull() ||
                        form().profileImg->pixmap().width() <= 4096);
        }
        form().Signout1->trigger();
        ASSERT_TRUE(WaitUi([&] { return form().btnSignin->isEnabled(); }, 30000));
    }
}

class LargeWorldE2E : public ProgramE2E {
protected:
    LargeWorldE2E() : ProgramE2E(sim::World::large(80, 0)) {}
    QStringList friendIds() const
    {
        QStringList ids;
        for (const sim::Account &a : sim.world().accounts)
            if (a.id != me.id)
                ids << a.id;
        return ids;
    }
};

// Eighty people write at once, none of them online before: the window opens no more pages than
// it allows, every message is in its chat log, the status bar says where the rest went, and the
// presence pop-ups that come with them are a few, not eighty.
TEST_F(LargeWorldE2E, FloodOfNewSenders)
{
    CloseAllPopups();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const QStringList ids = friendIds();
    for (const QString &id : ids)
        ASSERT_TRUE(sim.injectMessage(id, me.id, QStringLiteral("flood from ") + id));
    const QString data = m_dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(WaitUi(
        [&] {
            for (const QString &id : ids)
                if (!LogOf(ChatLogPath(data, me.id, id))
                         .contains(QStringLiteral("flood from ") + id))
                    return false;
            return true;
        },
        60000));
    EXPECT_EQ(chat().PageCount(), TChatDlg::kMaxPages);
    EXPECT_TRUE(StatusBarText(chat()).contains(QStringLiteral("Too many conversations")));
    EXPECT_LE(OpenPopups(), AlertCenter::kMaxPopups);
}

// Every friend comes online at once: the tree shows them all, the pop-ups are a few.
TEST_F(LargeWorldE2E, PresenceFlood)
{
    SetBuddyPollTiming({50ms, 300ms});
    CloseAllPopups();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const QStringList ids = friendIds();
    for (const QString &id : ids)
        sim.setOnline(id, true);
    ASSERT_TRUE(WaitUi(
        [&] {
            for (const QString &id : ids) {
                BuddyNode *node = treeNode(id);
                if (!node || BuddyTree::NodeImage(node) != 0)
                    return false;
            }
            return true;
        },
        30000));
    EXPECT_LE(OpenPopups(), AlertCenter::kMaxPopups);
    EXPECT_GE(OpenPopups(), 1);
}

// Eighty unread conversations at sign-in: a bounded number is fetched, a few at a time; the
// rest stay unread with the service, nothing is marked read that was not shown.
TEST_F(LargeWorldE2E, FloodOfUnreadConversations)
{
    setting(QStringLiteral("ShowLastMsg"), 1);
    const QStringList ids = friendIds();
    for (const QString &id : ids)
        sim.injectMessage(id, me.id, QStringLiteral("while you were away"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto historyFetches = [&] {
        int n = 0;
        for (const sim::RecordedRequest &q : sim.requests())
            n += q.path == QLatin1String("/ajax/chat/history.php");
        return n;
    };
    ASSERT_TRUE(WaitUi([&] { return historyFetches() >= 20 && !Session.HistoryLoading; }, 30000));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(historyFetches(), 20);
    EXPECT_LE(chat().PageCount(), TChatDlg::kMaxPages);
    int shown = 0;
    for (const QString &id : ids)
        shown += pageText(id).contains(QStringLiteral("while you were away"));
    EXPECT_EQ(shown, 20);
}

// Exit while a request of each kind hangs at the service: the program ends at once (every
// request is ended, every thread joined), well before the answer would come.
class ExitE2E : public HardeningE2E {
protected:
    // oneShot: the requests a window starts on a client of its own (a picture, a sent message, a
    // status); otherwise those of the session's and the channel's clients.
    void exitWhileHanging(bool oneShot);
};

TEST_F(ExitE2E, ExitWhileASessionOrChannelRequestHangs) { exitWhileHanging(false); }

// A one-shot request whose client is made before the exit and starts just after it is refused
// at once as well.
TEST_F(ExitE2E, ExitWhileAOneShotRequestHangs) { exitWhileHanging(true); }

void ExitE2E::exitWhileHanging(bool oneShot)
{
    struct Row {
        const char *what;
        sim::Fault fault;
        bool signedIn;  // the request comes after signing in
        bool oneShot;
        std::function<void()> start;
    };
    const int hang = 60000;
    const sim::Account buddy = quietOnlineFriend();
    const Row rows[] = {
        {"sign-in",
         {sim::FaultKind::Delay, QStringLiteral("www"), QStringLiteral("/"), -1, hang},
         false,
         false,
         [this] {
             form().txtEmail->setText(me.email);
             form().txtPassword->setText(me.password);
             form().btnSignin->click();
         }},
        {"buddy list",
         {sim::FaultKind::Delay, QStringLiteral("www"), QStringLiteral("/ajax/chat/buddy_list.php"),
          -1, hang},
         false,
         false,
         [this] {
             form().txtEmail->setText(me.email);
             form().txtPassword->setText(me.password);
             form().btnSignin->click();
         }},
        {"the history of an unread conversation",
         {sim::FaultKind::Delay, QStringLiteral("www"), QStringLiteral("/ajax/chat/history.php"),
          -1, hang},
         false,
         false,
         [this, buddy] {
             sim.injectMessage(buddy.id, me.id, QStringLiteral("while you were away"));
             form().txtEmail->setText(me.email);
             form().txtPassword->setText(me.password);
             form().btnSignin->click();
         }},
        {"a held channel poll",
         {sim::FaultKind::Delay, QStringLiteral("site"), QStringLiteral("/nothing"), -1, hang},
         true,
         false,
         [] {}},
        {"a picture",
         {sim::FaultKind::Delay, QStringLiteral("pics"), QString(), -1, hang},
         true,
         true,
         [this, buddy] { sim.injectMessage(buddy.id, me.id, QStringLiteral("picture please")); }},
        {"a sent message",
         {sim::FaultKind::Delay, QStringLiteral("www"), QStringLiteral("/ajax/chat/send.php"), -1,
          hang},
         true,
         true,
         [this, buddy] {
             TConversationPage *page = chat().OpenConversationForUser(buddy.id, buddy.name);
             QTest::keyClicks(page->RichEdit1, QStringLiteral("slow one"));
             QTest::keyClick(page->RichEdit1, Qt::Key_Return);
         }},
        {"a status",
         {sim::FaultKind::Delay, QStringLiteral("www"), QStringLiteral("/ajax/updatestatus.php"),
          -1, hang},
         true,
         true,
         [this] {
             form().txtStatus->setText(QStringLiteral("slow status"));
             form().btnSetStatus->click();
         }},
    };
    setting(QStringLiteral("ShowLastMsg"), 1);
    for (const Row &r : rows) {
        if (r.oneShot != oneShot)
            continue;
        SCOPED_TRACE(r.what);
        sim.clearFaults();
        Session.StopRequested = false;
        Session.CancelSignIn = false;
        UpdateState = TUpdateState{};
        Demographics.PublicIP.clear();
        ASSERT_NO_FATAL_FAILURE(startProgram());
        if (r.signedIn) {
            ASSERT_NO_FATAL_FAILURE(signIn());
        }
        // Only what is asked from here on counts: the sign-in's own requests (its picture
        // among them) are not the request that hangs.
        sim.clearRecords();
        sim.addFault(r.fault);
        r.start();
        // The request has reached the service and hangs there.
        const QString host = r.fault.host;
        const QString path = r.fault.path;
        const bool poll = path == QLatin1String("/nothing");
        ASSERT_TRUE(poll || WaitUi([&] {
                        for (const sim::RecordedRequest &q : sim.requests())
                            if (q.hostRole == host && q.path.startsWith(path))
                                return true;
                        return false;
                    }));
        QElapsedTimer exit;
        exit.start();
        form().Exit1->trigger();
        program.reset();
        EXPECT_LT(exit.elapsed(), hang / 4);
        EXPECT_FALSE(AnyWorkerRunning());
        EXPECT_EQ(Session.MainWindow, nullptr);
    }
}

}  // namespace parloo::test
