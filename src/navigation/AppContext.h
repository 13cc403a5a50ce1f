#pragma once
#include "data/Clock.h"

#include <QPointer>

#include <memory>

namespace halvo {

class AgentRuntime;
class NavigationChoices;
class PlatformChannels;
class ServiceConnectionController;
class WorkspaceController;

// What every screen works with besides its route: the state it reads, the
// service it calls, the clock it waits on and the host's channels. The root
// view fills it from the app-wide scope; tests fill it with their own fakes.
// A field left empty gets the app's default from the router.
struct AppContext {
    QPointer<WorkspaceController> workspace;
    QPointer<ServiceConnectionController> connection;
    std::shared_ptr<const AgentRuntime> service;
    Clock *clock = nullptr;
    PlatformChannels *channels = nullptr;
    // The user's navigation choices of this run (not stored).
    std::shared_ptr<NavigationChoices> navigation;
};

} // namespace halvo
