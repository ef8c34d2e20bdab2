/*
 * Implements the font dialog and its colour swatch. Prepare fills the controls from a TFontType
 * while change tracking is suspended. User edits then mark the dialog changed and redraw the
 * sample, and Result writes the controls back. TFontType keeps colours as Windows 0x00BBGGRR
 * integers, converted on the way in and out. Cancelling after a change asks for confirmation, and
 * ApplyLanguage sets captions through the shared dialog-caption helpers.
 */
#include "ui/preferences/TFontDlg.h"

#include "ui/common/CommonServices.h"
#include "ui/common/UiText.h"
#include "ui/preferences/DialogCaptions.h"
#include "ui/preferences/PreferencesServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextEdit>
#include <QVBoxLayout>

namespace parloo {

// A button (clicked, Space, a button on the accessibility bus) that shows the colour. Its
// caption is not drawn: it names the button and gives its mnemonic.
ColorSwatch::ColorSwatch(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Fixed to the 40 by 22 hint, so layouts never stretch the swatch.
    setFixedSize(sizeHint());
}

void ColorSwatch::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The whole button is filled with the colour; the caption text is never painted.
    p.fillRect(rect(), m_color);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // The fill covers any focus cue the style would draw, so a frame inset by 3 pixels shows
    // keyboard focus.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

TFontDlg::TFontDlg(MessageBoxes &boxes, PreferencesPrompts &prompts, QWidget *parent)
    : QDialog(parent), m_boxes(boxes), m_prompts(prompts)
{
    setObjectName(QStringLiteral("TFontDlg"));
    setWindowTitle(QStringLiteral("Font"));
    // Sets the object name that the language files and DialogCaptionControls look up, and returns
    // the widget with the type it was given.
    auto named = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->setEditable(true);
    // Editable, so a family name not in the list can still be typed and kept.
    ComboBox1->addItems(QFontDatabase::families());
    ComboBox2 = named(new QComboBox(this), "ComboBox2");
    ComboBox2->setEditable(true);
    // Editable too; typed sizes are held to digits by eventFilter through the filter installed
    // below.
    for (const char *s : {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26",
                          "28", "36", "48", "72"})
        ComboBox2->addItem(QLatin1String(s));
    // Key presses arrive at the combo's line edit, so the filter goes there rather than on the
    // combo.
    ComboBox2->lineEdit()->installEventFilter(this);
    Shape1 = named(new ColorSwatch(this), "Shape1");
    // The ampersand gives the swatch an Alt+L mnemonic, even though the text is never painted.
    Shape1->setText(QStringLiteral("Co&lour"));
    gbStyle = named(new QGroupBox(QStringLiteral("Style"), this), "gbStyle");
    chkBold = named(new QCheckBox(QStringLiteral("Bold"), gbStyle), "chkBold");
    chkItalic = named(new QCheckBox(QStringLiteral("Italic"), gbStyle), "chkItalic");
    RichEdit1 = named(new QTextEdit(this), "RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setFixedHeight(60);
    OKBtn = named(new QPushButton(QStringLiteral("OK"), this), "OKBtn");
    CancelBtn = named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn");
    OKBtn->setDefault(true);

    auto *grid = new QGridLayout;
    grid->addWidget(named(new QLabel(QStringLiteral("Font:"), this), "lbFontName"), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("Size:"), this), "lbFontSize"), 1, 0);
    grid->addWidget(ComboBox2, 1, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("Colour:"), this), "lbFontColor"), 2, 0);
    grid->addWidget(Shape1, 2, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    auto *style = new QHBoxLayout(gbStyle);
    style->addWidget(chkBold);
    style->addWidget(chkItalic);
    style->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(gbStyle);
    top->addWidget(RichEdit1);
    top->addStretch();
    top->addLayout(buttons);
    setFixedWidth(320);

    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { markChanged(); });
    connect(ComboBox2, &QComboBox::currentTextChanged, this, [this] { markChanged(); });
    connect(chkBold, &QCheckBox::toggled, this, [this] { markChanged(); });
    connect(chkItalic, &QCheckBox::toggled, this, [this] { markChanged(); });
    // The chooser answers later through the callback; picking the colour already shown neither
    // marks a change nor redraws.
    connect(Shape1, &ColorSwatch::clicked, this, [this] {
        m_prompts.PickColor(this, Shape1->color(), [this](const QColor &c) {
            if (c == Shape1->color())
                return;
            Shape1->setColor(c);
            markChanged();
        });
    });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel goes through the overridden reject so that it gets the confirmation; OK goes straight
    // to accept.
    connect(CancelBtn, &QPushButton::clicked, this, &TFontDlg::reject);
}

QColor TFontDlg::FromWindowsColor(int32_t value)
{
    // Example: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF; the top byte is ignored.
    const auto v = uint32_t(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

int32_t TFontDlg::ToWindowsColor(const QColor &c)
{
    // The inverse: red 255, green 128, blue 0 gives 0x000080FF; alpha is dropped.
    return int32_t(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
}

void TFontDlg::Prepare(const TFontType &font, bool withStyle)
{
    // Setting the controls below fires their change signals; m_filling makes markChanged ignore
    // them.
    m_filling = true;
    Shape1->setColor(FromWindowsColor(font.Color));
    ComboBox2->setCurrentText(QString::number(font.Size));
    ComboBox1->setCurrentText(font.FontName);
    m_withStyle = withStyle;
    gbStyle->setVisible(withStyle);
    // Without the style group both boxes are unchecked, so the sample shows plain text; Result
    // then leaves Bold and Italic untouched.
    chkBold->setChecked(withStyle && font.Bold);
    chkItalic->setChecked(withStyle && font.Italic);
    const int styleHeight = gbStyle->sizeHint().height();
    // With the group hidden, its hinted height is taken off the full 266 pixels.
    setFixedHeight(withStyle ? kFullHeight : kFullHeight - styleHeight);
    m_filling = false;
    // The flag is cleared after filling, and the sample is drawn once here because markChanged
    // drew nothing while filling.
    Changed = false;
    updateSample();
}

void TFontDlg::Result(TFontType &font) const
{
    font.Color = ToWindowsColor(Shape1->color());
    bool ok = false;
    const int size = ComboBox2->currentText().toInt(&ok);
    // Anything toInt rejects, such as an empty box, gives 10.
    font.Size = ok ? size : 10;
    font.FontName = ComboBox1->currentText();
    if (m_withStyle) {
        font.Bold = chkBold->isChecked();
        font.Italic = chkItalic->isChecked();
    }
}

void TFontDlg::markChanged()
{
    if (m_filling)
        return;
    Changed = true;
    updateSample();
}

void TFontDlg::updateSample()
{
    QFont f(ComboBox1->currentText());
    bool ok = false;
    const int size = ComboBox2->currentText().toInt(&ok);
    // The sample falls back to 10 points for a missing, non-numeric or non-positive size.
    f.setPointSize(ok && size > 0 ? size : 10);
    f.setBold(chkBold->isChecked());
    f.setItalic(chkItalic->isChecked());
    // The edit is cleared first, then font, colour and alignment are set as the current format, so
    // the inserted text takes all of them.
    RichEdit1->clear();
    RichEdit1->setCurrentFont(f);
    RichEdit1->setTextColor(Shape1->color());
    RichEdit1->setAlignment(Qt::AlignCenter);
    RichEdit1->insertPlainText(QStringLiteral("AaBbYyZz"));
}

bool TFontDlg::eventFilter(QObject *watched, QEvent *e)
{
    // The size box takes digits only; Backspace is refused too, as any other key that types.
    if (watched == ComboBox2->lineEdit() && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Returning true swallows the event, so the line edit never sees it.
        if (k->key() == Qt::Key_Backspace)
            return true;
        const QString t = k->text();
        // Only printable text is checked, so arrows, Delete, Tab and shortcuts still pass, while
        // typed characters such as "a" or "." are refused.
        if (!t.isEmpty() && t[0].isPrint()) {
            for (QChar c : t)
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFontDlg::reject()
{
    // With no change the dialog closes at once; with changes it closes only when the user answers
    // yes.
    if (Changed && !m_boxes.askYesNo(UiText("msgNotice"), DisplayLines(UiText("msgCancel"))))
        return;
    QDialog::reject();
}

void TFontDlg::ApplyLanguage(const QString &language)
{
    LanguageDocument doc;
    // Captions are set first, so the label texts read below are already the new ones.
    ApplyCaptions(language, doc, *this);
    // The boxes' text fields are named after the boxes' labels, the sample by a name of its own.
    for (auto [box, label] :
         {std::pair{ComboBox1, "lbFontName"}, std::pair{ComboBox2, "lbFontSize"}})
        if (auto *caption = findChild<QLabel *>(QLatin1String(label))) {
            // The buddy link lets the label's mnemonic focus the box, and the box and its line
            // edit take the label's text as their accessible name.
            caption->setBuddy(box);
            box->setAccessibleName(caption->text());
            box->lineEdit()->setAccessibleName(caption->text());
        }
    RichEdit1->setAccessibleName(UiText("accFontSample"));

    // The title comes from the string table rather than from the caption pass.
    setWindowTitle(UiText("FontCaption"));
}

QList<CaptionTarget::Control> TFontDlg::captionControls() const
{
    // Both caption overrides hand the work to DialogCaptions, so any named child added to this
    // dialog is covered without being listed here.
    return DialogCaptionControls(this);
}

void TFontDlg::setControlCaption(const QString &name, const QString &caption)
{
    // A name with no matching control changes nothing; the found result is not used.
    SetDialogCaption(this, name, caption);
}

}  // namespace parloo
