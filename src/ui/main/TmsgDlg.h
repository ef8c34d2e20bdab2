#pragma once
// The message composer: a private message or a wall post to up to twenty selected friends,
// sent to one recipient after another by background requests while the window shows the
// progress; and the recommendation of the program by chat.
#include "ui/main/SocialServices.h"

#include <QDialog>
#include <QStringList>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace parloo {

class MessageBoxes;
class TForm1;
class TaskRunner;

class TmsgDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { Idle = 0, WallPost = 1, PrivateMessage = 2, ClosingAfterCancel = 5 };

    // main: the tree whose selection names the recipients, the menu items whose tags ask for
    // the recommendation texts, and the sign-out that a cancelled run asks for.
    TmsgDlg(TForm1 &main, SocialRequests &social, MessageBoxes &boxes, TaskRunner &tasks);
    ~TmsgDlg() override;

    // Controls (objectName = member name).
    QLabel *lbSendto;
    QPlainTextEdit *Memo1;
    QLabel *lbSubject;
    QLineEdit *Edit1;
    QTextEdit *RichEdit1;
    QPushButton *msgDlgSend;
    QPushButton *CancelBtn;
    QFrame *Panel1;
    QLabel *Label1;
    QLabel *lbStatus;
    QProgressBar *ProgressBar1;
    QPushButton *msgDlgCloseBtn;

    // Composer state.
    int ComposerMode = Idle;  // also the window's "tag" property
    bool TaskOpen = false;
    bool CancelSending = false;
    QStringList Recipients;  // "user id:display name"

    // Openers (the buddy menu items and, with their tags set, the recommendation links).
    void Writetouserswall1Click();
    void Sendmail1Click();
    void msgDlgSendClick();
    void CancelBtnClick();
    void msgDlgCloseBtnClick();
    // Message 500: i recipients of n handled.
    void WMProgress(int i, int n);
    // The sign-out command's first step: false ends the sign-out there (a run is asked to stop
    // and will ask for the sign-out itself).
    bool AllowsSignOut();
    // The buddy menu's "Recommend Parloo For FaceBook": a chat message to the selected buddy.
    void RecommendParlooForFaceBook1Click();
    // The message text as the user typed it.
    QString messageText() const;
    void setMode(int mode);
    // The captions of the controls from the language file (FormCreate, and a language change).
    void ApplyLanguage(const QString &language);

protected:
    void closeEvent(QCloseEvent *e) override;  // FormCloseQuery and FormClose
    void resizeEvent(QResizeEvent *e) override;

private:
    bool collectRecipients();
    void open(int mode);
    void bringToFront();
    // One step of run `run`: the request of recipient `index`, or the end of the run.
    void sendNext(int run, int index, const QStringList &recipients, bool wall, const QString &text,
                  const QString &subject);
    // A run has ended (all sent, or stopped by a sign-out); `stopped` when cancelled.
    void runEnded(int run);
    void limitLength();
    void recommendResult(int result, const QString &caption, bool retried, const QString &buddyId,
                         const QString &text);

    TForm1 &m_main;
    SocialRequests &m_social;
    MessageBoxes &m_boxes;
    TaskRunner &m_tasks;
    int m_maxLength = 419;
    // Runs go on when the composer is closed during them (they are hidden), and a new task may
    // start a run beside a hidden one: each run has a number, and only the one the composer
    // shows (0: none) touches its progress, its status and its state.
    int m_lastRun = 0;
    int m_shownRun = 0;
    int m_runsSending = 0;
};

}  // namespace parloo
