#pragma once
// The main window: the sign-in page and the buddy page, the menus and commands, the sign-in,
// cancel, sign-out and exit commands, and the dispatcher of the workers' notifications.
#include "ui/common/LinkLabel.h"
#include "ui/main/BuddyTree.h"
#include "ui/main/MainServices.h"
#include "ui/main/SocialServices.h"
#include "settings/Hotkeys.h"

#include <QCheckBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QMenu;
class QTabWidget;
class QTreeView;
class QWidget;

namespace parloo {

class TaskRunner;
struct TMSg;

// A label that acts as a link or a button: it reports clicks.
// A clickable text of the main window: a link on the bus and from the keyboard.
class ClickLabel : public LinkLabel {
    Q_OBJECT
public:
    using LinkLabel::LinkLabel;
    explicit ClickLabel(QWidget *parent) : LinkLabel(QString(), parent) {}
};

// A panel with a caption of its own (the progress overlay, the banner strip).
class CaptionPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit CaptionPanel(QWidget *parent = nullptr);
    void setCaption(const QString &text);
    QString caption() const;
    QLabel *captionLabel() const { return m_caption; }

private:
    QLabel *m_caption;
};

// Everything the main window works with; each must be supplied.
struct MainWindowServices {
    SessionControl &session;
    MainSettings &settings;
    MessageBoxes &boxes;
    ConversationView &conversations;
    Alerts &alerts;
    BuddyLookup &lookup;
    TaskRunner &tasks;
    MainCommands &commands;
    SocialRequests &social;
    MusicSources &music;
    RetryTimer &retries;  // the automatic sign-in retries' clock and timer
    // The folder "Parloo For FaceBook" of the application's data (banner.bmp).
    QString dataFolder;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(const MainWindowServices &services, QWidget *parent = nullptr);
    ~TForm1() override;

    // Controls (objectName = member name).
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QLabel *Image1;
    QLabel *lblLoginError;
    QLabel *lblIntro;
    QLineEdit *txtEmail;
    QLineEdit *txtPassword;
    QCheckBox *chkremember;
    QCheckBox *chkAuto;
    // Under the sign-in fields: why the password will not be remembered; hidden while it is.
    QLabel *lblRememberNote;
    ClickLabel *lbForgotPassword;
    QPushButton *btnSignin;
    CaptionPanel *Panel1;
    QLabel *Image2;
    QPushButton *btnCancel;
    QWidget *TabSheet2;
    QFrame *Panel3;
    QLabel *profileImg;
    QLabel *Label1;
    ClickLabel *lbSignOut;
    QGroupBox *GroupBox1;
    QLineEdit *txtStatus;
    QPushButton *btnSetStatus = nullptr;  // the event filter meets these before they exist
    QPushButton *btnMusicStatus = nullptr;
    QObject *wMPlayer;
    QTreeView *TreeView1 = nullptr;
    // Under the tree, hidden until there is something to tell (messages that may be missing);
    // a click hides it, and so does the next sign-in.
    ClickLabel *lblNotice;
    QFrame *Panel4;
    QFrame *Panel5;
    ClickLabel *Label5;
    QLabel *lbRecomend;
    ClickLabel *lbSendMail;
    ClickLabel *lbSendWall;
    CaptionPanel *Panel2;
    ClickLabel *advImg;
    QTimer *tmSoundStatus;

    QMenu *MessengerMenu;
    QAction *Signout1;
    QAction *Exit1;
    QMenu *ToolsMenu;
    QAction *Option1;
    QMenu *HelpMenu;
    QAction *Help2;
    QAction *Checkforupdate1;
    QAction *Homepage1;
    QAction *About1;
    QMenu *PopupMenu1;
    QAction *Sendmessage1;
    QAction *RecommendParlooForFaceBook1;
    QAction *Writetouserswall1;
    QAction *Sendmail1;
    QAction *ShowChatHistory1;
    QAction *EditGroup1;
    // Commands (category "MainForm"); their shortcuts come from the hotkey table.
    QAction *SignOutAction, *OptionAction, *CheckUpdate, *LoadHomePage, *LoadAbout,
        *OpenSelectedHistory, *Recommend, *aSendMail, *aWriteWall, *MultiMail, *MultiWall,
        *aMinimize;

    BuddyTree *buddyTree() const { return m_tree; }

    // Values kept for the whole run.
    int32_t ExpiredCount = 0;
    // Automatic sign-in retries in a row wait this long, doubling up to RetryMaxMs.
    int RetryFirstMs = 5000;
    int RetryMaxMs = 300000;
    bool AnnounceAskedNow = false;
    bool AnnouncedEarlierToday = false;
    // The text last shown from each buddy (by user id): the same text again is not repeated.
    QHash<QString, QString> LastShownText;
    int Tag = 0;  // 1 banner worker started, 10 the application is ending
    // The ids of the two system-wide hotkeys the program holds (1 and 2), 0 for one it does
    // not hold; the program sets them whenever it applies the table.
    uint16_t HotkeyOpenMain = 0, HotkeyOpenChat = 0;

    // Creation steps that read the settings (called once by the creator).
    void FormCreate();
    bool Created() const { return m_created; }
    // The twelve commands' shortcuts from the table (a switched-off entry gives none).
    void ApplyHotkeys(const HotkeyTable &table);
    // The captions of this window's controls and menus from the language file, and the texts
    // it takes from the string table (introduction, banner panel, status hints).
    void ApplyLanguage(const QString &languageFile);
    void ApplyMainWindowSize();
    void TabSheet1Show();

    // Commands.
    void btnSigninClick();
    void btnCancelClick();
    void Signout1Click();
    void Exit1Click();
    void chkrememberClick();
    // Shows or hides lblRememberNote as the settings store tells.
    void ShowRememberNote();
    void lbForgotPasswordClick();
    void Label5Click();

    // The dispatcher (on the interface thread).
    // `attempt`: the sign-in attempt current when the notice was posted; a sign-in notice of
    // an earlier attempt than the window's is stale and ignored.
    void WMSessionEvent(int group, int event, uint64_t attempt);
    void WMSessionEvent(int group, int event);
    void MessageArrived(std::unique_ptr<TMSg> msg);
    // One of the user's own earlier messages, replayed with the recent conversations: shown in
    // the buddy's page as history, not written to the chat log again. False when no page
    // could be opened.
    bool ShowOwnHistoryMessage(std::unique_ptr<TMSg> msg);
    void WMOpenConversation(uint32_t low, uint32_t high);
    // The network came back or the machine woke up: an automatic retry that waits runs now.
    void RetryNow();
    // A friend list was saved: its id, its new name and the ids of its members.
    void WMCopyData(const QString &listId, const QString &name, const QStringList &memberIds);
    void ShowSignInError(const QString &text);

    // The profile picture decoded by the sign-in worker.
    void SetProfilePicture(const QImage &picture);

    // The status row.
    void btnSetStatusClick();
    void btnMusicStatusClick();
    void tmSoundStatusTimer();
    void StatusDone(bool success);
    // Tag, glyph and timer of the music button from IsSoundStatus.
    void ShowMusicStatus(bool on);
    // The two clef pictures of btnMusicStatus: 0 grey (off), 1 orange (on), 29 x 25.
    QPixmap ImgSoundStatus[2];
    // The song last published, kept for the whole run.
    QString LastSong;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildLoginPage();
    void buildBuddyPage();
    void buildMenus();
    void buildCommands();
    void layoutOverlay();
    void centreLabel(QLabel *label);
    void automaticRetry();
    void retryIfDue(uint64_t serial);
    // Automatic retries are under way: one failed, and no session has come up since.
    bool retryingInARow() const;
    void onBuddyListReady();
    void buddyListShown(uint64_t serial, const QStringList &lines, const QString &homePage,
                        const QString &channel);
    void buddyPageReady(uint64_t serial, const QString &channel);
    void signInWithAddress(const QString &address, const QString &email, const QString &password);
    void signOutDone();
    void treeContextMenu(const QPoint &pos);
    void buildStatusRow();
    void startSetStatus(const QString &text);
    void refreshStatusHints();
    bool sessionStillCurrent(uint64_t serial) const;

    MainWindowServices m_s;
    BuddyTree *m_tree = nullptr;
    bool m_created = false;
    bool m_signingIn = false;
    int m_retryDelayMs = 0;  // the wait before the last automatic retry; 0 after a good session
    bool m_retryPending = false;  // an automatic retry waits for its time
    uint64_t m_retrySerial = 0;  // m_serial when it was planned
    uint64_t m_serial = 0;  // counts sign-ins and session ends; a stale continuation stops
    uint64_t m_signInAttempt = 0;  // the sign-in attempt this window started last
    bool m_signingOut = false;

public:
    // Where the buddy menu was last asked for (viewport coordinates); Edit Group reads it.
    QPoint PopupPosition;
};

}  // namespace parloo
