#pragma once
// Small reads and edits of a workspace value that the controller's operations
// share. Nothing here touches the controller or the service.
#include "domain/Workspace.h"

#include <QSet>
#include <QUrl>

#include <optional>

namespace halvo {

bool hasToken(const Workspace &workspace);
// A service address is set (whether it can be read is not checked).
bool hasAddress(const Workspace &workspace);

// The agent's conversation on the service; none for an unknown agent or one
// without a conversation.
std::optional<QString> conversationOf(const Workspace &workspace, const QString &agentId);

// Where an agent's conversation is reached on the service.
struct ConversationAddress {
    QUrl origin;
    QString token;
    QString conversationId;
};
// None unless the workspace has a readable address and a token, and the agent
// a conversation.
std::optional<ConversationAddress> conversationAddress(const Workspace &workspace, const QString &agentId);

std::optional<Message> findMessage(const Workspace &workspace, const QString &id);

// The workspace with one of its lists replaced.
Workspace withAgents(const Workspace &workspace, QList<Agent> agents);
Workspace withMessages(const Workspace &workspace, MessageList messages);
Workspace withTasks(const Workspace &workspace, QList<AgentTask> tasks);
Workspace withApprovals(const Workspace &workspace, QList<Approval> approvals);

// The workspace without these agents and their messages, tasks and approvals.
Workspace withoutAgents(const Workspace &workspace, const QSet<QString> &agentIds);

} // namespace halvo
