#pragma once
// The windows of the update check and the announcement: the required and the
// optional update prompts, the what-is-new page, the announcement window and the about box.
// They are shown without nested event loops: a prompt reports its answer through a callback.
#include "i18n/LanguageFile.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

namespace parloo {

class TConversationDisplay;

// Loads an HTML page into a browser control. Links open in the
// user's browser only when they are http or https; pictures are never fetched.
void LoadDisplayFromText(TConversationDisplay &browser, const QString &html);

// Sets the captions of a window's controls from the language file.
void ApplyWindowCaptions(QWidget &window, const QString &languageFile);

// "What is New?": the page, "Update Now" (accepts) and "Close" (rejects).
class TDlgWhatNew : public QDialog {
    Q_OBJECT
public:
    explicit TDlgWhatNew(QWidget *parent = nullptr);
    TConversationDisplay *WebBrowser1;
    QPushButton *btUpdateNow;
    QPushButton *BtClose;
};

// TReQuireUpdateMSG: "Yes"/"No" and OK; OK accepts when "Yes" is checked.
class TReQuireUpdateMSG : public QDialog {
    Q_OBJECT
public:
    // `whatsNew` is shown by "What is New?"; it must outlive the prompt.
    TReQuireUpdateMSG(TDlgWhatNew &whatsNew, QWidget *parent = nullptr);
    QLabel *lbContent;
    QRadioButton *rdYes;
    QRadioButton *rdNo;
    QPushButton *btnWhatNew;
    QPushButton *OKBtn;

    // Shows the prompt (window-modal, no nested loop) with "Yes" checked; `answered` runs once
    // when it closes: true for accepted. `whatsNewPage` is what "What is New?" shows.
    void ask(const QString &content, const QString &whatsNewPage,
             std::function<void(bool accepted)> answered);

protected:
    void done(int result) override;

private:
    void btnWhatNewClick();
    void OKBtnClick();

    TDlgWhatNew &m_whatsNew;
    QString m_page;
    std::function<void(bool)> m_answered;
};

// TnoRequireUpdate: the same, with "Don't remind me later".
class TnoRequireUpdate : public TReQuireUpdateMSG {
    Q_OBJECT
public:
    explicit TnoRequireUpdate(TDlgWhatNew &whatsNew, QWidget *parent = nullptr);
    QCheckBox *chkRemindUpdate;
};

// TfrmAnnouce: the announcement, "Don't show again" and "Close"; a window of its own on the
// desktop (own taskbar entry). Escape closes it, as it does a dialog.
class TfrmAnnouce : public QWidget {
    Q_OBJECT
public:
    TfrmAnnouce();
    TConversationDisplay *WebBrowser1;
    QCheckBox *chkShowAnncounce;
    QPushButton *BtnAnnouceClose;
    // Runs when the window closes (each time).
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

// TAboutBox: product, version, copyright, OK.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QPushButton *AboutOKButton;
    // Caption "AboutCaption", control captions from the language file, "msgVersion" with the
    // running version.
    void refreshTexts(const QString &languageFile, const QString &currentVersion);
};

}  // namespace parloo
