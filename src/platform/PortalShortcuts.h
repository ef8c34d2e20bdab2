#pragma once
// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts), for a
// Wayland desktop where no program may grab keys itself. The desktop asks the user to confirm
// the combinations and may change them; what it finally binds is up to it.
#include "platform/GlobalHotkeys.h"

#include <QString>

namespace parloo {

// Null when the session bus has no portal with global shortcuts.
std::unique_ptr<GlobalHotkeys> NewPortalShortcuts(GlobalHotkeys::Pressed pressed);

// The portal's text of a preferred combination, as "CTRL+ALT+c"; empty when there is none.
QString PortalTrigger(QKeyCombination keys);

}  // namespace parloo
