/*
 * Fills the empty fields of an app context and leaves those already set as they are, so a caller
 * can replace single services.
 */
#include "app/AppDefaults.h"

#include "navigation/NavigationChoices.h"
#include "data/device/DeviceService.h"
#include "data/runtime/AgentRuntime.h"
#include "data/signin/SocialSignIn.h"
#include "features/voice/OnDeviceVoiceEngine.h"
#include "navigation/PanelViews.h"
#include "platform/PlatformChannels.h"
#include "platform/SpeechRecognizer.h"

namespace halvo {

namespace {
// An app-wide object that the context shares without owning it.
template <typename T> std::shared_ptr<const T> unowned(const T &object)
{
    // The deleter does nothing, so the object must outlive every copy of this pointer.
    return std::shared_ptr<const T>(&object, [](const T *) {});
}
} // namespace

AppContext withAppDefaults(AppContext context)
{
    if (!context.service)
        context.service = unowned(agentRuntime());
    if (!context.clock)
        context.clock = &systemClock();
    if (!context.channels)
        context.channels = &PlatformChannels::instance();
    if (!context.navigation)
        context.navigation = std::make_shared<NavigationChoices>();
    if (!context.voiceEngines) {
        // The clock default has to be set by now, because the pointer is copied here. The factory
        // keeps no reference to the context, a local that is gone after the return, but the clock
        // must live as long as the factory.
        Clock *clock = context.clock;
        context.voiceEngines = [clock] { return makeOnDeviceVoiceEngine(appSpeechRecognizer(), *clock); };
    }
    if (!context.socialSignIn)
        context.socialSignIn = unowned(socialSignInProvider());
    if (!context.device)
        context.device = std::make_shared<ChannelDeviceService>();
    if (!context.panels)
        context.panels = std::make_shared<PanelViews>();
    return context;
}

} // namespace halvo
