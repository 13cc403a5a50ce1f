/*
 * Makes the engine for a voice call: a replacement factory wins while one is set, and setting an
 * empty one restores the on-device engine.
 */
#include "features/voice/VoiceEngine.h"

#include "features/voice/OnDeviceVoiceEngine.h"

namespace halvo {

namespace {
VoiceEngineFactory &factory()
{
    static VoiceEngineFactory made;
    return made;
}
} // namespace

std::unique_ptr<VoiceEngine> makeVoiceEngine()
{
    if (factory())
        return factory()();
    return makeOnDeviceVoiceEngine();
}

VoiceEngineFactory setVoiceEngineFactory(VoiceEngineFactory replacement)
{
    return std::exchange(factory(), std::move(replacement));
}

} // namespace halvo
