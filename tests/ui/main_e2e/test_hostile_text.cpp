// Names, status lines and notices from outside shown by every window of the program: each shows
// the text exactly as it came, and none reads it as markup (which would load a local file or a
// "data:" picture on the interface thread).
#include "ProgramFixture.h"

#include "app/ProductWindows.h"
#include "conversation/Emoticons.h"
#include "platform/SpecialFolders.h"
#include "session/Scraping.h"
#include "ui/common/TNotifyDlg.h"
#include "ui/conversation/ChatLogViewer.h"
#include "ui/conversation/StandardPrompts.h"
#include "ui/main/TGroupEditDlg.h"
#include "ui/main/TmsgDlg.h"

#include <QBuffer>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

namespace parloo::test {
namespace {

struct HostileText {
    const char *what;
    QString text;
};

std::vector<HostileText> HostileTexts()
{
    return {
        {"a local file", QStringLiteral("<img src=/dev/zero>")},
        {"a data picture", QStringLiteral("<img src=\"data:image/png;base64,iVBORw0KGgo=\" "
                                          "width=99999 height=99999>")},
        {"markup after an escape was decoded",
         UnescapeUnicode(QStringLiteral("\\u003cb\\u003eBold\\u003c/b\\u003e Bob"))},
        {"a table and a link",
         QStringLiteral("<table><tr><td>x</td></tr></table><a href=\"file:///etc\">y</a>")},
        {"shortcut and title marks", QStringLiteral("Tom & Jerry [*] &x")},
        {"bidirectional controls", QStringLiteral("\u202Egnp.exe\u202C Eve \u2067x\u2069")},
        {"a long name", QString(64 * 1024, QLatin1Char('w')) + QStringLiteral("<i>end</i>")},
    };
}

// What the person sees of a text given to a widget with the given format.
QString Shown(const QString &text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

QString ShownLabel(const QLabel *label) { return Shown(label->text(), label->textFormat()); }

// A tool tip is rich text when it looks like markup (QToolTip's own rule).
QString ShownToolTip(const QString &tip) { return Shown(tip, Qt::AutoText); }

// A tab shows "&x" as an underlined x and "&&" as "&".
QString ShownTabText(const QString &text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text.at(i);
    }
    return shown;
}

// The title the window system gets (Qt removes a single "[*]").
QString ShownTitle(QWidget *w)
{
    w->winId();
    return w->windowHandle() ? w->windowHandle()->title() : QString();
}

// Runs `open`, which shows a modal message box, and returns the box's shown text.
QString ShownInMessageBox(const std::function<void()> &open)
{
    QString shown;
    bool seen = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        shown = Shown(box->text(), box->textFormat());
        box->done(QMessageBox::No);
    });
    timer.start();
    open();
    timer.stop();
    return seen ? shown : QStringLiteral("(no box)");
}

}  // namespace

class HostileTextE2E : public ProgramE2E {};

TEST_F(HostileTextE2E, EveryWindowShowsServiceTextAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString id = QStringLiteral("100000123");
    for (const HostileText &row : HostileTexts()) {
        SCOPED_TRACE(row.what);
        const QString &name = row.text;

        // The main window's name label, progress caption and sign-in error.
        form().Label1->setText(name);
        EXPECT_EQ(ShownLabel(form().Label1), name);
        form().ShowSignInError(name);
        EXPECT_EQ(ShownLabel(form().lblLoginError), name);
        form().Panel1->setCaption(name);
        EXPECT_EQ(ShownLabel(form().Panel1->captionLabel()), name);

        // The presence pop-up and its tool tip (the account's first name).
        auto *popup = new TNotifyDlg(program->alerts().stack(), name, id, true, name, {});
        EXPECT_TRUE(ShownLabel(popup->Label1).startsWith(name.left(19)));
        EXPECT_EQ(ShownToolTip(popup->Label1->toolTip()), name);
        popup->close();
        QApplication::processEvents();

        // The conversation page: its tab, the window title, the status line and the status bar.
        TConversationPage *page = chat().OpenConversationForUser(id, name);
        ASSERT_NE(page, nullptr);
        const int index = chat().PageControl1->indexOf(page);
        EXPECT_EQ(ShownTabText(chat().PageControl1->tabText(index)), name);
        EXPECT_EQ(chat().PageCaption(page), name);
        EXPECT_EQ(ShownTitle(&chat()), QStringLiteral("Parloo for Facebook - ") + name);
        EXPECT_TRUE(ShownLabel(page->lblStatus).startsWith(name));
        chat().SetStatusText(name);
        // The status line is drawn at most a few times a second.
        const QList<QLabel *> status = chat().findChild<QStatusBar *>()->findChildren<QLabel *>();
        ASSERT_FALSE(status.isEmpty());
        EXPECT_TRUE(WaitUi(
            [&] {
                for (QLabel *l : status)
                    if (ShownLabel(l) != name)
                        return false;
                return true;
            },
            3000));

        // The chat log window's title.
        chat().ChatLogViewer()->ShowLog(m_dir.filePath(QStringLiteral("none.htm")), name);
        EXPECT_EQ(ShownTitle(chat().ChatLogViewer()), name);
        chat().ChatLogViewer()->hide();

        // The conversation window's questions and notices, and the program's own boxes.
        StandardPrompts standard;
        EXPECT_EQ(ShownInMessageBox([&] { standard.Inform(&chat(), name); }), name);
        EXPECT_EQ(ShownInMessageBox([&] { standard.AskYesNo(&chat(), name); }), name);
        QtMessageBoxes own;
        EXPECT_EQ(ShownInMessageBox([&] { own.inform(QStringLiteral("Parloo"), name); }), name);

        // The composer's recipient line.
        program->composer().Label1->setText(name);
        EXPECT_EQ(ShownLabel(program->composer().Label1), name);

        // The update notice and the about box show the product site's texts as they are.
        TReQuireUpdateMSG notice(product().whatsNew());
        notice.lbContent->setText(name);
        EXPECT_EQ(ShownLabel(notice.lbContent), name);
        TAboutBox about;
        about.Version->setText(name);
        EXPECT_EQ(ShownLabel(about.Version), name);

        page->SpeedButton1->click();
        QApplication::processEvents();
    }
}

// The HTML display (conversation pages, chat logs, announcements) shows the emoticons beside the
// program and nothing else: every other picture is an empty placeholder, never something Qt
// would read itself (a file, a device, a "data:" picture of any size).
TEST_F(HostileTextE2E, DisplaysLoadOnlyTheEmoticons)
{
    TConversationDisplay display;
    const QString emoticons = EmoticonFolderUrl(ProgramFolder());
    display.SetPictureFolderUrl(emoticons);
    QImage real(8, 8, QImage::Format_RGB32);
    real.fill(Qt::red);
    const QString elsewhere = m_dir.filePath(QStringLiteral("secret.png"));
    ASSERT_TRUE(real.save(elsewhere));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        real.save(&buffer, "PNG");
    }
    for (const QUrl &address :
         {QUrl::fromLocalFile(elsewhere), QUrl(elsewhere),
          QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())),
          QUrl(emoticons + QStringLiteral("/../../secret.png"))}) {
        SCOPED_TRACE(address.toString().toStdString());
        const QVariant answer = display.document()->resource(QTextDocument::ImageResource, address);
        ASSERT_EQ(answer.typeId(), QMetaType::QImage);
        EXPECT_EQ(answer.value<QImage>().size(), QSize(1, 1));
    }
}

}  // namespace parloo::test
