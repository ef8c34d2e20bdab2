/*
 * Builds the update prompts, the what-is-new dialog, the announcement window and the about box in
 * code, giving each control an object name. The prompts open without a nested event loop and
 * report their answer once, from done, through the callback given to ask. Both prompts share one
 * what-is-new dialog and hook its finished signal only while they show it. An accepted page there
 * acts as Yes followed by OK. Every page view hands clicked links to OpenOutsideUrl.
 */
#include "app/ProductWindows.h"

#include "i18n/StringTable.h"
#include "platform/ShellOpen.h"
#include "ui/common/UiText.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/conversation/ConversationDisplay.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace parloo {

namespace {

// Sets the object name and returns the same pointer, so a widget can be made, named and stored in
// one expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

TConversationDisplay *newBrowser(QWidget *parent)
{
    auto *browser = new TConversationDisplay(parent);
    // Every page view has the object name WebBrowser1.
    browser->setObjectName(QStringLiteral("WebBrowser1"));
    // A clicked link is handed to OpenOutsideUrl as text.
    browser->SetUrlOpener([](const QUrl &url) { OpenOutsideUrl(url.toString()); });
    return browser;
}

}  // namespace

void LoadDisplayFromText(TConversationDisplay &browser, const QString &html)
{
    browser.WriteDisplay(html);
}

void ApplyWindowCaptions(QWidget &window, const QString &languageFile)
{
    ApplyWidgetCaptions(window, languageFile);
}

TDlgWhatNew::TDlgWhatNew(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgWhatNew"));
    setWindowTitle(QStringLiteral("Parloo for Facebook"));
    setWindowModality(Qt::ApplicationModal);
    resize(480, 360);
    auto *layout = new QVBoxLayout(this);
    WebBrowser1 = newBrowser(this);
    layout->addWidget(WebBrowser1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btUpdateNow = named(new QPushButton(QStringLiteral("Update Now"), this), "btUpdateNow");
    BtClose = named(new QPushButton(QStringLiteral("Close"), this), "BtClose");
    buttons->addWidget(btUpdateNow);
    buttons->addWidget(BtClose);
    layout->addLayout(buttons);
    // Update Now accepts and Close rejects, which is all a prompt watching finished looks at.
    connect(btUpdateNow, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtClose, &QPushButton::clicked, this, &QDialog::reject);
}

TReQuireUpdateMSG::TReQuireUpdateMSG(TDlgWhatNew &whatsNew, QWidget *parent)
    : QDialog(parent), m_whatsNew(whatsNew)
{
    setObjectName(QStringLiteral("ReQuireUpdateMSG"));
    setWindowTitle(QStringLiteral("Parloo for Facebook"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    lbContent = named(new QLabel(this), "lbContent");
    // Plain text, so the content from the string table is never read as markup.
    lbContent->setTextFormat(Qt::PlainText);
    lbContent->setWordWrap(true);
    lbContent->setMinimumWidth(360);
    layout->addWidget(lbContent);
    rdYes = named(new QRadioButton(QStringLiteral("Yes"), this), "rdYes");
    rdNo = named(new QRadioButton(QStringLiteral("No"), this), "rdNo");
    rdYes->setChecked(true);
    layout->addWidget(rdYes);
    layout->addWidget(rdNo);
    auto *buttons = new QHBoxLayout;
    btnWhatNew = named(new QPushButton(QStringLiteral("What is New?"), this), "btnWhatNew");
    OKBtn = named(new QPushButton(QStringLiteral("OK"), this), "OKBtn");
    OKBtn->setDefault(true);
    buttons->addWidget(btnWhatNew);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    layout->addLayout(buttons);
    connect(btnWhatNew, &QPushButton::clicked, this, &TReQuireUpdateMSG::btnWhatNewClick);
    connect(OKBtn, &QPushButton::clicked, this, &TReQuireUpdateMSG::OKBtnClick);
}

void TReQuireUpdateMSG::ask(const QString &content, const QString &whatsNewPage,
                            std::function<void(bool)> answered)
{
    // Yes is checked again on every ask, so a No from an earlier showing does not carry over. A
    // callback still held is replaced.
    lbContent->setText(DisplayLines(content));
    rdYes->setChecked(true);
    m_page = whatsNewPage;
    m_answered = std::move(answered);
    open();
}

void TReQuireUpdateMSG::btnWhatNewClick()
{
    LoadDisplayFromText(*m_whatsNew.WebBrowser1, m_page);
    // Drops any hook left from an earlier showing, so one close of the page gives one answer.
    QObject::disconnect(&m_whatsNew, &QDialog::finished, this, nullptr);
    connect(&m_whatsNew, &QDialog::finished, this, [this](int result) {
        // Unhooked on the first finish, so the shared dialog, shown later by the other prompt,
        // does not answer this one.
        QObject::disconnect(&m_whatsNew, &QDialog::finished, this, nullptr);
        // Update Now on the page counts as Yes then OK. Close returns to the prompt with its
        // choice as it was.
        if (result == QDialog::Accepted) {
            rdYes->setChecked(true);
            OKBtn->click();
        }
    });
    m_whatsNew.open();
}

void TReQuireUpdateMSG::OKBtnClick()
{
    if (rdYes->isChecked())
        accept();
    else
        reject();
}

void TReQuireUpdateMSG::done(int result)
{
    QDialog::done(result);
    // Taken out before it runs, so it runs at most once per ask and may itself call ask again. OK
    // with No, Escape and the close button all reach done with a result other than Accepted and
    // report false.
    if (auto answered = std::exchange(m_answered, nullptr))
        answered(result == QDialog::Accepted);
}

TnoRequireUpdate::TnoRequireUpdate(TDlgWhatNew &whatsNew, QWidget *parent)
    : TReQuireUpdateMSG(whatsNew, parent)
{
    setObjectName(QStringLiteral("noRequireUpdate"));
    chkRemindUpdate =
        named(new QCheckBox(QStringLiteral("Don't remind me later"), this), "chkRemindUpdate");
    // Index 3 places the box after the content label and the two radio buttons and before the
    // button row.
    static_cast<QVBoxLayout *>(layout())->insertWidget(3, chkRemindUpdate);
}

// No parent: a top-level window of its own.
TfrmAnnouce::TfrmAnnouce() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("frmAnnouce"));
    setWindowTitle(QStringLiteral("Parloo for Facebook - Anncouncement"));
    resize(520, 400);
    auto *layout = new QVBoxLayout(this);
    WebBrowser1 = newBrowser(this);
    layout->addWidget(WebBrowser1);
    auto *bottom = new QHBoxLayout;
    chkShowAnncounce =
        named(new QCheckBox(QStringLiteral("Don't show again"), this), "chkShowAnncounce");
    BtnAnnouceClose = named(new QPushButton(QStringLiteral("Close"), this), "BtnAnnouceClose");
    bottom->addWidget(chkShowAnncounce);
    bottom->addStretch();
    bottom->addWidget(BtnAnnouceClose);
    layout->addLayout(bottom);
    connect(BtnAnnouceClose, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmAnnouce::closeEvent(QCloseEvent *e)
{
    // The handler runs only while the event is still accepted after the base handling.
    QWidget::closeEvent(e);
    // Once: the handler is taken before it runs, so that it may set a new one.
    if (e->isAccepted())
        if (auto closed = std::exchange(onClosed, nullptr))
            closed();
}

void TfrmAnnouce::keyPressEvent(QKeyEvent *e)
{
    // The page and the check box leave Escape to the window.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(AppPixmap(QStringLiteral("parloo-48.png")));
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    ProductName = named(new QLabel(QStringLiteral("Parloo for Facebook"), this), "ProductName");
    Version = named(new QLabel(this), "Version");
    Copyright = named(new QLabel(QStringLiteral("Copyright \u00a9 the Parloo authors. Free "
                                                "software; not affiliated with Facebook."),
                                 this),
                      "Copyright");
    Copyright->setWordWrap(true);
    // All three labels are plain text and centred.
    for (QLabel *l : {ProductName, Version, Copyright}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter);
        layout->addWidget(l);
    }
    AboutOKButton = named(new QPushButton(QStringLiteral("OK"), this), "AboutOKButton");
    layout->addWidget(AboutOKButton, 0, Qt::AlignHCenter);
    connect(AboutOKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::refreshTexts(const QString &languageFile, const QString &currentVersion)
{
    // Control captions come first; the title and version text set after them replace whatever that
    // pass gave.
    ApplyWindowCaptions(*this, languageFile);
    setWindowTitle(Str("AboutCaption"));
    // The msgVersion text with the running version filled in by FormatText.
    Version->setText(FormatText(Str("msgVersion"), currentVersion));
}

}  // namespace parloo
