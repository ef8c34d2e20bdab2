// TOptionDlg: how the dialog behaves: its captions and page tree, the font buttons, cancel and
// close, the shortcut boxes' checks and the proxy port's keys. The pages are built in
// TOptionDlgPages.cpp, the options read and written in TOptionDlgValues.cpp.
#include "ui/preferences/TOptionDlg.h"

#include "i18n/StringTable.h"
#include "ui/common/CommonServices.h"
#include "ui/common/UiText.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/preferences/DialogCaptions.h"
#include "ui/preferences/SpellingChoice.h"
#include "ui/preferences/TFontDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTreeWidget>

namespace parloo {

namespace {

const QString kAppCaption = QStringLiteral("Parloo for Facebook");

// The page tree: language ids in tree order.
constexpr const char *kTreeTexts[] = {"optGeneral",   "optMessage",   "otpNotify",
                                      "optPromotion", "optShortcuts", "optConnection"};

}  // namespace

void TOptionDlg::markChanged()
{
    if (Tag != 1)
        Changed = true;
}

void TOptionDlg::markProxyChanged()
{
    if (Tag != 1)
        ProxyChanged = true;
}

void TOptionDlg::BuildTree()
{
    TreeView1->clear();
    for (const char *id : kTreeTexts)
        TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList{UiText(id)}));
    // A page without a caption of its own from the language file shows its tree text.
    for (int i = 0; i < m_headings.size(); ++i)
        if (!m_headings[i]->property("captioned").toBool())
            m_headings[i]->setText(UiText(kTreeTexts[i]));
    TreeView1->setCurrentItem(TreeView1->topLevelItem(PageControl1->currentIndex()));
}

void TOptionDlg::ApplyLanguage(const QString &language)
{
    LanguageDocument doc;
    ApplyCaptions(language, doc, *this);
    ApplyAccessibleTexts(*this);
    // A list is not named after its label on the bus as a text box is: it takes the caption.
    if (auto *label = findChild<QLabel *>(QStringLiteral("lbLanguage")))
        FileListBox1->setAccessibleName(label->text());
    setWindowTitle(UiText("OptionCaption"));
    BuildTree();
    fitShortcutPage();
    spelling->NameControls();
}

QList<CaptionTarget::Control> TOptionDlg::captionControls() const
{
    QList<Control> out;
    for (int i = 0; i < PageControl1->count(); ++i)
        out.append({PageControl1->widget(i)->objectName(), ControlKind::TabPage});
    out.append(DialogCaptionControls(this));
    return out;
}

void TOptionDlg::setControlCaption(const QString &name, const QString &caption)
{
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget *p = PageControl1->widget(i);
        if (p->objectName() == name) {
            m_headings[i]->setText(caption);
            m_headings[i]->setProperty("captioned", true);
            return;
        }
    }
    SetDialogCaption(this, name, caption);
}

void TOptionDlg::EditFont(TFontType &font, bool withStyle)
{
    m_fontTarget = &font;
    m_p.fontDlg.Prepare(font, withStyle);
    m_p.fontDlg.open();
}

void TOptionDlg::reject()
{
    if (!m_closingByTitleBar && (Changed || ProxyChanged) &&
        !m_p.boxes.askYesNo(UiText("msgNotice"), DisplayLines(UiText("msgCancel"))))
        return;
    QDialog::reject();
}

void TOptionDlg::closeEvent(QCloseEvent *e)
{
    m_closingByTitleBar = true;
    QDialog::closeEvent(e);
    m_closingByTitleBar = false;
}

void TOptionDlg::shortcutBoxLeft(ShortcutBox *box)
{
    Changed = true;
    const QString text = box->text();
    if (text.isEmpty())
        return;
    if (text.endsWith(QLatin1Char('+'))) {
        box->clear();
        return;
    }
    QList<ShortcutBoxText> all;
    for (ShortcutBox *b : hotkeyBoxes)
        all.append({b->objectName(), b->text()});
    if (IsShortcutInUse({box->objectName(), text}, all)) {
        box->clear();
        m_p.boxes.inform(kAppCaption, UiText("msgHotKeyInUse"));
    }
}

void TOptionDlg::keyRefused(ShortcutNotice notice)
{
    m_p.boxes.inform(kAppCaption, notice == ShortcutNotice::KeyCannotBeUsed
                                      ? UiText("msgKeycannotuse")
                                      : QStringLiteral("This key cannot be used"));
}

bool TOptionDlg::eventFilter(QObject *watched, QEvent *e)
{
    // The port: digits only, and no number above 65536.
    if (watched == txtProxyPort && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const QString t = k->text();
        if (!t.isEmpty() && t[0].isPrint()) {
            for (QChar c : t)
                if (!c.isDigit() || c.unicode() > 127)
                    return true;
            if (!txtProxyPort->hasSelectedText()) {
                QString next = txtProxyPort->text();
                next.insert(txtProxyPort->cursorPosition(), t);
                if (next.toInt() > 65536) {
                    m_p.boxes.inform(kAppCaption, UiText("msgPort"));
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace parloo
