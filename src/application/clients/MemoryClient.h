#pragma once
#include "application/clients/ServiceClient.h"

namespace halvo {

// What an agent knows, on the service: its memories, its journal and the
// nights in which it sorted them.
class MemoryClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    // The answer holds "memories", in the service's order.
    QCoro::Task<std::optional<QJsonObject>> list(QString agentId) const;
    QCoro::Task<std::optional<QJsonObject>> add(QString agentId, QString content) const;
    QCoro::Task<std::optional<QJsonObject>> update(QString agentId, QString memoryId, QString content) const;
    QCoro::Task<std::optional<QJsonObject>> remove(QString agentId, QString memoryId) const;
    // Forgets every memory; the answer is the agent as the service now has it.
    QCoro::Task<std::optional<QJsonObject>> clear(QString agentId) const;

    QCoro::Task<std::optional<QJsonObject>> journal(QString agentId) const;
    QCoro::Task<std::optional<QJsonObject>> nights(QString agentId) const;
    // Takes back what the last night changed.
    QCoro::Task<std::optional<QJsonObject>> undoNight(QString agentId) const;
};

// The knowledge every agent shares. A new entry is a proposal until it is
// made active.
class SharedMemoryClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    QCoro::Task<std::optional<QJsonObject>> list() const;
    QCoro::Task<std::optional<QJsonObject>> add(QString content) const;
    QCoro::Task<std::optional<QJsonObject>> update(QString entryId, QString content) const;
    QCoro::Task<std::optional<QJsonObject>> activate(QString entryId) const;
    QCoro::Task<std::optional<QJsonObject>> remove(QString entryId) const;
};

} // namespace halvo
