#pragma once
#include "application/clients/ServiceClient.h"
#include "domain/ToolGroup.h"

namespace halvo {

// The groups of tools an agent has, on the service.
class ToolGroupClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    QCoro::Task<std::optional<QList<ToolGroup>>> list(QString agentId) const;
};

} // namespace halvo
