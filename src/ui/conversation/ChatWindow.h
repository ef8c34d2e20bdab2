#pragma once
// TChatDlg: the one conversation window, one tab page per buddy. Created once and only hidden
// while the program runs; pages live until their close button or the user's sign-out.
#include "conversation/Renderer.h"
#include "settings/Hotkeys.h"
#include "ui/common/Coalescer.h"
#include "ui/common/TaskRunner.h"
#include "ui/conversation/ConversationInterfaces.h"

#include <QAction>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace parloo {

class SpellChecker;
class TConversationDisplay;
class TConversationPage;
class TchatlogDlg;
class Tfrmemot;

// The window sizes of the settings store.
class ChatWindowSettings {
public:
    virtual ~ChatWindowSettings() = default;
    // 0 for a size that was never saved.
    virtual void LoadChatWindowSize(int &width, int &height) = 0;
    virtual void SaveChatWindowSize(int width, int height) = 0;
};

// How the window renders messages: the renderer's surroundings and the log writer (the window
// keeps its own when none is given).
struct ChatRendering {
    RenderEnvironment env;
    ChatLogWriter *log = nullptr;
};

class TChatDlg : public QWidget, public StatusLine {
    Q_OBJECT
public:
    // Tab images of ImageList1.
    enum TabImage { ImageOnlineRead = 0, ImageUnread = 1, ImageOffline = 2 };
    // The eight actions, in the order RunShortcutAction tries them.
    enum ActionIndex {
        OpenHistory,
        SaveConversation,
        ClearHistory,
        NextTab,
        PreviousTab,
        Bold,
        Underline,
        MiniMize
    };
    static constexpr int ActionCount = 8;

    TChatDlg(ConversationService &service, ConversationHost &host, ChatWindowSettings &settings,
             ConversationPrompts &prompts, TaskRunner &runner, SoundPlayer &sounds,
             ChatRendering rendering, SpellChecker &spelling, QWidget *parent = nullptr);
    ~TChatDlg() override;

    // --- operations other parts call -------------------------------------------------------
    TConversationPage *OpenConversationPage(const QString &buddyId, const QString &statusText);
    void SetPagePresence(const QString &buddyId, bool online);
    void SetFormattingEnabled(bool offline, TConversationPage *page);
    void FocusInput();
    // Thread-safe: queues the typing notice for the window (low and high halves of the id).
    static void PostTypingNotice(QObject *window, uint32_t low, uint32_t high);
    // Sets the eight action shortcuts (0 = none), in ActionIndex order.
    void ApplyChatShortcuts(const std::array<uint32_t, ActionCount> &shortcuts);
    // The conversation-window entries of the hotkey table; a switched-off entry gives none.
    void ApplyChatShortcuts(const HotkeyTable &table);
    // The captions of this window, its chat-log viewer and its emoticon picker from the
    // language file (the open pages keep theirs).
    void ApplyLanguage(const QString &languageFile);
    // key: Windows virtual-key code; modifiers: Alt 1, Ctrl 2, Shift 4.
    bool RunShortcutAction(int key, int modifiers);
    // Window size from the settings (also after the preferences are confirmed).
    void ApplyWindowSize();
    // The user's sign-out: the window closes, no active display, every page freed.
    void CloseAllPages();
    // The "chatting with 4 friends" status may be posted again (a new session).
    void ClearChattingStatusPosted() { m_chattingStatusPosted = false; }
    // Opens the conversation at the user's request (buddy tree, menu, pop-up).
    TConversationPage *OpenConversationForUser(const QString &buddyId, const QString &treeText);

    // --- pages --------------------------------------------------------------------------------
    // The most pages open at once: a flood of new senders opens no more.
    static constexpr int kMaxPages = 30;
    int PageCount() const;
    TConversationPage *Page(int index) const;
    TConversationPage *FindPage(const QString &buddyId) const;
    TConversationPage *ActivePage() const;
    void SetActivePageFromCode(TConversationPage *page);
    QString PageCaption(const TConversationPage *page) const;
    void SetPageCaption(TConversationPage *page, const QString &caption);
    int PageImage(const TConversationPage *page) const;
    void SetPageImage(TConversationPage *page, int image);
    TConversationDisplay *ActiveDisplay() const { return m_activeDisplay; }
    // Window caption "Parloo for Facebook - " + the active page's caption.
    void CaptionFromActivePage();

    QString StatusText() const;
    void SetStatusText(const QString &text) override;

    // The renderer of this window's displays (status notices go to StatusBar1).
    MessageRenderer &Renderer() { return *m_renderer; }
    // A received message of a buddy who can get no page (kMaxPages are open): logged as a shown
    // one is, with its notice and sound, and the status bar says where it went.
    void LogWithoutPage(const QString &buddyId, const QString &sender, const QString &text,
                        const QString &time);
    // The chat log of the signed-in user with the buddy.
    QString ChatLogPathOf(const QString &buddyId) const;

    // The text of the last incoming message shown in any page.
    QString LastShownText() const { return m_lastShownText; }
    void SetLastShownText(const QString &text) { m_lastShownText = text; }

    TchatlogDlg *ChatLogViewer() const { return m_chatlog; }
    Tfrmemot *EmoticonPicker() const { return m_frmemot; }
    QAction *Action(ActionIndex index) const { return m_actions[index]; }
    // Failed sends in a row, over all pages.
    int ConsecutiveFailures() const { return m_failedSends; }
    bool ChattingStatusPosted() const { return m_chattingStatusPosted; }
    // True while requests of the window are still running.
    bool RequestsRunning() { return m_runner.busy(); }

    // --- event handlers ----------------------------------------------------------------------
    void CancelBtnClick(TConversationPage *page);
    void btnBoldClick(TConversationPage *page);
    void btnUnderLineClick(TConversationPage *page);
    void btnemotClick(TConversationPage *page);
    void Label1Click(TConversationPage *page);  // save
    void Label2Click(TConversationPage *page);  // log
    void TntLabel1Click(TConversationPage *page);  // clear
    void SpeedButton1Click(TConversationPage *page);  // close page
    void PageControl1Change();
    void RichEdit1ContextPopup(TConversationPage *page);
    void Undo1Click();
    void Cut1Click();
    void Copy1Click();
    void Delete1Click();
    void Paste1Click();
    void SelectAll1Click();

    // Design-time members (member name = objectName).
    QTabWidget *PageControl1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *pnClearHistory = nullptr;
    QList<QIcon> ImageList1;
    QMenu *PopupMenu1 = nullptr;
    QAction *Undo1 = nullptr;
    QAction *Cut1 = nullptr;
    QAction *Copy1 = nullptr;
    QAction *Delete1 = nullptr;
    QAction *Paste1 = nullptr;
    QAction *SelectAll1 = nullptr;
    QAction *aOpenHistory = nullptr;
    QAction *aSaveConversation = nullptr;
    QAction *aClearHistory = nullptr;
    QAction *aNextTab = nullptr;
    QAction *aPreviousTab = nullptr;
    QAction *aBold = nullptr;
    QAction *aUnderline = nullptr;
    QAction *aMiniMize = nullptr;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    TConversationPage *BuildPage(const QString &buddyId, const QString &statusText);
    void ConnectPage(TConversationPage *page);
    void TypingNotice(uint32_t low, uint32_t high);
    void InsertEmoticon();
    void CloseTab(TConversationPage *page);
    void SendFinished(QPointer<TConversationPage> page, const QString &markup, int result);
    void ApplyTypingStyle(TConversationPage *page);
    void ToggleStyle(TConversationPage *page, QPushButton *button, int bit);
    // Deletes the log, empties the display and asks the service to clear the conversation;
    // pnClearHistory covers the window until every answer is in. `then` runs after the answer.
    void ClearPageHistory(TConversationPage *page, std::function<void()> then = {});
    void ClearRequestDone();
    void SelectNeighbourTab(int step);
    QWidget *FindPanelControl(const QString &caption) const;
    void ClickPanelControl(const QString &caption);
    bool RouteKey(QObject *watched, QKeyEvent *key);
    void LayoutOverlay();

    ConversationService &m_service;
    ConversationHost &m_host;
    ChatWindowSettings &m_settings;
    ConversationPrompts *m_prompts;
    std::unique_ptr<ChatLogWriter> m_ownLog;
    ChatLogWriter *m_log = nullptr;  // m_ownLog or the program's
    // The page FindPage found last: an incoming message asks for its page about ten times.
    mutable QPointer<TConversationPage> m_lastFound;
    std::unique_ptr<MessageRenderer> m_renderer;
    TchatlogDlg *m_chatlog = nullptr;
    Tfrmemot *m_frmemot = nullptr;
    TConversationDisplay *m_activeDisplay = nullptr;
    std::array<QAction *, ActionCount> m_actions{};
    std::array<uint32_t, ActionCount> m_shortcuts{};
    QLabel *m_statusPanel = nullptr;
    // The text the status bar shows, or is about to show: a burst of messages sets and clears
    // it for every message, the bar follows a few times a second.
    QString m_statusText;
    void showStatusText();
    Coalescer m_statusLine{kAlertIntervalMs, [this] { showStatusText(); }};
    QString m_lastShownText;
    int m_failedSends = 0;
    bool m_chattingStatusPosted = false;
    int m_pendingClears = 0;
    bool m_changingFromCode = false;
    bool m_applyingSize = false;
    // Last member: joins its workers before anything above is gone.
    TaskRunner &m_runner;
    SpellChecker &m_spelling;  // marks the message boxes
};

}  // namespace parloo
