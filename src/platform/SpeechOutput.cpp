/*
 * Turns speech calls into messages on the host's speech output channel and hands the host's
 * end-of-utterance messages back to the handlers set by the caller. Outgoing calls pass through
 * callOutput and are awaited one by one. Incoming messages arrive apart from those replies, at one
 * static function that picks the last entry in a shared list of live outputs. The constructor and
 * destructor maintain that list and set or remove the channel's listener with it.
 */
#include "platform/SpeechOutput.h"

#include "platform/PlatformChannels.h"

#include <algorithm>
#include <vector>

namespace halvo {

namespace {

QString outputChannel()
{
    return QString::fromLatin1(channels::speechOutput);
}

QCoro::Task<QVariant> callOutput(const char *method, QVariant arguments = {})
{
    return callChannel(channels::speechOutput, method, std::move(arguments));
}

// A speech output over the host's plug-in. The host's messages name no
// instance, so they go to the newest one alive; the calls below touch nothing
// of the instance after their reply, as it may be gone by then.
class ChannelSpeechOutput final : public SpeechOutput {
public:
    ChannelSpeechOutput()
    {
        alive().push_back(this);
        // Set again by each new output. The function is static and looks the instance up per
        // message, so it holds no pointer that could outlive its output.
        PlatformChannels::instance().setListener(outputChannel(), &ChannelSpeechOutput::receive);
    }

    ~ChannelSpeechOutput() override
    {
        auto &outputs = alive();
        // Removal is by identity, not position. With A and B alive, destroying B makes A the
        // newest again, and destroying A leaves B in charge.
        outputs.erase(std::remove(outputs.begin(), outputs.end(), this), outputs.end());
        // Only the last output removes the listener; otherwise destroying an older one would
        // silence a newer one.
        if (outputs.empty())
            PlatformChannels::instance().setListener(outputChannel(), {});
    }

    QCoro::Task<bool> setLanguage(QString code) override
    {
        auto call = callOutput("setLanguage", code);
        // An invalid QVariant converts to false, so an empty reply counts as a language without a
        // voice.
        const QVariant answer = co_await std::move(call);
        co_return answer.toBool();
    }

    QCoro::Task<void> setSpeechRate(double rate) override
    {
        auto call = callOutput("setSpeechRate", rate);
        co_await std::move(call);
    }

    QCoro::Task<void> awaitSpeakCompletion(bool wait) override
    {
        auto call = callOutput("awaitSpeakCompletion", wait);
        co_await std::move(call);
    }

    QCoro::Task<void> speak(QString text) override
    {
        auto call = callOutput("speak", text);
        co_await std::move(call);
    }

    QCoro::Task<void> stop() override
    {
        auto call = callOutput("stop");
        co_await std::move(call);
    }

    void setCompletionHandler(std::function<void()> handler) override { _onComplete = std::move(handler); }
    void setCancelHandler(std::function<void()> handler) override { _onCancel = std::move(handler); }
    void setErrorHandler(std::function<void(const QString &message)> handler) override
    {
        _onError = std::move(handler);
    }

private:
    static std::vector<ChannelSpeechOutput *> &alive()
    {
        static std::vector<ChannelSpeechOutput *> outputs;
        return outputs;
    }

    static void receive(const QString &method, const QVariant &arguments)
    {
        if (alive().empty())
            return;
        // Nothing is read through this pointer once a handler has started, since the handler may
        // destroy the output.
        const ChannelSpeechOutput *newest = alive().back();
        // Copies: a handler may replace itself or end the output.
        if (method == QLatin1String("speak.onComplete")) {
            if (const auto handler = newest->_onComplete)
                handler();
        } else if (method == QLatin1String("speak.onCancel")) {
            if (const auto handler = newest->_onCancel)
                handler();
        } else if (method == QLatin1String("speak.onError")) {
            if (const auto handler = newest->_onError)
                handler(arguments.toString());
        }
    }

    std::function<void()> _onComplete;
    std::function<void()> _onCancel;
    std::function<void(const QString &message)> _onError;
};

} // namespace

std::unique_ptr<SpeechOutput> makeSpeechOutput()
{
    return std::make_unique<ChannelSpeechOutput>();
}

} // namespace halvo
