#include "plugins/Plugins.h"

#include <cstring>

// The entry of the HalvoVoice library, which the program loads when a voice
// channel is first called: opens the named plug-in's channel through
// `registrar`.
extern "C" Q_DECL_EXPORT void halvoRegisterVoicePlugin(const char *key, halvo::host::PluginRegistrar *registrar)
{
    using namespace halvo::host;
    if (std::strcmp(key, "SpeechOutputPlugin") == 0)
        SpeechOutputPlugin::registerWith(*registrar);
    else if (std::strcmp(key, "SpeechRecognitionPlugin") == 0)
        SpeechRecognitionPlugin::registerWith(*registrar);
}
