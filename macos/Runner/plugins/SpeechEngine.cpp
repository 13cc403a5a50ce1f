/*
 * Wraps Qt's text to speech behind the SpeechEngine interface. The constructor settles on one
 * engine for the object's whole life; after that calls go straight to it and its signals are
 * passed on.
 */
#include "plugins/SpeechEngine.h"

#include <algorithm>

namespace halvo::host {

namespace {

class SystemSpeechEngine final : public SpeechEngine {
public:
    SystemSpeechEngine()
    {
        // speech-dispatcher speaks with the desktop's voices; flite is built
        // in and stands in where the dispatcher is missing.
        QStringList names = QTextToSpeech::availableEngines();
        // The stable sort keeps Qt's own order among engines of equal rank: "flite", "mock",
        // "speechd" becomes "speechd", "flite", "mock".
        std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            const auto rank = [](const QString &name) {
                return name == QLatin1String("speechd") ? 0 : name == QLatin1String("flite") ? 1 : 2;
            };
            return rank(a) < rank(b);
        });
        // Stops at the first engine that is not in the error state, deleting each rejected one
        // before the next is made. If all fail, the last one stays, so _tts is still set and
        // state() tells the error.
        for (const QString &name : std::as_const(names)) {
            delete _tts;
            _tts = new QTextToSpeech(name, this);
            if (_tts->state() != QTextToSpeech::Error)
                break;
        }
        if (!_tts)
            _tts = new QTextToSpeech(this);
        // Connected after the choice, so the errors of rejected engines are not passed on. An
        // error from construction is not signalled either; callers have to read state().
        connect(_tts, &QTextToSpeech::stateChanged, this, &SpeechEngine::stateChanged);
        connect(_tts, &QTextToSpeech::errorOccurred, this,
                [this](QTextToSpeech::ErrorReason, const QString &message) { emit errorOccurred(message); });
    }

    QTextToSpeech::State state() const override { return _tts->state(); }
    QString errorString() const override { return _tts->errorString(); }
    QList<QLocale> availableLocales() const override { return _tts->availableLocales(); }
    void setLocale(const QLocale &locale) override { _tts->setLocale(locale); }
    void setRate(double rate) override { _tts->setRate(rate); }
    void say(const QString &text) override { _tts->say(text); }
    void stop() override { _tts->stop(); }

private:
    QTextToSpeech *_tts = nullptr;
};

} // namespace

std::unique_ptr<SpeechEngine> makeSystemSpeechEngine()
{
    return std::make_unique<SystemSpeechEngine>();
}

} // namespace halvo::host
