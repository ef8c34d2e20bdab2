/*
 * A presence pop-up that sizes, places and times itself, keeps the shared PopupStack offset in
 * step with its own life, and turns a click or key on an online notice into a queued request to
 * open a conversation. showEvent adds its height plus a 2-pixel gap to the offset; closeEvent or
 * the destructor takes it off again, and m_counted makes sure this happens once. A 10-second
 * single-shot timer closes it unless it holds the focus. F6 anywhere in the program emits
 * reachRequested, and reach gives the pop-up the focus and remembers the window to return to.
 */
#include "ui/common/TNotifyDlg.h"

#include "session/Session.h"
#include "ui/common/UiText.h"
#include "ui/common/WindowLook.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>

namespace parloo {

// A 25-character name becomes its first 19 characters and "...", 22 in all; a name of 20 or fewer
// stays whole.
QString TNotifyDlg::NoticeText(const QString &name, bool online)
{
    QString shown = name;
    if (shown.size() > 20)
        shown = shown.left(19) + QStringLiteral("...");
    return shown + QLatin1Char(' ') + UiText(online ? "msgOnlinenotify" : "msgOfflinenotify");
}

TNotifyDlg::TNotifyDlg(PopupStack &stack, const QString &name, const QString &userId, bool online,
                       const QString &firstName,
                       std::function<void(uint32_t, uint32_t)> openConversation)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint),
      m_stack(stack),
      m_online(online),
      m_open(std::move(openConversation))
{
    setObjectName(QStringLiteral("NotifyDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(281, 30);
    setToolTip(QString());
    // The id is kept as a property and read back as a 64-bit number in Label1Click.
    setProperty("hint", userId);
    FillBackground(this, kLightYellow);
    setStyleSheet(QStringLiteral("TNotifyDlg, #NotifyDlg { border: 1px solid #ff7e00; }"));
    setFont(WindowFont(11));

    if (m_stack.PopupStackOffset < 0)
        m_stack.PopupStackOffset = 0;

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setToolTip(PlainToolTip(firstName));
    QFont lf = font();
    if (online) {
        lf.setBold(true);
        lf.setUnderline(true);
        Label1->setStyleSheet(QStringLiteral("color: blue;"));
        Label1->setCursor(Qt::PointingHandCursor);
    } else {
        lf.setItalic(true);
        Label1->setStyleSheet(QStringLiteral("color: %1;").arg(kDimText.name()));
    }
    Label1->setFont(lf);
    Label1->setText(NoticeText(name, online));
    // Frameless: the title is not drawn, it names the pop-up on the accessibility bus.
    setWindowTitle(Label1->text());
    setFocusPolicy(Qt::StrongFocus);
    Label1->adjustSize();
    // Centred across the 281-pixel width: a label 101 pixels wide goes to x = 140 - 50 = 90.
    Label1->move(width() / 2 - Label1->width() / 2, 8);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("X"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold; border: none;"));
    // The close button sits at the top right and shows only while the pointer is over the pop-up.
    SpeedButton1->setGeometry(263, 3, 15, 15);
    SpeedButton1->hide();
    connect(SpeedButton1, &QToolButton::clicked, this, &QWidget::close);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &QWidget::close);
    Timer1->start();

    // Several pop-ups make the key ambiguous: each press reaches one of them, and the alert
    // centre chooses which pop-up takes the focus.
    auto *reachKey = new QShortcut(QKeySequence(kReachKey), this);
    // An application shortcut fires from any window of the program, not only from the pop-up.
    reachKey->setContext(Qt::ApplicationShortcut);
    connect(reachKey, &QShortcut::activated, this, &TNotifyDlg::reachRequested);
    connect(reachKey, &QShortcut::activatedAmbiguously, this, &TNotifyDlg::reachRequested);

    // Used when there is no primary screen.
    QRect screen(0, 0, 1024, 768);
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->geometry();
    // Bottom right, above the counted pop-ups plus 30 pixels: on a 1920 by 1080 screen with an
    // offset of 64, x is 1639 and y is 956.
    move(screen.left() + screen.width() - width(),
         screen.top() + screen.height() - height() - m_stack.PopupStackOffset - 30);
}

// Also covers a pop-up destroyed without a closeEvent.
TNotifyDlg::~TNotifyDlg()
{
    if (m_counted) {
        m_stack.PopupStackOffset -= height() + 2;
        m_counted = false;
    }
}

void TNotifyDlg::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Showing again does not count the height twice.
    if (!m_counted) {
        m_stack.PopupStackOffset += height() + 2;
        m_counted = true;
    }
}

void TNotifyDlg::closeEvent(QCloseEvent *e)
{
    if (m_counted) {
        m_stack.PopupStackOffset -= height() + 2;
        m_counted = false;
    }
    QWidget::closeEvent(e);
    // The focus goes back only when this pop-up was the active window and the close was accepted.
    if (e->isAccepted() && isActiveWindow() && m_returnTo && m_returnTo->isVisible())
        m_returnTo->activateWindow();
}

void TNotifyDlg::reach(QWidget *returnTo)
{
    // Only a top-level window that is not a pop-up is remembered, so moving from one pop-up to
    // another keeps the window the user came from.
    if (returnTo && !qobject_cast<TNotifyDlg *>(returnTo->window()))
        m_returnTo = returnTo->window();
    Timer1->stop();
    raise();
    activateWindow();
    setFocus(Qt::ShortcutFocusReason);
}

void TNotifyDlg::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange)
        return;
    // While active the timer is stopped; once the focus leaves a visible pop-up it starts again
    // with the full 10 seconds.
    if (isActiveWindow())
        Timer1->stop();
    else if (isVisible())
        Timer1->start();  // a full life again once the user has left it
}

void TNotifyDlg::mouseReleaseEvent(QMouseEvent *e)
{
    QWidget::mouseReleaseEvent(e);
    // Only a release over the notice's label on an online pop-up opens the conversation.
    if (m_online && Label1->geometry().contains(e->position().toPoint()))
        Label1Click();
}

void TNotifyDlg::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // The keypad modifier is masked out, so the keypad's Enter counts like Return.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_online) {
        Label1Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TNotifyDlg::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    SpeedButton1->show();
}

void TNotifyDlg::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    SpeedButton1->hide();
}

void TNotifyDlg::Label1Click()
{
    if (!m_online)
        return;
    // An id that does not parse as a number opens nothing; the pop-up still closes.
    if (!Session.StopRequested && m_open) {
        bool ok = false;
        const qint64 id = property("hint").toString().toLongLong(&ok);
        if (ok) {
            const quint64 u = static_cast<quint64>(id);
            // Posted: the conversation opens after this handler has finished.
            auto open = m_open;
            QMetaObject::invokeMethod(
                qApp,
                [open, u] {
                    // The low 32 bits go first, the high ones second: an id of 4294967298 (2^32 +
                    // 2) calls open(2, 1).
                    open(static_cast<uint32_t>(u & 0xffffffffu), static_cast<uint32_t>(u >> 32));
                },
                Qt::QueuedConnection);
        }
    }
    close();
}

}  // namespace parloo
