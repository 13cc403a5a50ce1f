#pragma once
#include <QCoroTask>
#include <QString>

#include <optional>

namespace halvo {

// The app's side of the "halvo/device" channel: questions only the user's
// device can answer. The host may register no native side for it at all, so
// the readers treat a missing handler or a native error as "no result" and
// never fail for it; the caller then leaves the agent's request open.

// The device calendar's entries of the coming days, one "summary, start" per
// line; none when the device cannot answer.
QCoro::Task<std::optional<QString>> readDeviceCalendar();

// Names of the device contacts matching the query, one per line; none for an
// unusable query or when the device cannot answer.
QCoro::Task<std::optional<QString>> searchDeviceContacts(QString query);

// Creates an entry in the device calendar; true only when the device says it did.
QCoro::Task<bool> createDeviceEvent(QString summary, QString start, QString end);

// Creates a reminder on the device; true only when the device says it did.
QCoro::Task<bool> createDeviceReminder(QString title);

// The link of a push notification that started the app. There is no push
// service, so this is always none.
QCoro::Task<std::optional<QString>> pendingPushLink();

// The device's push token; always none for the same reason, so push
// registration never sends anything.
QCoro::Task<std::optional<QString>> pushDeviceToken();

// Opens the system's settings page of the app through the URL opener and
// answers whether it was opened. A missing opener or a native error reaches
// the caller as the channel's exception.
QCoro::Task<bool> openAppSettings();

} // namespace halvo
