/*
 * Composes a wall post or private message to the buddies selected in the main tree, and sends the
 * chat recommendation. open() collects the selected buddies into Recipients as "id:name" and sets
 * the layout and length limit for the mode. Send starts a numbered run, which sendNext drives one
 * recipient at a time: each request runs on a worker, and its completion starts the next step.
 * Only the run whose number equals m_shownRun updates the overlay, and closing the window only
 * hides a run. A sign-out sets CancelSending. The last run to end then closes with
 * ClosingAfterCancel, and closeEvent queues the sign-out to the main window.
 */
#include "ui/main/TmsgDlg.h"

#include "session/Notifications.h"
#include "session/Session.h"
#include "session/Scraping.h"
#include "ui/common/WindowLook.h"
#include "ui/common/CommonServices.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/ThreadCheck.h"
#include "ui/common/UiText.h"
#include "ui/main/BuddyTree.h"
#include "ui/main/TForm1.h"
#include "ui/common/WidgetCaptions.h"
#include "settings/Options.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <mutex>

namespace parloo {

namespace {
const QString kCaption = QStringLiteral("Parloo for Facebook");
// The loop counts the first 20 selected nodes, including non-buddy nodes, so the run can have
// fewer than 20 recipients.
constexpr int kMaxRecipients = 20;

// Returns the widget so that creating, naming and storing it fit in one expression.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// "Progress %d/%d" with the two numbers.
QString progressText(int i, int n)
{
    QString t = UiText("msgSending");
    // Each "%d" is replaced in turn, first with i and then with n. For "Progress %d/%d", 3 and 7
    // give "Progress 3/7". A text with fewer placeholders stops early.
    for (int v : {i, n}) {
        const qsizetype at = t.indexOf(QLatin1String("%d"));
        if (at < 0)
            break;
        t.replace(at, 2, QString::number(v));
    }
    return t;
}

QString userName()
{
    // The user name is read under Session.DataLock, the lock guarding the session's data.
    std::lock_guard lock(Session.DataLock);
    return UnescapeUnicode(Session.UserName);
}
}  // namespace

TmsgDlg::TmsgDlg(TForm1 &main, SocialRequests &social, MessageBoxes &boxes, TaskRunner &tasks)
    : QDialog(nullptr), m_main(main), m_social(social), m_boxes(boxes), m_tasks(tasks)
{
    // No owner window: the composer has its own taskbar button.
    setObjectName(QStringLiteral("msgDlg"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(UiText("msgDlgCaption"));
    if (const QPixmap icon = AppPixmap(QStringLiteral("parloo.png")); !icon.isNull())
        setWindowIcon(QIcon(icon));
    setFont(WindowFont(11));
    FillBackground(this, kSkyBlue);
    resize(451, 281);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(4);
    lbSendto = named(new QLabel(QStringLiteral("Send to:"), this), "lbSendto");
    v->addWidget(lbSendto);
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    // Memo1 only shows the recipients that collectRecipients found; the user does not edit it.
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFixedHeight(38);
    v->addWidget(Memo1);
    auto *subjectRow = new QHBoxLayout;
    lbSubject = named(new QLabel(QStringLiteral("Subject:"), this), "lbSubject");
    Edit1 = named(new QLineEdit(this), "Edit1");
    subjectRow->addWidget(lbSubject);
    subjectRow->addWidget(Edit1, 1);
    v->addLayout(subjectRow);
    RichEdit1 = named(new QTextEdit(this), "RichEdit1");
    // Pasted formatting is dropped, since the message is read as plain text.
    RichEdit1->setAcceptRichText(false);
    // Tab goes on to the buttons, as in the conversation window's message box: otherwise the
    // keyboard cannot leave the text but by Shift+Tab or Ctrl+Tab.
    RichEdit1->setTabChangesFocus(true);
    RichEdit1->setFont(WindowFont(11));
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    v->addWidget(RichEdit1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    msgDlgSend = named(new QPushButton(QStringLiteral("Send"), this), "msgDlgSend");
    msgDlgSend->setDefault(true);
    msgDlgSend->setAutoDefault(true);
    CancelBtn = named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn");
    buttons->addWidget(msgDlgSend);
    buttons->addWidget(CancelBtn);
    v->addLayout(buttons);

    // The progress overlay covers the whole window while a run goes on.
    Panel1 = named(new QFrame(this), "Panel1");
    FillBackground(Panel1, kLightYellow);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *pv = new QVBoxLayout(Panel1);
    pv->setContentsMargins(24, 24, 24, 24);
    pv->addStretch(1);
    Label1 = named(new QLabel(Panel1), "Label1");
    Label1->setFont(WindowFont(20));
    // Plain text, so a recipient's name shows literally even if it contains markup characters.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    pv->addWidget(Label1);
    lbStatus = named(new QLabel(QStringLiteral("Please wait..."), Panel1), "lbStatus");
    lbStatus->setFont(WindowFont(16));
    lbStatus->setTextFormat(Qt::PlainText);
    lbStatus->setAlignment(Qt::AlignCenter);
    pv->addWidget(lbStatus);
    ProgressBar1 = named(new QProgressBar(Panel1), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    pv->addWidget(ProgressBar1);
    msgDlgCloseBtn = named(new QPushButton(QStringLiteral("OK"), Panel1), "msgDlgCloseBtn");
    pv->addWidget(msgDlgCloseBtn, 0, Qt::AlignHCenter);
    pv->addStretch(1);
    Panel1->hide();

    connect(msgDlgSend, &QPushButton::clicked, this, &TmsgDlg::msgDlgSendClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TmsgDlg::CancelBtnClick);
    connect(msgDlgCloseBtn, &QPushButton::clicked, this, &TmsgDlg::msgDlgCloseBtnClick);
    // Every edit, including a paste, is checked against the length limit.
    connect(RichEdit1, &QTextEdit::textChanged, this, &TmsgDlg::limitLength);
    // Starts as 0, matching ComposerMode's Idle.
    setProperty("tag", 0);
    ApplyLanguage(Options.CurrentLang);
}

TmsgDlg::~TmsgDlg() = default;

void TmsgDlg::ApplyLanguage(const QString &language)
{
    ApplyWidgetCaptions(*this, language);
    // The recipients and the subject are named by their labels; the text by a name of its own.
    lbSendto->setBuddy(Memo1);
    lbSubject->setBuddy(Edit1);
    RichEdit1->setAccessibleName(UiText("accComposerText"));
}

void TmsgDlg::setMode(int mode)
{
    // The mode and the "tag" property always change together.
    ComposerMode = mode;
    setProperty("tag", mode);
}

QString TmsgDlg::messageText() const { return RichEdit1->toPlainText(); }

void TmsgDlg::limitLength()
{
    const QString text = RichEdit1->toPlainText();
    if (text.size() <= m_maxLength)
        return;
    // Blocking signals stops the setPlainText below from calling limitLength again.
    QSignalBlocker block(RichEdit1);
    // Pasting 1200 characters with a limit of 1000 keeps the first 1000.
    RichEdit1->setPlainText(text.left(m_maxLength));
    QTextCursor c = RichEdit1->textCursor();
    // setPlainText moves the caret to the start, so it is put back at the end of the kept text.
    c.movePosition(QTextCursor::End);
    RichEdit1->setTextCursor(c);
}

void TmsgDlg::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Keeps the overlay covering the whole window at every size.
    Panel1->setGeometry(rect());
}

bool TmsgDlg::collectRecipients()
{
    Memo1->clear();
    Recipients.clear();
    // A new task clears any stop request that a sign-out left behind.
    CancelSending = false;
    BuddyTree *tree = m_main.buddyTree();
    const QList<BuddyNode *> selection = tree->SelectedNodes();
    QString memo;
    for (int i = 0; i < selection.size() && i < kMaxRecipients; ++i) {
        BuddyNode *node = selection[i];
        const BuddyNodeKind kind = tree->ClassifyBuddyNode(node);
        if (kind == BuddyNodeKind::OnlineBuddy || kind == BuddyNodeKind::OfflineBuddy) {
            // Each buddy gives the recipient "id:name", and its name followed by a comma goes into
            // Memo1. Ann and Bob show as "Ann,Bob,".
            Recipients << BuddyTree::NodeId(node) + QLatin1Char(':') + node->text();
            memo += node->text() + QLatin1Char(',');
        } else {
            // Other nodes, such as groups, are deselected, so the tree's selection shows only the
            // recipients.
            tree->SelectNode(node, false);
        }
    }
    Memo1->setPlainText(memo);
    // False when no buddy was selected, and open() then does nothing.
    return !Recipients.isEmpty();
}

void TmsgDlg::open(int mode)
{
    PARLOO_ASSERT_UI_THREAD();
    // The menu item for the mode carries a "tag", where 1 asks for the recommendation subject and
    // text.
    QAction *item = mode == WallPost ? m_main.Writetouserswall1 : m_main.Sendmail1;
    const bool recommendation = item->property("tag").toInt() == 1;
    // Reopening in the current mode keeps the task, text and recipients, and only brings the
    // window forward. Any other mode, including Idle after a close, starts a new task from the
    // tree's current selection.
    if (ComposerMode != mode) {
        if (!collectRecipients())
            return;
        setMode(mode);
        Panel1->hide();
        lbStatus->setText(UiText("msgPleasewait"));
        Label1->clear();
        if (mode == WallPost) {
            RichEdit1->setFixedHeight(187);
            // A wall post has a 1000-character limit and no subject, while a message has 1500 and
            // a subject.
            m_maxLength = 1000;
            lbSubject->hide();
            Edit1->hide();
            setWindowTitle(UiText("wallDlgCaption"));
        } else {
            RichEdit1->setFixedHeight(156);
            m_maxLength = 1500;
            lbSubject->show();
            Edit1->show();
            Edit1->setText(recommendation ? FormatText(UiText("msgDefaultSubject"), userName())
                                          : QString());
            setWindowTitle(UiText("msgDlgCaption"));
        }
        RichEdit1->setPlainText(
            recommendation ? DisplayLines(FormatText(UiText("msgDefaultMessage"), userName()))
                           : QString());
        item->setProperty("tag", 0);
        msgDlgCloseBtn->hide();
        // A new task starts in its text, where the user writes, with the caret after any
        // recommendation text.
        RichEdit1->moveCursor(QTextCursor::End);
        RichEdit1->setFocus(Qt::OtherFocusReason);
    }
    // The tag is cleared in both cases, so the next use of that item opens without the
    // recommendation texts.
    item->setProperty("tag", 0);
    // While TaskOpen is set, AllowsSignOut asks before a sign-out.
    TaskOpen = true;
    bringToFront();
}

void TmsgDlg::bringToFront()
{
    if (!isVisible())
        show();
    // A minimized composer is restored before it is raised.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TmsgDlg::Writetouserswall1Click() { open(WallPost); }
void TmsgDlg::Sendmail1Click() { open(PrivateMessage); }

void TmsgDlg::msgDlgSendClick()
{
    PARLOO_ASSERT_UI_THREAD();
    // A run the composer shows covers it; a hidden one goes on beside the new one.
    if (m_shownRun != 0 || messageText().isEmpty() || Recipients.isEmpty())
        return;
    lbStatus->setText(UiText("msgPleasewait"));
    msgDlgCloseBtn->hide();
    Panel1->setGeometry(rect());
    Panel1->raise();
    Panel1->show();
    ProgressBar1->setMaximum(int(Recipients.size()));
    ProgressBar1->setValue(0);
    // The worker's inputs, read once as it starts.
    const bool wall = ComposerMode == WallPost;
    const QString text = TrimBlanks(messageText());
    const QString subject = wall ? QString() : TrimBlanks(Edit1->text());
    // Run numbers start at 1 and only grow, so 0 is free to mean that no run is shown.
    const int run = ++m_lastRun;
    m_shownRun = run;
    // m_runsSending counts every run between its start and its runEnded, hidden runs included.
    ++m_runsSending;
    // Only this first step reads Recipients itself. The completion below keeps its own copy, so a
    // later open() that replaces Recipients does not change this run.
    sendNext(run, 0, Recipients, wall, text, subject);
}

// TPostWall and TSendMail: one request per recipient on a worker thread; the checks before each
// recipient and the progress run here, on the interface thread.
void TmsgDlg::sendNext(int run, int index, const QStringList &recipients, bool wall,
                       const QString &text, const QString &subject)
{
    const int n = int(recipients.size());
    // CancelSending is checked only between recipients, so a request already sent finishes first.
    if (index >= n || CancelSending) {
        runEnded(run);
        return;
    }
    const QString line = recipients[index];
    // The split is at the first colon, so a name that contains colons stays whole.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString id = line.left(colon);
    const QString name = line.mid(colon + 1);
    if (run == m_shownRun)
        Label1->setText(FormatText(UiText("msgCurUser"), name));
    SocialRequests *social = &m_social;
    m_tasks.run(
        this,
        [social, wall, id, text, subject] {
            // A failure is not reported: the run goes on with the next recipient.
            if (wall)
                social->PostToWall(id, text);
            else
                social->SendPrivateMessage(id, text, subject);
        },
        [this, run, index, n, wall, text, subject, recipients] {
            // The recipient at index 1 of 3 reports WMProgress(2, 3). The last one reports n of n,
            // which ends the overlay's run.
            if (run == m_shownRun)
                WMProgress(index + 1, n);
            // Each step starts only from the previous request's completion, so a run's requests go
            // out one after another.
            sendNext(run, index + 1, recipients, wall, text, subject);
        });
}

void TmsgDlg::runEnded(int run)
{
    --m_runsSending;
    // Clearing the shown run lets Send start a new one.
    if (run == m_shownRun)
        m_shownRun = 0;
    // A sign-out asked the runs to stop: once the last one has, the composer closes and the
    // sign-out goes on.
    if (CancelSending && m_runsSending == 0) {
        TaskOpen = false;
        setMode(ClosingAfterCancel);
        close();
    }
}

void TmsgDlg::WMProgress(int i, int n)
{
    PARLOO_ASSERT_UI_THREAD();
    ProgressBar1->setValue(i);
    // For example, 2 of 5 shows "Progress 2/5" and 5 of 5 shows the done state.
    if (i < n) {
        lbStatus->setText(progressText(i, n));
    } else {
        // The run is over: nothing says "Sending to" any more.
        Label1->clear();
        lbStatus->setText(UiText("msgDone"));
        msgDlgCloseBtn->show();
        lbStatus->show();
        TaskOpen = false;
        // Idle makes the next open() start a new task even in the same mode.
        setMode(Idle);
    }
}

// closeEvent may ask before closing.
void TmsgDlg::CancelBtnClick() { close(); }

void TmsgDlg::msgDlgCloseBtnClick()
{
    // Idle first, so closeEvent closes without asking.
    setMode(Idle);
    close();
}

void TmsgDlg::closeEvent(QCloseEvent *e)
{
    // This case comes only from a sign-out that stopped the runs. The sign-out is queued so that
    // it runs after this close has finished.
    if (ComposerMode == ClosingAfterCancel) {
        setMode(Idle);
        m_shownRun = 0;
        e->accept();
        // The sign-out that asked the run to stop goes on now.
        TForm1 *main = &m_main;
        QMetaObject::invokeMethod(
            main,
            [main] { main->WMSessionEvent(Notify::SignOutNow.group, Notify::SignOutNow.event); },
            Qt::QueuedConnection);
        return;
    }
    if (ComposerMode == WallPost || ComposerMode == PrivateMessage) {
        const bool typed = !messageText().isEmpty() ||
                           (ComposerMode == PrivateMessage && !Edit1->text().isEmpty());
        // Answering No ignores the close and keeps the composer and its text.
        if (typed && !m_boxes.askYesNo(kCaption, UiText("msgCancelConfirm"))) {
            e->ignore();
            return;
        }
    }
    setMode(Idle);
    // A run still sending goes on hidden; the next task the composer opens is a new one.
    m_shownRun = 0;
    e->accept();
}

bool TmsgDlg::AllowsSignOut()
{
    PARLOO_ASSERT_UI_THREAD();
    // The user is asked only while the composer is visible, not already closing, and holding a
    // task or typed text.
    if (isVisible() && ComposerMode != ClosingAfterCancel) {
        const bool typed = !messageText().isEmpty() ||
                           (ComposerMode == PrivateMessage && !Edit1->text().isEmpty());
        if ((TaskOpen || typed) && m_boxes.askYesNo(UiText("msgNotice"), UiText("msgEndTask"))) {
            bringToFront();
            // Runs are asked to stop, and the sign-out ends here. runEnded or the close below
            // resumes it through closeEvent.
            if (TaskOpen) {
                lbStatus->setText(UiText("msgClosing"));
                lbStatus->show();
                TaskOpen = false;
                CancelSending = true;
                // Not sending: nothing else would close the composer and go on signing out.
                if (m_runsSending == 0) {
                    setMode(ClosingAfterCancel);
                    close();
                }
                return false;
            }
            // With no task open the window simply closes; the mode is Idle, so closeEvent does not
            // ask.
            close();
        }
    }
    setMode(Idle);
    return true;
}

void TmsgDlg::RecommendParlooForFaceBook1Click()
{
    PARLOO_ASSERT_UI_THREAD();
    BuddyTree *tree = m_main.buddyTree();
    const QList<BuddyNode *> selection = tree->SelectedNodes();
    // Only a single selected online buddy can be recommended to.
    if (selection.size() != 1 ||
        tree->ClassifyBuddyNode(selection.first()) != BuddyNodeKind::OnlineBuddy)
        return;
    BuddyNode *node = selection.first();
    tree->SetCurrentNode(node);
    const QString caption = node->text();
    const QString id = BuddyTree::NodeId(node);
    const QString text = FormatText(UiText("msgRecommend"), caption);
    SocialRequests *social = &m_social;
    m_tasks.run<int>(
        this, [social, id, text] { return social->SendChatMessage(id, text); },
        [this, caption, id, text](int r) { recommendResult(r, caption, false, id, text); });
}

void TmsgDlg::recommendResult(int result, const QString &caption, bool retried,
                              const QString &buddyId, const QString &text)
{
    // A result of 1 reports the message sent, and 2 reports the buddy offline. Any other result is
    // retried once with the same text, and a second failure calls GiveUpSession on a worker.
    if (result == 1) {
        m_boxes.inform(kCaption, UiText("msgMessageSent"));
    } else if (result == 2) {
        m_boxes.inform(kCaption, FormatText(UiText("msgRecommendOffline"), caption));
    } else if (!retried) {
        SocialRequests *social = &m_social;
        m_tasks.run<int>(
            this, [social, buddyId, text] { return social->SendChatMessage(buddyId, text); },
            [this, caption, buddyId, text](int r) {
                recommendResult(r, caption, true, buddyId, text);
            });
    } else {
        SocialRequests *social = &m_social;
        m_tasks.run([social] { social->GiveUpSession(); });
    }
}

}  // namespace parloo
