#pragma once
#include "data/Clock.h"
#include "features/voice/VoiceEngine.h"
#include "platform/SpeechOutput.h"
#include "platform/SpeechRecognizer.h"

#include <QObject>
#include <QPointer>

namespace halvo {

// The engine over the host's speech recognition and speech output. It decides
// when the user has finished speaking (3.5 s without a new result), joins what
// the recogniser delivers across its own pauses and restarts into one
// utterance, restarts recognition after transient errors, falls back from
// on-device to online recognition, and speaks an utterance once more when the
// speech output dropped it.
//
// The session owns the engine and may destroy it while any of its operations
// waits; every wait checks that the engine is still there before going on.
class OnDeviceVoiceEngine final : public QObject, public VoiceEngine {
public:
    // `locale` is "en_US" or "de_DE".
    OnDeviceVoiceEngine(
        SpeechRecognizer &recognizer, std::unique_ptr<SpeechOutput> speaker, Clock &clock, QString locale);
    ~OnDeviceVoiceEngine() override;

    QCoro::Task<bool> init() override;
    QCoro::Task<void> listen(Stopped onStopped, Text onFinal, Text onPartial, Text onProblem) override;
    QCoro::Task<void> stopListening() override;
    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stopSpeaking() override;
    QCoro::Task<void> dispose() override;
    std::optional<QString> lastProblem() const override { return _lastProblem; }

    const QString &locale() const { return _locale; }

    static constexpr std::chrono::milliseconds pauseLimit { 3500 };
    static constexpr std::chrono::milliseconds warmUp { 400 };
    static constexpr std::chrono::milliseconds clientErrorRestart { 500 };
    static constexpr std::chrono::milliseconds fallbackRestart { 250 };
    static constexpr std::chrono::milliseconds secondAttemptDelay { 300 };
    // An utterance that ends sooner than this per UTF-16 unit was dropped.
    static constexpr std::chrono::milliseconds shortestPerUnit { 20 };
    static constexpr int maxClientRestarts = 3;

private:
    void _onResult(const SpeechRecognitionResult &result);
    void _error(const QString &code);
    void _report(const QString &text);
    void _schedule(const QString &latest = {});
    void _cancelPauseTimer();
    // Forgets what was heard but not yet handed on, and its pause timer.
    void _dropUtterance();
    QCoro::Task<void> _pauseElapsed(QPointer<QObject> ticket);
    QCoro::Task<void> _restartAfter(std::chrono::milliseconds delay);
    QCoro::Task<void> _say(QString text, quint64 attempt);
    void _finishUtterance();
    void _endSpeakWaits();
    // Listening is wanted while the last listen() has not been overtaken by
    // stopListening(), dispose(), speak() or a delivered utterance.
    bool _listeningWanted() const { return _relisten && _listenGeneration == _generation; }

    SpeechRecognizer &_recognizer;
    std::unique_ptr<SpeechOutput> _speaker;
    Clock &_clock;
    QString _locale;

    QPointer<detail::Wake> _speakDone;
    QPointer<QObject> _speakTicket;
    int _restarts = 0;
    bool _onDevice = true;
    bool _warmedUp = false;
    bool _speakStopped = false;
    std::optional<QString> _lastProblem;
    bool _gotResult = false;
    bool _delivered = false;
    QPointer<QObject> _pauseTimer;
    QString _carry;
    QString _latest;
    Text _onFinal;
    Text _onPartial;
    Text _onProblem;
    std::function<QCoro::Task<void>()> _relisten;

    quint64 _generation = 0;
    quint64 _listenGeneration = 0;
    // Counts speak() calls and their attempts, so that a superseded
    // utterance ends instead of being spoken again.
    quint64 _speakSerial = 0;
    quint64 _attemptSerial = 0;
    quint64 _failedAttempt = 0;
};

// The engine over `recognizer` and a new speech output, in the app's language
// at the time it is made.
std::unique_ptr<VoiceEngine> makeOnDeviceVoiceEngine(SpeechRecognizer &recognizer, Clock &clock);

} // namespace halvo
