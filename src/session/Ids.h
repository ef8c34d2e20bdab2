#pragma once
// Checks for ids that come from the network before they name anything: a user id, a friend-list
// id or a file name made from them.
#include <QString>

namespace parloo {

// An optional "-" and 1 to 20 ASCII digits (friend-list id -1 is the catch-all list).
bool IsDecimalId(const QString &id);
// 1 to 20 ASCII digits.
bool IsUnsignedDecimalId(const QString &id);

}  // namespace parloo
