/*
 * Answers questions about a workspace and builds changed copies of it, leaving the one passed in
 * as it was. The reads fold the ways a value can be missing into one empty result, and the edits
 * fill a Changes record and hand it to copyWith.
 */
#include "application/WorkspaceQueries.h"

#include "data/runtime/AgentRuntime.h"

#include <stdexcept>

namespace halvo {

bool hasToken(const Workspace &workspace)
{
    // An empty token counts as none. After a true result callers dereference apiToken() without
    // another check.
    return workspace.apiToken() && !workspace.apiToken()->isEmpty();
}

bool hasAddress(const Workspace &workspace)
{
    return workspace.agentServiceUrl() && !workspace.agentServiceUrl()->isEmpty();
}

std::optional<QString> conversationOf(const Workspace &workspace, const QString &agentId)
{
    const auto agent = workspace.agent(agentId);
    if (!agent || !agent->conversationId() || agent->conversationId()->isEmpty())
        return std::nullopt;
    // An unknown agent, one without a conversation and one with an empty conversation id all end
    // above, so a result is never an empty string.
    return agent->conversationId();
}

std::optional<ConversationAddress> conversationAddress(const Workspace &workspace, const QString &agentId)
{
    const auto origin = AgentRuntime::readableOrigin(workspace.agentServiceUrl());
    const auto conversation = conversationOf(workspace, agentId);
    // All three parts are checked together, so the dereferences below hold and callers get a
    // complete address or none.
    if (!origin || !hasToken(workspace) || !conversation)
        return std::nullopt;
    return ConversationAddress{*origin, *workspace.apiToken(), *conversation};
}

std::optional<Message> findMessage(const Workspace &workspace, const QString &id)
{
    const Message *found = workspace.message(id);
    if (!found)
        return std::nullopt;
    // Copied out, so the result does not depend on how long the workspace lives.
    return *found;
}

Workspace withAgents(const Workspace &workspace, QList<Agent> agents)
{
    Workspace::Changes changes;
    changes.agents = std::move(agents);
    return workspace.copyWith(changes);
}

Workspace withMessages(const Workspace &workspace, MessageList messages)
{
    Workspace::Changes changes;
    changes.messages = std::move(messages);
    return workspace.copyWith(changes);
}

Workspace withTasks(const Workspace &workspace, QList<AgentTask> tasks)
{
    Workspace::Changes changes;
    changes.tasks = std::move(tasks);
    return workspace.copyWith(changes);
}

Workspace withApprovals(const Workspace &workspace, QList<Approval> approvals)
{
    Workspace::Changes changes;
    changes.approvals = std::move(approvals);
    return workspace.copyWith(changes);
}

Workspace withoutAgents(const Workspace &workspace, const QSet<QString> &agentIds)
{
    // The same set filters all four lists, so no message, task or approval is left that names a
    // removed agent. Each list is copied into changes first and filtered there.
    Workspace::Changes changes;
    changes.agents = workspace.agents();
    changes.agents->removeIf([&](const Agent &agent) { return agentIds.contains(agent.id()); });
    changes.messages = workspace.messages();
    changes.messages->removeIf([&](const Message &message) { return agentIds.contains(message.agentId()); });
    changes.tasks = workspace.tasks();
    changes.tasks->removeIf([&](const AgentTask &task) { return agentIds.contains(task.agentId); });
    changes.approvals = workspace.approvals();
    changes.approvals->removeIf([&](const Approval &approval) { return agentIds.contains(approval.agentId); });
    return workspace.copyWith(changes);
}

} // namespace halvo
