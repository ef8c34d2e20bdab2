/*
 * Turns one chat message into display HTML and a chat-log line, and adds the red notice for a
 * message that was not sent. PrepareMessageText escapes the text and rebuilds it in a fixed order
 * of replacements, ending in MarkupToHtml; the result is shared by the display and the log.
 * MakeTitles builds separate display and log titles, because the two use different stamp options.
 * AppendMessage holds ChatLogLock for its whole run and takes the session's DataLock inside it, so
 * callers must take these locks in that order. The date text and today's local date are cached in
 * mutable members.
 */
#include "conversation/Renderer.h"

#include "conversation/Emoticons.h"
#include "conversation/Markup.h"
#include "i18n/StringTable.h"
#include "session/Scraping.h"
#include "session/Session.h"
#include "session/TimeHelpers.h"
#include "settings/Options.h"

#include <QDateTime>

#include <algorithm>

#include <mutex>

namespace parloo {

namespace {

// Closes the current <prev> run, breaks the line and reopens the run, so that the break is real
// markup and not preserved text.
const QLatin1StringView kLineBreak("</prev><Br><prev>");

// The formatting tags an own message may carry (RichTextToHtml's output), escaped by the
// preparation's first step and restored afterwards.
const struct {
    // How the tag reads after PrepareMessageText's first step has turned '<' and '>' into
    // entities.
    const char *escaped;
    // The same tag as real markup, with the surrounding <prev> run closed before it and reopened
    // after it.
    const char *tag;
} kRestoredTags[] = {
    {"&lt;B&gt;", "</prev><B><prev>"},
    {"&lt;/B&gt;", "</prev></B><prev>"},
    {"&lt;U&gt;", "</prev><U><prev>"},
    {"&lt;/U&gt;", "</prev></U><prev>"},
    {"&lt;P ALIGN=\"LEFT\"&gt;", "</prev><P ALIGN=\"LEFT\"><prev>"},
    {"&lt;P ALIGN=\"RIGHT\"&gt;", "</prev><P ALIGN=\"RIGHT\"><prev>"},
    {"&lt;P ALIGN=\"CENTER\"&gt;", "</prev><P ALIGN=\"CENTER\"><prev>"},
    {"&lt;/P&gt;", "</prev></P><prev>"},
};

// Any text that does not parse as a base-10 integer gives nothing, and MakeTitles then aborts the
// whole message.
std::optional<qint64> ParseMillis(const QString &time)
{
    bool ok = false;
    const qint64 ms = time.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ms;
}

}  // namespace

// Walks the format once, so a "%s" inside an argument is copied as it is and never filled. A "%s"
// left over after the arguments run out is dropped; a lone '%' is copied. For example, "%s is %s"
// with {"a"} gives "a is ".
QString FormatText(const QString &format, std::initializer_list<QString> args)
{
    QString out;
    auto arg = args.begin();
    qsizetype i = 0;
    while (i < format.size()) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size() &&
            format[i + 1] == QLatin1Char('s')) {
            if (arg != args.end())
                out += *arg++;
            i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

// The log keeps the size as an offset from 8 points, so a 10-point font is written as size="2" and
// a 6-point font as "-2".
QString FontRun(const TFontType &font, const QString &content)
{
    return QLatin1String("<font size=\"") + QString::number(font.Size - 8) +
           QLatin1String("\" face=\"") + font.FontName.toHtmlEscaped() +
           QLatin1String("\" color=\"") + ColorToHtml(font.Color) + QLatin1String("\">") + content +
           QLatin1String("<br /></font>");
}

// A size of zero or less is written as 1pt.
QString DisplayFontRun(const TFontType &font, const QString &content)
{
    return QLatin1String("<font face=\"") + font.FontName.toHtmlEscaped() +
           QLatin1String("\" color=\"") + ColorToHtml(font.Color) +
           QLatin1String("\" style=\"font-size:") + QString::number(std::max(1, font.Size)) +
           QLatin1String("pt\">") + content + QLatin1String("<br /></font>");
}

// The order of steps matters. Escaping comes first, so the emoticon images and restored tags
// inserted later keep their '<'. The line-break, tab and tag replacements emit "</prev>…<prev>"
// pairs, so they must come after the wrap.
QString PrepareMessageText(const QString &text, bool own, bool emoticons,
                           const QString &emoticonFolderUrl)
{
    QString t = text;
    t.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    t.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    // The pictures go in before the wrap, so that the end of the text ends a code as a blank
    // does.
    if (emoticons)
        ReplaceEmoticons(t);
    // The trailing blank lets a markup toggle or emoticon code at the very end of the text be
    // closed like one before a blank.
    t = QLatin1String("<prev>") + t + QLatin1String("</prev> ");
    t.replace(QLatin1String("%0A"), kLineBreak);
    t.replace(QLatin1String("\n\r"), kLineBreak);
    // A buddy's text never becomes markup of its own: only the user's own formatting returns.
    if (own) {
        // Matching ignores case, so "&lt;b&gt;" is restored too. A buddy's message skips this
        // loop, and a typed "<B>" stays visible text.
        for (const auto &r : kRestoredTags)
            t.replace(QLatin1String(r.escaped), QLatin1String(r.tag), Qt::CaseInsensitive);
    }
    // Each tab becomes three non-breaking spaces outside the <prev> run.
    t.replace(QLatin1Char('\t'), QLatin1String("</prev>&nbsp;&nbsp;&nbsp;<prev>"));
    // Only the pictures' own addresses: the marker typed as text stays text.
    t.replace(QLatin1String("src=\"") + kEmoticonMarker + QLatin1Char('/'),
              QLatin1String("src=\"") + emoticonFolderUrl + QLatin1Char('/'));
    // The markup conversion runs last, over the finished HTML; per Markup.h it leaves toggle
    // characters inside tags alone, so the image addresses survive.
    return MarkupToHtml(t);
}

// options, session and log are held by reference and must outlive the renderer.
MessageRenderer::MessageRenderer(const TOption &options, const TSession &session,
                                 RenderEnvironment env, ChatLogWriter &log, SoundPlayer *sounds,
                                 StatusLine *status)
    : m_options(options),
      m_session(session),
      m_env(std::move(env)),
      m_log(log),
      m_sounds(sounds),
      m_status(status)
{}

// Each of these three helpers uses the environment's function when it is set, and otherwise the
// program's default.
QString MessageRenderer::Text(const char *id) const
{
    const QString key = QLatin1String(id);
    return m_env.text ? m_env.text(key) : Str(key);
}

QString MessageRenderer::Unescape(const QString &text) const
{
    return m_env.unescape ? m_env.unescape(text) : UnescapeUnicode(text);
}

QString MessageRenderer::TimeText(qint64 millis) const
{
    return m_env.timeText ? m_env.timeText(millis) : MessageTimeText(millis);
}

// Recomputes the local date only when the clock leaves the cached day's [start, end) range in
// epoch milliseconds. Taking the next day's start of day, rather than adding 24 hours, keeps days
// of 23 or 25 hours right.
QDate MessageRenderer::Today() const
{
    if (m_env.today)
        return m_env.today();
    // The local date costs a look at the time zone; the day's bounds in UTC are cheap to test.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // m_today starts invalid, so the first call always fills the cache.
    if (!m_today.isValid() || now < m_todayStartMs || now >= m_todayEndMs) {
        m_today = QDate::currentDate();
        m_todayStartMs = m_today.startOfDay().toMSecsSinceEpoch();
        m_todayEndMs = m_today.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return m_today;
}

QString MessageRenderer::DateText(const QDate &day) const
{
    // The isNull test covers the first call, when m_dateDay is invalid and could equal an invalid
    // day passed in.
    if (day != m_dateDay || m_dateText.isNull()) {
        m_dateText = m_env.locale.toString(day, QStringLiteral("dddd, MMMM dd, yyyy"));
        m_dateDay = day;
    }
    return m_dateText;
}

bool MessageRenderer::IsOwn(const QString &sender) const
{
    // The user name can be changed elsewhere under DataLock, so it is read under that lock. The
    // match ignores case.
    std::lock_guard<std::recursive_mutex> guard(m_session.DataLock);
    return sender.compare(m_session.UserName, Qt::CaseInsensitive) == 0;
}

std::optional<MessageRenderer::Titles> MessageRenderer::MakeTitles(const QString &sender,
                                                                   const QString &time,
                                                                   const TFontType &titleFont) const
{
    // The sender's name comes from the service: shown as text, never as markup.
    const QString name = Unescape(sender).toHtmlEscaped();
    // Only the log's date stamp names the day; formatting it is not free.
    QString date;
    // The log stamp depends only on AddDateStamp, and the display stamp only on AddTimeStamp.
    if (m_options.AddDateStamp) {
        date = DateText(Today());
    }
    Titles t;
    if (!time.isEmpty()) {
        const auto ms = ParseMillis(time);
        if (!ms)
            return std::nullopt;
        const QString clock = TimeText(*ms);
        // With a time, AddTimeStamp on and AddDateStamp off, sender "Ann" gives the display "Ann
        // (clock):" and the log "Ann:". With both on, the log gets "Ann (date clock):".
        t.display = m_options.AddTimeStamp
                        ? name + QLatin1String(" (") + clock + QLatin1String("):")
                        : name + QLatin1Char(':');
        t.log = m_options.AddDateStamp ? name + QLatin1String(" (") + date + QLatin1Char(' ') +
                                             clock + QLatin1String("):")
                                       : name + QLatin1Char(':');
    } else {
        // With no time, the display never has a stamp, and the log carries only the date.
        t.display = name + QLatin1Char(':');
        t.log = m_options.AddDateStamp ? name + QLatin1String(" (") + date + QLatin1String("):")
                                       : name + QLatin1Char(':');
    }
    if (titleFont.Bold) {
        t.display = QLatin1String("<B>") + t.display + QLatin1String("</B>");
        t.log = QLatin1String("<B>") + t.log + QLatin1String("</B>");
    }
    // Italic wraps bold, giving <I><B>…</B></I> when both are set.
    if (titleFont.Italic) {
        t.display = QLatin1String("<I>") + t.display + QLatin1String("</I>");
        t.log = QLatin1String("<I>") + t.log + QLatin1String("</I>");
    }
    return t;
}

// For example, a 70000-unit text whose unit at index 65535 is a high surrogate keeps 65535 units,
// then the note.
QString CutLongMessage(const QString &text, const QString &note)
{
    if (text.size() <= kMaxMessageLength)
        return text;
    // Never between the two halves of a surrogate pair.
    qsizetype end = kMaxMessageLength;
    // Stepping back one unit keeps the pair whole and puts the note after it.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + note;
}

MessageRenderer::Outcome MessageRenderer::AppendMessage(ConversationDisplay &display,
                                                        const QString &buddyId,
                                                        const QString &sender, const QString &text,
                                                        const QString &time, bool scroll,
                                                        bool noLog)
{
    // The lock is recursive, so it may already be held by the caller. IsOwn and the UserId read
    // take DataLock while it is held.
    std::lock_guard<std::recursive_mutex> guard(ChatLogLock);

    // The sender decides both fonts: the Send* fonts for the user's own messages, the Rcv* fonts
    // for others.
    const bool own = IsOwn(sender);
    const TFontType &titleFont = own ? m_options.SendTitleFont : m_options.RcvTitleFont;
    const TFontType &textFont = own ? m_options.SendFont : m_options.RcvFont;

    // Checked before the notice and the sound: a message that is not shown makes no noise.
    const auto titles = MakeTitles(sender, time, titleFont);
    if (!titles)
        return Outcome::Aborted;

    // Replayed history (noLog) and the user's own messages raise no status text and no sound.
    if (!own && !noLog) {
        if (m_status)
            m_status->SetStatusText(FormatText(Text("msgMsgReceive"), {Unescape(sender)}));
        if (m_sounds && m_options.IsSoundMessage)
            m_sounds->play(m_options.SoundMessage);  // the player skips a path that is no file
    }

    // The cut happens before preparation, so the limit counts the raw text and the note is
    // prepared like the rest of the message.
    const QString prepared =
        PrepareMessageText(CutLongMessage(text, Text("msgMessageCut")), own,
                           !m_options.DisableEmoticon, m_env.emoticonFolderUrl);
    // The display gets point-size runs; the log below gets FontRun's offset sizes for the same
    // titles and text.
    display.AppendDisplay(kDisplayHead,
                          DisplayFontRun(titleFont, titles->display) +
                              DisplayFontRun(textFont, prepared),
                          kDisplayTail);

    Outcome outcome = Outcome::Shown;
    if (!noLog && !m_options.DisableChatLog) {
        QString userId;
        {
            std::lock_guard<std::recursive_mutex> data(m_session.DataLock);
            userId = m_session.UserId;
        }
        const QString path = ChatLogPath(m_env.dataFolder, userId, buddyId);
        // A missing path counts as a write failure. The message stays shown, and only the outcome
        // reports it.
        if (path.isEmpty() || !m_log.AppendLogLine(path, FontRun(titleFont, titles->log) +
                                                             FontRun(textFont, prepared)))
            outcome = Outcome::LogFailed;
    }

    // Scrolling happens whether or not the log was written.
    if (scroll)
        display.ScrollDisplayToEnd();
    return outcome;
}

void MessageRenderer::AppendSendFailure(ConversationDisplay &display, const QString &name,
                                        const QString &message)
{
    // Holds the same lock as AppendMessage, so the notice never lands in the middle of another
    // message.
    std::lock_guard<std::recursive_mutex> guard(ChatLogLock);
    // Both come from outside the display (the buddy's name, the sent markup): shown as text.
    const QString text = FormatText(
        Text("msgOffline"), {Unescape(name).toHtmlEscaped(), Unescape(message).toHtmlEscaped()});
    display.AppendDisplay(kSendFailureHead,
                          QLatin1String("<bold><font size=\"+1\" color=\"red\">") + text +
                              QLatin1String("</font></bold><br />"),
                          kDisplayTail);
    // Unlike AppendMessage, the notice always scrolls to the end.
    display.ScrollDisplayToEnd();
}

}  // namespace parloo
