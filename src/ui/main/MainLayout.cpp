// The main window's two pages built: the sign-in page with its fields and the progress overlay,
// and the buddy page with the profile header, the status row's controls, the buddy tree and the
// recommendation panel.
#include "ui/main/TForm1.h"

#include "platform/PictureReader.h"
#include "ui/common/WidgetCaptions.h"
#include "ui/common/WindowLook.h"
#include "ui/common/UiText.h"
#include "ui/main/NamedWidget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace parloo {

namespace {
// The same colour as the #ff7e00 of the recommendation heading; it fills Panel4, which shows as a
// 3-pixel orange frame around the light yellow Panel5.
const QColor kOrange(255, 126, 0);

// The label scales the picture down to its size in device pixels, so a picture larger than the
// label stays sharp at any scale of the screen.
QLabel *picture(QWidget *parent, const char *name, const QString &file, int w, int h)
{
    // The label keeps its fixed size whatever the picture's, so a 96×96 file shown at 48×48 is
    // drawn at full detail on a screen scaled by two.
    auto *l = named(new QLabel(parent), name);
    l->setFixedSize(w, h);
    l->setScaledContents(true);
    // A file that cannot be read leaves the label empty but still the given size, so the page
    // keeps its layout.
    if (const QPixmap pixmap = AppPixmap(file); !pixmap.isNull())
        l->setPixmap(pixmap);
    return l;
}
}  // namespace

// PageControl1 must exist before this runs, since the page ends by being added to it as the
// "Login" tab.
void TForm1::buildLoginPage()
{
    TabSheet1 = named(new QWidget, "TabSheet1");
    FillBackground(TabSheet1, kSkyBlue);
    auto *v = new QVBoxLayout(TabSheet1);
    v->setContentsMargins(24, 24, 24, 16);
    v->setSpacing(8);
    Image1 = picture(TabSheet1, "Image1", QStringLiteral("parloo.png"), 48, 48);
    MarkDecorative(*Image1);
    v->addWidget(Image1, 0, Qt::AlignHCenter);
    lblIntro = named(new QLabel(UiText("msgIntro"), TabSheet1), "lblIntro");
    lblIntro->setWordWrap(true);
    lblIntro->setAlignment(Qt::AlignCenter);
    v->addWidget(lblIntro);
    // The text set here is replaced by ShowSignInError before the label is ever shown.
    lblLoginError =
        named(new QLabel(QStringLiteral("Facebook created an error"), TabSheet1), "lblLoginError");
    // Plain text, so an error message from the service is shown as it comes and never read as rich
    // text.
    lblLoginError->setTextFormat(Qt::PlainText);
    lblLoginError->setWordWrap(true);
    lblLoginError->setAlignment(Qt::AlignCenter);
    QFont ef = lblLoginError->font();
    ef.setPixelSize(14);
    lblLoginError->setFont(ef);
    lblLoginError->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Hidden until a sign-in fails; ShowSignInError shows it and centres it.
    lblLoginError->hide();
    // As wide as the page, its lines centred: the layout then gives it the height its lines
    // need at that width. Placed by its own narrower width (an alignment in the layout), it was
    // given the height of one wide line and its wrapped lines were cut.
    v->addWidget(lblLoginError);
    v->addSpacing(6);
    auto *emailLabel = named(new QLabel(QStringLiteral("Email:"), TabSheet1), "lblEmail");
    v->addWidget(emailLabel);
    txtEmail = named(new QLineEdit(TabSheet1), "txtEmail");
    // Makes the label the field's buddy, so the label's mnemonic, if it has one, puts the focus in
    // the field.
    emailLabel->setBuddy(txtEmail);
    v->addWidget(txtEmail);
    auto *passLabel = named(new QLabel(QStringLiteral("Password:"), TabSheet1), "lblPassword");
    v->addWidget(passLabel);
    txtPassword = named(new QLineEdit(TabSheet1), "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    passLabel->setBuddy(txtPassword);
    v->addWidget(txtPassword);
    chkremember = named(new QCheckBox(QStringLiteral("Remember email and password."), TabSheet1),
                        "chkremember");
    v->addWidget(chkremember);
    chkAuto = named(new QCheckBox(QStringLiteral("Sign in automatically "), TabSheet1), "chkAuto");
    v->addWidget(chkAuto);
    lblRememberNote = named(new QLabel(TabSheet1), "lblRememberNote");
    lblRememberNote->setTextFormat(Qt::PlainText);
    lblRememberNote->setWordWrap(true);
    lblRememberNote->setStyleSheet(QStringLiteral("color: #800000;"));
    lblRememberNote->hide();
    v->addWidget(lblRememberNote);
    lbForgotPassword =
        named(new ClickLabel(QStringLiteral("Forgot password"), TabSheet1), "lbForgotPassword");
    lbForgotPassword->setStyleSheet(QStringLiteral("color: navy; text-decoration: underline;"));
    lbForgotPassword->setCursor(Qt::PointingHandCursor);
    v->addWidget(lbForgotPassword);
    btnSignin = named(new QPushButton(QStringLiteral("Sign in"), TabSheet1), "btnSignin");
    btnSignin->setDefault(true);
    btnSignin->setAutoDefault(true);
    btnSignin->setMinimumWidth(110);
    v->addWidget(btnSignin, 0, Qt::AlignHCenter);
    v->addStretch(1);
    // Enter in either field signs in only while the button is enabled, so an Enter pressed during
    // an attempt starts no second one.
    connect(txtEmail, &QLineEdit::returnPressed, this, [this] {
        if (btnSignin->isEnabled())
            btnSigninClick();
    });
    connect(txtPassword, &QLineEdit::returnPressed, this, [this] {
        if (btnSignin->isEnabled())
            btnSigninClick();
    });

    // A child of TabSheet1 but not added to its layout, so the layout neither sizes nor places it;
    // when shown it covers the page's fields.
    Panel1 = named(new CaptionPanel(TabSheet1), "Panel1");
    FillBackground(Panel1, kSkyBlue);
    // A starting caption only: a notice of a successful sign-in changes it to the message about
    // getting the buddy list.
    Panel1->setCaption(QStringLiteral("Signing in..."));
    auto *pv = new QVBoxLayout(Panel1);
    pv->addStretch(1);
    Image2 = picture(Panel1, "Image2", QStringLiteral("parloo.png"), 48, 48);
    MarkDecorative(*Image2);
    pv->addWidget(Image2, 0, Qt::AlignHCenter);
    QFont cf = Panel1->captionLabel()->font();
    cf.setPixelSize(13);
    Panel1->captionLabel()->setFont(cf);
    // The panel's own caption label is taken into its layout, between the picture and Cancel, so
    // it is centred with them.
    pv->addWidget(Panel1->captionLabel());
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), Panel1), "btnCancel");
    btnCancel->setFlat(true);
    btnCancel->setCursor(Qt::PointingHandCursor);
    pv->addWidget(btnCancel, 0, Qt::AlignHCenter);
    pv->addStretch(2);
    // Hidden until a sign-in starts; every failure, cancel or lost connection hides it again.
    Panel1->hide();
    // The window sees every event of the sign-in page before the page handles it.
    TabSheet1->installEventFilter(this);
    PageControl1->addTab(TabSheet1, QStringLiteral("Login"));
}

void TForm1::buildBuddyPage()
{
    TabSheet2 = named(new QWidget, "TabSheet2");
    FillBackground(TabSheet2, kSkyBlue);
    auto *v = new QVBoxLayout(TabSheet2);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    Panel3 = named(new QFrame(TabSheet2), "Panel3");
    // The header's height is fixed, so all height the page gains or loses goes to the buddy tree.
    Panel3->setFixedHeight(97);
    FillBackground(Panel3, kSkyBlue);
    auto *hv = new QVBoxLayout(Panel3);
    hv->setContentsMargins(6, 4, 6, 2);
    hv->setSpacing(2);
    auto *top = new QHBoxLayout;
    profileImg = named(new QLabel(Panel3), "profileImg");
    // A box frame around the profile picture, which is scaled to fill the 49×48 label.
    profileImg->setFixedSize(49, 48);
    profileImg->setScaledContents(true);
    profileImg->setFrameShape(QFrame::Box);
    top->addWidget(profileImg);
    auto *nameCol = new QVBoxLayout;
    Label1 = named(new QLabel(Panel3), "Label1");
    Label1->setTextFormat(Qt::PlainText);
    QFont nf = Label1->font();
    nf.setBold(true);
    nf.setPixelSize(16);
    Label1->setFont(nf);
    Label1->setStyleSheet(QStringLiteral("color: navy;"));
    nameCol->addWidget(Label1);
    lbSignOut = named(new ClickLabel(QStringLiteral("Sign out"), Panel3), "lbSignOut");
    lbSignOut->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    lbSignOut->setCursor(Qt::PointingHandCursor);
    nameCol->addWidget(lbSignOut);
    top->addLayout(nameCol, 1);
    hv->addLayout(top);
    GroupBox1 = named(new QGroupBox(Panel3), "GroupBox1");
    GroupBox1->setFixedHeight(40);
    auto *sr = new QHBoxLayout(GroupBox1);
    sr->setContentsMargins(4, 2, 4, 2);
    txtStatus = named(new QLineEdit(GroupBox1), "txtStatus");
    SetAccessibleText(*txtStatus, "accStatusBox");
    sr->addWidget(txtStatus, 1);
    btnSetStatus = named(new QPushButton(QStringLiteral("Set"), GroupBox1), "btnSetStatus");
    btnSetStatus->setFlat(true);
    btnSetStatus->setToolTip(QStringLiteral("Set status on your wall"));
    sr->addWidget(btnSetStatus);
    btnMusicStatus = named(new QPushButton(GroupBox1), "btnMusicStatus");
    btnMusicStatus->setFlat(true);
    btnMusicStatus->setToolTip(QStringLiteral("Set current song on your wall"));
    SetAccessibleText(*btnMusicStatus, "accMusicButton");
    sr->addWidget(btnMusicStatus);
    // Runs only once txtStatus, btnSetStatus and btnMusicStatus exist, and before the status group
    // is put in the header.
    buildStatusRow();
    hv->addWidget(GroupBox1);
    v->addWidget(Panel3);

    // A plain object with no widget, owned by the window and deleted with it.
    wMPlayer = new QObject(this);
    wMPlayer->setObjectName(QStringLiteral("wMPlayer"));

    TreeView1 = named(new QTreeView(TabSheet2), "TreeView1");
    TreeView1->setHeaderHidden(true);
    SetAccessibleText(*TreeView1, "accBuddyTree");
    TreeView1->setIndentation(16);
    TreeView1->setRootIsDecorated(true);
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With uniform heights the view takes one row's size hint for every row, which the buddy
    // delegate relies on when it gives its last answer again.
    TreeView1->setUniformRowHeights(true);
    // The 12×12 icons match the 12-pixel font, so an icon never makes a row taller than its
    // caption.
    TreeView1->setIconSize(QSize(12, 12));
    // A double click opens or closes a group; a buddy has no children and opens its
    // conversation instead (doubleClicked).
    TreeView1->setExpandsOnDoubleClick(true);
    // A pixel size, not a point size, keeps the rows the same height whatever the screen's DPI
    // setting; if the family is missing, Qt picks a substitute at the same size.
    QFont tf(QStringLiteral("DejaVu Sans"));
    tf.setPixelSize(12);
    TreeView1->setFont(tf);
    // The only item with a stretch factor, so the tree takes every pixel the fixed-height header
    // and the recommendation panel leave.
    v->addWidget(TreeView1, 1);

    // Hidden until a notice of missed messages shows it with the time; a successful sign-in hides
    // it again.
    lblNotice = named(new ClickLabel(QString(), TabSheet2), "lblNotice");
    lblNotice->setTextFormat(Qt::PlainText);
    lblNotice->setWordWrap(true);
    lblNotice->setMargin(4);
    lblNotice->setStyleSheet(QStringLiteral("color: maroon;"));
    FillBackground(lblNotice, kLightYellow);
    lblNotice->hide();
    v->addWidget(lblNotice);

    Panel4 = named(new QFrame(TabSheet2), "Panel4");
    FillBackground(Panel4, kOrange);
    Panel4->setFixedHeight(75);
    auto *p4 = new QVBoxLayout(Panel4);
    p4->setContentsMargins(3, 3, 3, 3);
    // Panel5 fills Panel4 within its 3-pixel margins, which is all of the orange that stays
    // visible.
    Panel5 = named(new QFrame(Panel4), "Panel5");
    FillBackground(Panel5, kLightYellow);
    p4->addWidget(Panel5);
    auto *p5 = new QGridLayout(Panel5);
    p5->setContentsMargins(8, 2, 6, 4);
    p5->setVerticalSpacing(2);
    lbRecomend = named(new QLabel(QStringLiteral("Recommend Parloo"), Panel5), "lbRecomend");
    lbRecomend->setStyleSheet(QStringLiteral("color: #ff7e00; font-weight: bold;"));
    p5->addWidget(lbRecomend, 0, 0);
    Label5 = named(new ClickLabel(QStringLiteral("x"), Panel5), "Label5");
    SetAccessibleText(*Label5, "accCloseRecommend");
    QFont xf = Label5->font();
    xf.setPixelSize(16);
    Label5->setFont(xf);
    Label5->setCursor(Qt::PointingHandCursor);
    // Aligned top-right in column 1, the close mark sits in the corner beside the heading rather
    // than being stretched to the row's height.
    p5->addWidget(Label5, 0, 1, Qt::AlignRight | Qt::AlignTop);
    lbSendMail =
        named(new ClickLabel(QStringLiteral("Private Message Friend(s)"), Panel5), "lbSendMail");
    lbSendWall =
        named(new ClickLabel(QStringLiteral("Post on Friend(s) Wall"), Panel5), "lbSendWall");
    // Both links start disabled; in that state their style drops the underline and greys them with
    // kDimText, so they no longer look clickable.
    for (ClickLabel *l : {lbSendMail, lbSendWall}) {
        l->setStyleSheet(QStringLiteral("QLabel { color: navy; text-decoration: underline; } "
                                        "QLabel:disabled { color: %1; text-decoration: none; }")
                             .arg(kDimText.name()));
        l->setCursor(Qt::PointingHandCursor);
        l->setEnabled(false);
    }
    // Each link spans both columns, so its text may run under the close mark instead of being cut
    // at column 0's width.
    p5->addWidget(lbSendMail, 1, 0, 1, 2);
    p5->addWidget(lbSendWall, 2, 0, 1, 2);
    v->addWidget(Panel4);
    PageControl1->addTab(TabSheet2, QStringLiteral("Budy list"));
}

}  // namespace parloo
