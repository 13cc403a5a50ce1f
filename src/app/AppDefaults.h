#pragma once
#include "navigation/AppContext.h"

namespace halvo {

// `context` with the app's own default in every field left empty: the shared
// service client, the system clock, the host's channels, the on-device voice
// engine, the browser sign-in and the host's device. The router calls it once
// for the context it hands to every page.
AppContext withAppDefaults(AppContext context);

} // namespace halvo
