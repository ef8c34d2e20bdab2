#pragma once
// The signed-in user's name and id, each read under the session's lock. Shared by the files of
// TChatDlg.
#include "session/Session.h"

#include <QString>
#include <mutex>

namespace parloo {

inline QString UserNameNow()
{
    std::lock_guard<std::recursive_mutex> lock(Session.DataLock);
    return Session.UserName;
}

inline QString UserIdNow()
{
    std::lock_guard<std::recursive_mutex> lock(Session.DataLock);
    return Session.UserId;
}

}  // namespace parloo
