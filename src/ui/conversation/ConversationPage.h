#pragma once
#include "ui/common/LinkLabel.h"
// One tab page of the conversation window: the buddy's picture and presence line with the
// log, clear and save links and the close button; the display; the B, U and emoticon
// buttons; the input and the Send button. Everything on it is owned by the page.
#include <QLabel>
#include <QTextEdit>
#include <QWidget>

class QFrame;
class QPushButton;
class QToolButton;

namespace parloo {

class TConversationDisplay;

// A link-styled label: blue, underlined, hand cursor; clicks only while enabled.
class TLinkLabel : public LinkLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString &text, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *e) override;

private:
    void UpdateLook();
};

// The rich-text input. Enter (with or without Shift) asks for a send instead of breaking the
// line; Ctrl+Enter breaks the line. At most MaxLength characters.
class TChatInput : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int MaxLength = 1000;
    explicit TChatInput(QWidget *parent = nullptr);
    // Bits of the typing style to keep: 1 bold, 2 underline.
    int Tag = 0;
Q_SIGNALS:
    void sendRequested();
    void focused();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
};

class TConversationPage : public QWidget {
    Q_OBJECT
public:
    explicit TConversationPage(const QString &buddyId, QWidget *parent = nullptr);

    // The page's key: the buddy's user id as decimal text.
    QString Hint() const { return m_hint; }

    QFrame *toppanel = nullptr;
    QLabel *Image1 = nullptr;  // the buddy's picture
    QLabel *lblStatus = nullptr;  // presence line
    TLinkLabel *Label2 = nullptr;  // "Show chat log"
    TLinkLabel *TntLabel1 = nullptr;  // "Clear chat history"; hint = the buddy's id
    TLinkLabel *Label1 = nullptr;  // "Save Conversation"
    QToolButton *SpeedButton1 = nullptr;  // close page
    TConversationDisplay *WebBrowser1 = nullptr;
    QFrame *bottompanel = nullptr;
    QPushButton *btnBold = nullptr;
    QPushButton *btnUnderLine = nullptr;
    QPushButton *btnemot = nullptr;
    TChatInput *RichEdit1 = nullptr;
    QPushButton *CancelBtn = nullptr;  // Send

    int TabImage = 0;
    // The tab's caption as given (the tab itself shows it with its "&" doubled).
    QString Caption;

private:
    QString m_hint;
};

// 0 or 1: whether a formatting button is switched on.
int ButtonTag(const QWidget *button);
void SetButtonTag(QWidget *button, int tag);

}  // namespace parloo
