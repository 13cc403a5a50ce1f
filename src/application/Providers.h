#pragma once
#include "application/WorkspaceController.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace halvo {

class WorkspaceRepository;

// The repository of the workspace file in the application-support folder.
QCoro::Task<std::shared_ptr<WorkspaceRepository>> repositoryProvider();

// The app-wide holder of the workspace state and the connection state. It
// lives for the whole run; the root view reads the workspace from it and the
// first read builds it. Tests pass their own dependencies.
class ProviderScope : public QObject {
    Q_OBJECT
public:
    // Missing dependencies get the real ones: the repository on the device,
    // the service client with its real time-outs and the system clock.
    explicit ProviderScope(ControllerDependencies dependencies = {}, QObject *parent = nullptr);
    ~ProviderScope() override;

    // The workspace's notifier. The first call starts its build; watch its
    // changed() signal for the loading, error and data states.
    WorkspaceController &workspaceProvider();
    // The connection state; signed out until the workspace's build sets it.
    ServiceConnectionController &serviceConnectionProvider() { return *_connection; }
    // The service client the workspace talks through; screens use the same.
    std::shared_ptr<const AgentRuntime> serviceClient() const { return _dependencies.runtime; }

    // Ends the current build's work and loads the workspace again (the load
    // error page's "Try again").
    QCoro::Task<void> invalidateWorkspace();

private:
    ControllerDependencies _dependencies;
    ServiceConnectionController *_connection;
    WorkspaceController *_workspace = nullptr;
};

} // namespace halvo
