#pragma once
#include "data/Clock.h"
#include "platform/PlatformChannels.h"
#include "platform/SpeechOutput.h"
#include "platform/SpeechRecognizer.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace halvo::test {

// A recogniser the test speaks through: it answers at once and hands on what
// the test says it heard.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    bool available = true;
    // Reported through the error callback before initialize() answers.
    QStringList initErrors;

    QString initializedLocale;
    QList<SpeechListenOptions> listens;
    int cancels = 0;
    bool listening = false;

    QCoro::Task<bool> initialize(QString localeId, ErrorListener onError) override
    {
        initializedLocale = localeId;
        _onError = std::move(onError);
        for (const QString &code : std::as_const(initErrors))
            fail(code);
        co_return available;
    }

    QCoro::Task<void> listen(SpeechListenOptions options, ResultListener onResult) override
    {
        listens << options;
        _onResult = std::move(onResult);
        listening = true;
        co_return;
    }

    void setStatusListener(StatusListener onStatus) override { _onStatus = std::move(onStatus); }
    bool isListening() const override { return listening; }

    QCoro::Task<void> cancel() override
    {
        ++cancels;
        listening = false;
        co_return;
    }

    void hear(const QString &words, bool finalResult)
    {
        if (const auto onResult = _onResult)
            onResult({ words, finalResult });
    }
    void fail(const QString &code)
    {
        if (const auto onError = _onError)
            onError(code);
    }
    void status(const QString &status)
    {
        if (const auto onStatus = _onStatus)
            onStatus(status);
    }

private:
    ErrorListener _onError;
    ResultListener _onResult;
    StatusListener _onStatus;
};

// What the fake speech output was told; shared with the test, so it can be
// read and driven after the engine that owns the output is gone.
struct SpeechOutputLog {
    QString language;
    std::optional<double> rate;
    std::optional<bool> awaitCompletion;
    QStringList spoken;
    QList<qint64> spokenAtMicros;
    int stops = 0;
    // Stop answers with the end of the utterance, as the host does.
    bool cancelOnStop = true;
    // When set, the host refuses every "speak" with this message.
    std::optional<QString> speakRefusal;

    std::function<void()> onComplete;
    std::function<void()> onCancel;
    std::function<void(const QString &)> onError;

    void complete()
    {
        if (const auto handler = onComplete)
            handler();
    }
    void error(const QString &message)
    {
        if (const auto handler = onError)
            handler(message);
    }
};

class FakeSpeechOutput final : public SpeechOutput {
public:
    FakeSpeechOutput(std::shared_ptr<SpeechOutputLog> log, Clock &clock)
        : _log(std::move(log))
        , _clock(clock)
    {
    }

    QCoro::Task<bool> setLanguage(QString code) override
    {
        _log->language = code;
        co_return true;
    }
    QCoro::Task<void> setSpeechRate(double rate) override
    {
        _log->rate = rate;
        co_return;
    }
    QCoro::Task<void> awaitSpeakCompletion(bool wait) override
    {
        _log->awaitCompletion = wait;
        co_return;
    }
    QCoro::Task<void> speak(QString text) override
    {
        _log->spoken << text;
        _log->spokenAtMicros << _clock.nowMicros();
        if (_log->speakRefusal)
            throw PlatformException(QStringLiteral("speak_failed"), *_log->speakRefusal);
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        ++_log->stops;
        if (_log->cancelOnStop)
            if (const auto handler = _log->onCancel)
                handler();
        co_return;
    }
    void setCompletionHandler(std::function<void()> handler) override { _log->onComplete = std::move(handler); }
    void setCancelHandler(std::function<void()> handler) override { _log->onCancel = std::move(handler); }
    void setErrorHandler(std::function<void(const QString &)> handler) override { _log->onError = std::move(handler); }

private:
    std::shared_ptr<SpeechOutputLog> _log;
    Clock &_clock;
};

// A task the test lets run while it moves the clock, and asks whether it ended.
struct Running {
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    bool finished() const { return *ended; }
};

inline Running run(QCoro::Task<void> task)
{
    Running running;
    [](QCoro::Task<void> inner, std::shared_ptr<bool> ended) -> QCoro::Task<void> {
        co_await std::move(inner);
        *ended = true;
    }(std::move(task), running.ended);
    return running;
}

// Lets wake-ups that were posted to the event loop run.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace halvo::test
