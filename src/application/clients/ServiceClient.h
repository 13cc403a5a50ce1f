#pragma once
#include "application/ServiceReader.h"

namespace halvo {

// What each of the service's clients here holds: the reader whose rules its
// requests follow (ids are one encoded path segment each, an answer for an
// account that is no longer the workspace's comes back as none, failures are
// AgentRuntimeExceptions). A client is a small value like its reader; a
// request runs on by itself once started, also when its client is gone.
class ServiceClient {
public:
    explicit ServiceClient(ServiceReader reader) : _reader(std::move(reader)) {}

protected:
    ServiceReader _reader;
};

} // namespace halvo
