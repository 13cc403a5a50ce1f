#pragma once
#include "BuildSettings.h"
#include "data/Clock.h"
#include "data/runtime/AgentRuntime.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace halvo {

class WorkspaceRepository;

// What the controller is built from. Tests replace any of these.
struct ControllerDependencies {
    // Resolves to the repository, read once per build.
    std::function<QCoro::Task<std::shared_ptr<WorkspaceRepository>>()> repository;
    std::shared_ptr<const AgentRuntime> runtime;
    Clock *clock = &systemClock();
    // The hosted service's address, where guests and the public account
    // requests go.
    QString builtInServiceAddress = QString::fromUtf8(build::serviceUrl);
};

} // namespace halvo
