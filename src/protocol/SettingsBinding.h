#pragma once
// Where the settings meet the session: the proxy of the preferences in force as the HTTP layer
// takes it, and the program's global records as the settings store fills them.
#include "session/HttpClient.h"
#include "settings/Options.h"
#include "settings/OptionsStore.h"

namespace parloo {

// No proxy when it is off, its host or port is empty, or the port is not a number in range.
ProxySettings ProxyFromOptions(const TOption &options);
// Hands the proxy of Options to the HTTP layer (interface thread; every new client uses it).
void ApplyProxyOptions();

// Options, Demographics and the session's e-mail and password under its DataLock.
OptionsStore::Targets GlobalSettingsTargets();

}  // namespace parloo
