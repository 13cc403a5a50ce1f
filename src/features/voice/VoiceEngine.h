#pragma once
#include <QString>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace halvo {

// What a voice call drives: listening to the user, with partial and finished
// utterances, and speaking text aloud. Every callback arrives on the UI thread.
class VoiceEngine {
public:
    using Stopped = std::function<void()>;
    using Text = std::function<void(const QString &text)>;

    virtual ~VoiceEngine() = default;

    // False when recognition is not available or not permitted; lastProblem()
    // then says why when it is not a refusal (no model, no microphone).
    virtual QCoro::Task<bool> init() = 0;
    // Completes once recognition has started. onStopped: the recogniser
    // stopped by itself; onFinal: a finished utterance; onPartial: the
    // utterance so far; onProblem: a problem text for the user.
    virtual QCoro::Task<void> listen(Stopped onStopped, Text onFinal, Text onPartial, Text onProblem) = 0;
    // Stops recognition and forgets the current utterance.
    virtual QCoro::Task<void> stopListening() = 0;
    // Completes when the text has been spoken, stopped or failed.
    virtual QCoro::Task<void> speak(QString text) = 0;
    virtual QCoro::Task<void> stopSpeaking() = 0;
    virtual QCoro::Task<void> dispose() = 0;
    virtual std::optional<QString> lastProblem() const = 0;
};

// The engine of a new call: the on-device one, or what a test put in its place.
using VoiceEngineFactory = std::function<std::unique_ptr<VoiceEngine>()>;
std::unique_ptr<VoiceEngine> makeVoiceEngine();
// Replaces the factory (an empty one restores the on-device engine) and gives
// back the one before.
VoiceEngineFactory setVoiceEngineFactory(VoiceEngineFactory factory);

} // namespace halvo
