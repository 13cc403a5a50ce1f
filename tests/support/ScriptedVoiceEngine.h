#pragma once
#include "features/voice/VoiceEngine.h"

#include <QStringList>

#include <coroutine>
#include <memory>
#include <vector>

namespace halvo::test {

// What a scripted voice engine answers and what it was asked. The test keeps
// it; the engine, which the session owns and may outlive or die before the
// test looks, only points at it.
class VoiceScript {
public:
    VoiceScript() = default;
    VoiceScript(const VoiceScript &) = delete;
    VoiceScript &operator=(const VoiceScript &) = delete;
    // Ends the speeches still pending, so no waiting step is left behind.
    ~VoiceScript();

    // Answers.
    bool initResult = true;
    std::optional<QString> lastProblem;
    // speak() completes at once instead of waiting for finishSpeak().
    bool speakAtOnce = false;

    // Every call in order: "init", "listen", "stopListening",
    // "speak: <text>", "stopSpeaking", "dispose".
    QStringList calls;
    // The texts of the speak calls, in order.
    QStringList spoken() const;
    // Between a listen and the next stopListening or dispose.
    bool listening = false;
    // A listen has handed over its callbacks.
    bool hasListener() const { return bool(_onFinal); }

    // The callbacks of the last listen, as the recogniser would call them.
    void recogniserStopped();
    void finalResult(const QString &text);
    void partialResult(const QString &text);
    void recognitionProblem(const QString &text);

    // Speeches that wait for their end, oldest first.
    QStringList pendingSpeeches() const;
    // Ends the oldest pending speech; false when none is pending.
    bool finishSpeak();
    void finishAllSpeaks();

private:
    friend class ScriptedVoiceEngine;
    struct Speech {
        QString text;
        bool done = false;
        std::coroutine_handle<> waiter;
    };
    // Holds the speech without owning it: the speaking step keeps it.
    struct SpeechEnd {
        Speech *speech;
        bool await_ready() const noexcept { return speech->done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { speech->waiter = waiter; }
        void await_resume() const noexcept { }
    };
    static void finish(const std::shared_ptr<Speech> &speech);

    VoiceEngine::Stopped _onStopped;
    VoiceEngine::Text _onFinal;
    VoiceEngine::Text _onPartial;
    VoiceEngine::Text _onProblem;
    std::vector<std::shared_ptr<Speech>> _pending;
};

// A voice engine that does what its script says and notes every call there.
// Speeches wait until the test ends them (or end at once with speakAtOnce);
// stopSpeaking and dispose end every pending speech.
class ScriptedVoiceEngine final : public VoiceEngine {
public:
    explicit ScriptedVoiceEngine(std::shared_ptr<VoiceScript> script);

    QCoro::Task<bool> init() override;
    QCoro::Task<void> listen(Stopped onStopped, Text onFinal, Text onPartial, Text onProblem) override;
    QCoro::Task<void> stopListening() override;
    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stopSpeaking() override;
    QCoro::Task<void> dispose() override;
    std::optional<QString> lastProblem() const override;

private:
    std::shared_ptr<VoiceScript> _script;
};

} // namespace halvo::test
