#include "features/voice/OnDeviceVoiceEngine.h"

namespace halvo {

namespace {
// Until the on-device engine is built: recognition is never available.
class NoVoiceEngine final : public VoiceEngine {
public:
    QCoro::Task<bool> init() override { co_return false; }
    QCoro::Task<void> listen(Stopped, Text, Text, Text) override { co_return; }
    QCoro::Task<void> stopListening() override { co_return; }
    QCoro::Task<void> speak(QString) override { co_return; }
    QCoro::Task<void> stopSpeaking() override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }
    std::optional<QString> lastProblem() const override { return std::nullopt; }
};
} // namespace

std::unique_ptr<VoiceEngine> makeOnDeviceVoiceEngine()
{
    return std::make_unique<NoVoiceEngine>();
}

} // namespace halvo
