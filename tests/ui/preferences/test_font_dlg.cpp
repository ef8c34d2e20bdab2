// The font dialog: filled from a text style, the size box, the colour swatch, the style group,
// the sample, the changed flag, and the preferences' font buttons.
#include "PreferencesFixture.h"

#include "ui/common/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace parloo;
using namespace parloo::test;

TEST_F(PreferencesTest, FontDialogShowsAndReturnsTheStyle)
{
    // Fields are name, colour, size, bold and italic. The true passed to Prepare shows the style
    // group, and the full height checked below depends on it.
    const TFontType style{QStringLiteral("Serif"), 0x00336699, 14, true, false};
    fontDlg->Prepare(style, true);
    // Filling the controls from a style does not count as a user change.
    EXPECT_FALSE(fontDlg->Changed);
    EXPECT_EQ(fontDlg->ComboBox1->currentText(), QStringLiteral("Serif"));
    EXPECT_EQ(fontDlg->ComboBox2->currentText(), QStringLiteral("14"));
    // 0x00BBGGRR: red 0x99, green 0x66, blue 0x33.
    EXPECT_EQ(fontDlg->Shape1->color(), QColor(0x99, 0x66, 0x33));
    EXPECT_TRUE(fontDlg->chkBold->isChecked());
    EXPECT_FALSE(fontDlg->chkItalic->isChecked());
    EXPECT_EQ(fontDlg->RichEdit1->toPlainText(), QStringLiteral("AaBbYyZz"));
    EXPECT_TRUE(fontDlg->RichEdit1->isReadOnly());
    EXPECT_TRUE(fontDlg->ComboBox1->isEditable());
    EXPECT_GT(fontDlg->ComboBox1->count(), 0);
    EXPECT_EQ(fontDlg->ComboBox2->count(), 16);
    EXPECT_EQ(fontDlg->height(), TFontDlg::kFullHeight);

    TFontType out;
    // Reads the controls back into out, so this round trip shows every field is both shown and
    // returned.
    fontDlg->Result(out);
    EXPECT_EQ(out.FontName, style.FontName);
    EXPECT_EQ(out.Color, style.Color);
    EXPECT_EQ(out.Size, style.Size);
    EXPECT_EQ(out.Bold, style.Bold);
    EXPECT_EQ(out.Italic, style.Italic);

    // Each change sets the flag and shows in the sample.
    struct Row {
        const char *what;
        std::function<void()> edit;
    };
    const Row rows[] = {
        {"name", [&] { fontDlg->ComboBox1->setCurrentText(QStringLiteral("Sans")); }},
        {"size", [&] { fontDlg->ComboBox2->setCurrentText(QStringLiteral("20")); }},
        {"bold", [&] { fontDlg->chkBold->setChecked(false); }},
        {"italic", [&] { fontDlg->chkItalic->setChecked(true); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Preparing again before each edit resets Changed, so each edit must set the flag on its
        // own.
        fontDlg->Prepare(style, true);
        r.edit();
        EXPECT_TRUE(fontDlg->Changed);
    }
    // Starts from the last Prepare plus the italic edit, then sets the size too, so the sample
    // should show both.
    fontDlg->ComboBox2->setCurrentText(QStringLiteral("20"));
    fontDlg->chkItalic->setChecked(true);
    // The sample's font is read from the character format of the first fragment of its first
    // block.
    const QFont sample =
        fontDlg->RichEdit1->document()->begin().begin().fragment().charFormat().font();
    EXPECT_EQ(sample.pointSize(), 20);
    EXPECT_TRUE(sample.italic());

    // A size that is not a number gives 10.
    fontDlg->ComboBox2->setCurrentText(QString());
    fontDlg->Result(out);
    EXPECT_EQ(out.Size, 10);
}

TEST_F(PreferencesTest, FontSizeBoxTakesDigitsOnly)
{
    // Prepared without the style group, as the message-font buttons do.
    fontDlg->Prepare(Options.SendFont, false);
    fontDlg->show();
    QLineEdit *edit = fontDlg->ComboBox2->lineEdit();
    edit->clear();
    // The non-digits are refused as they are typed, so "1x2.4" leaves "124".
    QTest::keyClicks(edit, QStringLiteral("1x2.4"));
    EXPECT_EQ(edit->text(), QStringLiteral("124"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("124"));
}

TEST_F(PreferencesTest, ColourSwatchOpensTheChooserAndOnlyAnotherColourCounts)
{
    // In the 0x00BBGGRR layout, 0x000000FF is pure red.
    fontDlg->Prepare(TFontType{QStringLiteral("Serif"), 0x000000FF, 10, false, false}, true);
    fontDlg->show();
    prompts.color = QColor(Qt::red);  // the colour it has
    QTest::mouseClick(fontDlg->Shape1, Qt::LeftButton);
    EXPECT_EQ(prompts.colorAsked, 1);
    // Choosing the colour the swatch already shows leaves Changed unset.
    EXPECT_FALSE(fontDlg->Changed);
    prompts.color = QColor(0, 0, 255);
    QTest::mouseClick(fontDlg->Shape1, Qt::LeftButton);
    EXPECT_TRUE(fontDlg->Changed);
    TFontType out;
    fontDlg->Result(out);
    // Blue (0, 0, 255) stored as 0x00BBGGRR is 0x00FF0000.
    EXPECT_EQ(out.Color, 0x00FF0000);
    // From the keyboard: Tab reaches it after the size, Space opens the chooser, and on the
    // accessibility bus it is a button named, with a mnemonic.
    fontDlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fontDlg.get()));
    fontDlg->ComboBox2->lineEdit()->setFocus();
    QTest::keyClick(fontDlg->ComboBox2->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fontDlg->Shape1);
    QTest::keyClick(fontDlg->Shape1, Qt::Key_Space);
    // Two clicks and this Space make three requests.
    EXPECT_EQ(prompts.colorAsked, 3);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(fontDlg->Shape1)->role(), QAccessible::Button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(fontDlg->Shape1)->text(QAccessible::Name),
              QStringLiteral("Colour"));
    EXPECT_EQ(fontDlg->Shape1->shortcut(), QKeySequence(QStringLiteral("Alt+L")));
}

TEST_F(PreferencesTest, FontCancelAsksOnlyAfterAChange)
{
    fontDlg->Prepare(Options.SendFont, false);
    // open() shows the dialog without blocking, so the test can go on to click its buttons.
    fontDlg->open();
    QTest::mouseClick(fontDlg->CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(fontDlg->isVisible());
    // With no change made, Cancel closes at once and asks nothing.
    EXPECT_TRUE(boxes.asked.isEmpty());

    fontDlg->Prepare(Options.SendFont, false);
    fontDlg->open();
    fontDlg->ComboBox2->setCurrentText(QStringLiteral("30"));
    // With the size edited, Cancel asks, and a No keeps the dialog open.
    boxes.yes = false;
    QTest::mouseClick(fontDlg->CancelBtn, Qt::LeftButton);
    EXPECT_TRUE(fontDlg->isVisible());
    EXPECT_EQ(boxes.asked, QStringList{DisplayLines(UiText("msgCancel"))});
    boxes.yes = true;
    QTest::mouseClick(fontDlg->CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(fontDlg->isVisible());
}

TEST_F(PreferencesTest, FontButtonsChangeTheStyleAtOnceEvenWhenThePreferencesAreCancelled)
{
    const struct {
        const char *button;
        TFontType TOption::*font;
        bool withStyle;
    } rows[] = {{"lbSendMessage", &TOption::SendFont, false},
                {"lbRcvMessage", &TOption::RcvFont, false},
                {"lbSendTitle", &TOption::SendTitleFont, true},
                {"lbRcvTitle", &TOption::RcvTitleFont, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.button);
        Options = TOption{};
        (Options.*r.font).Bold = (Options.*r.font).Italic = true;
        open();
        QTest::mouseClick(dlg->findChild<QPushButton *>(QLatin1String(r.button)), Qt::LeftButton);
        ASSERT_TRUE(fontDlg->isVisible());
        EXPECT_EQ(fontDlg->gbStyle->isVisibleTo(fontDlg.get()), r.withStyle);
        EXPECT_EQ(fontDlg->chkBold->isChecked(), r.withStyle);
        // Without the style group the dialog is shorter than kFullHeight.
        EXPECT_EQ(fontDlg->height() < TFontDlg::kFullHeight, !r.withStyle);
        fontDlg->ComboBox1->setCurrentText(QStringLiteral("Courier"));
        fontDlg->ComboBox2->setCurrentText(QStringLiteral("16"));
        fontDlg->chkBold->setChecked(false);
        QTest::mouseClick(fontDlg->OKBtn, Qt::LeftButton);
        EXPECT_FALSE(fontDlg->isVisible());
        EXPECT_EQ((Options.*r.font).FontName, QStringLiteral("Courier"));
        EXPECT_EQ((Options.*r.font).Size, 16);
        // The message fonts keep their style; the title fonts take the boxes.
        EXPECT_EQ((Options.*r.font).Bold, !r.withStyle);
        // A font edit goes straight into Options without marking the preferences changed, which is
        // why the reject below does not undo it.
        EXPECT_FALSE(dlg->Changed);
        dlg->reject();
        EXPECT_EQ((Options.*r.font).FontName, QStringLiteral("Courier"));
    }
    // A cancelled font dialog changes nothing.
    const TFontType before = Options.SendTitleFont;
    open();
    QTest::mouseClick(dlg->lbSendTitle, Qt::LeftButton);
    fontDlg->ComboBox1->setCurrentText(QStringLiteral("Fantasy"));
    QTest::mouseClick(fontDlg->CancelBtn, Qt::LeftButton);
    EXPECT_EQ(Options.SendTitleFont.FontName, before.FontName);
}
