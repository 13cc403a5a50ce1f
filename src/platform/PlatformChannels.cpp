#include "platform/PlatformChannels.h"

namespace halvo {

PlatformChannels &PlatformChannels::instance()
{
    static PlatformChannels channels;
    return channels;
}

void PlatformChannels::registerHandler(const QString &channel, Handler handler)
{
    _handlers.insert(channel, std::move(handler));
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

QCoro::Task<QVariant> PlatformChannels::invokeMethod(QString channel, QString method, QVariant arguments)
{
    const auto it = _handlers.constFind(channel);
    if (it == _handlers.constEnd())
        throw MissingPluginException(QStringLiteral("No implementation found for method %1 on channel %2")
                                         .arg(method, channel));
    // Copy the handler: it may be unregistered while the call runs.
    const Handler handler = it.value();
    co_return co_await handler(method, arguments);
}

} // namespace halvo
