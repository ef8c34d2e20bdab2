/*
 * Builds the emoticon pop-up as a fixed 235-by-97 panel of ButtonCount tool buttons on an
 * eight-column grid. Each button shows its picture when the file exists and its code as text
 * otherwise. A click stores the code, padded with one blank on each side, then sends a notice to
 * the target synchronously and hides the pop-up. Because the notice is synchronous, the target can
 * read PendingEmoticon while it handles it. Losing activation hides the pop-up as well.
 */
#include "ui/conversation/EmoticonPicker.h"

#include "conversation/Emoticons.h"
#include "platform/SpecialFolders.h"
#include "ui/conversation/ChatTexts.h"
#include "ui/conversation/ChatWindowMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QToolButton>

namespace parloo {

const char *const Tfrmemot::Codes[ButtonCount] = {
    ":)",  ":(",  ":P",  ":D",  ":O",  ";)",  "8)",      "B)",  //
    ":3",  ">:(", ":/",  ":'(", "3:)", ":-*", "O:)",     "^_^",  //
    "-_-", "O.o", ">:O", "<3",  ":v",  ":|]", ":putnam:"};

namespace {

// Pixel positions of the three rows and eight columns. Index i sits in column i % 8 and row i / 8,
// so index 8 starts the second row at (7, 36).
constexpr int kRowTops[] = {9, 36, 63};
constexpr int kColumnLefts[] = {7, 34, 62, 90, 117, 145, 173, 201};

QIcon EmoticonIcon(int index)
{
    const QStringList files = EmoticonFiles();
    // An index past the end of the file list gets a null icon, and its button falls back to text.
    if (index >= files.size())
        return {};
    const QString path = ProgramFolder() + QStringLiteral("Emoticons/") + files[index];
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace

Tfrmemot::Tfrmemot(QObject *target, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_target(target)
{
    setObjectName(QStringLiteral("frmemot"));
    // Borderless, but a window all the same: task lists and screen readers name it.
    setWindowTitle(ChatText("EmoticonCaption"));
    setFixedSize(235, 97);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(0, 0, 235, 97);

    for (int i = 0; i < ButtonCount; ++i) {
        auto *button = new QToolButton(Panel1);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        button->setAutoRaise(true);
        button->setGeometry(kColumnLefts[i % 8], kRowTops[i / 8], 25, 25);
        const QString code = QString::fromUtf8(Codes[i]);
        // The tooltip holds the code, and SpeedButton1Click reads the code back from it.
        button->setToolTip(code);
        const QIcon icon = EmoticonIcon(i);
        if (icon.isNull()) {
            button->setText(code);
        } else {
            button->setIcon(icon);
            button->setIconSize(QSize(19, 19));
        }
        connect(button, &QToolButton::clicked, this, &Tfrmemot::SpeedButton1Click);
        m_buttons[i] = button;
    }
}

void Tfrmemot::SpeedButton1Click()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!button)
        return;
    // sendEvent delivers the notice before it returns, so the padded code is stored before the
    // target handles it.
    m_pendingEmoticon = QLatin1Char(' ') + button->toolTip() + QLatin1Char(' ');
    if (m_target) {
        ChatWindowMessage notice(WindowMessage::Progress);
        QCoreApplication::sendEvent(m_target, &notice);
    }
    hide();
}

bool Tfrmemot::event(QEvent *e)
{
    // FormDeactivate: hidden as soon as another window takes the activation.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        hide();
    return QWidget::event(e);
}

}  // namespace parloo
