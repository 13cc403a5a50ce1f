#include "features/voice/OnDeviceVoiceEngine.h"

#include "application/Detached.h"
#include "l10n/Language.h"
#include "platform/PlatformChannels.h"

#include <QStringList>

#include <initializer_list>

namespace halvo {

namespace {

const QString codeNoMatch = QStringLiteral("error_no_match");
const QString codeSpeechTimeout = QStringLiteral("error_speech_timeout");
const QString codeClient = QStringLiteral("error_client");
const QString codeLanguageNotInstalled = QStringLiteral("error_language_not_installed");
const QString codeNoMicrophone = QStringLiteral("error_no_microphone");

// The pieces that hold something, joined by one blank.
QString joinSpoken(std::initializer_list<QString> pieces)
{
    QStringList kept;
    for (const QString &piece : pieces)
        if (!piece.trimmed().isEmpty())
            kept << piece;
    return kept.join(QLatin1Char(' '));
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString notInstalledText(const QString &locale)
{
    if (locale.startsWith(QLatin1String("en")))
        return tx(
            "Speech recognition for English is not installed.", "Spracherkennung für Englisch ist nicht installiert.");
    return tx("Speech recognition for German is not installed.", "Spracherkennung für Deutsch ist nicht installiert.");
}

QString outputProblem(const QString &message)
{
    return tx("Speech output: ", "Sprachausgabe: ") + message;
}

// Resumes the waiting speak() from the event loop, never from inside the
// callback or call that ended the utterance.
void wakeLater(detail::Wake *wake)
{
    QMetaObject::invokeMethod(wake, &detail::Wake::fire, Qt::QueuedConnection);
}

} // namespace

OnDeviceVoiceEngine::OnDeviceVoiceEngine(
    SpeechRecognizer &recognizer, std::unique_ptr<SpeechOutput> speaker, Clock &clock, QString locale)
    : _recognizer(recognizer)
    , _speaker(std::move(speaker))
    , _clock(clock)
    , _locale(std::move(locale))
{
}

OnDeviceVoiceEngine::~OnDeviceVoiceEngine()
{
    // A speak() still waiting for its end resumes (and returns) once the
    // engine is gone, through the wake's context.
    _finishUtterance();
}

QCoro::Task<bool> OnDeviceVoiceEngine::init()
{
    QPointer<OnDeviceVoiceEngine> self(this);
    bool available = false;
    // The recogniser is the app's and outlives this engine. Calls are made as
    // statements and awaited after: g++ 12 mishandles temporaries inside a
    // co_await expression.
    SpeechRecognizer::ErrorListener onError = [self](const QString &code) {
        if (self)
            self->_error(code);
    };
    try {
        auto initializing = _recognizer.initialize(_locale, std::move(onError));
        available = co_await std::move(initializing);
    } catch (const std::exception &) {
        available = false;
    }
    if (!self || !available)
        co_return false;

    // Speech output is set up on a best-effort basis: recognition works
    // without it, and a failure shows when something is spoken.
    try {
        QString language = _locale;
        language.replace(QLatin1Char('_'), QLatin1Char('-'));
        auto choosing = _speaker->setLanguage(language);
        co_await std::move(choosing);
        if (!self)
            co_return false;
        co_await _speaker->setSpeechRate(0.53);
        if (!self)
            co_return false;
        co_await _speaker->awaitSpeakCompletion(false);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return false;

    _speaker->setCompletionHandler([self] {
        if (self)
            self->_finishUtterance();
    });
    _speaker->setCancelHandler([self] {
        if (self)
            self->_finishUtterance();
    });
    _speaker->setErrorHandler([self](const QString &message) {
        if (!self)
            return;
        self->_lastProblem = outputProblem(message);
        self->_finishUtterance();
    });
    co_return true;
}

QCoro::Task<void> OnDeviceVoiceEngine::listen(Stopped onStopped, Text onFinal, Text onPartial, Text onProblem)
{
    QPointer<OnDeviceVoiceEngine> self(this);
    const quint64 generation = ++_generation;
    _listenGeneration = generation;
    _onFinal = onFinal;
    _onPartial = onPartial;
    _onProblem = onProblem;
    _relisten
        = [this, onStopped, onFinal, onPartial, onProblem] { return listen(onStopped, onFinal, onPartial, onProblem); };

    _recognizer.setStatusListener({});
    if (_recognizer.isListening()) {
        co_await _recognizer.cancel();
        // Listening may no longer be wanted (stopped, spoken over, or a newer
        // listen() took over): then the microphone stays as it is now.
        if (!self || generation != _generation)
            co_return;
    }
    // With text carried over, the pause timer keeps running across a restart.
    if (_carry.isEmpty())
        _cancelPauseTimer();
    _delivered = false;

    SpeechListenOptions options;
    options.onDevice = _onDevice;
    options.localeId = _locale;
    SpeechRecognizer::ResultListener onResult = [self](const SpeechRecognitionResult &result) {
        if (self)
            self->_onResult(result);
    };
    auto starting = _recognizer.listen(options, std::move(onResult));
    co_await std::move(starting);
    if (!self || generation != _generation)
        co_return;

    _recognizer.setStatusListener([self, generation, onStopped](const QString &status) {
        // Only a stop of the recognition that is still wanted counts as
        // stopping by itself; our own cancel afterwards does not.
        if (!self || generation != self->_generation)
            return;
        if (status == QLatin1String("done") || status == QLatin1String("notListening"))
            onStopped();
    });
}

void OnDeviceVoiceEngine::_onResult(const SpeechRecognitionResult &result)
{
    _gotResult = true;
    _restarts = 0;
    // Results keep arriving until the recogniser is cancelled: after an
    // utterance was handed on, or listening was stopped, they belong to nobody.
    if (_delivered || !_listeningWanted())
        return;

    QPointer<OnDeviceVoiceEngine> self(this);
    const Text onPartial = _onPartial;
    if (result.finalResult) {
        _carry = joinSpoken({ _carry, result.recognizedWords });
        if (!isBlank(_carry) && onPartial) {
            onPartial(_carry);
            if (!self)
                return;
        }
        _schedule();
        return;
    }

    const QString soFar = joinSpoken({ _carry, result.recognizedWords });
    if (onPartial) {
        onPartial(soFar);
        if (!self)
            return;
    }
    if (!isBlank(soFar))
        _schedule(result.recognizedWords);
    else
        _cancelPauseTimer();
}

void OnDeviceVoiceEngine::_schedule(const QString &latest)
{
    _cancelPauseTimer();
    _latest = latest;
    // The timer is an object of its own: deleting it calls the wait off.
    auto *ticket = new QObject(this);
    _pauseTimer = ticket;
    startDetached(_pauseElapsed(ticket), "the voice pause timer");
}

void OnDeviceVoiceEngine::_cancelPauseTimer()
{
    delete _pauseTimer.data();
    _pauseTimer = nullptr;
}

QCoro::Task<void> OnDeviceVoiceEngine::_pauseElapsed(QPointer<QObject> ticket)
{
    co_await _clock.sleep(pauseLimit, ticket);
    // Called off, or the engine is gone (the ticket is its child).
    if (!ticket)
        co_return;
    delete ticket.data();
    if (_delivered)
        co_return;

    const QString utterance = joinSpoken({ _carry, _latest });
    _carry.clear();
    _latest.clear();
    if (isBlank(utterance))
        co_return;

    _delivered = true;
    // The utterance is handed on: a restart still pending must not open the
    // microphone again for the next one.
    const quint64 generation = ++_generation;
    QPointer<OnDeviceVoiceEngine> self(this);
    SpeechRecognizer &recognizer = _recognizer;
    if (const Text onFinal = _onFinal)
        onFinal(utterance);
    // Unless the session has already started listening again.
    if (!self || generation != _generation)
        co_return;
    co_await recognizer.cancel();
}

void OnDeviceVoiceEngine::_error(const QString &code)
{
    if (code == codeNoMatch || code == codeSpeechTimeout)
        return;

    // Nothing to restart or fall back to: the machine lacks the model or the
    // microphone. Initialisation answers false after these, and the text says
    // why instead of looking like a refused permission.
    if (code == codeLanguageNotInstalled || code == codeNoMicrophone) {
        const QString text = code == codeNoMicrophone ? tx("No microphone found.", "Kein Mikrofon gefunden.")
                                                      : notInstalledText(_locale);
        _lastProblem = text;
        _report(text);
        return;
    }

    // An error of a recognition nobody waits for any more (stopped, spoken
    // over, or its utterance handed on) changes nothing.
    if (!_listeningWanted())
        return;

    if (code == codeClient && _restarts < maxClientRestarts) {
        ++_restarts;
        startDetached(_restartAfter(clientErrorRestart), "a voice recognition restart");
        return;
    }
    if (_onDevice && !_gotResult) {
        _onDevice = false;
        QPointer<OnDeviceVoiceEngine> self(this);
        _report(
            tx("Offline recognition not available, using online.", "Offline-Erkennung nicht verfügbar, nutze Online."));
        if (self)
            startDetached(_restartAfter(fallbackRestart), "a voice recognition restart");
        return;
    }
    _report(tx("Speech recognition: ", "Spracherkennung: ") + code);
}

void OnDeviceVoiceEngine::_report(const QString &text)
{
    if (const Text onProblem = _onProblem)
        onProblem(text);
}

QCoro::Task<void> OnDeviceVoiceEngine::_restartAfter(std::chrono::milliseconds delay)
{
    if (!_relisten)
        co_return;
    QPointer<OnDeviceVoiceEngine> self(this);
    const quint64 generation = _generation;
    // Our own cancel is not the recogniser stopping by itself.
    _recognizer.setStatusListener({});
    co_await _recognizer.cancel();
    if (!self || generation != _generation)
        co_return;
    co_await _clock.sleep(delay, this);
    // Hung up, stopped, speaking, or listening again by other means
    // meanwhile: then this restart has nothing left to do.
    if (!self || generation != _generation || !_relisten)
        co_return;
    const auto relisten = _relisten;
    co_await relisten();
}

void OnDeviceVoiceEngine::_dropUtterance()
{
    _cancelPauseTimer();
    _carry.clear();
    _latest.clear();
}

QCoro::Task<void> OnDeviceVoiceEngine::stopListening()
{
    ++_generation;
    _dropUtterance();
    return _recognizer.cancel();
}

QCoro::Task<void> OnDeviceVoiceEngine::speak(QString text)
{
    QPointer<OnDeviceVoiceEngine> self(this);
    const quint64 serial = ++_speakSerial;
    // No pending restart may turn the microphone on while we speak.
    ++_generation;
    // This utterance takes over the end callbacks: one still waiting for its
    // end, or for its turn, is finished now, so that its caller goes on.
    _finishUtterance();
    _endSpeakWaits();
    _speakStopped = false;
    // Deleting the ticket ends this utterance's waits early.
    QPointer<QObject> ticket = new QObject(this);
    _speakTicket = ticket;

    const auto superseded = [&] { return !self || serial != _speakSerial || _speakStopped; };

    if (!_warmedUp) {
        // The first utterance of a call loses its start while the audio
        // output wakes up.
        _warmedUp = true;
        co_await _clock.sleep(warmUp, ticket);
        if (superseded())
            co_return;
    }

    const qint64 shortestMicros = qint64(text.size()) * shortestPerUnit.count() * 1000;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            co_await _clock.sleep(secondAttemptDelay, ticket);
            if (superseded())
                co_return;
        }
        const qint64 started = _clock.nowMicros();
        _finishUtterance();
        auto *done = new detail::Wake(this);
        _speakDone = done;
        const quint64 attemptId = ++_attemptSerial;
        startDetached(_say(text, attemptId), "speaking an utterance");
        co_await *done;
        if (superseded() || _failedAttempt == attemptId)
            co_return;
        if (_clock.nowMicros() - started >= shortestMicros)
            co_return;
        // Ended faster than it can be spoken: the output dropped it.
    }
}

QCoro::Task<void> OnDeviceVoiceEngine::_say(QString text, quint64 attempt)
{
    QPointer<OnDeviceVoiceEngine> self(this);
    try {
        auto saying = _speaker->speak(std::move(text));
        co_await std::move(saying);
    } catch (const std::exception &failure) {
        if (!self || attempt != _attemptSerial)
            co_return;
        // Nothing will end this utterance: end it here, without a second try.
        _failedAttempt = attempt;
        if (const auto *platform = dynamic_cast<const PlatformException *>(&failure))
            _lastProblem = outputProblem(QString::fromStdString(platform->what()));
        _finishUtterance();
    }
}

void OnDeviceVoiceEngine::_endSpeakWaits()
{
    delete _speakTicket.data();
    _speakTicket = nullptr;
}

void OnDeviceVoiceEngine::_finishUtterance()
{
    if (auto *done = _speakDone.data()) {
        _speakDone = nullptr;
        wakeLater(done);
    }
}

QCoro::Task<void> OnDeviceVoiceEngine::stopSpeaking()
{
    QPointer<OnDeviceVoiceEngine> self(this);
    _speakStopped = true;
    _endSpeakWaits();
    try {
        co_await _speaker->stop();
    } catch (const std::exception &) {
    }
    if (self)
        _finishUtterance();
}

QCoro::Task<void> OnDeviceVoiceEngine::dispose()
{
    QPointer<OnDeviceVoiceEngine> self(this);
    ++_generation;
    _relisten = nullptr;
    _dropUtterance();
    _speakStopped = true;
    _endSpeakWaits();
    _finishUtterance();
    co_await _recognizer.cancel();
    if (!self)
        co_return;
    try {
        co_await _speaker->stop();
    } catch (const std::exception &) {
    }
}

std::unique_ptr<VoiceEngine> makeOnDeviceVoiceEngine(SpeechRecognizer &recognizer, Clock &clock)
{
    return std::make_unique<OnDeviceVoiceEngine>(recognizer, makeSpeechOutput(), clock,
        appLanguage() == QLatin1String("en") ? QStringLiteral("en_US") : QStringLiteral("de_DE"));
}

} // namespace halvo
