#pragma once
#include "application/ServiceReader.h"

namespace halvo {

// What agents ask of this device (a calendar entry, a reminder), and the
// device's answers (the reader's rules hold).
class DeviceRequestClient {
public:
    explicit DeviceRequestClient(ServiceReader reader) : _reader(std::move(reader)) {}

    // The answer holds the open "requests".
    QCoro::Task<std::optional<QJsonObject>> pending() const;
    QCoro::Task<std::optional<QJsonObject>> answer(QString requestId, QString result) const;

private:
    ServiceReader _reader;
};

} // namespace halvo
