// The parts of the conversation window on their own: the display widget, the input, the
// picker and the log viewer.
#include "ChatFixture.h"

#include "conversation/ChatLog.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/EmoticonPicker.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolButton>

namespace parloo::test {

TEST(ConversationDisplay, OnlyWebLinksLeaveTheProgram)
{
    TConversationDisplay display;
    QList<QUrl> opened;
    display.SetUrlOpener([&](const QUrl &u) { opened << u; });
    const char *rows[][2] = {
        {"http://example.com/a", "1"}, {"https://example.com/", "1"}, {"HTTPS://example.com/", "1"},
        {"file:///etc/passwd", "0"},   {"javascript:alert(1)", "0"},  {"ftp://example.com/", "0"},
        {"http:///nohost", "0"},       {"mailto:a@b.c", "0"},
    };
    for (const auto &row : rows) {
        opened.clear();
        Q_EMIT display.anchorClicked(QUrl(QString::fromLatin1(row[0])));
        EXPECT_EQ(opened.size(), row[1][0] == '1' ? 1 : 0) << row[0];
    }
}

TEST(ConversationDisplay, AppendingKeepsTheSourceAndTheView)
{
    TConversationDisplay display;
    display.WriteDisplay(QString());
    EXPECT_TRUE(display.HasDocument());
    EXPECT_TRUE(display.GetDisplayBody().isEmpty());
    display.AppendDisplay(kDisplayHead, QStringLiteral("<b>first</b><br />"), kDisplayTail);
    display.AppendDisplay(kDisplayHead, QStringLiteral("second &lt;x&gt;<br />"), kDisplayTail);
    EXPECT_EQ(display.GetDisplayBody(), QStringLiteral("<b>first</b><br />second &lt;x&gt;<br />"));
    EXPECT_EQ(display.Source(),
              QString(kDisplayHead) + display.GetDisplayBody() + QString(kDisplayTail));
    EXPECT_TRUE(display.toPlainText().contains(QStringLiteral("first")));
    EXPECT_TRUE(display.toPlainText().contains(QStringLiteral("second <x>")));

    display.WriteDisplay(QString());
    EXPECT_TRUE(display.GetDisplayBody().isEmpty());
    EXPECT_TRUE(display.toPlainText().trimmed().isEmpty());
}

// Appended blocks are laid out one message at a time; what the page shows must not depend on
// how the conversation arrived: the same lines, pictures and height as the whole document
// written at once.
TEST(ConversationDisplay, AppendedConversationLooksLikeTheWholeDocument)
{
    const QString picture = QStringLiteral("<img src=\"file:///e/ref1.png\"></img>");
    const QString title =
        QStringLiteral("<font size=\"2\" color=\"#000000\"><B>Bob (1:05 pm):</B><br /></font>");
    const struct {
        const char *name;
        QStringList blocks;
    } rows[] = {
        {"messages",
         {title + QStringLiteral("<font color=\"#0000FF\"><prev>one</prev> <br /></font>"),
          title + QStringLiteral("<font color=\"#0000FF\"><prev>two</prev> <br /></font>"),
          title + QStringLiteral("<font color=\"#0000FF\"><prev>three</prev> <br /></font>")}},
        {"pictures",
         {title + QStringLiteral("<font><prev>a </prev>") + picture +
              QStringLiteral("<prev> b</prev><br /></font>"),
          title + picture + picture + QStringLiteral("<br />")}},
        {"own paragraphs",
         {title + QStringLiteral("<P ALIGN=\"RIGHT\">right</P>x<br />"),
          QStringLiteral("after<br />"),
          title + QStringLiteral("<P ALIGN=\"CENTER\">mid<br />more</P><br />")}},
        {"no final break",
         {QStringLiteral("one"), QStringLiteral("+same line"), QStringLiteral("<br />next")}},
        {"send failure",
         {title + QStringLiteral("x<br />"),
          QStringLiteral("<bold><font size=\"+1\" color=\"red\">failed</font></bold><br />"),
          title + QStringLiteral("y<br />")}},
        {"a table",
         {QStringLiteral("a<br />"), QStringLiteral("<table><tr><td>c</td></tr></table>"),
          QStringLiteral("b<br />")}},
    };
    for (const auto &row : rows) {
        TConversationDisplay appended;
        TConversationDisplay whole;
        for (TConversationDisplay *d : {&appended, &whole})
            d->resize(300, 200);
        appended.WriteDisplay(QString());
        for (const QString &block : row.blocks)
            appended.AppendDisplay(kDisplayHead, block, kDisplayTail);
        appended.ShowPendingNow();
        whole.WriteDisplay(QString(kDisplayHead) + row.blocks.join(QString()) +
                           QString(kDisplayTail));

        EXPECT_EQ(appended.Source(), whole.Source()) << row.name;
        EXPECT_EQ(appended.toPlainText(), whole.toPlainText()) << row.name;
        EXPECT_EQ(appended.document()->size(), whole.document()->size()) << row.name;
    }
}

// A conversation display holds its last messages only, and the view drops the same oldest
// ones as the source, however many were laid out at once: what is shown is what a document of
// the kept messages, written whole, would show.
TEST(ConversationDisplay, KeepsItsLastMessagesInTheSourceAndTheView)
{
    const int kept = 10;
    const int step = DisplayTrimStep(kept);
    for (const int layoutEvery : {1, 3, 25}) {
        SCOPED_TRACE(layoutEvery);
        TConversationDisplay display;
        display.SetKeptMessages(kept);
        display.WriteDisplay(QString());
        QStringList blocks;
        int held = 0;  // how many the bound leaves, counted as it is described
        for (int i = 0; i < 40; ++i) {
            blocks << (i % 2 ? QStringLiteral("<b>Bob:</b><br /><prev>m%1</prev> <br />").arg(i)
                             : QStringLiteral("m%1 on the same line ").arg(i));
            display.AppendDisplay(kDisplayHead, blocks.last(), kDisplayTail);
            if (++held > kept + step)
                held -= step;
            if ((i + 1) % layoutEvery == 0)
                display.ShowPendingNow();
        }
        display.ShowPendingNow();
        ASSERT_GE(held, kept);
        const QString last = blocks.mid(blocks.size() - held).join(QString());
        EXPECT_EQ(display.GetDisplayBody(), last);
        TConversationDisplay whole;
        whole.WriteDisplay(QString(kDisplayHead) + last + QString(kDisplayTail));
        EXPECT_EQ(display.toPlainText(), whole.toPlainText());
        EXPECT_FALSE(display.document()->isUndoRedoEnabled());  // no copy of what went
    }
}

// Each picture the HTML importer reads becomes an object of the document that every later
// change looks over; the display keeps none for its emoticons, so a long conversation does not
// slow each new message down.
TEST(ConversationDisplay, EmoticonsLeaveNoObjectsInTheDocument)
{
    TConversationDisplay display;
    display.WriteDisplay(QString(kDisplayHead) + QStringLiteral("Bob:<br />hi<br />") +
                         QString(kDisplayTail));
    for (int i = 0; i < 5; ++i) {
        display.AppendDisplay(
            kDisplayHead,
            QStringLiteral("Bob:<br /><prev>hi</prev><img src=\"file:///e/ref1.png\"></img><br />"),
            kDisplayTail);
        display.ShowPendingNow();
    }
    EXPECT_EQ(display.toPlainText().count(QChar::ObjectReplacementCharacter), 5);
    EXPECT_GE(display.document()->blockCount(),
              5);  // messages after the first in blocks of their own
    EXPECT_TRUE(display.document()->rootFrame()->childFrames().isEmpty());
}

TEST(ConversationDisplay, LoadsNoPicturesButTheEmoticons)
{
    struct Probe : TConversationDisplay {
        using TConversationDisplay::loadResource;
    } display;
    const QString folder =
        EmoticonFolderUrl(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    display.SetPictureFolderUrl(folder);
    // Anything else gets an empty placeholder: a null answer would let the document read the
    // address itself.
    for (const char *address : {"file:///etc/hostname", "http://127.0.0.1:1/x.png", "/dev/zero"}) {
        const QVariant answer =
            display.loadResource(QTextDocument::ImageResource, QUrl(QLatin1String(address)));
        EXPECT_EQ(answer.value<QImage>().size(), QSize(1, 1)) << address;
    }
}

TEST(ChatInput, HoldsAtMostAThousandCharacters)
{
    struct Probe : TChatInput {
        using TChatInput::insertFromMimeData;
    } input;
    input.setPlainText(QString(999, QLatin1Char('a')));
    input.moveCursor(QTextCursor::End);
    QTest::keyClicks(&input, QStringLiteral("bcd"));
    EXPECT_EQ(input.toPlainText().size(), TChatInput::MaxLength);
    QMimeData mime;
    mime.setText(QStringLiteral("pasted"));
    input.selectAll();
    input.insertFromMimeData(&mime);
    EXPECT_EQ(input.toPlainText(), QStringLiteral("pasted"));
}

TEST(EmoticonPicker, HidesWhenItLosesActivation)
{
    QWidget target;
    Tfrmemot picker(&target);
    EXPECT_EQ(picker.size(), QSize(235, 97));
    picker.show();
    ASSERT_TRUE(picker.isVisible());
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&picker, &deactivate);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_TRUE(picker.PendingEmoticon().isEmpty()) << "nothing chosen";
}

TEST(ChatLogViewer, ShowsTheNamedLogAndKeepsItOnReactivation)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("100200.htm"));
    ChatLogWriter writer;
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("<font>Bob: one<br /></font>")));
    TchatlogDlg viewer;
    viewer.ShowLog(path, QStringLiteral("Bob 's chat history"));
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Bob 's chat history"));
    EXPECT_TRUE(viewer.WebBrowser1->GetDisplayBody().contains(QStringLiteral("Bob: one")));
    ASSERT_TRUE(writer.AppendLogLine(path, QStringLiteral("<font>Bob: two<br /></font>")));
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&viewer, &activate);
    EXPECT_FALSE(viewer.WebBrowser1->GetDisplayBody().contains(QStringLiteral("two")))
        << "tag 0: no reload";

    viewer.ShowLog(dir.filePath(QStringLiteral("missing.htm")), QStringLiteral("x"));
    EXPECT_TRUE(viewer.WebBrowser1->GetDisplayBody().isEmpty());
}

TEST(ChatLogViewer, EscapeClosesTheWindow)
{
    TchatlogDlg viewer;
    viewer.ShowLog(QStringLiteral("/nonexistent/none.htm"), QStringLiteral("x"));
    viewer.show();
    ASSERT_TRUE(viewer.isVisible());
    QTest::keyClick(viewer.WebBrowser1, Qt::Key_Escape);  // the text, where the focus is
    EXPECT_FALSE(viewer.isVisible());
}

// A long log opens on its last page, at its end, without reading the rest; scrolling to the top
// brings the page before above what is shown, which stays in view, until the log's first line.
TEST(ChatLogViewer, ReadsALongLogAPageAtATimeFromItsEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("100200.htm"));
    const int total = 2 * kLogPageLines + 50;
    QStringList lines;
    for (int i = 0; i < total; ++i)
        lines << QStringLiteral("<font>Bob: line %1<br /></font>").arg(i);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeLogLines(lines));
    }
    const auto shown = [](const TchatlogDlg &v) {
        return v.WebBrowser1->GetDisplayBody().count(QStringLiteral("Bob: line "));
    };
    const auto has = [](const TchatlogDlg &v, int line) {
        return v.WebBrowser1->GetDisplayBody().contains(
            QStringLiteral("Bob: line %1<br").arg(line));
    };
    TchatlogDlg viewer;
    viewer.ShowLog(path, QStringLiteral("Bob 's chat history"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_EQ(shown(viewer), kLogPageLines);
    EXPECT_TRUE(has(viewer, total - 1));
    EXPECT_FALSE(has(viewer, total - kLogPageLines - 1));
    QScrollBar *bar = viewer.WebBrowser1->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "opens at the end";

    for (const int expected : {2 * kLogPageLines, total}) {
        const int before = shown(viewer);
        bar->setValue(bar->minimum());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(viewer) != before; }, 5000));
        EXPECT_EQ(shown(viewer), expected);
        EXPECT_GT(bar->value(), bar->minimum()) << "what was shown stays in view";
    }
    EXPECT_TRUE(has(viewer, 0));
    bar->setValue(bar->minimum());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(viewer), total) << "nothing before the first line";
}

}  // namespace parloo::test
