/*
 * Gives the prompt preparer its view of the workspace through a callback.
 */
#include "app/PromptPreparerProvider.h"

#include "application/WorkspaceController.h"

namespace halvo {

PromptPreparer promptPreparerProvider(std::function<const WorkspaceController *()> workspace,
                                      std::shared_ptr<const AgentRuntime> runtime)
{
    return makePromptPreparer(
        [workspace = std::move(workspace)]() -> std::optional<Workspace> {
            // Asked for at each call, so a controller that appears later is found; without loaded
            // data the preparer gets no workspace.
            const WorkspaceController *controller = workspace ? workspace() : nullptr;
            if (!controller || controller->state() != WorkspaceController::State::data)
                return std::nullopt;
            return controller->value();
        },
        std::move(runtime));
}

} // namespace halvo
