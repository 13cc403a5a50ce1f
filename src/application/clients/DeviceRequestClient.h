#pragma once
#include "application/clients/ServiceClient.h"

namespace halvo {

// What agents ask of this device, and the device's answers.
class DeviceRequestClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    // The answer holds the open "requests".
    QCoro::Task<std::optional<QJsonObject>> pending() const;
    QCoro::Task<std::optional<QJsonObject>> answer(QString requestId, QString result) const;
};

} // namespace halvo
