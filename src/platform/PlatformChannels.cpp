/*
 * Passes method calls between the app and its host by channel name, in both directions:
 * invokeMethod runs the handler registered for a channel and hands back its answer, and sendToApp
 * gives a message to the app's listener. A handler must be registered before its channel is
 * called, otherwise the call fails with an exception; a message without a listener is dropped.
 */
#include "platform/PlatformChannels.h"

#include <QVariantHash>

namespace halvo {

PlatformChannels &PlatformChannels::instance()
{
    static PlatformChannels channels;
    return channels;
}

void PlatformChannels::registerHandler(const QString &channel, Handler handler)
{
    _handlers.insert(channel, std::move(handler));
    // Registering again replaces the handler and moves the channel to the end, so `_order` holds
    // each name once.
    _order.removeAll(channel);
    _order << channel;
}

void PlatformChannels::unregisterHandler(const QString &channel)
{
    _handlers.remove(channel);
    _order.removeAll(channel);
}

bool PlatformChannels::hasHandler(const QString &channel) const
{
    return _handlers.contains(channel);
}

// The parameters are taken by value because the coroutine may still need them after the caller's
// own are gone. The exception for a missing handler reaches whoever awaits the task.
QCoro::Task<QVariant> PlatformChannels::invokeMethod(QString channel, QString method, QVariant arguments)
{
    const auto it = _handlers.constFind(channel);
    if (it == _handlers.constEnd())
        throw MissingPluginException(
            QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
    // Copy the handler: it may be unregistered while the call runs.
    const Handler handler = it.value();
    co_return co_await handler(method, arguments);
}

QCoro::Task<QVariant> callChannel(const char *channel, const char *method, QVariant arguments)
{
    return PlatformChannels::instance().invokeMethod(
        QString::fromLatin1(channel), QString::fromLatin1(method), std::move(arguments));
}

void PlatformChannels::setListener(const QString &channel, Listener listener)
{
    // An empty listener removes the entry, so hasListener is true only for one that can be called.
    if (listener)
        _listeners.insert(channel, std::move(listener));
    else
        _listeners.remove(channel);
}

bool PlatformChannels::hasListener(const QString &channel) const
{
    return _listeners.contains(channel);
}

void PlatformChannels::sendToApp(const QString &channel, const QString &method, const QVariant &arguments)
{
    const auto it = _listeners.constFind(channel);
    if (it == _listeners.constEnd())
        return;
    // Copy the listener: it may replace or remove itself while it runs.
    const Listener listener = it.value();
    listener(method, arguments);
}

std::optional<QVariantMap> channelMap(const QVariant &value)
{
    // The type is checked first because toMap() gives an empty map for a value it cannot convert,
    // which could not be told from a real empty one.
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return std::nullopt;
}

} // namespace halvo
