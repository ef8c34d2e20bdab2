#include "ui/conversation/ChatLogViewer.h"

#include "conversation/ChatLog.h"
#include "ui/common/UiText.h"
#include "ui/conversation/ConversationDisplay.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace parloo {

TchatlogDlg::TchatlogDlg(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("chatlogDlg"));
    setWindowTitle(QStringLiteral("Chat log"));
    resize(731, 399);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new TConversationDisplay(this);
    layout->addWidget(WebBrowser1);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TchatlogDlg::SetPictureFolderUrl(const QString &url) { WebBrowser1->SetPictureFolderUrl(url); }

void TchatlogDlg::ShowLog(const QString &path, const QString &caption)
{
    m_hint = path;
    m_tag = 1;
    setWindowTitle(PlainWindowTitle(caption));
    if (isHidden())
        show();
    else
        LoadPendingLog();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TchatlogDlg::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    LoadPendingLog();
}

bool TchatlogDlg::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        LoadPendingLog();
    return QWidget::event(e);
}

void TchatlogDlg::LoadPendingLog()
{
    if (m_tag != 1)
        return;
    m_tag = 0;
    if (const std::optional<QString> document = LogViewerDocument(m_hint))
        WebBrowser1->WriteDisplay(*document);
    else
        WebBrowser1->WriteDisplay(QString());
}

}  // namespace parloo
