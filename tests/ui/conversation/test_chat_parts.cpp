// The parts of the conversation window on their own: the display widget, the input, the
// picker and the log viewer.
#include "ChatFixture.h"

#include "conversation/ChatLog.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/EmoticonPicker.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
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

}  // namespace parloo::test
