#include "plugins/Plugins.h"
#include "plugins/SpeechEngine.h"

#include <QPointer>
#include <QTimer>
#include <QCoroSignal>

#include <algorithm>
#include <optional>

namespace halvo::host {

namespace {

QString speakChannel()
{
    return QString::fromLatin1(channels::speechOutput);
}

// The speech engine and the utterance it is speaking. The engine is made on
// first use: loading one takes a while, and most runs never speak.
//
// Only the newest utterance reports its end to the app: one that a new
// "speak" replaces goes quietly, so that the app never takes its end for
// the end of the new one.
class Speech : public QObject {
    Q_OBJECT
public:
    enum class End { Complete, Cancel, Error };

    Speech(QObject *parent, std::function<std::unique_ptr<SpeechEngine>()> makeEngine)
        : QObject(parent), _makeEngine(std::move(makeEngine))
    {
    }

    bool awaitCompletion = false;

    SpeechEngine *engine()
    {
        if (_engine)
            return _engine.get();
        _engine = _makeEngine ? _makeEngine() : makeSystemSpeechEngine();
        connect(_engine.get(), &SpeechEngine::stateChanged, this, &Speech::onState);
        connect(_engine.get(), &SpeechEngine::errorOccurred, this, [this](const QString &message) {
            if (_active)
                end(_active, End::Error, message);
        });
        return _engine.get();
    }

    // Starts the text and gives the utterance's number.
    quint64 speak(const QString &text)
    {
        SpeechEngine *tts = engine();
        const quint64 id = ++_utterances;
        _active = id;
        _started = false;
        _stopping = false;
        if (tts->state() == QTextToSpeech::Error) {
            endLater(id, End::Error, tts->errorString());
            return id;
        }
        if (text.trimmed().isEmpty()) {
            endLater(id, End::Complete);
            return id;
        }
        // Whatever is still being said goes first; the end it reports is
        // not this utterance's (it is over before this one starts).
        if (tts->state() == QTextToSpeech::Speaking || tts->state() == QTextToSpeech::Paused)
            tts->stop();
        tts->say(text);
        return id;
    }

    void stop()
    {
        // No engine yet means nothing is being said; loading one only to
        // stop it would take a while.
        if (!_engine)
            return;
        const quint64 id = _active;
        // Engines may go back to Ready within stop() itself.
        if (id && _started)
            _stopping = true;
        _engine->stop();
        // Not begun yet: the engine has nothing to report, so the end is ours.
        if (id && !_started)
            endLater(id, End::Cancel);
    }

    bool isSpeaking(quint64 id) const { return _active == id; }
    // The message of an utterance that failed, or none.
    std::optional<QString> failureOf(quint64 id) const
    {
        return id == _lastFailed ? std::optional<QString>(_failure) : std::nullopt;
    }

signals:
    void ended(quint64 utterance);

private:
    void onState(QTextToSpeech::State state)
    {
        if (!_active)
            return;
        switch (state) {
        case QTextToSpeech::Speaking:
            _started = true;
            break;
        case QTextToSpeech::Ready:
            // A Ready before this utterance began belongs to the one it replaced.
            if (_stopping)
                end(_active, End::Cancel);
            else if (_started)
                end(_active, End::Complete);
            break;
        case QTextToSpeech::Error:
            end(_active, End::Error, _engine->errorString());
            break;
        default:
            break;
        }
    }

    // From within a call the app is making, the end comes once the call is back.
    void endLater(quint64 id, End how, const QString &message = {})
    {
        QTimer::singleShot(0, this, [this, id, how, message] { end(id, how, message); });
    }

    void end(quint64 id, End how, const QString &message = {})
    {
        if (id != _active)
            return;
        _active = 0;
        if (how == End::Error) {
            _lastFailed = id;
            _failure = message;
        }
        emit ended(id);
        PlatformChannels &channels = PlatformChannels::instance();
        switch (how) {
        case End::Complete:
            channels.sendToApp(speakChannel(), QStringLiteral("speak.onComplete"));
            break;
        case End::Cancel:
            channels.sendToApp(speakChannel(), QStringLiteral("speak.onCancel"));
            break;
        case End::Error:
            channels.sendToApp(speakChannel(), QStringLiteral("speak.onError"), message);
            break;
        }
    }

    std::function<std::unique_ptr<SpeechEngine>()> _makeEngine;
    std::unique_ptr<SpeechEngine> _engine;
    quint64 _utterances = 0;
    quint64 _active = 0; // the utterance being spoken, 0 for none
    bool _started = false; // the engine has begun speaking it
    bool _stopping = false; // stop() was called while it was spoken
    quint64 _lastFailed = 0;
    QString _failure;
};

QCoro::Task<QVariant> speak(QPointer<Speech> speech, QString text)
{
    const quint64 id = speech->speak(text);
    if (!speech->awaitCompletion)
        co_return true;
    while (speech && speech->isSpeaking(id))
        co_await qCoro(speech.data(), &Speech::ended);
    if (speech) {
        if (const std::optional<QString> failure = speech->failureOf(id))
            throw PlatformException(QStringLiteral("speech_failed"), *failure);
    }
    co_return true;
}

QCoro::Task<QVariant> handle(QPointer<Speech> speech, QString method, QVariant arguments)
{
    if (!speech)
        throw PlatformException(QStringLiteral("closed"), QStringLiteral("Speech output is closed."));
    if (method == QLatin1String("speak"))
        co_return co_await speak(speech, arguments.toString());
    if (method == QLatin1String("stop")) {
        speech->stop();
        co_return true;
    }
    if (method == QLatin1String("setLanguage")) {
        const QLocale locale(arguments.toString());
        SpeechEngine *engine = speech->engine();
        const QList<QLocale> available = engine->availableLocales();
        const bool spoken = std::any_of(available.begin(), available.end(),
                                        [&](const QLocale &l) { return l.language() == locale.language(); });
        if (spoken)
            engine->setLocale(locale);
        co_return spoken;
    }
    if (method == QLatin1String("setSpeechRate")) {
        // 0..1 with 0.5 as the normal pace; the engine counts -1..1 around 0.
        const double rate = std::clamp(arguments.toDouble() * 2.0 - 1.0, -1.0, 1.0);
        speech->engine()->setRate(rate);
        co_return true;
    }
    if (method == QLatin1String("awaitSpeakCompletion")) {
        speech->awaitCompletion = arguments.toBool();
        co_return true;
    }
    unknownMethod(speakChannel(), method);
}

} // namespace

void SpeechOutputPlugin::registerWith(PluginRegistrar registrar)
{
    registerWith(registrar, {});
}

void SpeechOutputPlugin::registerWith(PluginRegistrar registrar,
                                      std::function<std::unique_ptr<SpeechEngine>()> makeEngine)
{
    QPointer<Speech> speech = new Speech(registrar.owner(), std::move(makeEngine));
    registrar.addChannel(speakChannel(), [speech](const QString &method, const QVariant &arguments) {
        return handle(speech, method, arguments);
    });
}

} // namespace halvo::host

#include "SpeechOutputPlugin.moc"
