#pragma once
#include "application/ServiceReader.h"

namespace halvo {

// An agent's recurring tasks on the service. Like every client here it is a
// small value over a ServiceReader: the reader's rules hold (ids are one
// encoded path segment each, an answer for an account that is no longer the
// workspace's comes back as none, failures are AgentRuntimeExceptions).
class ScheduleClient {
public:
    explicit ScheduleClient(ServiceReader reader) : _reader(std::move(reader)) {}

    // The answer holds "schedules", each as the service keeps it.
    QCoro::Task<std::optional<QJsonObject>> list(QString agentId) const;
    // A new routine: what the agent is asked, at what time of day, how often.
    QCoro::Task<std::optional<QJsonObject>> add(QString agentId, QString prompt, QString time, QString repeat) const;
    QCoro::Task<std::optional<QJsonObject>> end(QString agentId, QString scheduleId) const;

private:
    ServiceReader _reader;
};

} // namespace halvo
