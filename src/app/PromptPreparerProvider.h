#pragma once
#include "data/runtime/AgentRuntime.h"
#include "design/PromptPreparer.h"

#include <functional>
#include <memory>

namespace halvo {

class WorkspaceController;

// The preparer of the app: reads the published workspace of the controller
// that `workspace` gives at each call (none while the load has not started),
// asking through the app's service client `runtime`.
PromptPreparer promptPreparerProvider(std::function<const WorkspaceController *()> workspace,
                                      std::shared_ptr<const AgentRuntime> runtime);

} // namespace halvo
