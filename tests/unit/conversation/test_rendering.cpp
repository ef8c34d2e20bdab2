/*
 * Drives MessageRenderer end to end against a MemoryDisplay, a ChatLogWriter writing under a
 * temporary folder, and fake sound and status sinks that record every call. The Rendering fixture
 * builds a fresh renderer for each message from the shared TOption and TSession, so an option
 * changed between messages takes effect on the next call. Receive appends a message from buddy
 * Bob, LogText reads back the log file, and LastText cuts out the last text run. The tests cover
 * the title and text blocks in display and log, time and date stamps, length limits, emoticon
 * pictures, escaping of buddy text, the send-failure notice, and how DisplayDocument keeps and
 * trims its body.
 */
#include "conversation/ChatLog.h"
#include "conversation/DisplayDocument.h"
#include "conversation/Emoticons.h"
#include "conversation/Markup.h"
#include "conversation/Renderer.h"
#include "session/Session.h"
#include "settings/Options.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include "PrintQString.h"

#include <map>

using namespace parloo;

namespace {

// Passed as env.emoticonFolderUrl; the picture sources in the text runs are matched against it.
const QString kFolderUrl = QStringLiteral("file:///opt/parloo/Emoticons");
// Buddy id; with user id "1000" it names the log file "10002000.htm".
const QString kBuddy = QStringLiteral("2000");

// Records each played path instead of playing, so tests can check what was played and how often.
struct FakeSounds : SoundPlayer {
    void play(const QString &path) override { played << path; }
    QStringList played;
};

// Records each status text instead of showing it.
struct FakeStatus : StatusLine {
    void SetStatusText(const QString &text) override { texts << text; }
    QStringList texts;
};

// Serves as env.text: it maps the three message ids these tests reach to English templates with %s
// place holders, and returns any other id unchanged.
QString BuiltInText(const QString &id)
{
    static const std::map<QString, QString> texts = {
        {QStringLiteral("msgMsgReceive"), QStringLiteral("Message received from %s")},
        {QStringLiteral("msgOffline"),
         QStringLiteral("%s is no longer online. Following message \"%s\" has not been sent.")},
        {QStringLiteral("msgMessageCut"),
         QStringLiteral(" [...] (the rest of this message was too long)")},
    };
    const auto it = texts.find(id);
    return it == texts.end() ? id : it->second;
}

// 1 March 2010, 15:05 local time.
QString AfternoonMillis()
{
    // The renderer takes the time as decimal milliseconds since the epoch; building it from local
    // time makes the stamp read 3:05 pm in any time zone.
    return QString::number(QDateTime(QDate(2010, 3, 1), QTime(15, 5)).toMSecsSinceEpoch());
}

// UTF-16 little-endian bytes, low byte first: 'A' (0x0041) gives 0x41, 0x00.
QByteArray Utf16Le(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

class Rendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // User id "1000" plus kBuddy gives the log name, and the user name is what the own-message
        // test varies in case.
        m_session.UserId = QStringLiteral("1000");
        m_session.UserName = QStringLiteral("Alice Smith");
        m_soundFile = m_dir.filePath(QStringLiteral("NewMessage.wav"));
        // An empty file is created so the sound option names a path that exists.
        QFile f(m_soundFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        m_options.SoundMessage = m_soundFile;
    }

    // A new renderer per call over the fixture's options, session and log. The US English locale
    // and a today fixed at 1 March 2010 make every stamp predictable, and the fakes stand in for
    // sound and status.
    MessageRenderer Renderer(const QString &folderUrl = kFolderUrl)
    {
        RenderEnvironment env;
        env.dataFolder = m_dir.path();
        env.emoticonFolderUrl = folderUrl;
        env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        env.text = BuiltInText;
        env.today = [] { return QDate(2010, 3, 1); };
        return MessageRenderer(m_options, m_session, env, m_log, &m_sounds, &m_status);
    }

    // Appends a message from Bob to m_display; noLog true shows the message without writing it to
    // the log.
    MessageRenderer::Outcome Receive(const QString &text, const QString &time = QString(),
                                     bool noLog = false)
    {
        return Renderer().AppendMessage(m_display, kBuddy, QStringLiteral("Bob"), text, time, true,
                                        noLog);
    }

    QString LogPath() const { return m_dir.filePath(QStringLiteral("10002000.htm")); }

    QString LogText() const
    {
        QFile f(LogPath());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // The log file is UTF-16 with a byte order mark, so it goes through DecodeLogBytes rather
        // than a plain read.
        return DecodeLogBytes(f.readAll());
    }

    // The text run of the last message: what the buddy's text became.
    QString LastText() const
    {
        // The title block comes first, so the last "<font " opens the text block of the newest
        // message.
        const QString body = m_display.GetDisplayBody();
        const qsizetype at = body.lastIndexOf(QLatin1String("<font "));
        return body.mid(at);
    }

    QTemporaryDir m_dir;
    TOption m_options;
    TSession m_session;
    ChatLogWriter m_log;
    MemoryDisplay m_display;
    FakeSounds m_sounds;
    FakeStatus m_status;
    QString m_soundFile;
};

TEST_F(Rendering, ReceivedMessageBlockInDisplayAndLog)
{
    // Shown means the message reached the display; other tests see Aborted and LogFailed.
    ASSERT_EQ(Receive(QStringLiteral("Hi"), AfternoonMillis()), MessageRenderer::Outcome::Shown);
    // The display shows each font at its point size; the log keeps the size attribute (size - 8).
    const QString displayBlock =
        QStringLiteral("<font face=\"Arial\" color=\"#000000\" style=\"font-size:10pt\">"
                       "Bob (3:05 pm):<br /></font>"
                       "<font face=\"Arial\" color=\"#0000FF\" style=\"font-size:10pt\">"
                       "<prev>Hi</prev> <br /></font>");
    // The log writes size="2" where the display writes 10pt; the display title carries only the
    // time, while the log title also carries the full date.
    const QString logBlock = QStringLiteral("<font size=\"2\" face=\"Arial\" color=\"#000000\">"
                                            "Bob (Monday, March 01, 2010 3:05 pm):<br /></font>"
                                            "<font size=\"2\" face=\"Arial\" color=\"#0000FF\">"
                                            "<prev>Hi</prev> <br /></font>");
    EXPECT_EQ(m_display.Html(), QString(kDisplayHead) + displayBlock + QString(kDisplayTail));
    // Each log line ends in CRLF.
    EXPECT_EQ(LogText(), logBlock + QStringLiteral("\r\n"));
    EXPECT_EQ(m_sounds.played, QStringList{m_soundFile});
    EXPECT_EQ(m_status.texts, QStringList{QStringLiteral("Message received from Bob")});
    // One scroll for each appended message.
    EXPECT_EQ(m_display.Scrolls(), 1);
}

// A text longer than the service ever sent (a megabyte) is shown and logged cut, with a note,
// never whole; one just within the bound is kept as it is.
TEST_F(Rendering, LongMessageIsCutWithANote)
{
    const QString note = QStringLiteral("the rest of this message was too long");
    // 64 KiB of text is kept whole, so the run ends in the text followed by </prev>, with no note.
    const QString bound(64 * 1024, QLatin1Char('a'));
    Receive(bound);
    EXPECT_TRUE(LastText().contains(bound + QStringLiteral("</prev>")));
    EXPECT_FALSE(m_display.GetDisplayBody().contains(note));

    // 1 MiB minus one plus "END" is 1048578 characters; the cut falls before "END" and leaves a
    // run under 70 KiB.
    const QString huge = QString(1024 * 1024 - 1, QLatin1Char('b')) + QStringLiteral("END");
    Receive(huge);
    EXPECT_TRUE(LastText().contains(note));
    EXPECT_FALSE(LastText().contains(QStringLiteral("END")));
    EXPECT_LT(LastText().size(), 70 * 1024);
    const QStringList lines = SplitLogLines(LogText());
    // One line per message: the first line comes from the 64 KiB message and the second from the
    // cut one.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(note));
    EXPECT_LT(lines[1].size(), 70 * 1024);
}

TEST_F(Rendering, TwoMessagesAppendToTheDocumentAndTheLog)
{
    Receive(QStringLiteral("one"), AfternoonMillis());
    const QString firstLog = LogText();
    Receive(QStringLiteral("two"), AfternoonMillis());
    // The display carries the chosen point size; the log keeps its size runs.
    const QString title = QStringLiteral("<font face=\"Arial\" color=\"#000000\" "
                                         "style=\"font-size:10pt\">Bob (3:05 pm):<br /></font>");
    // Each message adds its own title block followed by its text block; the head and tail appear
    // once around both.
    EXPECT_EQ(m_display.Html(),
              QString(kDisplayHead) + title +
                  QStringLiteral("<font face=\"Arial\" color=\"#0000FF\" style=\"font-size:10pt\">"
                                 "<prev>one</prev> <br /></font>") +
                  title +
                  QStringLiteral("<font face=\"Arial\" color=\"#0000FF\" style=\"font-size:10pt\">"
                                 "<prev>two</prev> <br /></font>") +
                  QString(kDisplayTail));

    QFile f(LogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QStringList lines = SplitLogLines(DecodeLogBytes(bytes));
    ASSERT_EQ(lines.size(), 2);
    // The file is the byte order mark FF FE followed by each line in UTF-16LE with CRLF.
    EXPECT_EQ(bytes, QByteArray("\xFF\xFE", 2) + Utf16Le(lines[0] + QStringLiteral("\r\n") +
                                                         lines[1] + QStringLiteral("\r\n")));
    // The first line is unchanged after the second append, so appending does not rewrite earlier
    // lines.
    EXPECT_EQ(lines[0] + QStringLiteral("\r\n"), firstLog);
}

struct StampCase {
    bool timeStamp;
    bool dateStamp;
    bool withTime;
    const char *display;
    const char *log;
};

class Stamps : public Rendering, public ::testing::WithParamInterface<StampCase> {};

TEST_P(Stamps, TitleLines)
{
    m_options.AddTimeStamp = GetParam().timeStamp;
    m_options.AddDateStamp = GetParam().dateStamp;
    const auto titles = Renderer().MakeTitles(QStringLiteral("Bob"),
                                              GetParam().withTime ? AfternoonMillis() : QString(),
                                              m_options.RcvTitleFont);
    ASSERT_TRUE(titles.has_value());
    EXPECT_EQ(titles->display, QString::fromUtf8(GetParam().display));
    EXPECT_EQ(titles->log, QString::fromUtf8(GetParam().log));
}

// The display title gets the time only when AddTimeStamp is set and a time is given. The log title
// gets a date only when AddDateStamp is set, plus the time of day when a time is given, whatever
// AddTimeStamp says. With no time, the date comes from env.today.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stamps,
    ::testing::Values(StampCase{true, true, true,
                                "Bob (3:05 pm):", "Bob (Monday, March 01, 2010 3:05 pm):"},
                      StampCase{true, false, true, "Bob (3:05 pm):", "Bob:"},
                      StampCase{false, true, true, "Bob:", "Bob (Monday, March 01, 2010 3:05 pm):"},
                      StampCase{true, true, false, "Bob:", "Bob (Monday, March 01, 2010):"},
                      StampCase{false, false, false, "Bob:", "Bob:"}));

TEST_F(Rendering, DateStampFollowsTheUsersLocale)
{
    RenderEnvironment env;
    env.locale = QLocale(QLocale::German, QLocale::Germany);
    env.today = [] { return QDate(2010, 3, 1); };
    // Built without sound or status sinks; only the titles are read.
    MessageRenderer renderer(m_options, m_session, env, m_log);
    // German names fill the same pattern, weekday, month dd, yyyy.
    EXPECT_EQ(renderer.MakeTitles(QStringLiteral("Bob"), QString(), m_options.RcvTitleFont)->log,
              QStringLiteral("Bob (Montag, M\u00e4rz 01, 2010):"));
}

TEST_F(Rendering, DateStampTurnsWithTheDay)
{
    RenderEnvironment env;
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QDate today(2010, 3, 1);
    // The lambda holds today by reference, so moving the date changes what the next call sees.
    env.today = [&today] { return today; };
    MessageRenderer renderer(m_options, m_session, env, m_log);
    const auto log = [&] {
        return renderer.MakeTitles(QStringLiteral("Bob"), QString(), m_options.RcvTitleFont)->log;
    };
    // Two calls on the same day give the same title; the third, after the date moves, must pick up
    // the new day, so the date is not fixed when the renderer is built.
    EXPECT_EQ(log(), QStringLiteral("Bob (Monday, March 01, 2010):"));
    EXPECT_EQ(log(), QStringLiteral("Bob (Monday, March 01, 2010):"));
    today = today.addDays(1);  // past midnight, in the same session
    EXPECT_EQ(log(), QStringLiteral("Bob (Tuesday, March 02, 2010):"));
}

TEST_F(Rendering, TitleFontSizeStyleAndName)
{
    // A face name with quotes, colour 0x0000FF (red in WinColor, so #FF0000) and size 8. The two
    // true flags wrap the title in <I><B>, and the quotes become &quot; in both display and log.
    m_options.RcvTitleFont = TFontType{QStringLiteral("Serif \"X\""), 0x0000FF, 8, true, true};
    Receive(QStringLiteral("a"));
    EXPECT_TRUE(m_display.GetDisplayBody().startsWith(
        QStringLiteral("<font face=\"Serif &quot;X&quot;\" color=\"#FF0000\" "
                       "style=\"font-size:8pt\"><I><B>Bob:</B></I><br /></font>")));
    EXPECT_TRUE(LogText().startsWith(
        QStringLiteral("<font size=\"0\" face=\"Serif &quot;X&quot;\" color=\"#FF0000\">"
                       "<I><B>Bob (Monday, March 01, 2010):</B></I><br /></font>")));
    // Size 7 gives 7pt in the display and size="-1" in the log, 7 - 8.
    m_options.RcvTitleFont.Size = 7;
    Receive(QStringLiteral("b"));
    EXPECT_TRUE(m_display.GetDisplayBody().contains(QStringLiteral(" style=\"font-size:7pt\">")));
    EXPECT_TRUE(SplitLogLines(LogText()).last().startsWith(QStringLiteral("<font size=\"-1\" ")));
}

TEST_F(Rendering, OwnMessageUsesSendFontsAndMakesNoNoise)
{
    m_options.SendTitleFont.Color = 0x00FF00;
    // The sender differs from UserName "Alice Smith" only in case, and this is the only difference
    // from a received message, so the name match ignores case.
    Renderer().AppendMessage(m_display, kBuddy, QStringLiteral("alice SMITH"),
                             QStringLiteral("<B>bold</B> x<BR>y"), QString(), true, false);
    const QString body = m_display.GetDisplayBody();
    EXPECT_TRUE(body.startsWith(QStringLiteral("<font face=\"Arial\" color=\"#00FF00\" "
                                               "style=\"font-size:10pt\">alice SMITH:")));
    // The text uses the send text colour. <B> in the text becomes a real bold run with its own
    // <prev>, while <BR> is escaped and shown as text.
    EXPECT_TRUE(body.contains(QStringLiteral("color=\"#800000\" style=\"font-size:10pt\">"
                                             "<prev></prev><B><prev>bold</prev></B><prev> "
                                             "x&lt;BR&gt;y</prev> ")));
    EXPECT_TRUE(m_sounds.played.isEmpty());
    EXPECT_TRUE(m_status.texts.isEmpty());
    EXPECT_FALSE(LogText().isEmpty());
}

TEST_F(Rendering, HistoryIsShownButNotLoggedAndSilent)
{
    // The true noLog argument marks history: it is shown, with no log file, no sound and no status
    // text.
    EXPECT_EQ(Receive(QStringLiteral("old"), AfternoonMillis(), true),
              MessageRenderer::Outcome::Shown);
    EXPECT_TRUE(m_display.GetDisplayBody().contains(QStringLiteral("old")));
    EXPECT_FALSE(QFile::exists(LogPath()));
    EXPECT_TRUE(m_sounds.played.isEmpty());
    EXPECT_TRUE(m_status.texts.isEmpty());
}

TEST_F(Rendering, SoundOnlyWhenSwitchedOn)
{
    // The status text is set for both messages; only the sound depends on IsSoundMessage.
    m_options.IsSoundMessage = false;
    Receive(QStringLiteral("a"));
    EXPECT_TRUE(m_sounds.played.isEmpty());
    m_options.IsSoundMessage = true;
    Receive(QStringLiteral("b"));
    EXPECT_EQ(m_sounds.played, QStringList{m_options.SoundMessage});  // the player checks the file
    EXPECT_EQ(m_status.texts.size(), 2);
}

TEST_F(Rendering, ChatLogSwitchedOff)
{
    m_options.DisableChatLog = true;
    EXPECT_EQ(Receive(QStringLiteral("a")), MessageRenderer::Outcome::Shown);
    EXPECT_FALSE(QFile::exists(LogPath()));
}

TEST_F(Rendering, TimeThatIsNotANumberShowsNothing)
{
    // "12a" is not a number, so the renderer returns Aborted before touching anything: no
    // document, no sound, no log.
    EXPECT_EQ(Receive(QStringLiteral("a"), QStringLiteral("12a")),
              MessageRenderer::Outcome::Aborted);
    EXPECT_FALSE(m_display.HasDocument());
    EXPECT_TRUE(m_sounds.played.isEmpty());
    EXPECT_FALSE(QFile::exists(LogPath()));
}

TEST_F(Rendering, BuddyIdThatIsNotDecimalWritesNoFile)
{
    // The buddy id goes into the log file name; an id that is not decimal gives LogFailed, but the
    // message is still shown and only the sound file stays in the folder.
    const auto outcome =
        Renderer().AppendMessage(m_display, QStringLiteral("../../evil"), QStringLiteral("Bob"),
                                 QStringLiteral("a"), QString(), false, false);
    EXPECT_EQ(outcome, MessageRenderer::Outcome::LogFailed);
    EXPECT_TRUE(m_display.GetDisplayBody().contains(QStringLiteral("<prev>a</prev>")));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"NewMessage.wav"});
}

struct EmoticonCase {
    const char *text;
    const char *picture;  // nullptr: no picture at all
};

void PrintTo(const EmoticonCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class Emoticons : public Rendering, public ::testing::WithParamInterface<EmoticonCase> {};

TEST_P(Emoticons, CodesBecomePicturesInTableOrder)
{
    Receive(QString::fromUtf8(GetParam().text));
    const QString text = LastText();
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\">"));
    QStringList pictures;
    for (auto it = img.globalMatch(text); it.hasNext();)
        pictures << it.next().captured(1);
    if (!GetParam().picture) {
        EXPECT_TRUE(pictures.isEmpty()) << text.toStdString();
    } else {
        EXPECT_EQ(pictures,
                  QStringList{kFolderUrl + QLatin1Char('/') + QLatin1String(GetParam().picture)})
            << text.toStdString();
    }
}

// A code becomes a picture when a blank, a line break or the end of the text follows, but not in
// "Hi :)x". Longer codes win: "O:)" gives ref15 rather than ref1, and ">:O" gives ref19 rather
// than ref5. Case matters per code: ":p"/":P" and ":D"/":d" both match, but ":o" and "b)" give
// nothing while ":O" and "B)" do, and "o:)" is read as ":)". Each matching case expects exactly
// one picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, Emoticons,
    ::testing::Values(EmoticonCase{"Hi :) ", "ref1.png"}, EmoticonCase{"Hi :)", "ref1.png"},
                      EmoticonCase{"Bonjour :)\n\rsuite", "ref1.png"},
                      EmoticonCase{"Hi :)x", nullptr}, EmoticonCase{"O:)", "ref15.png"},
                      EmoticonCase{"note:value", "ref21.png"}, EmoticonCase{":p ", "ref3.gif"},
                      EmoticonCase{":P ", "ref3.gif"}, EmoticonCase{":o ", nullptr},
                      EmoticonCase{":O ", "ref5.png"}, EmoticonCase{":( x", "ref2.png"},
                      EmoticonCase{">:O ", "ref19.png"}, EmoticonCase{">:( ", "ref10.png"},
                      EmoticonCase{"<3 ", "ref20.gif"}, EmoticonCase{"3:) ", "ref13.png"},
                      EmoticonCase{"O:) ", "ref15.png"}, EmoticonCase{"o:) ", "ref1.png"},
                      EmoticonCase{"^_^ ", "ref16.png"}, EmoticonCase{"-_- ", "ref17.png"},
                      EmoticonCase{"b) ", nullptr}, EmoticonCase{"B) ", "ref8.png"},
                      EmoticonCase{":putnam: ", "ref23.png"}, EmoticonCase{":D ", "ref4.png"},
                      EmoticonCase{":d ", "ref4.png"}));

TEST_F(Rendering, EmoticonsSwitchedOffStayText)
{
    m_options.DisableEmoticon = true;
    Receive(QStringLiteral("Hi :) <3 note:value "));
    EXPECT_FALSE(LastText().contains(QLatin1String("<img")));
    // With pictures off, the codes stay as text, and "<3" is escaped like any other "<".
    EXPECT_TRUE(LastText().contains(QStringLiteral(":) &lt;3 note:value")));
}

TEST_F(Rendering, InstallPathWithMarkupCharactersKeepsWorkingPictures)
{
    // EmoticonFolderUrl appends "Emoticons" to the install path as a file URL, keeping the path's
    // '_' and '*'.
    const QString folder = EmoticonFolderUrl(QStringLiteral("/opt/my_parloo*1/"));
    EXPECT_EQ(folder, QStringLiteral("file:///opt/my_parloo*1/Emoticons"));
    Renderer(folder).AppendMessage(m_display, kBuddy, QStringLiteral("Bob"),
                                   QStringLiteral("a :) b :( *c* "), QString(), false, false);
    const QString text = LastText();
    EXPECT_TRUE(
        text.contains(QStringLiteral("<img src=\"") + folder + QStringLiteral("/ref1.png\">")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("<img src=\"") + folder + QStringLiteral("/ref2.png\">")));
    // The '*' and '_' inside the src attributes do not pair with toggles in the text: "*c*" still
    // becomes bold, and no underline is produced.
    EXPECT_TRUE(text.contains(QStringLiteral("<B>c</B>")));
    EXPECT_FALSE(text.contains(QStringLiteral("<U>")));
}

// A smiley at the very end of a message is a picture too, and the blanks on either side of a
// picture stay in the text.
TEST_F(Rendering, PicturesKeepTheBlanksAroundThem)
{
    // A picture closes the current <prev> run, writes the img, and reopens <prev>; %1 in each row
    // stands for this string.
    const QString picture = QStringLiteral("</prev><img src=\"") + kFolderUrl +
                            QStringLiteral("/ref1.png\"></img><prev>");
    const struct {
        const char *text, *shown;
    } rows[] = {
        {"Bonjour :)", "<prev>Bonjour %1</prev> "},
        {"Zo\u00eb :) tu", "<prev>Zo\u00eb %1 tu</prev> "},
        {":) :)", "<prev>%1 %1</prev> "},
        {"a :)  b", "<prev>a %1  b</prev> "},
    };
    for (const auto &r : rows) {
        Receive(QString::fromUtf8(r.text));
        EXPECT_TRUE(LastText().contains(QString::fromUtf8(r.shown).arg(picture)))
            << r.text << ": " << LastText().toStdString();
    }
}

TEST_F(Rendering, LineBreaksAndTabs)
{
    // The escaped line feed "%0A" and the pair "\n\r" each become <Br>, and a tab becomes three
    // &nbsp;. Each piece of text between them gets its own <prev>.
    Receive(QStringLiteral("a%0Ab\n\rc\td"));
    EXPECT_TRUE(LastText().contains(QStringLiteral(
        "<prev>a</prev><Br><prev>b</prev><Br><prev>c</prev>&nbsp;&nbsp;&nbsp;<prev>d</prev> ")));
}

// A buddy's message is shown, and every tag in its text run is one the renderer writes
// itself: what the text says is what the reader sees, as text.
struct HostileCase {
    const char *text;
    const char *seen;  // the visible text of the run; U+FFFC stands for an emoticon
};
void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.text; }

class HostileText : public Rendering, public ::testing::WithParamInterface<HostileCase> {};

// Two checks: every tag in the last run must be one from the allowed list, and Qt's HTML reading
// of the run must give back the buddy's text as plain text.
TEST_P(HostileText, IsShownAsInertText)
{
    ASSERT_EQ(Receive(QString::fromUtf8(GetParam().text)), MessageRenderer::Outcome::Shown);
    const QString text = LastText();
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Anchored at both ends, so a tag passes only when the whole tag matches one entry.
    static const QRegularExpression allowed(
        QStringLiteral("^(<font face=\"Arial\" color=\"#0000FF\" style=\"font-size:10pt\">|"
                       "</font>|<br />|"
                       "</?prev>|<Br>|</?B>|</?U>|</img>|<img src=\"file:///opt/parloo/Emoticons/"
                       "ref[0-9]+\\.(png|gif)\">)$"));
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QString t = it.next().captured(0);
        EXPECT_TRUE(allowed.match(t).hasMatch()) << t.toStdString() << " in " << text.toStdString();
    }
    // The fragment decodes entities, so "&lt;" reads as "<"; trimmed drops the blank after the
    // run.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(text).toPlainText().trimmed(),
              QString::fromUtf8(GetParam().seen))
        << text.toStdString();
}

// Entity-written input such as "&lt;img" or "&#60;a" is shown decoded, as text, never as a tag. In
// "*<b>*" the stars do become a <B> run, but around the literal text "<b>". A text that only looks
// like a picture path stays text next to the real picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileText,
    ::testing::Values(
        HostileCase{"a<b", "a<b"},
        HostileCase{"<img src=\"http://evil.example/x.png\">", "<img src=\"http://evil.example/x.png\">"},
        HostileCase{"<B>not bold</B><U>nor this</U><P ALIGN=\"LEFT\">", "<B>not bold</B><U>nor this</U><P ALIGN=\"LEFT\">"},
        HostileCase{"&lt;img src=x onerror=alert(1)&gt;", "<img src=x onerror=alert(1)>"},
        HostileCase{"&#60;a href=x&#62;link&#60;/a&#62;", "<a href=x>link</a>"},
        HostileCase{"<a href=\"file:///etc/passwd\">x</a>", "<a href=\"file:///etc/passwd\">x</a>"},
        HostileCase{"<script>alert(1)</script>", "<script>alert(1)</script>"},
        HostileCase{"prlfbemcbrp_uniquestr/ref1.png :) ", "prlfbemcbrp_uniquestr/ref1.png \uFFFC"},
        HostileCase{"\"><img src=file:///etc/x>", "\"><img src=file:///etc/x>"},
        HostileCase{"<3 <3 *<b>*", "\uFFFC \uFFFC <b>"},
        HostileCase{"<!-- x --> <style>body{}</style>", "<!-- x --> <style>body{}</style>"},
        HostileCase{"<iframe src=\"http://evil.example\"></iframe>", "<iframe src=\"http://evil.example\"></iframe>"}));

TEST_F(Rendering, BuddyTextLessThanShowsAsText)
{
    Receive(QStringLiteral("a<b"));
    // A lone "<" in buddy text is written as &lt; inside the <prev> run.
    EXPECT_TRUE(LastText().contains(QStringLiteral("<prev>a&lt;b</prev> ")));
}

TEST_F(Rendering, SenderNameIsText)
{
    // The sender name is escaped too, so markup in a name shows as text in the title.
    Renderer().AppendMessage(m_display, kBuddy, QStringLiteral("<img src=x>Eve"),
                             QStringLiteral("hi"), QString(), false, false);
    EXPECT_FALSE(m_display.GetDisplayBody().contains(QStringLiteral("<img")));
    EXPECT_TRUE(m_display.GetDisplayBody().contains(QStringLiteral("&lt;img src=x&gt;Eve:")));
}

TEST_F(Rendering, SendFailureNotice)
{
    Receive(QStringLiteral("before"));
    const QString body = m_display.GetDisplayBody();
    // The notice uses kSendFailureHead instead of kDisplayHead and shows in red. The name and the
    // message are escaped, and the message keeps its stars, with no markup conversion.
    Renderer().AppendSendFailure(m_display, QStringLiteral("Bob <i>"), QStringLiteral(" *a<b* "));
    EXPECT_EQ(m_display.Html(),
              QString(kSendFailureHead) + body +
                  QStringLiteral("<bold><font size=\"+1\" color=\"red\">Bob &lt;i&gt; is no "
                                 "longer online. Following message \" *a&lt;b* \" has not been "
                                 "sent.</font></bold><br />") +
                  QString(kDisplayTail));
    // The log still holds only the line of the "before" message.
    EXPECT_EQ(SplitLogLines(LogText()).size(), 1);  // the notice is never logged
    EXPECT_EQ(m_display.Scrolls(), 2);
}

TEST_F(Rendering, EmptyDisplayStartsTheDocument)
{
    // An empty write still creates a document, with an empty body, and the next append wraps it in
    // the standard head and tail.
    m_display.WriteDisplay(QString());
    EXPECT_TRUE(m_display.HasDocument());
    EXPECT_TRUE(m_display.GetDisplayBody().isEmpty());
    Receive(QStringLiteral("a"));
    EXPECT_TRUE(m_display.Html().startsWith(QString(kDisplayHead)));
    EXPECT_TRUE(m_display.Html().endsWith(QString(kDisplayTail)));
}

TEST(DisplayDocument, WrittenDocumentKeepsItsBodyAsGiven)
{
    MemoryDisplay display;
    // The body between <BODY ...> and </Body> is kept as written, newline included, with the tag
    // names matched in any case.
    display.WriteDisplay(
        QStringLiteral("<html><HEAD></HEAD><BODY class=x><p>a</p>\n</Body></html>"));
    EXPECT_EQ(display.GetDisplayBody(), QStringLiteral("<p>a</p>\n"));
    // Appending adds after the kept body and writes the given head and tail around the whole.
    display.AppendDisplay(kDisplayHead, QStringLiteral("<b>n</b>"), kDisplayTail);
    EXPECT_EQ(display.Html(),
              QString(kDisplayHead) + QStringLiteral("<p>a</p>\n<b>n</b>") + QString(kDisplayTail));
}

// A conversation of many thousand messages: the display holds its last kDisplayKeptMessages
// to kDisplayKeptMessages + DisplayTrimStep, whole blocks, the newest last.
TEST(DisplayDocument, KeepsTheLastMessagesOnly)
{
    MemoryDisplay display;
    // The initial "first" body must be gone by the end, so trimming drops whatever came before the
    // appended blocks.
    display.WriteDisplay(QString(kDisplayHead) + QStringLiteral("<p>first</p>") +
                         QString(kDisplayTail));
    const int count = 3 * kDisplayKeptMessages;
    for (int i = 0; i < count; ++i)
        display.AppendDisplay(kDisplayHead, QStringLiteral("<b>n</b> %1<br />").arg(i),
                              kDisplayTail);
    const QString body = display.GetDisplayBody();
    const qsizetype held = body.count(QStringLiteral("<b>n</b>"));
    EXPECT_GE(held, kDisplayKeptMessages);
    EXPECT_LE(held, kDisplayKeptMessages + DisplayTrimStep(kDisplayKeptMessages));
    // The oldest block held is number count - held, so trimming drops whole blocks from the front
    // and keeps the rest in order.
    EXPECT_TRUE(body.startsWith(QStringLiteral("<b>n</b> %1<br />").arg(count - held))) << held;
    EXPECT_TRUE(body.endsWith(QStringLiteral("<b>n</b> %1<br />").arg(count - 1)));
    EXPECT_FALSE(body.contains(QStringLiteral("first")));
    EXPECT_TRUE(display.Html().startsWith(QString(kDisplayHead)));
}

TEST(EmoticonPictures, OnlyTheTablesPicturesInTheFolder)
{
    const QString folder = QStringLiteral("file:///opt/parloo/Emoticons");
    // Only names from the table with their own extension pass: ref1.gif fails, as do a "/../"
    // path, a file outside the folder, and an http URL.
    EXPECT_TRUE(IsEmoticonPicture(QUrl(folder + QStringLiteral("/ref1.png")), folder));
    EXPECT_TRUE(IsEmoticonPicture(QUrl(folder + QStringLiteral("/ref20.gif")), folder));
    EXPECT_FALSE(IsEmoticonPicture(QUrl(folder + QStringLiteral("/ref1.gif")), folder));
    EXPECT_FALSE(IsEmoticonPicture(QUrl(folder + QStringLiteral("/../ref1.png")), folder));
    EXPECT_FALSE(IsEmoticonPicture(QUrl(QStringLiteral("file:///etc/passwd")), folder));
    EXPECT_FALSE(IsEmoticonPicture(QUrl(QStringLiteral("http://x/Emoticons/ref1.png")), folder));
}

TEST(FormatText, FillsPlaceHoldersInOrderOnce)
{
    // Each %s is filled once, left to right: the first argument "%s" is not filled again, and a
    // '%' without an s after it stays as is.
    EXPECT_EQ(FormatText(QStringLiteral("%s and %s"), {QStringLiteral("%s"), QStringLiteral("b")}),
              QStringLiteral("%s and b"));
    EXPECT_EQ(FormatText(QStringLiteral("100% %s"), {QStringLiteral("x")}),
              QStringLiteral("100% x"));
}

}  // namespace
