#pragma once
#include <QString>
#include <QCoroTask>

#include <chrono>
#include <functional>

namespace halvo {

// One result of a recognition: the words heard so far in this recognition,
// and whether the recogniser is done with them.
struct SpeechRecognitionResult {
    QString recognizedWords;
    bool finalResult = false;
};

// How to listen. The names are those of the channel's "listen" arguments.
struct SpeechListenOptions {
    bool partialResults = true;
    bool onDevice = true;
    QString listenMode = QStringLiteral("dictation");
    int sampleRate = 0; // 0: the device's default
    bool enableHaptics = false;
    bool autoPunctuation = false;
    std::chrono::seconds pauseFor{30};
    std::chrono::seconds listenFor{60};
    QString localeId; // "en_US", "de_DE"
};

// The speech recognition plug-in as the voice engine uses it. There is one per
// app; every callback arrives on the UI thread.
//
// Error codes: "error_no_match", "error_speech_timeout", "error_client",
// "error_audio", "error_network", "error_permission", and two that only
// initialisation reports before it answers false: "error_language_not_installed"
// (no recognition model for the language) and "error_no_microphone".
// Statuses: "listening", "notListening", "done" (stopped by itself).
//
// The channel "halvo/speech_recognition", app to host: "initialize" (the
// locale id, "en_US" or "de_DE") -> bool; "listen" {partialResults, onDevice,
// listenMode, sampleRate, enableHaptics, autoPunctuation, pauseFor, listenFor
// (seconds), localeId} -> true once listening; "cancel" -> true. Host to app:
// "textRecognition" {recognizedWords, finalResult}; "notifyStatus" status;
// "notifyError" {errorMsg: code, permanent: bool}.
class SpeechRecognizer {
public:
    using ErrorListener = std::function<void(const QString &code)>;
    using ResultListener = std::function<void(const SpeechRecognitionResult &result)>;
    using StatusListener = std::function<void(const QString &status)>;

    virtual ~SpeechRecognizer() = default;

    // False when recognition is not available or not permitted. Errors met
    // on the way, and every later one, go to onError.
    virtual QCoro::Task<bool> initialize(QString localeId, ErrorListener onError) = 0;
    // Completes once recognition has started.
    virtual QCoro::Task<void> listen(SpeechListenOptions options, ResultListener onResult) = 0;
    // An empty listener removes it.
    virtual void setStatusListener(StatusListener onStatus) = 0;
    virtual bool isListening() const = 0;
    virtual QCoro::Task<void> cancel() = 0;
};

// The app's recogniser: the host's plug-in behind the channel.
SpeechRecognizer &appSpeechRecognizer();

} // namespace halvo
