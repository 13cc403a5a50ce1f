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

} // namespace halvo
