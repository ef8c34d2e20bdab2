/*
 * Declares the adapters that join the conversation window to the rest of the program through
 * interfaces. ChatServices serves the window as four interfaces at once, built from references to
 * the option store, alerts, main-window access and task runner. ChatDlgView implements
 * ConversationView over one TChatDlg. Both hold only references, so the objects they refer to must
 * outlive them. MainWindowAccess lets ChatServices be built before the main window exists.
 */
#pragma once
// The conversation window as the main window drives it, and what the conversation window
// needs from the rest of the program.
#include "conversation/ChatLog.h"
#include "conversation/Renderer.h"
#include "ui/conversation/ChatWindow.h"
#include "ui/conversation/ConversationInterfaces.h"
#include "ui/main/MainServices.h"

#include <memory>

namespace parloo {

class OptionsStore;
class TForm1;
class TaskRunner;

// The main window as the conversation window reaches it. The program creates the main window
// after the conversation window, so this hands it out once both exist.
class MainWindowAccess {
public:
    virtual ~MainWindowAccess() = default;
    // Call only once the main window exists; ChatServices calls it inside its methods, never in
    // its constructor.
    virtual TForm1 &mainWindow() = 0;
};

// One object serves as the conversation window's service, host, size settings and sound player.
class ChatServices final : public ConversationService,
                           public ConversationHost,
                           public ChatWindowSettings,
                           public SoundPlayer {
public:
    // Stores the references and does nothing else, so it can be built before the main window
    // exists.
    ChatServices(OptionsStore &store, Alerts &alerts, MainWindowAccess &main, TaskRunner &tasks)
        : m_store(store), m_alerts(alerts), m_main(main), m_tasks(tasks)
    {}

    int SendChatMessage(const QString &to, const QString &text) override;
    bool ClearHistory(const QString &buddyId) override;
    void EndSessionAfterFailedSends() override;
    QImage BuddyPicture(const QString &buddyId) override;

    bool IsSignedIn() const override;
    void MoveBuddyOffline(const QString &buddyId) override;
    void PostStatus(const QString &text) override;
    void MinimizeMainWindow() override;
    void FlashConversation(QWidget *window) override;
    void PageReadChanged(const QString &buddyId) override;

    void LoadChatWindowSize(int &width, int &height) override;
    void SaveChatWindowSize(int width, int height) override;

    void play(const QString &path) override;

private:
    // These members are references, not owners.
    OptionsStore &m_store;
    Alerts &m_alerts;
    MainWindowAccess &m_main;
    TaskRunner &m_tasks;
};

// Each call names a conversation by user id and is forwarded to the dialog's page for it.
class ChatDlgView final : public ConversationView {
public:
    explicit ChatDlgView(TChatDlg &dlg) : m_dlg(dlg) {}

    bool OpenConversationPage(const QString &userId, const QString &statusLine) override;
    void SetPagePresence(const QString &userId, bool online) override;
    void SetPageCaption(const QString &userId, const QString &caption) override;
    void EnableSaveConversation(const QString &userId) override;
    bool HasDisplay(const QString &userId) override;
    QString DisplayBody(const QString &userId) override;
    void AppendMessage(const QString &userId, const QString &fromName, const QString &text,
                       const QString &time, bool scroll, bool noLog) override;
    void LogWithoutPage(const QString &userId, const QString &fromName, const QString &text,
                        const QString &time) override;
    bool IsActivePage(const QString &userId) override;
    bool HasUnreadPage(const QString &userId) override;
    void ActivatePage(const QString &userId) override;
    void SetPageIcon(const QString &userId, int image) override;
    void SetFormattingEnabled(bool disabled, const QString &userId) override;
    QString ActivePageCaption() override;
    void SetWindowCaption(const QString &caption) override;
    void ShowWindow(bool raise) override;
    bool IsShowingNotMinimized() override;
    bool HasFocus() override;
    // The dialog itself is the window.
    QWidget *window() override { return &m_dlg; }
    void ClearStatusText() override;
    void ClearChattingStatusPosted() override;
    void CloseAllPages() override;
    void TypingNotice(uint32_t low, uint32_t high) override;
    void FocusInput() override;
    void ShowChatHistory(const QString &buddyId, const QString &caption) override;
    void Minimize() override;

private:
    // A reference, not an owner.
    TChatDlg &m_dlg;
};

}  // namespace parloo
