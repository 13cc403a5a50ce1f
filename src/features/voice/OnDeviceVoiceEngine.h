#pragma once
#include "features/voice/VoiceEngine.h"

namespace halvo {

// The engine over the host's speech recognition and speech output, in the
// app's language at the time it is made.
std::unique_ptr<VoiceEngine> makeOnDeviceVoiceEngine();

} // namespace halvo
