#include "ui/conversation/ConversationDisplay.h"

#include "conversation/Emoticons.h"

#include <QDesktopServices>
#include <QImage>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>

namespace parloo {

namespace {

// True when the document holds a frame with content (a table, a floating block): its blocks
// cannot be copied one by one. Pictures give the HTML importer empty frames of their own, which
// hold nothing.
bool HasFramedContent(const QTextDocument &doc)
{
    for (const QTextFrame *frame : doc.rootFrame()->childFrames())
        if (frame->firstPosition() <= frame->lastPosition())
            return true;
    return false;
}

// Inserts an HTML block at the cursor as insertHtml would, but copies its text runs and pictures
// one by one. insertHtml hands every picture an object of its own, which the document then looks
// over on every later change: in a long conversation each emoticon would make the next message
// slower to show.
void InsertHtmlRuns(QTextCursor &cursor, const QString &html)
{
    QTextDocument parsed;
    QTextCursor(&parsed).insertFragment(QTextDocumentFragment::fromHtml(html, cursor.document()));
    bool plain = !HasFramedContent(parsed);
    for (QTextBlock b = parsed.begin(); plain && b.isValid(); b = b.next())
        plain = b.blockFormat().objectIndex() == -1 && !b.textList();
    if (!plain) {
        cursor.insertHtml(html);
        return;
    }
    for (QTextBlock b = parsed.begin(); b.isValid(); b = b.next()) {
        if (b != parsed.begin())
            cursor.insertBlock(b.blockFormat(), b.charFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            format.setObjectIndex(-1);
            cursor.insertText(fragment.text(), format);
        }
    }
}

}  // namespace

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
    // Nothing to undo in a display: a history of its changes would keep every message it
    // ever dropped.
    document()->setUndoRedoEnabled(false);
    m_starts.clear();
    if (m_document.BlockCount() > 0)
        m_starts.push_back(0);
}

void TConversationDisplay::AppendDisplay(QLatin1StringView head, const QString &block,
                                         QLatin1StringView tail)
{
    if (!m_hasDocument || m_document.Body().isEmpty()) {
        WriteDisplay(QString(head) + m_document.Body() + block + QString(tail));
        return;
    }
    m_document.Append(head, block, tail);
    m_pending << block;
    m_showPending.request();
}

void TConversationDisplay::showPending()
{
    if (!m_pending.isEmpty()) {
        QTextCursor cursor(document());
        cursor.beginEditBlock();  // one layout for the whole batch
        cursor.movePosition(QTextCursor::End);
        for (const QString &block : std::as_const(m_pending)) {
            // A message's lines end with a line break, and "<br />" only breaks the line inside
            // one text block: appended as they come, the whole conversation would be one block,
            // laid out again for every message. A break that ends the last block becomes a new
            // block of the same format instead, which lays out the same and alone.
            if (document()->characterAt(cursor.position() - 1) == QChar::LineSeparator) {
                cursor.deletePreviousChar();
                cursor.insertBlock();
            }
            m_starts.push_back(cursor.position());
            InsertHtmlRuns(cursor, block);
        }
        // The oldest messages go from the view as they went from the source: both hold the
        // same blocks once every pending one is laid out.
        const int drop = int(m_starts.size()) - m_document.BlockCount();
        if (drop > 0) {
            const int cut = m_starts[size_t(drop)];
            m_starts.erase(m_starts.begin(), m_starts.begin() + drop);
            for (int &start : m_starts)
                start -= cut;
            QTextCursor front(document());
            front.setPosition(cut, QTextCursor::KeepAnchor);
            front.removeSelectedText();
        }
        cursor.endEditBlock();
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
