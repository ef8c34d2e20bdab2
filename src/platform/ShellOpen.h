#pragma once
// Opening an address in the user's browser or a file with its default program.
#include <QString>
#include <QUrl>

namespace parloo {

// True for the addresses that may be handed to the desktop when they come from outside
// (a banner's link, a page of the service): http and https only.
bool IsSafeOutsideUrl(const QUrl &url);
// Opens an http or https address that came from outside; anything else is refused.
bool OpenOutsideUrl(const QString &address);
// Opens a local file (a saved conversation, a chat log).
bool OpenLocalFile(const QString &path);

}  // namespace parloo
