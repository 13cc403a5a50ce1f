#pragma once
#include <QCoroTask>
#include <QString>

#include <optional>

namespace halvo {

// What the screens ask of the user's device. This base has no device behind
// it and fails every call: the readers answer no result, nothing is created, and opening the
// settings throws MissingPluginException, as the channel does when the host
// registered nothing for it. ChannelDeviceService asks the host.
class DeviceService {
public:
    virtual ~DeviceService() = default;

    // The device calendar's entries of the coming days, one "summary, start" per line.
    virtual QCoro::Task<std::optional<QString>> readCalendar() const;
    // Names of the device contacts matching the query, one per line.
    virtual QCoro::Task<std::optional<QString>> searchContacts(QString query) const;
    // Creates an event or a reminder on the device; true only when it was created.
    virtual QCoro::Task<bool> createEvent(QString summary, QString start, QString end) const;
    virtual QCoro::Task<bool> createReminder(QString title) const;
    // Opens the system's settings page of the app; answers whether it opened.
    virtual QCoro::Task<bool> openAppSettings() const;
};

// The device behind the host's "halvo/device" channel and URL opener (see
// DeviceChannel.h).
class ChannelDeviceService final : public DeviceService {
public:
    QCoro::Task<std::optional<QString>> readCalendar() const override;
    QCoro::Task<std::optional<QString>> searchContacts(QString query) const override;
    QCoro::Task<bool> createEvent(QString summary, QString start, QString end) const override;
    QCoro::Task<bool> createReminder(QString title) const override;
    QCoro::Task<bool> openAppSettings() const override;
};

} // namespace halvo
