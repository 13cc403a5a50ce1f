#pragma once
#include "application/clients/ServiceClient.h"

namespace halvo {

// Which tools an agent may use, on the service.
class PermissionClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    QCoro::Task<std::optional<QJsonObject>> list(QString agentId) const;
    // The answer names the tool and the value the service now holds.
    QCoro::Task<std::optional<QJsonObject>> set(QString agentId, QString toolId, bool allowed) const;
};

} // namespace halvo
