/*
 * Edits one friend-list group through a name field and a checkable list of all friends.
 * EditGroup1Click refills the list from the friends directory and takes the group under the popup
 * position. It fetches the group's members on a background task and, on success, checks the
 * matching items and shows the dialog. The list's id is stored in the dialog's tool tip and read
 * back through listId(). OKBtnClick collects the checked items into MemberIds, saves the name and
 * members in the background, and on success passes them to the main window and hides. FriendIds
 * and the list's items match by position, and every loop here relies on that order.
 */
#include "ui/main/TGroupEditDlg.h"

#include "session/Scraping.h"
#include "settings/Options.h"
#include "ui/common/CheckList.h"
#include "ui/common/CommonServices.h"
#include "ui/common/WindowLook.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/ThreadCheck.h"
#include "ui/common/UiText.h"
#include "ui/main/BuddyTree.h"
#include "ui/main/TForm1.h"
#include "ui/common/WidgetCaptions.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace parloo {

// Matches the id only as a whole element, as first, middle, last or sole entry. For "[12,345]", id
// "34" matches none of the four forms, while "345" matches ",345]".
bool MembersTextContains(const QString &members, const QString &id)
{
    return members.contains(QLatin1Char('[') + id + QLatin1Char(',')) ||
           members.contains(QLatin1Char(',') + id + QLatin1Char(',')) ||
           members.contains(QLatin1Char(',') + id + QLatin1Char(']')) ||
           members.contains(QLatin1Char('[') + id + QLatin1Char(']'));
}

TGroupEditDlg::TGroupEditDlg(TForm1 &main, SocialRequests &social, MessageBoxes &boxes,
                             TaskRunner &tasks)
    : QDialog(&main), m_main(main), m_social(social), m_boxes(boxes), m_tasks(tasks)
{
    setObjectName(QStringLiteral("GroupEditDlg"));
    // The title bar has only a close button, with no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont(11));
    FillBackground(this, kSkyBlue);
    resize(384, 482);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    txtGroupName = new QLineEdit(this);
    txtGroupName->setObjectName(QStringLiteral("txtGroupName"));
    // The group name is cut at 50 characters as it is typed.
    txtGroupName->setMaxLength(50);
    v->addWidget(txtGroupName);
    clbBuddyList = new CheckList(this);
    clbBuddyList->setObjectName(QStringLiteral("clbBuddyList"));
    // Uniform row heights let the view skip measuring each item, which matters when the directory
    // is long.
    clbBuddyList->setUniformItemSizes(true);
    v->addWidget(clbBuddyList, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    v->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &TGroupEditDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TGroupEditDlg::CancelBtnClick);
    // Escape and the close button only hide the dialog, so a later EditGroup1Click can show this
    // same instance again.
    connect(this, &QDialog::rejected, this, &QWidget::hide);
    // This runs last because it sets accessible names on widgets created above.
    ApplyLanguage(Options.CurrentLang);
}

void TGroupEditDlg::ApplyLanguage(const QString &language)
{
    ApplyWidgetCaptions(*this, language);
    // Neither has a caption on the window: the screen reader reads these names.
    txtGroupName->setAccessibleName(UiText("accListName"));
    clbBuddyList->setAccessibleName(UiText("accListMembers"));
}

// The friends directory is fetched again at every sign-in: the items follow it, so another
// account's friends never stay in the list.
void TGroupEditDlg::fillFriends()
{
    const QStringList ids = m_social.FriendIds();
    // An unchanged, already filled list is kept. An empty list is always rebuilt, so a sign-in
    // whose directory comes back empty leaves no items.
    if (clbBuddyList->count() > 0 && ids == FriendIds)
        return;
    const QStringList names = m_social.FriendNames();
    clbBuddyList->clear();
    FriendIds.clear();
    // Names and ids are paired by index, and the loop stops at the shorter list, so FriendIds
    // always has one entry per item. With 3 names and 2 ids, only 2 items appear.
    for (int i = 0; i < names.size() && i < ids.size(); ++i) {
        // The directory keeps the names as sent: entities and \u escapes both decoded here.
        // A QListWidgetItem shows its text as plain text.
        auto *item = new QListWidgetItem(UnescapeUnicode(DecodeEntities(names[i])), clbBuddyList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        FriendIds << ids[i];
    }
}

void TGroupEditDlg::ApplyMembers(const QString &members)
{
    // Every item is set to checked or unchecked, so no check from the previously edited group
    // survives.
    for (int i = 0; i < clbBuddyList->count() && i < FriendIds.size(); ++i)
        clbBuddyList->item(i)->setCheckState(
            MembersTextContains(members, FriendIds[i]) ? Qt::Checked : Qt::Unchecked);
}

void TGroupEditDlg::EditGroup1Click()
{
    PARLOO_ASSERT_UI_THREAD();
    fillFriends();
    BuddyTree *tree = m_main.buddyTree();
    // Without a node at the popup position, or when that node is not a friend-list group, nothing
    // happens and the dialog stays as it was.
    BuddyNode *node = tree->NodeAt(m_main.PopupPosition);
    if (!node || tree->ClassifyBuddyNode(node) != BuddyNodeKind::FriendListGroup)
        return;
    tree->SetCurrentNode(node);
    const QString id = BuddyTree::NodeId(node);
    const QString caption = node->text();
    // The worker captures only the requests object and copies, and the completion uses the copied
    // id and caption rather than the node.
    SocialRequests *social = &m_social;
    m_tasks.run<QString>(
        this, [social, id] { return social->FetchFriendList(id); },
        [this, id, caption](QString members) {
            // On failure the dialog is not shown or changed.
            if (members == QLatin1String("error")) {
                m_boxes.inform(QStringLiteral("Parloo for Facebook"),
                               QStringLiteral("Failed to retreive group information!"));
                return;
            }
            setWindowTitle(PlainWindowTitle(caption));
            txtGroupName->setText(caption);
            // OKBtnClick later reads this id back through listId().
            setToolTip(PlainToolTip(id));
            ApplyMembers(members);
            // OK is disabled while a save runs, and enabled again here for the new edit.
            OKBtn->setEnabled(true);
            // The dialog is centered on the primary screen only when it first appears, so an open
            // dialog stays where the user put it.
            if (!isVisible()) {
                if (QScreen *s = QGuiApplication::primaryScreen())
                    move(s->geometry().center() - rect().center());
            }
            show();
            raise();
            activateWindow();
        });
}

void TGroupEditDlg::OKBtnClick()
{
    PARLOO_ASSERT_UI_THREAD();
    // MemberIds is rebuilt from the checked items, taking each id at the item's position.
    MemberIds.clear();
    for (int i = 0; i < clbBuddyList->count() && i < FriendIds.size(); ++i)
        if (clbBuddyList->item(i)->checkState() == Qt::Checked)
            MemberIds << FriendIds[i];
    const QString id = listId();
    const QString name = txtGroupName->text();
    const QStringList members = MemberIds;
    SocialRequests *social = &m_social;
    // Disabled so that a second click cannot start a second save while this one runs. The
    // completion enables it again on either outcome.
    OKBtn->setEnabled(false);
    m_tasks.run<bool>(
        this, [social, id, name, members] { return social->SaveFriendList(id, name, members); },
        [this, id, name, members](bool ok) {
            OKBtn->setEnabled(true);
            // On failure the dialog stays open with the name and checks intact, so the user can
            // try again.
            if (!ok) {
                m_boxes.inform(QStringLiteral("Error"), QStringLiteral("Fail to edit group"));
                return;
            }
            // The main window's tree is updated only while groups are shown.
            if (Options.GroupsShown)
                m_main.WMCopyData(id, name, members);
            hide();
        });
}

void TGroupEditDlg::CancelBtnClick() { hide(); }

}  // namespace parloo
