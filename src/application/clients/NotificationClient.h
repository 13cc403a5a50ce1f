#pragma once
#include "application/clients/ServiceClient.h"

namespace halvo {

// The account's notices on the service.
class NotificationClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    QCoro::Task<std::optional<QJsonObject>> list() const;
    // Marks the notice read; the answer names the agent whose chat it opens.
    QCoro::Task<std::optional<QJsonObject>> open(QString noticeId) const;
};

} // namespace halvo
