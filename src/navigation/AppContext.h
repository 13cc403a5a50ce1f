#pragma once
#include "data/Clock.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace halvo {

class AgentRuntime;
class DeviceService;
class NavigationChoices;
class PanelViews;
class PlatformChannels;
class ServiceConnectionController;
class SocialSignIn;
class VoiceEngine;
class WorkspaceController;

// Makes the engine of a new voice call.
using VoiceEngineFactory = std::function<std::unique_ptr<VoiceEngine>()>;

// What every screen works with besides its route: the state it reads, the
// service it calls, the clock it waits on, the host's channels and what
// stands behind them. The root view fills it from the app-wide scope; tests
// fill it with their own fakes. The router gives every field left empty the
// app's default once, so a screen never finds one empty and never reaches for
// an app-wide default itself.
struct AppContext {
    QPointer<WorkspaceController> workspace;
    QPointer<ServiceConnectionController> connection;
    std::shared_ptr<const AgentRuntime> service;
    Clock *clock = nullptr;
    PlatformChannels *channels = nullptr;
    // The user's navigation choices of this run (not stored).
    std::shared_ptr<NavigationChoices> navigation;
    // The engine of each voice call: on-device recognition and speech output.
    VoiceEngineFactory voiceEngines;
    // Sign-in with a provider account in the system browser.
    std::shared_ptr<const SocialSignIn> socialSignIn;
    // The user's device: calendar, contacts, the app's system settings.
    std::shared_ptr<const DeviceService> device;
    // The agent's views that the chat shows in its side panel, sheets and pages.
    std::shared_ptr<const PanelViews> panels;
};

} // namespace halvo
