#pragma once
#include "domain/Agent.h"

#include <QJsonObject>

namespace halvo {

// An agent as the service sends it: the service's members laid over the
// defaults it leaves out (empty role, memory and routine, status "active"),
// with the given unread count instead of the service's own, then read by the
// stored agent's rules.
Agent agentFromApiJson(const QJsonObject &object, int unread = 0);

} // namespace halvo
