#pragma once
#include "application/clients/ServiceClient.h"

namespace halvo {

// What agents ask of this device, and the device's answers.
class DeviceRequestClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    // The open "requests".
    QCoro::Task<std::optional<JsonListAnswer>> pending() const;
    QCoro::Task<std::optional<QJsonObject>> answer(QString requestId, QString result) const;
};

} // namespace halvo
