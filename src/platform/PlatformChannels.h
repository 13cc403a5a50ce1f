#pragma once
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <stdexcept>

namespace halvo {

// The host program and the App library meet only here: the host registers a
// handler per channel name at start-up, the app calls channels by name. A
// message is a QVariant copied across; nothing else is shared.

// No handler is registered for the channel (or it does not know the method).
class MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString &what)
        : std::runtime_error(what.toStdString())
    {
    }
};

// The native side answered with an error.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, const QString &message)
        : std::runtime_error(message.toStdString())
        , _code(std::move(code))
    {
    }
    const QString &code() const { return _code; }

private:
    QString _code;
};

namespace channels {
inline constexpr char filePicker[] = "halvo/file_picker";
inline constexpr char fileSelector[] = "halvo/file_selector";
inline constexpr char speechOutput[] = "halvo/speech_output";
inline constexpr char googleSignIn[] = "halvo/google_sign_in";
inline constexpr char appVersion[] = "halvo/app_version";
inline constexpr char pdfRenderer[] = "halvo/pdf_renderer";
inline constexpr char appleSignIn[] = "halvo/apple_sign_in";
inline constexpr char speechRecognition[] = "halvo/speech_recognition";
inline constexpr char urlOpener[] = "halvo/url_opener";
inline constexpr char device[] = "halvo/device";
} // namespace channels

class PlatformChannels {
public:
    using Handler = std::function<QCoro::Task<QVariant>(const QString &method, const QVariant &arguments)>;

    static PlatformChannels &instance();

    void registerHandler(const QString &channel, Handler handler);
    void unregisterHandler(const QString &channel);
    bool hasHandler(const QString &channel) const;
    // Channel names in registration order (the host registers in a fixed order).
    const QStringList &registrationOrder() const { return _order; }

    // Throws MissingPluginException when the channel has no handler, and
    // whatever the handler throws (PlatformException for native errors).
    QCoro::Task<QVariant> invokeMethod(QString channel, QString method, QVariant arguments = {});

    // The other direction: what the host tells the app unasked on a channel
    // (a recognition result, the end of an utterance). The app sets one
    // listener per channel; an empty listener removes it. The host's plug-ins
    // send on the UI thread; a message without a listener is dropped.
    using Listener = std::function<void(const QString &method, const QVariant &arguments)>;
    void setListener(const QString &channel, Listener listener);
    bool hasListener(const QString &channel) const;
    void sendToApp(const QString &channel, const QString &method, const QVariant &arguments = {});

private:
    QHash<QString, Handler> _handlers;
    QHash<QString, Listener> _listeners;
    QStringList _order;
};

// A call on one of the channels named above, by its method's name. Not a
// coroutine: make the call as a statement of its own and await its task
// after, since g++ 12 mishandles temporaries inside co_await.
QCoro::Task<QVariant> callChannel(const char *channel, const char *method, QVariant arguments = {});

// A map that came over a channel; the host may send it as a hash. None when
// the value is neither.
std::optional<QVariantMap> channelMap(const QVariant &value);

} // namespace halvo
