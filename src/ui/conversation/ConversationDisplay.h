#pragma once
// The HTML display of a conversation page: a QTextBrowser that keeps the HTML source it was
// given. Appended blocks are added at the end of the view, so a message costs its own
// length, not the conversation's.
#include "conversation/DisplayDocument.h"
#include "ui/common/Coalescer.h"

#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <deque>
#include <functional>

namespace parloo {

class TConversationDisplay : public QTextBrowser, public ConversationDisplay {
    Q_OBJECT
public:
    explicit TConversationDisplay(QWidget *parent = nullptr);

    // The buddy whose conversation this display shows (the owning page's key).
    QString BuddyId() const { return m_buddyId; }
    void SetBuddyId(const QString &id) { m_buddyId = id; }

    // ConversationDisplay
    bool HasDocument() const override { return m_hasDocument; }
    void WriteDisplay(const QString &html) override;
    QString GetDisplayBody() const override { return m_document.Body(); }
    void AppendDisplay(QLatin1StringView head, const QString &block,
                       QLatin1StringView tail) override;
    void ScrollDisplayToEnd() override;
    bool SaveDisplayToFile(const QString &path) const override;

    // The whole HTML source, as written (its last messages: see kDisplayKeptMessages).
    QString Source() const { return m_document.Html(); }
    // How many messages the display keeps (kDisplayKeptMessages unless changed).
    void SetKeptMessages(int kept) { m_document.SetKeptBlocks(kept); }
    // Lays out the blocks appended so far now rather than at the end of the current interval.
    void ShowPendingNow() { showPending(); }

    // Pictures are loaded only from this folder (the emoticons); nothing else is fetched.
    void SetPictureFolderUrl(const QString &url) { m_pictureFolderUrl = url; }
    // How a clicked link reaches the user's browser (tests replace it).
    void SetUrlOpener(std::function<void(const QUrl &)> opener) { m_openUrl = std::move(opener); }
    // Only http and https addresses leave the program.
    static bool IsOpenableLink(const QUrl &url);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void LinkClicked(const QUrl &url);
    void showPending();

    QString m_buddyId;
    DisplayDocument m_document;
    bool m_hasDocument = false;
    QString m_pictureFolderUrl;
    std::function<void(const QUrl &)> m_openUrl;
    // Blocks already in the source but not yet laid out: a burst of messages is laid out a
    // few times a second, not once per message.
    QStringList m_pending;
    // Where each block of the source that is laid out starts in the view, oldest first: the
    // view drops the same oldest messages as the source.
    std::deque<int> m_starts;
    bool m_scrollPending = false;
    Coalescer m_showPending{kDisplayIntervalMs, [this] { showPending(); }};
};

}  // namespace parloo
