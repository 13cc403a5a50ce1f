/*
 * Creates the workspace controller on first use and hands the same one out afterwards, together
 * with the connection controller it reports to. Missing dependencies are filled in beforehand. A
 * reload disposes and rebuilds that same object, so references to it stay valid.
 */
#include "application/Providers.h"
#include "application/Detached.h"

#include "data/store/WorkspaceRepository.h"

namespace halvo {

QCoro::Task<std::shared_ptr<WorkspaceRepository>> repositoryProvider()
{
    co_return co_await WorkspaceRepository::onDevice();
}

ProviderScope::ProviderScope(ControllerDependencies dependencies, QObject *parent)
    : QObject(parent)
    , _dependencies(std::move(dependencies))
    , _connection(new ServiceConnectionController(this))
{
    if (!_dependencies.repository)
        _dependencies.repository = repositoryProvider;
    // The empty deleter makes this a non-owning pointer: agentRuntime() returns a reference, which
    // the scope must not delete.
    if (!_dependencies.runtime)
        _dependencies.runtime = std::shared_ptr<const AgentRuntime>(&agentRuntime(), [](const AgentRuntime *) {});
}

ProviderScope::~ProviderScope()
{
    if (_workspace)
        _workspace->dispose();
}

WorkspaceController &ProviderScope::workspaceProvider()
{
    if (!_workspace) {
        _workspace = new WorkspaceController(_dependencies, _connection, this);
        startDetached(_workspace->build(), "loading the workspace");
    }
    return *_workspace;
}

QCoro::Task<void> ProviderScope::invalidateWorkspace()
{
    QPointer<WorkspaceController> workspace(&workspaceProvider());
    workspace->dispose();
    co_await workspace->build();
}

} // namespace halvo
