#pragma once
#include "app/Screens.h"

namespace halvo {

// Every screen of the app, by route: the one place a new screen is registered.
Screens appScreens();

} // namespace halvo
