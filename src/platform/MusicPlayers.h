#pragma once
// What the media players on this desktop are playing: the title of an X11 top-level window
// whose WM_CLASS is "Winamp v1.x", and the now-playing track of an MPRIS player on the
// session D-Bus. Both may block briefly (an X server or a bus round trip): call them off the
// interface thread.
#include <QString>

class QDBusConnection;

namespace parloo {

// The window text of the first top-level window of the class "Winamp v1.x" (instance or class
// part of WM_CLASS), at most 254 characters; empty when there is none or no X display.
// displayName empty: $DISPLAY.
QString ReadWinampTitle(const QString &displayName = QString());

// "Artist - Title" (or the title alone) of the first MPRIS player on the bus whose
// PlaybackStatus is "Playing"; empty when none plays or the bus cannot be reached.
QString ReadMprisSong(const QDBusConnection &bus);
QString ReadMprisSong();  // the session bus

}  // namespace parloo
