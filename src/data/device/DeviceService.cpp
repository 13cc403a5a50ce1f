/*
 * Answers the screens' device calls in two ways. The base completes at once with a fixed "nothing"
 * for each call, while the channel variant passes its arguments to the free functions of
 * DeviceChannel.h and hands back their tasks.
 */
#include "data/device/DeviceService.h"

#include "data/device/DeviceChannel.h"
#include "platform/PlatformChannels.h"

namespace halvo {

QCoro::Task<std::optional<QString>> DeviceService::readCalendar() const
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DeviceService::searchContacts(QString) const
{
    co_return std::nullopt;
}

QCoro::Task<bool> DeviceService::createEvent(QString, QString, QString) const
{
    co_return false;
}

QCoro::Task<bool> DeviceService::createReminder(QString) const
{
    co_return false;
}

QCoro::Task<bool> DeviceService::openAppSettings() const
{
    // The co_return below is never reached but makes this body a coroutine, so the exception is
    // kept in the task and rethrown where the caller awaits it.
    throw MissingPluginException(QStringLiteral("No device answers here."));
    co_return false;
}

QCoro::Task<std::optional<QString>> ChannelDeviceService::readCalendar() const
{
    return readDeviceCalendar();
}

QCoro::Task<std::optional<QString>> ChannelDeviceService::searchContacts(QString query) const
{
    return searchDeviceContacts(std::move(query));
}

QCoro::Task<bool> ChannelDeviceService::createEvent(QString summary, QString start, QString end) const
{
    return createDeviceEvent(std::move(summary), std::move(start), std::move(end));
}

QCoro::Task<bool> ChannelDeviceService::createReminder(QString title) const
{
    return createDeviceReminder(std::move(title));
}

QCoro::Task<bool> ChannelDeviceService::openAppSettings() const
{
    // The qualifier is needed: a bare openAppSettings() would name this member and call itself
    // without end.
    return halvo::openAppSettings();
}

} // namespace halvo
