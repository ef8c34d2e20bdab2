#pragma once
// The notices the conversation window receives as events on the interface thread, under the
// window-message numbers the rest of the program knows them by.
#include "session/Notifications.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>

namespace parloo {

namespace WindowMessage {
// A buddy is typing. The number of the desktop client's own activation message (6) is kept
// for activation; the notice travels on a private number instead (user base 1024 + 6).
constexpr int TypingNotice = 1024 + Typing;
}  // namespace WindowMessage

// MSG_CLOSE_TAB and MSG_INSERT_EMOTICON as the window calls them.
constexpr int MSG_CLOSE_TAB = WindowMessage::CloseActivePage;
constexpr int MSG_INSERT_EMOTICON = WindowMessage::Progress;

class ChatWindowMessage : public QEvent {
public:
    explicit ChatWindowMessage(int message, uint32_t wParam = 0, uint32_t lParam = 0)
        : QEvent(TypeOf(message)), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {}

    static QEvent::Type TypeOf(int message)
    {
        return static_cast<QEvent::Type>(QEvent::User + message);
    }
    static bool Is(const QEvent *e)
    {
        const int t = e->type();
        return t == TypeOf(MSG_CLOSE_TAB) || t == TypeOf(MSG_INSERT_EMOTICON) ||
               t == TypeOf(WindowMessage::TypingNotice);
    }

    int Message() const { return m_message; }
    uint32_t WParam() const { return m_wParam; }
    uint32_t LParam() const { return m_lParam; }
    // The object the notice is about (the page to close), when it names one.
    QObject *Subject() const { return m_subject.data(); }
    void SetSubject(QObject *subject) { m_subject = subject; }

private:
    int m_message;
    uint32_t m_wParam;
    uint32_t m_lParam;
    QPointer<QObject> m_subject;
};

}  // namespace parloo
