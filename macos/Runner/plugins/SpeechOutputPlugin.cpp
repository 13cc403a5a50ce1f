#include "plugins/Plugins.h"

#include <QPointer>
#include <QTextToSpeech>
#include <QCoroSignal>

#include <algorithm>

namespace halvo::host {

namespace {

// The engine and the plug-in's one setting, made on first use: loading a
// speech engine takes a while, and most runs never speak.
class Speech : public QObject {
public:
    explicit Speech(QObject *parent) : QObject(parent) {}

    QTextToSpeech *engine()
    {
        if (!_engine)
            _engine = new QTextToSpeech(this);
        return _engine;
    }
    bool awaitCompletion = false;

private:
    QTextToSpeech *_engine = nullptr;
};

[[noreturn]] void failed(QTextToSpeech *engine)
{
    throw PlatformException(QStringLiteral("speech_failed"), engine->errorString());
}

QCoro::Task<QVariant> speak(QPointer<Speech> speech, QString text)
{
    QTextToSpeech *engine = speech->engine();
    if (engine->state() == QTextToSpeech::Error)
        failed(engine);
    QPointer<QTextToSpeech> watched(engine);
    engine->say(text);
    if (!speech->awaitCompletion)
        co_return true;
    // Speaking, then back to ready (spoken or stopped) or to an error.
    while (watched && watched->state() != QTextToSpeech::Ready && watched->state() != QTextToSpeech::Error)
        co_await qCoro(watched.data(), &QTextToSpeech::stateChanged);
    if (watched && watched->state() == QTextToSpeech::Error)
        failed(watched);
    co_return true;
}

QCoro::Task<QVariant> handle(QPointer<Speech> speech, QString method, QVariant arguments)
{
    if (!speech)
        throw PlatformException(QStringLiteral("closed"), QStringLiteral("Speech output is closed."));
    if (method == QLatin1String("speak"))
        co_return co_await speak(speech, arguments.toString());
    if (method == QLatin1String("stop")) {
        speech->engine()->stop();
        co_return true;
    }
    if (method == QLatin1String("setLanguage")) {
        const QLocale locale(arguments.toString());
        QTextToSpeech *engine = speech->engine();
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
    throw MissingPluginException(
        QStringLiteral("No implementation found for method %1 on channel %2").arg(method, QString::fromLatin1(channels::speechOutput)));
}

} // namespace

void SpeechOutputPlugin::registerWith(PluginRegistrar registrar)
{
    QPointer<Speech> speech = new Speech(registrar.owner());
    registrar.addChannel(QString::fromLatin1(channels::speechOutput),
                         [speech](const QString &method, const QVariant &arguments) {
                             return handle(speech, method, arguments);
                         });
}

} // namespace halvo::host
