#pragma once
// The catch-all friend-list group: the group of the buddies whose friend list has no group of
// its own. Shared by the files of BuddyListModel.
#include <QString>

namespace parloo {

inline const QString kCatchAll = QStringLiteral("-1");

inline QString ListOrCatchAll(const QString &listId)
{
    return listId.isEmpty() ? kCatchAll : listId;
}

}  // namespace parloo
