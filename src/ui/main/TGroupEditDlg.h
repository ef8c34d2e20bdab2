#pragma once
// The friend-list editor: the list's name and, among all friends, its members. Opened from the
// buddy menu's "Edit Group" on a friend-list group; saving renames the group and moves the
// online buddies in or out of it.
#include "ui/main/SocialServices.h"

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace parloo {

class MessageBoxes;
class TForm1;
class TaskRunner;

class TGroupEditDlg : public QDialog {
    Q_OBJECT
public:
    TGroupEditDlg(TForm1 &main, SocialRequests &social, MessageBoxes &boxes, TaskRunner &tasks);

    QLineEdit *txtGroupName;
    QListWidget *clbBuddyList;  // one checkable item per friend
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    QStringList FriendIds;  // by position, the friends of clbBuddyList's items
    QStringList MemberIds;  // the checked friends at the last OK
    QString listId() const { return toolTip(); }  // the list being edited, kept as the hint

    // The buddy menu's "Edit Group" at the position the menu was asked for.
    void EditGroup1Click();
    void OKBtnClick();
    void CancelBtnClick();
    void ApplyLanguage(const QString &language);
    // Checks the items of the members text ("[1,2,3]").
    void ApplyMembers(const QString &members);

private:
    void fillFriends();

    TForm1 &m_main;
    SocialRequests &m_social;
    MessageBoxes &m_boxes;
    TaskRunner &m_tasks;
};

// Whether a members text names the id (a bracket or a comma on both sides).
bool MembersTextContains(const QString &members, const QString &id);

}  // namespace parloo
