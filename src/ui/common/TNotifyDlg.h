#pragma once
// The presence pop-up: a small always-on-top window at the bottom right of the screen saying
// that a buddy signed in or out, stacked above the pop-ups already open.
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace parloo {

// The vertical space taken by the open pop-ups, in pixels.
class PopupStack {
public:
    int PopupStackOffset = 0;
};

class TNotifyDlg : public QWidget {
    Q_OBJECT
public:
    // openConversation: asked to open the conversation (message 4) with the two halves of the
    // buddy's id; only called for an online pop-up, and not while the session is ending.
    TNotifyDlg(PopupStack &stack, const QString &name, const QString &userId, bool online,
               const QString &firstName, std::function<void(uint32_t, uint32_t)> openConversation);
    ~TNotifyDlg() override;

    QLabel *Label1;
    QToolButton *SpeedButton1;
    QTimer *Timer1;

    // The key that reaches the pop-ups from any window of the program.
    static constexpr Qt::Key kReachKey = Qt::Key_F6;

    // Gives the pop-up the keyboard focus; while it has it, it stays. When it closes with the
    // focus, the focus goes back to `returnTo`.
    void reach(QWidget *returnTo);
    QWidget *returnTo() const { return m_returnTo; }

    // The notice text for a name: long names are cut to 19 characters and "...".
    static QString NoticeText(const QString &name, bool online);
    void Label1Click();

Q_SIGNALS:
    // The user pressed kReachKey in a window of the program.
    void reachRequested();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    // Escape closes the pop-up; Enter and Space act as a click on the notice.
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;  // no closing on the timer while it has the focus
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    PopupStack &m_stack;
    bool m_online;
    bool m_counted = false;
    std::function<void(uint32_t, uint32_t)> m_open;
    QPointer<QWidget> m_returnTo;
};

}  // namespace parloo
