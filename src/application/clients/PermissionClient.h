#pragma once
#include "application/ServiceReader.h"

namespace halvo {

// Which tools an agent may use, on the service (the reader's rules hold).
class PermissionClient {
public:
    explicit PermissionClient(ServiceReader reader) : _reader(std::move(reader)) {}

    QCoro::Task<std::optional<QJsonObject>> list(QString agentId) const;
    // The answer names the tool and the value the service now holds.
    QCoro::Task<std::optional<QJsonObject>> set(QString agentId, QString toolId, bool allowed) const;

private:
    ServiceReader _reader;
};

} // namespace halvo
