/*
 * Answers the app's speech recognition channel and reports back over it. A call reaches handle(),
 * which passes it to prepare(), listen() or cancel(); the return value says whether the call
 * worked, while words, errors and status changes go out separately through send(). One Recognition
 * object holds the state for the channel. The coroutines may be waiting for a model when that
 * object is destroyed, so they hold it through a QPointer.
 */
#include "plugins/Plugins.h"
#include "plugins/SphinxRecognizer.h"

#include <QPointer>

namespace halvo::host {

namespace {

QString recognitionChannel()
{
    return QString::fromLatin1(channels::speechRecognition);
}

void send(const QString &method, const QVariant &arguments)
{
    PlatformChannels::instance().sendToApp(recognitionChannel(), method, arguments);
}

void sendStatus(const QString &status)
{
    send(QStringLiteral("notifyStatus"), status);
}

void sendError(const QString &code, bool permanent)
{
    send(QStringLiteral("notifyError"),
         QVariantMap{{QStringLiteral("errorMsg"), code}, {QStringLiteral("permanent"), permanent}});
}

void sendResult(const QString &words, bool final)
{
    send(QStringLiteral("textRecognition"),
         QVariantMap{{QStringLiteral("recognizedWords"), words}, {QStringLiteral("finalResult"), final}});
}

// The plug-in's state. The recogniser (and with it the decoding thread and
// the microphone) is made on first use.
class Recognition : public QObject {
public:
    Recognition(QObject *parent, std::function<std::unique_ptr<AudioInput>()> makeInput)
        : QObject(parent), _makeInput(std::move(makeInput))
    {
    }

    // The recogniser is a child of this object and dies with it. An empty _makeInput selects the
    // microphone.
    SphinxRecognizer *recognizer()
    {
        if (_recognizer)
            return _recognizer;
        _recognizer = new SphinxRecognizer(_makeInput ? _makeInput() : makeMicrophoneInput(),
                                           QStringLiteral(HALVO_SPEECH_MODEL_DIR), this);
        connect(_recognizer, &SphinxRecognizer::partialResult, this, [](const QString &words) { sendResult(words, false); });
        connect(_recognizer, &SphinxRecognizer::finalResult, this, [](const QString &words) { sendResult(words, true); });
        // A listen without a word sends error_no_match first and then done, so the error arrives
        // while the app still counts the listen as running.
        connect(_recognizer, &SphinxRecognizer::finished, this, [](bool heard) {
            if (!heard)
                sendError(QStringLiteral("error_no_match"), false);
            sendStatus(QStringLiteral("done"));
        });
        connect(_recognizer, &SphinxRecognizer::audioFailed, this, [] {
            sendError(QStringLiteral("error_audio"), false);
            sendStatus(QStringLiteral("notListening"));
        });
        return _recognizer;
    }

    void cancel()
    {
        // Counted even when nothing is listening, because a listen may still be waiting for its
        // model in prepare(). It compares this number before and after the wait.
        ++cancels;
        if (!_recognizer || !_recognizer->isListening())
            return;
        _recognizer->cancel();
        // The recogniser's cancel() emits no signal, so the status has to be sent from here.
        sendStatus(QStringLiteral("notListening"));
    }

    QString localeId; // of the last initialisation
    quint64 cancels = 0;

private:
    std::function<std::unique_ptr<AudioInput>()> _makeInput;
    SphinxRecognizer *_recognizer = nullptr;
};

// The model for the locale, loaded; false (after reporting why) when there
// is none or no microphone.
QCoro::Task<bool> prepare(QPointer<Recognition> state, QString localeId)
{
    // The state must be alive on entry; it is used here without a check.
    SphinxRecognizer *recognizer = state->recognizer();
    const QString model = recognizer->modelFor(localeId);
    if (model.isEmpty()) {
        sendError(QStringLiteral("error_language_not_installed"), true);
        co_return false;
    }
    if (!recognizer->hasMicrophone()) {
        sendError(QStringLiteral("error_no_microphone"), true);
        co_return false;
    }
    // A listen in another language ends before its model goes.
    if (recognizer->isListening() && !recognizer->isLoaded(model)) {
        // load() would end the listen as well, but silently. Cancelling here lets the app hear of
        // it.
        recognizer->cancel();
        sendStatus(QStringLiteral("notListening"));
    }
    // Loading takes a second or two, on the decoder's thread.
    if (!co_await recognizer->load(model)) {
        // The state can be destroyed during the wait, and the recogniser with it, so after this
        // point the code looks at the QPointer and no longer at recognizer.
        if (state)
            sendError(QStringLiteral("error_language_not_installed"), true);
        co_return false;
    }
    // True also promises that the state still exists, which is why listen() and handle() use it
    // unchecked after a successful prepare().
    co_return bool(state);
}

QCoro::Task<QVariant> listen(QPointer<Recognition> state, QVariantMap options)
{
    QString localeId = options.value(QStringLiteral("localeId")).toString();
    if (localeId.isEmpty())
        localeId = state->localeId.isEmpty() ? QStringLiteral("en_US") : state->localeId;
    // If two listens wait for a model together, both may note 4; the first to resume raises the
    // count to 5 through its own cancel() below, and the second then finds 5 and returns false.
    const quint64 cancels = state->cancels;
    if (!co_await prepare(state, localeId))
        co_return false;
    // Cancelled while the model was loading: the listen is off.
    if (state->cancels != cancels)
        co_return false;
    // Ends a listen in the same language, which prepare() leaves running, and sends its
    // notListening before the new listening.
    state->cancel();
    // A missing, non-numeric, zero or negative value gives the fallback, which is the default
    // already in limits: pauseFor 3 stays 3 seconds, pauseFor 0 becomes 30.
    const auto seconds = [&](const char *key, double fallback) {
        const double value = options.value(QLatin1String(key)).toDouble();
        return value > 0 ? value : fallback;
    };
    SphinxRecognizer::Limits limits;
    limits.partialResults = options.value(QStringLiteral("partialResults"), true).toBool();
    limits.pauseFor = seconds("pauseFor", limits.pauseFor);
    limits.listenFor = seconds("listenFor", limits.listenFor);
    if (!state->recognizer()->start(limits)) {
        sendError(QStringLiteral("error_audio"), false);
        co_return false;
    }
    // Results come from the decoder's thread through the event loop, so this status goes out ahead
    // of the first words.
    sendStatus(QStringLiteral("listening"));
    co_return true;
}

QCoro::Task<QVariant> handle(QPointer<Recognition> state, QString method, QVariant arguments)
{
    if (!state)
        throw PlatformException(QStringLiteral("closed"), QStringLiteral("Speech recognition is closed."));
    if (method == QLatin1String("initialize")) {
        const QString localeId = arguments.toString();
        const bool ready = co_await prepare(state, localeId);
        // Stored only after success, so a failed initialisation leaves the earlier locale as the
        // default for listen().
        if (ready)
            state->localeId = localeId;
        co_return ready;
    }
    if (method == QLatin1String("listen"))
        co_return co_await listen(state, arguments.toMap());
    if (method == QLatin1String("cancel")) {
        state->cancel();
        co_return true;
    }
    unknownMethod(recognitionChannel(), method);
}

} // namespace

void SpeechRecognitionPlugin::registerWith(PluginRegistrar registrar)
{
    registerWith(registrar, {});
}

void SpeechRecognitionPlugin::registerWith(PluginRegistrar registrar,
                                           std::function<std::unique_ptr<AudioInput>()> makeInput)
{
    // The registrar's owner is the parent and decides the lifetime. The channel handler does not
    // keep the state alive; once it is gone, calls end in the "closed" exception.
    QPointer<Recognition> state = new Recognition(registrar.owner(), std::move(makeInput));
    registrar.addChannel(recognitionChannel(), [state](const QString &method, const QVariant &arguments) {
        return handle(state, method, arguments);
    });
}

} // namespace halvo::host
