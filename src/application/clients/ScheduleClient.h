#pragma once
#include "application/clients/ServiceClient.h"

namespace halvo {

// An agent's recurring tasks on the service.
class ScheduleClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    // The answer holds "schedules", each as the service keeps it.
    QCoro::Task<std::optional<QJsonObject>> list(QString agentId) const;
    // The same "schedules" for a list of any length, read as routinesOf reads them.
    QCoro::Task<std::optional<JsonListAnswer>> schedules(QString agentId) const;
    // A new routine: what the agent is asked, at what time of day, how often.
    QCoro::Task<std::optional<QJsonObject>> add(QString agentId, QString prompt, QString time, QString repeat) const;
    QCoro::Task<std::optional<QJsonObject>> end(QString agentId, QString scheduleId) const;
};

} // namespace halvo
