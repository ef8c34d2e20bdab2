#pragma once
// The conversation display: the HTML document a conversation page shows, the interface the
// page's display widget offers the renderer, and an in-memory display for tests and tools.
#include <QString>

#include <deque>

namespace parloo {

// Document of a conversation display: kDisplayHead + body + kDisplayTail.
inline constexpr QLatin1StringView kDisplayHead{
    "<!doctype html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=utf-8\"></head><body>"};
inline constexpr QLatin1StringView kDisplayTail{"</body></html>"};
// Document written after a failed send.
inline constexpr QLatin1StringView kSendFailureHead{
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
    "\"http://www.w3.org/TR/html4/loose.dtd\"><html><head><body>"};

// A conversation display holds its last messages only: at least kDisplayKeptMessages of them
// (the blocks appended) and at most DisplayTrimStep more; when that many more have come, the
// oldest DisplayTrimStep go at once. Older messages are in the chat log and its viewer. A
// conversation that runs for days would otherwise hold every message it ever showed.
inline constexpr int kDisplayKeptMessages = 1000;
constexpr int DisplayTrimStep(int kept) { return kept / 5 > 1 ? kept / 5 : 1; }

// An HTML document kept as the source it was given: head, body and tail. Appending a block
// costs the length of the block, not of the document. The body written as a whole counts as
// one block; appended blocks beyond the bound drop the oldest ones from the front of the body.
class DisplayDocument {
public:
    // How many blocks are kept (kDisplayKeptMessages unless changed; at least 1).
    void SetKeptBlocks(int kept) { m_kept = kept > 1 ? kept : 1; }
    int KeptBlocks() const { return m_kept; }
    int BlockCount() const { return int(m_blocks.size()); }
    // Replaces the whole document. The body is what lies between the first "<body ...>" and
    // the last "</body>" (without regard to case); a text without a body tag is all body.
    void SetHtml(const QString &html);
    // The same as SetHtml(head + Body() + block + tail).
    void Append(QLatin1StringView head, const QString &block, QLatin1StringView tail);
    const QString &Body() const { return m_body; }
    QString Html() const { return m_head + m_body + m_tail; }
    bool IsEmpty() const { return m_head.isEmpty() && m_body.isEmpty() && m_tail.isEmpty(); }

private:
    QString m_head;
    QString m_body;
    QString m_tail;
    std::deque<qsizetype> m_blocks;  // the length of each block of the body, oldest first
    int m_kept = kDisplayKeptMessages;
};

// What the renderer needs from a conversation page's display. The widget keeps the HTML
// source it was given (a DisplayDocument) and shows appended blocks without re-laying out
// the whole conversation.
class ConversationDisplay {
public:
    virtual ~ConversationDisplay() = default;
    // True when the display holds a document.
    virtual bool HasDocument() const = 0;
    // Replaces the whole document.
    virtual void WriteDisplay(const QString &html) = 0;
    // The document's body as written; empty without a document.
    virtual QString GetDisplayBody() const = 0;
    // The same as WriteDisplay(head + GetDisplayBody() + block + tail), without rewriting.
    virtual void AppendDisplay(QLatin1StringView head, const QString &block,
                               QLatin1StringView tail) = 0;
    virtual void ScrollDisplayToEnd() = 0;
    // Writes the current document to path (UTF-8); false when it cannot.
    virtual bool SaveDisplayToFile(const QString &path) const = 0;
};

// A display that only keeps its document.
class MemoryDisplay : public ConversationDisplay {
public:
    void SetKeptBlocks(int kept) { m_document.SetKeptBlocks(kept); }
    bool HasDocument() const override { return m_hasDocument; }
    void WriteDisplay(const QString &html) override;
    QString GetDisplayBody() const override { return m_document.Body(); }
    void AppendDisplay(QLatin1StringView head, const QString &block,
                       QLatin1StringView tail) override;
    void ScrollDisplayToEnd() override { ++m_scrolls; }
    bool SaveDisplayToFile(const QString &path) const override;

    QString Html() const { return m_document.Html(); }
    int Scrolls() const { return m_scrolls; }

private:
    DisplayDocument m_document;
    bool m_hasDocument = false;
    int m_scrolls = 0;
};

}  // namespace parloo
