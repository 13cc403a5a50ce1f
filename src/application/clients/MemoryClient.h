#pragma once
#include "application/ServiceReader.h"

namespace halvo {

// What an agent knows, on the service: its memories, its journal and the
// nights in which it sorted them (the reader's rules hold).
class MemoryClient {
public:
    explicit MemoryClient(ServiceReader reader) : _reader(std::move(reader)) {}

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

private:
    ServiceReader _reader;
};

// The knowledge every agent shares (the reader's rules hold). A new entry is
// a proposal until it is made active.
class SharedMemoryClient {
public:
    explicit SharedMemoryClient(ServiceReader reader) : _reader(std::move(reader)) {}

    QCoro::Task<std::optional<QJsonObject>> list() const;
    QCoro::Task<std::optional<QJsonObject>> add(QString content) const;
    QCoro::Task<std::optional<QJsonObject>> update(QString entryId, QString content) const;
    QCoro::Task<std::optional<QJsonObject>> activate(QString entryId) const;
    QCoro::Task<std::optional<QJsonObject>> remove(QString entryId) const;

private:
    ServiceReader _reader;
};

} // namespace halvo
