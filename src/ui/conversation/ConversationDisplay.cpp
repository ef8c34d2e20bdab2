#include "ui/conversation/ConversationDisplay.h"

#include "conversation/Emoticons.h"

#include <QDesktopServices>
#include <QImage>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace parloo {

TConversationDisplay::TConversationDisplay(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("WebBrowser1"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    m_openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    connect(this, &QTextBrowser::anchorClicked, this, &TConversationDisplay::LinkClicked);
}

void TConversationDisplay::WriteDisplay(const QString &html)
{
    m_document.SetHtml(html);
    m_hasDocument = true;
    m_pending.clear();
    setHtml(html);
}

void TConversationDisplay::AppendDisplay(QLatin1StringView head, const QString &block,
                                         QLatin1StringView tail)
{
    if (!m_hasDocument || m_document.Body().isEmpty()) {
        WriteDisplay(QString(head) + m_document.Body() + block + QString(tail));
        return;
    }
    m_document.Append(head, block, tail);
    m_pending += block;
    m_showPending.request();
}

void TConversationDisplay::showPending()
{
    if (!m_pending.isEmpty()) {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertHtml(m_pending);
        m_pending.clear();
    }
    if (m_scrollPending) {
        m_scrollPending = false;
        ScrollDisplayToEnd();
    }
}

void TConversationDisplay::ScrollDisplayToEnd()
{
    if (!m_hasDocument)
        return;
    if (!m_pending.isEmpty()) {
        m_scrollPending = true;  // once the blocks are laid out
        return;
    }
    if (QScrollBar *bar = verticalScrollBar())
        bar->setValue(bar->maximum());
}

bool TConversationDisplay::SaveDisplayToFile(const QString &path) const
{
    if (!m_hasDocument)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = m_document.Html().toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

QVariant TConversationDisplay::loadResource(int type, const QUrl &name)
{
    if (type == QTextDocument::ImageResource && !m_pictureFolderUrl.isEmpty() &&
        IsEmoticonPicture(name, m_pictureFolderUrl))
        return QTextBrowser::loadResource(type, name);
    // Never a null answer: on one, the document would read the address itself (a local file,
    // a device, a "data:" picture of any size).
    if (type == QTextDocument::ImageResource) {
        static const QImage placeholder = [] {
            QImage image(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            return image;
        }();
        return placeholder;
    }
    return QByteArray(" ");
}

bool TConversationDisplay::IsOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void TConversationDisplay::LinkClicked(const QUrl &url)
{
    if (IsOpenableLink(url) && m_openUrl)
        m_openUrl(url);
}

}  // namespace parloo
