#pragma once
#include <QString>
#include <QCoroTask>

#include <functional>
#include <memory>

namespace halvo {

// The speech output plug-in as the voice engine uses it. Every callback
// arrives on the UI thread.
//
// The channel "halvo/speech_output", app to host: "setLanguage" code ("en-US")
// -> whether a voice speaks it; "setSpeechRate" 0..1 (0.5 is the normal pace);
// "awaitSpeakCompletion" bool; "speak" text; "stop". Host to app, for the
// utterance that "speak" started: "speak.onComplete", "speak.onCancel",
// "speak.onError" message.
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;

    virtual QCoro::Task<bool> setLanguage(QString code) = 0;
    virtual QCoro::Task<void> setSpeechRate(double rate) = 0;
    // Off: speak() completes once the text is handed on, and the end of the
    // utterance comes through the handlers below.
    virtual QCoro::Task<void> awaitSpeakCompletion(bool wait) = 0;
    virtual QCoro::Task<void> speak(QString text) = 0;
    virtual QCoro::Task<void> stop() = 0;

    virtual void setCompletionHandler(std::function<void()> handler) = 0;
    virtual void setCancelHandler(std::function<void()> handler) = 0;
    virtual void setErrorHandler(std::function<void(const QString &message)> handler) = 0;
};

// A speech output over the host's plug-in. The newest one receives the
// channel's messages until it is destroyed.
std::unique_ptr<SpeechOutput> makeSpeechOutput();

} // namespace halvo
