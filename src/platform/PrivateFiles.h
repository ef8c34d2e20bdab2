#pragma once
// The user's own files (chat logs, the banner picture and the folder that holds them) are
// readable by the user alone.
#include <QString>

namespace parloo {

// Creates the folder (and its parents) when missing and makes it 0700; false when it cannot
// be made.
bool MakePrivateFolder(const QString &folder);
// Makes an existing file 0600; false when it does not exist or cannot be changed.
bool MakePrivateFile(const QString &path);

}  // namespace parloo
