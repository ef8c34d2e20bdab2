/*
 * Holds a conversation display's HTML as head, body and tail, and caps the body to its newest
 * blocks. SetHtml splits a whole document and counts its body as one block; Append adds one block
 * at a time and drops the oldest in batches. MemoryDisplay forwards to a DisplayDocument and
 * records whether anything was written, which SaveDisplayToFile needs.
 */
#include "conversation/DisplayDocument.h"

#include <QSaveFile>

namespace parloo {

void DisplayDocument::SetHtml(const QString &html)
{
    // The body opens after the '>' that closes the first "<body" tag, so attributes inside the tag
    // stay in the head.
    const qsizetype open = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    const qsizetype openEnd = open < 0 ? -1 : html.indexOf(QLatin1Char('>'), open);
    m_blocks.clear();
    if (openEnd < 0) {
        m_head.clear();
        m_body = html;
        m_tail.clear();
        if (!m_body.isEmpty())
            m_blocks.push_back(m_body.size());
        return;
    }
    qsizetype close = html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    // A "</body>" missing, or found only before the body opens, leaves the rest of the text as
    // body and the tail empty.
    if (close < openEnd)
        close = html.size();
    m_head = html.left(openEnd + 1);
    m_body = html.mid(openEnd + 1, close - openEnd - 1);
    m_tail = html.mid(close);
    if (!m_body.isEmpty())
        m_blocks.push_back(m_body.size());
}

void DisplayDocument::Append(QLatin1StringView head, const QString &block, QLatin1StringView tail)
{
    if (m_head != head)
        m_head = head;
    m_body += block;
    m_blocks.push_back(block.size());
    if (m_tail != tail)
        m_tail = tail;
    // With 1000 kept, the step is 200: nothing is cut until the 1201st block, then the 200 oldest
    // go, leaving 1001.
    const int step = DisplayTrimStep(m_kept);
    if (int(m_blocks.size()) > m_kept + step) {
        qsizetype cut = 0;
        for (int i = 0; i < step; ++i) {
            cut += m_blocks.front();
            m_blocks.pop_front();
        }
        m_body.remove(0, cut);
    }
}

void MemoryDisplay::WriteDisplay(const QString &html)
{
    m_document.SetHtml(html);
    m_hasDocument = true;
}

void MemoryDisplay::AppendDisplay(QLatin1StringView head, const QString &block,
                                  QLatin1StringView tail)
{
    m_document.Append(head, block, tail);
    m_hasDocument = true;
}

bool MemoryDisplay::SaveDisplayToFile(const QString &path) const
{
    // Without a document written or appended, nothing is saved and no file is created.
    if (!m_hasDocument)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = m_document.Html().toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace parloo
