/*
 * Drives the host's speech recognition over its channel and keeps the local view of it: whether it
 * listens, whether results are wanted and which attempt is current. Calls go out through
 * callRecognition, while results, statuses and errors come in through receive and are passed to
 * the stored listeners. Call initialize first so that the error listener is in place, then listen,
 * which stores the result listener before it asks the host. A session counter ties each reply to
 * the listen call that caused it, as a cancel or a newer listen may overtake it.
 */
#include "platform/SpeechRecognizer.h"

#include "platform/PlatformChannels.h"

#include <QVariantMap>

namespace halvo {

namespace {

QString recognitionChannel()
{
    return QString::fromLatin1(channels::speechRecognition);
}

QCoro::Task<QVariant> callRecognition(const char *method, QVariant arguments = {})
{
    return callChannel(channels::speechRecognition, method, std::move(arguments));
}

// The recogniser over the host's plug-in. It lives as long as the app, so the
// channel's messages always have somewhere to go; the listeners that callers
// set guard themselves against their owners going away.
class ChannelSpeechRecognizer final : public SpeechRecognizer {
public:
    ChannelSpeechRecognizer() { attach(); }

    QCoro::Task<bool> initialize(QString localeId, ErrorListener onError) override
    {
        // Stored before the host is asked, so errors it sends while initialising already reach the
        // new listener.
        _onError = std::move(onError);
        // A channel has one listener, so setting it again restores this one if another had taken
        // its place.
        attach();
        try {
            auto call = callRecognition("initialize", localeId);
            const QVariant answer = co_await std::move(call);
            co_return answer.toBool();
        } catch (const MissingPluginException &) {
            // No plug-in: recognition is not available here.
        } catch (const PlatformException &failure) {
            // Only codes of the recogniser's own kind reach the listener. "error_no_microphone" is
            // reported and then answered with false; a code without the prefix just gives false.
            if (failure.code().startsWith(QLatin1String("error_")))
                reportError(failure.code());
        }
        co_return false;
    }

    QCoro::Task<void> listen(SpeechListenOptions options, ResultListener onResult) override
    {
        attach();
        // Remembers which attempt this is. If listen takes 1 and a cancel raises the counter to 2
        // before the reply comes, the late reply sees 1 against 2 and changes nothing.
        const quint64 session = ++_session;
        _onResult = std::move(onResult);
        // Opened before the call goes out, as results may arrive ahead of the reply to "listen".
        _accepting = true;
        const QVariantMap arguments {
            { QStringLiteral("partialResults"), options.partialResults },
            { QStringLiteral("onDevice"), options.onDevice },
            { QStringLiteral("listenMode"), options.listenMode },
            { QStringLiteral("sampleRate"), options.sampleRate },
            { QStringLiteral("enableHaptics"), options.enableHaptics },
            { QStringLiteral("autoPunctuation"), options.autoPunctuation },
            { QStringLiteral("pauseFor"), qint64(options.pauseFor.count()) },
            { QStringLiteral("listenFor"), qint64(options.listenFor.count()) },
            { QStringLiteral("localeId"), options.localeId },
        };
        QString failed;
        try {
            auto call = callRecognition("listen", arguments);
            const QVariant answer = co_await std::move(call);
            if (session == _session)
                _listening = answer.toBool();
            // Leaves on success, so the lines after the catch blocks run only for a failed start.
            co_return;
        } catch (const PlatformException &failure) {
            // Codes without the "error_" prefix are folded into "error_audio", so the listener
            // gets a code it knows.
            failed
                = failure.code().startsWith(QLatin1String("error_")) ? failure.code() : QStringLiteral("error_audio");
        } catch (const MissingPluginException &) {
            failed = QStringLiteral("error_audio");
        }
        // It did not start: say so the way every other recognition error is said.
        if (session == _session) {
            _listening = false;
            reportError(failed);
        }
    }

    void setStatusListener(StatusListener onStatus) override { _onStatus = std::move(onStatus); }

    bool isListening() const override { return _listening; }

    QCoro::Task<void> cancel() override
    {
        // Raised before the host is called, so a "listen" reply still on its way cannot turn
        // _listening on again.
        ++_session;
        // What the host still sends of the cancelled recognition is dropped.
        _accepting = false;
        _listening = false;
        try {
            auto call = callRecognition("cancel");
            co_await std::move(call);
        } catch (const std::exception &) {
            // Nothing is listening then either.
        }
    }

private:
    void attach()
    {
        PlatformChannels::instance().setListener(recognitionChannel(),
            [this](const QString &method, const QVariant &arguments) { receive(method, arguments); });
    }

    void receive(const QString &method, const QVariant &arguments)
    {
        if (method == QLatin1String("textRecognition")) {
            // Holds back results only; statuses and errors pass regardless. A final result does
            // not close it, only cancel does.
            if (!_accepting)
                return;
            // Arguments that are no map become an empty one, which gives empty words and a result
            // that is not final.
            const QVariantMap map = channelMap(arguments).value_or(QVariantMap());
            const SpeechRecognitionResult result { map.value(QStringLiteral("recognizedWords")).toString(),
                map.value(QStringLiteral("finalResult")).toBool() };
            if (const ResultListener onResult = _onResult)
                onResult(result);
        } else if (method == QLatin1String("notifyStatus")) {
            const QString status = arguments.toString();
            // The flag changes before the listener runs, so isListening() already agrees with the
            // status it is told. Other statuses leave the flag alone.
            if (status == QLatin1String("listening"))
                _listening = true;
            else if (status == QLatin1String("notListening") || status == QLatin1String("done"))
                _listening = false;
            if (const StatusListener onStatus = _onStatus)
                onStatus(status);
        } else if (method == QLatin1String("notifyError")) {
            const QString code
                = channelMap(arguments).value_or(QVariantMap()).value(QStringLiteral("errorMsg")).toString();
            if (!code.isEmpty())
                reportError(code);
        }
    }

    void reportError(const QString &code)
    {
        // A copy: the listener may replace itself.
        if (const ErrorListener onError = _onError)
            onError(code);
    }

    ErrorListener _onError;
    ResultListener _onResult;
    StatusListener _onStatus;
    bool _listening = false;
    bool _accepting = false;
    quint64 _session = 0;
};

} // namespace

SpeechRecognizer &appSpeechRecognizer()
{
    // Built on the first call and shared by all callers, so the listeners set by one caller
    // replace those of another.
    static ChannelSpeechRecognizer recognizer;
    return recognizer;
}

} // namespace halvo
