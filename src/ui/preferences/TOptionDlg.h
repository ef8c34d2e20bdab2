#pragma once
// The preferences dialog: six pages chosen from a tree, filled from Options and the hotkey
// table, and written back, saved and applied on OK.
#include "i18n/LanguageFile.h"
#include "settings/Hotkeys.h"
#include "settings/Options.h"
#include "ui/preferences/ShortcutBox.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;

namespace parloo {

class MessageBoxes;
class OptionsStore;
class PreferencesHost;
class PreferencesPrompts;
class SpellingChoice;
class TFontDlg;

struct OptionDlgParts {
    OptionsStore &store;
    HotkeyTable &hotkeys;
    MessageBoxes &boxes;
    PreferencesPrompts &prompts;
    PreferencesHost &host;
    TFontDlg &fontDlg;
    // The English name of the user's language (its file is the default language file).
    QString detectedLanguage;
    // The installed spelling dictionaries' names.
    QStringList spellLanguages = {};
};

class TOptionDlg : public QDialog, public CaptionTarget {
    Q_OBJECT
public:
    explicit TOptionDlg(OptionDlgParts parts, QWidget *parent = nullptr);
    ~TOptionDlg() override;

    QTreeWidget *TreeView1;
    QStackedWidget *PageControl1;
    QWidget *tsGeneral, *tsMessages, *tsNotifications, *tsPromotion, *tsShortCut, *tsConnection;

    QCheckBox *chkAutorun, *ChkAutoUpdate, *chkShowLastMsg, *chkRememberSize, *chkRememberMain;
    QListWidget *FileListBox1;
    QRadioButton *rdAz, *rdMostrecent;
    QCheckBox *chkShowGroup, *chkHideoffline, *chkShowDemo;
    SpellingChoice *spelling;

    QCheckBox *chkDisableChatlog, *chkAddDateStamp, *chkAutoClearHistory, *chkDisableEmoticon,
        *chkAddTimeStamp;
    QPushButton *lbSendMessage, *lbRcvMessage, *lbSendTitle, *lbRcvTitle;

    QCheckBox *chkturnofnotify, *chkDesktopNotify, *chkSoundMessage, *chkSoundSignin;
    QLineEdit *txtSoundMessage, *txtSoundSignin;
    QPushButton *btnSoundMessage, *btnSoundSignin;
    QRadioButton *rdEveryone, *rdfriendtofriend, *rdOnlyfriend, *rdOnlyme;
    QComboBox *cbStatusInterval;

    QCheckBox *chkShowStatus;

    QScrollArea *sbShortcuts;
    QGroupBox *gbGlobal, *gpLocal, *gbSpecific;
    // In table order.
    std::array<ShortcutBox *, kHotkeyCount> hotkeyBoxes{};
    std::array<QCheckBox *, kHotkeyCount> hotkeyChecks{};

    QComboBox *cbProxyType;
    QLineEdit *txtProxyServer, *txtProxyPort, *txtProxyUser, *txtProxyPassword;
    QCheckBox *chkIsUseProxy;

    QPushButton *btnDefault, *PreferencesOKBtn, *PreferencesCancelBtn;

    // 1 while the controls are set by code.
    int Tag = 0;
    bool Changed = false;
    bool ProxyChanged = false;

    // Option1Click: fills the dialog and shows it (window-modal, without an event loop of its
    // own); OK applies.
    void Option1Click();
    // The steps of that cycle.
    void FillFromOptions();
    void ApplyChanges();

    void btnDefaultClick();
    // The font buttons: the font dialog opens for that style.
    void EditFont(TFontType &font, bool withStyle);

    // Captions from the language file, the caption "OptionCaption" and the page tree.
    void ApplyLanguage(const QString &language);
    void BuildTree();
    QList<Control> captionControls() const override;
    void setControlCaption(const QString &name, const QString &caption) override;

    ShortcutBox *box(HotkeyId id) const { return hotkeyBoxes[id]; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QWidget *buildGeneral();
    QWidget *buildMessages();
    QWidget *buildNotifications();
    QWidget *buildPromotion();
    QWidget *buildShortcuts();
    // The shortcuts page is as wide as its captions and key boxes (longer in some languages):
    // it scrolls down, never sideways.
    void fitShortcutPage();
    QWidget *buildConnection();
    QWidget *page(const char *name, QWidget *content);
    void fillLanguageList();
    void fillStatusIntervals();
    void setPrivacy(const QString &value);
    QString privacy() const;
    void shortcutBoxLeft(ShortcutBox *box);
    void keyRefused(ShortcutNotice notice);
    void markChanged();
    void markProxyChanged();

    OptionDlgParts m_p;
    QList<QLabel *> m_headings;  // the pages' headings, in page order
    TFontType *m_fontTarget = nullptr;
    bool m_sortListBefore = true;
    bool m_closingByTitleBar = false;
};

}  // namespace parloo
