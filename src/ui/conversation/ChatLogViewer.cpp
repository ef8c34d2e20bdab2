/*
 * Shows one chat log file a page at a time, last page first, and puts each earlier page above the
 * rest when the view is scrolled to its top. ShowLog only records the file and sets m_tag to 1.
 * The file is read on the next show, activation or direct call to LoadPendingLog, which clears the
 * tag so the file is read once. Opening a search hit loads earlier pages until the hit's
 * occurrence is among those shown.
 */
#include "ui/conversation/ChatLogViewer.h"

#include "conversation/ChatLog.h"

#include <QFile>
#include "ui/common/UiText.h"
#include "ui/conversation/ChatTexts.h"
#include "ui/conversation/ConversationDisplay.h"
#include "ui/conversation/LogSearchPanel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace parloo {

TchatlogDlg::TchatlogDlg(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("chatlogDlg"));
    setWindowTitle(QStringLiteral("Chat log"));
    resize(731, 399);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SearchPanel = new LogSearchPanel(this);
    layout->addWidget(SearchPanel);
    connect(SearchPanel, &LogSearchPanel::hitOpened, this, &TchatlogDlg::OpenSearchHit);
    WebBrowser1 = new TConversationDisplay(this);
    layout->addWidget(WebBrowser1, 1);
    // Queued: the page goes in once the scroll that reached the top has ended.
    connect(
        WebBrowser1->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this](int value) {
            // Only a scroll that reaches the minimum while earlier pages remain triggers a load.
            if (m_hasEarlier && value == WebBrowser1->verticalScrollBar()->minimum())
                LoadEarlierPage();
        },
        Qt::QueuedConnection);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TchatlogDlg::SetPictureFolderUrl(const QString &url) { WebBrowser1->SetPictureFolderUrl(url); }

void TchatlogDlg::ShowLog(const QString &path, const QString &caption)
{
    m_hint = path;
    m_tag = 1;
    setWindowTitle(PlainWindowTitle(caption));
    WebBrowser1->setAccessibleName(caption);  // the log is read by the window's caption
    // A hidden window loads in showEvent. A window already shown loads here, because no show event
    // will follow.
    if (isHidden())
        show();
    else
        LoadPendingLog();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TchatlogDlg::OpenSearchHit(const LogHit &hit, const QString &query)
{
    ShowLog(hit.file.path, ChatTextArg("msgChatHistoryCaption", hit.buddyName));
    LoadPendingLog();
    // The pages before the last one, until the hit's line is among those shown.
    while (m_hasEarlier && CountSearchMatches(*WebBrowser1, query) <= hit.occurrencesAfter) {
        const std::optional<LogPage> page = ReadLogPage(m_hint, m_begin);
        // An unreadable or empty page ends the search, and the hit is then sought among what is
        // shown.
        if (!page || page->lines.isEmpty())
            break;
        m_lines = page->lines + m_lines;
        m_begin = page->begin;
        m_hasEarlier = page->hasEarlier;
        WebBrowser1->WriteDisplay(LogPageDocument(m_lines));
    }
    ShowSearchHit(*WebBrowser1, query, hit.occurrencesAfter);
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

void TchatlogDlg::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TchatlogDlg::LoadPendingLog()
{
    // Only a log marked pending by ShowLog is read, so repeated activations do not reload it.
    if (m_tag != 1)
        return;
    m_tag = 0;
    m_lines.clear();
    m_hasEarlier = false;
    const std::optional<LogPage> page =
        QFile::exists(m_hint) ? ReadLogPage(m_hint) : std::optional<LogPage>();
    if (!page) {
        // A missing or unreadable file leaves an empty display with no earlier pages.
        WebBrowser1->WriteDisplay(QString());
        return;
    }
    m_lines = page->lines;
    m_begin = page->begin;
    m_hasEarlier = page->hasEarlier;
    WebBrowser1->WriteDisplay(LogPageDocument(m_lines));
    WebBrowser1->ScrollDisplayToEnd();
}

void TchatlogDlg::LoadEarlierPage()
{
    QScrollBar *bar = WebBrowser1->verticalScrollBar();
    if (!m_hasEarlier || bar->value() != bar->minimum())
        return;
    const std::optional<LogPage> page = ReadLogPage(m_hint, m_begin);
    if (!page || page->lines.isEmpty()) {
        // A failed or empty read stops further loads, so scrolling to the top again does not
        // retry.
        m_hasEarlier = false;
        return;
    }
    m_lines = page->lines + m_lines;
    m_begin = page->begin;
    m_hasEarlier = page->hasEarlier;
    // What was shown stays where it was on the screen, with the earlier page above it.
    const int fromBottom = bar->maximum() - bar->value();
    WebBrowser1->WriteDisplay(LogPageDocument(m_lines));
    bar->setValue(bar->maximum() - fromBottom);
}

}  // namespace parloo
