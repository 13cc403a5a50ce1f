#pragma once
#include "application/ServiceReader.h"
#include "domain/ToolGroup.h"

namespace halvo {

// The groups of tools an agent has, on the service (the reader's rules hold).
class ToolGroupClient {
public:
    explicit ToolGroupClient(ServiceReader reader) : _reader(std::move(reader)) {}

    QCoro::Task<std::optional<QList<ToolGroup>>> list(QString agentId) const;

private:
    ServiceReader _reader;
};

} // namespace halvo
