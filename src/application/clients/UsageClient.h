#pragma once
#include "application/clients/ServiceClient.h"
#include "domain/ResponseUsage.h"

namespace halvo {

// The account's token usage and the usage of one run.
class UsageClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    // This period's tokens: used, limit, percentage, reset time.
    QCoro::Task<std::optional<QJsonObject>> tokens() const;
    // The same, asked of a service address and token directly, for a reader
    // that keeps track of its account itself.
    static QCoro::Task<QJsonObject> tokensAt(std::shared_ptr<const AgentRuntime> runtime, QUrl origin,
                                             QString token);
    // What one run (one answer) used.
    QCoro::Task<std::optional<ResponseUsage>> ofRun(QString runId) const;
};

} // namespace halvo
