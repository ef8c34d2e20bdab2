/*
 * Builds one conversation tab page along with the link label and input that sit on it. TLinkLabel
 * restyles itself whenever its enabled state changes, so a disabled link reads as dim text.
 * TChatInput turns Enter into a sendRequested signal. It caps its plain text at MaxLength whether
 * the text comes from typing, Ctrl+Enter or a paste. TConversationPage lays out the top panel, the
 * display, the formatting buttons and the input row, and exposes each control as a public field so
 * the window can connect to it. Each formatting button keeps its on/off state in a dynamic "tag"
 * property, which ButtonTag reads and SetButtonTag writes.
 */
#include "ui/conversation/ConversationPage.h"

#include "ui/common/WidgetCaptions.h"
#include "ui/common/WindowLook.h"

#include "platform/SpecialFolders.h"
#include "ui/conversation/ChatTexts.h"
#include "ui/conversation/ConversationDisplay.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace parloo {

// A null button reads as 0, meaning off. A button that was never tagged also reads 0, because an
// invalid QVariant converts to 0.
int ButtonTag(const QWidget *button) { return button ? button->property("tag").toInt() : 0; }

void SetButtonTag(QWidget *button, int tag)
{
    // A null button is ignored, so callers need not check first.
    if (button)
        button->setProperty("tag", tag);
}

// --- TLinkLabel ---------------------------------------------------------------------------

TLinkLabel::TLinkLabel(const QString &text, QWidget *parent) : LinkLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    // Sets the colour once at construction; changeEvent keeps it current after that.
    UpdateLook();
}

void TLinkLabel::changeEvent(QEvent *e)
{
    // Only a change of enabled state alters the colour. Every event still goes on to the base
    // handler.
    if (e->type() == QEvent::EnabledChange)
        UpdateLook();
    QLabel::changeEvent(e);
}

void TLinkLabel::UpdateLook()
{
    // Blue while enabled and the shared dim-text colour while disabled; each call replaces the
    // label's earlier style sheet.
    setStyleSheet(isEnabled() ? QStringLiteral("color: blue;")
                              : QStringLiteral("color: %1;").arg(kDimText.name()));
}

// --- TChatInput ---------------------------------------------------------------------------

TChatInput::TChatInput(QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("RichEdit1"));
    // Plain text only, so text put in through the base class carries no formatting of its own.
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus instead of inserting a tab character, so the page's tab order can be
    // followed from the input.
    setTabChangesFocus(true);
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    // The document's default font is set too, so text typed after the input has been emptied keeps
    // the 10-point size.
    document()->setDefaultFont(f);
}

void TChatInput::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Enter with any modifier except Ctrl, Shift included, asks for a send. The key is swallowed
    // even while the input is read-only, so Enter never inserts a line break.
    if (enter && !(e->modifiers() & Qt::ControlModifier)) {
        if (!isReadOnly())
            Q_EMIT sendRequested();
        e->accept();
        return;
    }
    if (enter) {
        // Ctrl+Enter: a plain line break in the input.
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        if (toPlainText().size() < MaxLength)
            QTextEdit::keyPressEvent(&plain);
        e->accept();
        return;
    }
    const QString typed = e->text();
    // A key counts as printable when its first character is printable and neither Ctrl nor Alt is
    // held, so shortcuts such as Ctrl+A pass straight through.
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Typing that would pass MaxLength is dropped unless there is a selection, which the typed
    // text replaces. Example: with 999 characters, one typed letter brings the total to 1000 and
    // is accepted; the next letter is dropped.
    if (printable && !textCursor().hasSelection() &&
        toPlainText().size() + typed.size() > MaxLength) {
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void TChatInput::focusInEvent(QFocusEvent *e)
{
    QTextEdit::focusInEvent(e);
    // Emitted after the base handler, so listeners already see the input focused.
    Q_EMIT focused();
}

void TChatInput::insertFromMimeData(const QMimeData *source)
{
    // Only the text form of the pasted or dropped data is used; data without text is ignored.
    if (!source || !source->hasText())
        return;
    // The selection counts as free room because the insertion replaces it. Example: 990 characters
    // with 5 selected give 1000 - 990 + 5 = 15, so a 40-character paste is cut to its first 15.
    const int room = MaxLength - toPlainText().size() + textCursor().selectedText().size();
    if (room <= 0)
        return;
    textCursor().insertText(source->text().left(room));
}

// --- TConversationPage --------------------------------------------------------------------

namespace {

// Makes a sunken frame of fixed height and stores the hint as both its object name and its "hint"
// property; the bottom panel overwrites that property afterwards.
QFrame *Panel(QWidget *parent, const QString &hint, int height)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(hint);
    panel->setProperty("hint", hint);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedHeight(height);
    return panel;
}

// Makes a 29-by-29 formatting button, switched off, that takes focus by Tab only. Its tooltip and
// accessible name come from the same string-table key.
QPushButton *FormatButton(QWidget *parent, const QString &name, const QString &caption,
                          const char *tip)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(ChatText(tip));
    button->setAccessibleName(ChatText(tip));
    button->setFixedSize(29, 29);
    button->setFocusPolicy(Qt::TabFocus);
    SetButtonTag(button, 0);
    return button;
}

}  // namespace

TConversationPage::TConversationPage(const QString &buddyId, QWidget *parent)
    : QWidget(parent), m_hint(buddyId)
{
    // The buddy id is both the object name (after "page_") and the "hint" property, so the page
    // can be found either way.
    setObjectName(QStringLiteral("page_") + buddyId);
    setProperty("hint", buddyId);
    // The page's texts come from the string table as it is built, not from the window's
    // captions (its controls share names such as "Label1" with other windows).
    MarkOwnCaptions(*this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);

    // Top panel: picture, presence line and log link on the left; save and clear links and
    // the close button on the right.
    toppanel = Panel(this, QStringLiteral("toppanel"), 50);
    auto *top = new QHBoxLayout(toppanel);
    top->setContentsMargins(1, 0, 1, 1);
    top->setSpacing(5);
    // Any picture set on this label is scaled to 49 by 49.
    Image1 = new QLabel(toppanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(49, 49);
    Image1->setScaledContents(true);
    top->addWidget(Image1);

    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 10, 0, 4);
    lblStatus = new QLabel(toppanel);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // Plain text, so whatever presence line is set is shown literally and never read as markup.
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setProperty("hint", QStringLiteral("Status"));
    Label2 = new TLinkLabel(ChatText("Chatlog"), toppanel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setProperty("hint", QStringLiteral("Show Chatlog"));
    left->addWidget(lblStatus);
    left->addStretch();
    left->addWidget(Label2);
    top->addLayout(left);
    top->addStretch();

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 10, 0, 4);
    Label1 = new TLinkLabel(ChatText("SaveChatCaption"), toppanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setProperty("hint", QStringLiteral("Save conversation"));
    // Save starts disabled, so TLinkLabel draws it in the dim colour from the start.
    Label1->setEnabled(false);
    TntLabel1 = new TLinkLabel(ChatText("ClearHistoryCaption"), toppanel);
    TntLabel1->setObjectName(QStringLiteral("TntLabel1"));
    // The clear link's hint is the buddy id, the same key the page itself carries.
    TntLabel1->setProperty("hint", buddyId);
    right->addWidget(Label1);
    right->addStretch();
    right->addWidget(TntLabel1);
    top->addLayout(right);

    SpeedButton1 = new QToolButton(toppanel);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("x"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFixedSize(17, 17);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    // NoFocus keeps the close button out of the tab order and stops a click on it from taking
    // focus away from the input.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    top->addWidget(SpeedButton1, 0, Qt::AlignTop | Qt::AlignRight);

    WebBrowser1 = new TConversationDisplay(this);
    WebBrowser1->SetBuddyId(buddyId);
    WebBrowser1->setMinimumHeight(20);
    WebBrowser1->WriteDisplay(QString());

    bottompanel = Panel(this, QStringLiteral("bottompanel"), 30);
    // Replaces the hint that Panel copied from the object name.
    bottompanel->setProperty("hint", QStringLiteral("bottom panel"));
    auto *bottom = new QHBoxLayout(bottompanel);
    bottom->setContentsMargins(0, 0, 0, 1);
    bottom->setSpacing(0);
    btnBold =
        FormatButton(bottompanel, QStringLiteral("btnBold"), QStringLiteral("B"), "msgBoldToolTip");
    QFont bold = btnBold->font();
    bold.setPointSize(12);
    bold.setBold(true);
    btnBold->setFont(bold);
    btnUnderLine = FormatButton(bottompanel, QStringLiteral("btnUnderLine"), QStringLiteral("U"),
                                "msgUnderlineToolTip");
    QFont underline = btnUnderLine->font();
    underline.setPointSize(12);
    underline.setUnderline(true);
    btnUnderLine->setFont(underline);
    btnemot = FormatButton(bottompanel, QStringLiteral("btnemot"), QString(), "msgEmoticonTooltip");
    // The emoticon button gets its picture from the program folder when that file exists.
    // Otherwise it shows no caption, and only its tooltip and accessible name say what it is.
    const QString glyph = ProgramFolder() + QStringLiteral("emot.bmp");
    if (QFile::exists(glyph)) {
        btnemot->setIcon(QIcon(glyph));
        btnemot->setIconSize(QSize(20, 20));
    }
    bottom->addWidget(btnBold);
    bottom->addWidget(btnUnderLine);
    bottom->addWidget(btnemot);
    bottom->addStretch();

    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(0, 1, 0, 0);
    inputRow->setSpacing(5);
    RichEdit1 = new TChatInput(this);
    RichEdit1->setFixedHeight(60);
    // With a custom policy the input emits customContextMenuRequested instead of showing Qt's
    // standard menu.
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Despite its object name this is the Send button; its caption is the send string.
    CancelBtn = new QPushButton(ChatText("SendButtonCaption"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setFixedSize(75, 40);
    CancelBtn->setCursor(Qt::PointingHandCursor);
    // A stretch factor of 1 gives the input all the width left beside the fixed-size Send button.
    inputRow->addWidget(RichEdit1, 1);
    inputRow->addWidget(CancelBtn, 0, Qt::AlignTop);

    layout->addWidget(toppanel);
    // Only the display grows vertically; the two panels and the 60-pixel input keep fixed heights.
    layout->addWidget(WebBrowser1, 1);
    layout->addWidget(bottompanel);
    layout->addLayout(inputRow);

    // Tab runs from the input through the display and Send to the three formatting buttons. The
    // close button is not included because it never takes focus.
    setTabOrder(RichEdit1, WebBrowser1);
    setTabOrder(WebBrowser1, CancelBtn);
    setTabOrder(CancelBtn, btnBold);
    setTabOrder(btnBold, btnUnderLine);
    setTabOrder(btnUnderLine, btnemot);
}

}  // namespace parloo
