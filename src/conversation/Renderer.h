#pragma once
// Renders chat messages into a conversation display and the buddy's chat log: the text
// preparation (escaping, emoticons, line breaks, formatting, markup), the title lines with
// their time and date stamps, the fonts, and the red notice of a message that was not sent.
#include "conversation/ChatLog.h"
#include "conversation/DisplayDocument.h"
#include "conversation/SoundPlayer.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace parloo {

struct TFontType;
struct TOption;
struct TSession;

// The conversation window's status bar.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void SetStatusText(const QString &text) = 0;
};

// What the renderer needs from the program's surroundings.
struct RenderEnvironment {
    QString dataFolder;  // the data folder that holds the chat logs
    QString emoticonFolderUrl;  // EmoticonFolderUrl(program folder)
    QLocale locale = QLocale::system();
    // The text of a string-table id ("msgMsgReceive", "msgOffline"); the string table's
    // (language file applied) when empty.
    std::function<QString(const QString &id)> text;
    // Today's date for the log's date stamp; the current date when empty.
    std::function<QDate()> today;
    // The time of day of a message ("h:nn am/pm", local time) and the decoding of "\uXXXX"
    // escapes; MessageTimeText and UnescapeUnicode when empty.
    std::function<QString(qint64 millis)> timeText;
    std::function<QString(const QString &text)> unescape;
};

// "%s" place-holders filled in order; an argument's own "%s" is not filled again.
QString FormatText(const QString &format, std::initializer_list<QString> args);

// The chat log's run: "<font size="N" face="F" color="C">" + content + "<br /></font>",
// N = size - 8, as stored logs and the log viewer have it.
QString FontRun(const TFontType &font, const QString &content);
// The conversation display's run: the same face and colour at the font's own point size
// ("<font face="F" color="C" style="font-size:Npt">"), as the font dialog's sample shows it.
// HTML reads a size attribute on its scale of 1 to 7, so a title of 14 points would be a
// headline and the default 10 points small text.
QString DisplayFontRun(const TFontType &font, const QString &content);

// The text of one message made ready for the display: "<" and ">" escaped, wrapped in the
// <prev> markers, emoticons (unless switched off), line breaks, the formatting tags of the
// user's own messages (own == true), tabs, the emoticon folder, and the service's markup.
QString PrepareMessageText(const QString &text, bool own, bool emoticons,
                           const QString &emoticonFolderUrl);

// The longest message text shown and logged whole; the service never sent one this long. A
// longer text is cut there and ends with a note ("msgMessageCut").
inline constexpr qsizetype kMaxMessageLength = 64 * 1024;

// The text, cut to kMaxMessageLength and ended by note when longer.
QString CutLongMessage(const QString &text, const QString &note);

class MessageRenderer {
public:
    enum class Outcome {
        Shown,  // shown, and logged when asked
        LogFailed,  // shown, but the chat log could not be written
        Aborted,  // not shown: the time is not a decimal number
    };

    // options and session are normally the globals Options and Session.
    MessageRenderer(const TOption &options, const TSession &session, RenderEnvironment env,
                    ChatLogWriter &log, SoundPlayer *sounds = nullptr,
                    StatusLine *status = nullptr);

    // One message: sender's display name (may carry "\u" escapes), text, time in milliseconds
    // since 1970 as decimal text (may be empty), scroll to the end afterwards, no-log for
    // replayed history (also no notice and no sound). buddyId names the log file. A text
    // longer than kMaxMessageLength is cut (CutLongMessage).
    Outcome AppendMessage(ConversationDisplay &display, const QString &buddyId,
                          const QString &sender, const QString &text, const QString &time,
                          bool scroll, bool noLog);

    // The red notice of a message the buddy did not receive; never logged.
    void AppendSendFailure(ConversationDisplay &display, const QString &name,
                           const QString &message);

    struct Titles {
        QString display;
        QString log;
    };
    // The display and log title lines, or nothing when time is neither empty nor decimal.
    std::optional<Titles> MakeTitles(const QString &sender, const QString &time,
                                     const TFontType &titleFont) const;

    // The renderer's view of the environment, for callers that need the same values.
    const RenderEnvironment &Environment() const { return m_env; }

private:
    bool IsOwn(const QString &sender) const;
    QString Text(const char *id) const;
    QString Unescape(const QString &text) const;
    QString TimeText(qint64 millis) const;
    QDate Today() const;
    QString DateText(const QDate &day) const;

    const TOption &m_options;
    const TSession &m_session;
    RenderEnvironment m_env;
    ChatLogWriter &m_log;
    SoundPlayer *m_sounds;
    StatusLine *m_status;
    // The log's date stamp of the last day asked for: formatting it takes longer than the rest
    // of a message's titles, and a burst asks for the same day every time.
    mutable QDate m_dateDay;
    mutable QString m_dateText;
    mutable QDate m_today;  // the local date, good from m_todayStartMs up to m_todayEndMs
    mutable qint64 m_todayStartMs = 0, m_todayEndMs = 0;
};

}  // namespace parloo
