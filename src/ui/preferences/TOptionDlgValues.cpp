// TOptionDlg: the controls filled from Options and the hotkey table, written back, saved and
// applied on OK, and set to the defaults.
#include "ui/preferences/TOptionDlg.h"

#include "session/Session.h"
#include "settings/OptionsStore.h"
#include "ui/common/CommonServices.h"
#include "ui/common/UiText.h"
#include "ui/preferences/PreferencesServices.h"
#include "ui/preferences/SpellingChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace parloo {

namespace {

// Language file names are compared without regard to case.
bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// An auto-exclusive radio button cannot be unchecked by setChecked(false) while it is checked, so
// exclusivity is turned off for all of them, all are cleared, then it is turned back on.
void setRadiosUnchecked(std::initializer_list<QRadioButton *> radios)
{
    for (QRadioButton *r : radios)
        r->setAutoExclusive(false);
    for (QRadioButton *r : radios)
        r->setChecked(false);
    for (QRadioButton *r : radios)
        r->setAutoExclusive(true);
}

}  // namespace

// Lists the .lang files in the languages folder sorted by name and selects the one matching
// CurrentLang; with no match no row is current, and ApplyChanges then falls back to English.lang.
void TOptionDlg::fillLanguageList()
{
    FileListBox1->clear();
    const QStringList files =
        QDir(LangsFolder()).entryList({QStringLiteral("*.lang")}, QDir::Files, QDir::Name);
    FileListBox1->addItems(files);
    for (int i = 0; i < files.size(); ++i)
        if (sameName(files[i], Options.CurrentLang))
            FileListBox1->setCurrentRow(i);
}

// Six entries whose index is the stored StatusInterval: 0 is 30 seconds, 1 is one minute, and 2 to
// 5 are that many minutes.
void TOptionDlg::fillStatusIntervals()
{
    cbStatusInterval->clear();
    cbStatusInterval->addItem(QStringLiteral("30 ") + UiText("strSecond"));
    cbStatusInterval->addItem(QStringLiteral("1 ") + UiText("strminute"));
    for (int n = 2; n <= 5; ++n)
        cbStatusInterval->addItem(QStringLiteral("%1 ").arg(n) + UiText("strminutes"));
}

// All four radios are cleared first, so a value other than the four known strings leaves none
// checked.
void TOptionDlg::setPrivacy(const QString &value)
{
    setRadiosUnchecked({rdEveryone, rdfriendtofriend, rdOnlyfriend, rdOnlyme});
    if (value == QLatin1String("80"))
        rdEveryone->setChecked(true);
    else if (value == QLatin1String("50"))
        rdfriendtofriend->setChecked(true);
    else if (value == QLatin1String("40"))
        rdOnlyfriend->setChecked(true);
    else if (value == QLatin1String("10"))
        rdOnlyme->setChecked(true);
}

// Empty when no radio is checked, in which case ApplyChanges keeps the stored value.
QString TOptionDlg::privacy() const
{
    if (rdEveryone->isChecked())
        return QStringLiteral("80");
    if (rdfriendtofriend->isChecked())
        return QStringLiteral("50");
    if (rdOnlyfriend->isChecked())
        return QStringLiteral("40");
    if (rdOnlyme->isChecked())
        return QStringLiteral("10");
    return {};
}

// Tag is 1 throughout so the change signals fired by filling are ignored; the flags are then
// cleared, making the filled state the baseline that reject and ApplyChanges compare against.
void TOptionDlg::FillFromOptions()
{
    Tag = 1;
    fillLanguageList();
    fillStatusIntervals();
    cbStatusInterval->setCurrentIndex(Options.StatusInterval);
    // An out-of-range stored type is clamped, for example 7 becomes 2 and -1 becomes 0.
    cbProxyType->setCurrentIndex(qBound(0, int(Options.SavedProxyType), 2));
    txtProxyServer->setText(Options.SavedProxyHost);
    txtProxyPort->setText(Options.SavedProxyPort);
    txtProxyUser->setText(Options.SavedProxyUserName);
    txtProxyPassword->setText(Options.SavedProxyPassword);
    chkIsUseProxy->setChecked(Options.SavedUseProxy);
    for (int i = 0; i < kHotkeyCount; ++i) {
        // The box's enabled state is set here as well, because the check's toggle handler runs
        // only when the check state actually changes.
        hotkeyBoxes[i]->setText(ShortcutToText(m_p.hotkeys[i].Shortcut));
        hotkeyChecks[i]->setChecked(m_p.hotkeys[i].Enabled);
        hotkeyBoxes[i]->setEnabled(m_p.hotkeys[i].Enabled);
    }
    chkAutorun->setChecked(Options.Autorun);
    chkShowStatus->setChecked(Options.PostUsageStatus);
    ChkAutoUpdate->setChecked(Options.AutoUpdate);
    chkShowDemo->setChecked(Options.ShowDemographics);
    chkShowLastMsg->setChecked(Options.ShowLastMsg);
    chkAutoClearHistory->setChecked(Options.AutoClearHistory);
    chkHideoffline->setChecked(Options.HideOffline);
    chkturnofnotify->setChecked(Options.TurnOffNotify);
    chkDesktopNotify->setChecked(Options.DesktopNotify);
    spelling->Load(Options);
    chkRememberSize->setChecked(Options.RememberWindowSize);
    chkDisableChatlog->setChecked(Options.DisableChatLog);
    chkRememberMain->setChecked(Options.RememberMainWindowSize);
    chkAddTimeStamp->setChecked(Options.AddTimeStamp);
    chkAddDateStamp->setChecked(Options.AddDateStamp);
    // Both radios are set explicitly, since checking one exclusive radio alone would not uncheck
    // the other when it starts with neither.
    rdAz->setChecked(Options.SortList);
    rdMostrecent->setChecked(!Options.SortList);
    chkShowGroup->setChecked(Options.ShowGroup);
    chkDisableEmoticon->setChecked(Options.DisableEmoticon);
    txtSoundMessage->setText(Options.SoundMessage);
    txtSoundSignin->setText(Options.SoundSignin);
    chkSoundMessage->setChecked(Options.IsSoundMessage);
    chkSoundSignin->setChecked(Options.IsSoundSignin);
    setPrivacy(Options.StatusPrivacy);
    Tag = 0;
    Changed = false;
    ProxyChanged = false;
    // Kept so ApplyChanges can tell whether the sort order changed.
    m_sortListBefore = Options.SortList;
}

// open() shows the dialog window-modal and returns at once; the accept from OK later runs
// ApplyChanges.
void TOptionDlg::Option1Click()
{
    FillFromOptions();
    PageControl1->setCurrentWidget(tsGeneral);
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    open();
    raise();
    activateWindow();
}

// Every control is written back on OK, whether or not it was marked changed.
void TOptionDlg::ApplyChanges()
{
    // The saved proxy group.
    Options.SavedProxyType = cbProxyType->currentIndex();
    Options.SavedProxyHost = txtProxyServer->text();
    Options.SavedProxyPort = txtProxyPort->text();
    Options.SavedProxyUserName = txtProxyUser->text();
    Options.SavedProxyPassword = txtProxyPassword->text();
    Options.SavedUseProxy = chkIsUseProxy->isChecked();
    // Read once here, before the language step below may sign the user out.
    const bool signedIn = m_p.host.IsSignedIn();
    if (ProxyChanged) {
        m_p.host.proxyChanged();
        if (signedIn)
            m_p.boxes.inform(UiText("msgNotice"), UiText("msgProxy"));
    }

    // Language.
    const QListWidgetItem *lang = FileListBox1->currentItem();
    // Only the file name of the selected item is kept; with no selection English.lang is used.
    const QString chosen =
        lang ? QFileInfo(lang->text()).fileName() : QStringLiteral("English.lang");
    if (!sameName(chosen, Options.CurrentLang))
        Options.CurrentLang = chosen;
    // CurrentLang is compared with AppliedLang, so a language chosen earlier but never applied
    // also triggers this; when signed in and the user answers No, CurrentLang stays changed and
    // the question comes again on the next OK.
    if (!sameName(Options.CurrentLang, Options.AppliedLang)) {
        if (!signedIn) {
            m_p.host.languageChanged(Options.CurrentLang);
        } else if (m_p.boxes.askYesNo(UiText("msgNotice"),
                                      DisplayLines(UiText("msgSignOutRequire")))) {
            m_p.host.signOutNow();
        }
    }

    for (int i = 0; i < kHotkeyCount; ++i) {
        m_p.hotkeys[i].Enabled = hotkeyChecks[i]->isChecked();
        m_p.hotkeys[i].Shortcut = TextToShortcut(hotkeyBoxes[i]->text());
    }

    // currentIndex is -1 on an empty combo; it is stored as 0.
    Options.StatusInterval = qMax(0, cbStatusInterval->currentIndex());
    Options.Autorun = chkAutorun->isChecked();
    Options.AutoUpdate = ChkAutoUpdate->isChecked();
    Options.ShowDemographics = chkShowDemo->isChecked();
    Options.ShowLastMsg = chkShowLastMsg->isChecked();
    Options.AutoClearHistory = chkAutoClearHistory->isChecked();
    Options.HideOffline = chkHideoffline->isChecked();
    Options.TurnOffNotify = chkturnofnotify->isChecked();
    Options.DesktopNotify = chkDesktopNotify->isChecked();
    spelling->Save(Options);
    Options.RememberWindowSize = chkRememberSize->isChecked();
    Options.RememberMainWindowSize = chkRememberMain->isChecked();
    Options.DisableChatLog = chkDisableChatlog->isChecked();
    Options.PostUsageStatus = chkShowStatus->isChecked();
    Options.AddTimeStamp = chkAddTimeStamp->isChecked();
    Options.AddDateStamp = chkAddDateStamp->isChecked();
    Options.SortList = rdAz->isChecked();
    Options.ShowGroup = chkShowGroup->isChecked();
    Options.DisableEmoticon = chkDisableEmoticon->isChecked();
    if (const QString p = privacy(); !p.isEmpty())
        Options.StatusPrivacy = p;
    Options.IsSoundMessage = chkSoundMessage->isChecked();
    Options.IsSoundSignin = chkSoundSignin->isChecked();
    Options.SoundMessage = txtSoundMessage->text();
    Options.SoundSignin = txtSoundSignin->text();

    // The host is told only when the order differs from the one present when the dialog was
    // filled.
    if (Options.SortList != m_sortListBefore)
        m_p.host.sortOrderChanged();

    QString email;
    {
        // The address is copied under the session lock, which is released before the store calls
        // below.
        std::lock_guard lock(Session.DataLock);
        email = Session.Email;
    }
    if (!email.isEmpty())
        m_p.store.StorePromotionAnswer(email, Options.PostUsageStatus);
    // Options are saved before the host, autorun and the preferences-applied notice are updated.
    m_p.store.SaveOptions();
    m_p.host.hotkeysChanged();
    m_p.store.SetAutorun(Options.Autorun);
    m_p.host.preferencesApplied();
}

// Runs with Tag at 1, so resetting does not mark the dialog changed; the fonts and IsShowAnnounce,
// however, are written into Options at once and stay reset even if the dialog is cancelled.
void TOptionDlg::btnDefaultClick()
{
    if (!m_p.boxes.askYesNo(UiText("msgNotice"), UiText("msgDefault")))
        return;
    Tag = 1;
    chkIsUseProxy->setChecked(false);
    txtProxyServer->clear();
    txtProxyPort->clear();
    txtProxyUser->clear();
    txtProxyPassword->clear();
    cbProxyType->setCurrentIndex(0);
    cbStatusInterval->setCurrentIndex(1);
    // The detected language's file, for example "German" gives German.lang, is used when it exists
    // in the languages folder, otherwise English.lang.
    const QString detected = m_p.detectedLanguage + QStringLiteral(".lang");
    const QString wanted =
        QFileInfo::exists(LangsFolder() + detected) ? detected : QStringLiteral("English.lang");
    // Clearing first means that when the wanted file is not in the list no row stays current, and
    // ApplyChanges falls back to English.lang.
    FileListBox1->setCurrentRow(-1);
    for (int i = 0; i < FileListBox1->count(); ++i)
        if (sameName(FileListBox1->item(i)->text(), wanted))
            FileListBox1->setCurrentRow(i);
    const TOption defaults;
    Options.SendFont = defaults.SendFont;
    Options.RcvFont = defaults.RcvFont;
    Options.SendTitleFont = defaults.SendTitleFont;
    Options.RcvTitleFont = defaults.RcvTitleFont;
    Options.IsShowAnnounce = true;
    setPrivacy(QStringLiteral("80"));
    for (QCheckBox *c :
         {ChkAutoUpdate, chkShowLastMsg, chkRememberSize, chkRememberMain, chkAddTimeStamp,
          chkAddDateStamp, chkAutorun, chkSoundSignin, chkSoundMessage})
        c->setChecked(true);
    rdAz->setChecked(true);
    spelling->Reset();
    for (QCheckBox *c : {chkDisableEmoticon, chkShowGroup, chkHideoffline, chkDisableChatlog,
                         chkAutoClearHistory, chkDesktopNotify})
        c->setChecked(false);
    txtSoundMessage->setText(DefaultSoundPath(QStringLiteral("NewMessage.wav")));
    txtSoundSignin->setText(DefaultSoundPath(QStringLiteral("SignIn.wav")));
    // Every hotkey is enabled with its default shortcut.
    const HotkeyTable defaultKeys = DefaultHotkeys();
    for (int i = 0; i < kHotkeyCount; ++i) {
        hotkeyBoxes[i]->setText(ShortcutToText(defaultKeys[i].Shortcut));
        hotkeyChecks[i]->setChecked(true);
        hotkeyBoxes[i]->setEnabled(true);
    }
    Tag = 0;
}

}  // namespace parloo
