#pragma once
#include "data/runtime/AgentRuntime.h"
#include "domain/Workspace.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace halvo {

// Sends a draft to the service and returns its rewritten text, untrimmed.
// Fails with an AgentRuntimeException: the service's own failures pass
// through; a missing connection or an unusable answer carry our sentence.
using PromptPreparer = std::function<QCoro::Task<QString>(QString text, QString purpose, int maxLength,
                                                          std::optional<QString> agentId)>;

// The preparer over a source of the loaded workspace, read afresh at every
// call so that a change of address or token takes effect at once, asking
// through `runtime` (without one, every call fails like a workspace without a
// connection does). The app hands in its controller's workspace and service
// client (app/PromptPreparerProvider.h); the views themselves never see the
// controller.
PromptPreparer makePromptPreparer(std::function<std::optional<Workspace>()> readWorkspace,
                                  std::shared_ptr<const AgentRuntime> runtime);

// Makes `preparer` the one for `host` and every view below it, sheets
// included when `host` is the window. Views find it with promptPreparerFor.
void installPromptPreparer(QWidget *host, PromptPreparer preparer);

// The nearest installed preparer above `context`. Without one, every call
// fails like a workspace without a connection does.
PromptPreparer promptPreparerFor(const QWidget *context);

// "Connect to your Halvo server to refine the prompt."
QString promptPreparerOfflineText();
// "The suggestion could not be applied. Please try again."
QString promptSuggestionUnusableText();

} // namespace halvo
