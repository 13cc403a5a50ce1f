#pragma once
#include <QList>
#include <QLocale>
#include <QObject>
#include <QTextToSpeech>

#include <memory>

namespace halvo::host {

// What the speech output uses of a text-to-speech engine: Qt's, or one that
// a test drives by hand.
class SpeechEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QTextToSpeech::State state() const = 0;
    virtual QString errorString() const = 0;
    virtual QList<QLocale> availableLocales() const = 0;
    virtual void setLocale(const QLocale &locale) = 0;
    // -1..1, 0 is the voice's normal pace.
    virtual void setRate(double rate) = 0;
    virtual void say(const QString &text) = 0;
    virtual void stop() = 0;

signals:
    void stateChanged(QTextToSpeech::State state);
    void errorOccurred(const QString &message);
};

// Qt's text to speech: speech-dispatcher where it answers, else flite, else
// whatever the platform offers.
std::unique_ptr<SpeechEngine> makeSystemSpeechEngine();

} // namespace halvo::host
