#pragma once
#include "application/ControllerArea.h"
#include "domain/Agent.h"
#include "domain/Enums.h"
#include "domain/Workspace.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace halvo {

// The team: agents made, changed, reset and deleted, and the avatar presets
// they wear. Each change is queued behind every other change of the
// workspace and tells the service first when the workspace has one.
class AgentOperations : public ControllerArea {
    Q_OBJECT
public:
    explicit AgentOperations(WorkspaceController &controller);
    static AgentOperations &of(WorkspaceController &controller) { return ControllerArea::of<AgentOperations>(controller); }

    // Gives the new agent's id.
    QCoro::Task<QString> createAgent(QString name, AvatarKind avatar, std::optional<AvatarPreset> pick = std::nullopt);
    QCoro::Task<void> updateAgent(Agent agent);
    QCoro::Task<void> deleteAgent(QString agentId);
    // The service forgets the agent's conversation; its running replies end first.
    QCoro::Task<void> resetAgent(QString agentId);
    // Stores the agent as given, without asking the service.
    QCoro::Task<void> replaceAgent(Agent agent);

    QCoro::Task<AvatarPreset> saveAvatarPreset(QString name, AvatarDesign design,
        std::optional<QString> agentId = std::nullopt, std::optional<QString> presetId = std::nullopt);
    QCoro::Task<void> deleteAvatarPreset(QString presetId);
    QCoro::Task<void> assignAvatar(QString agentId, QString presetId);
    QCoro::Task<void> resetAvatar(QString agentId);

private:
    QCoro::Task<QString> _createAgent(QString name, AvatarKind avatar, std::optional<AvatarPreset> pick);
    QCoro::Task<void> _updateAgent(Agent agent);
    QCoro::Task<void> _deleteAgent(QString agentId);
    // Sends an agent with one of the runtime's agent calls (create, patch) and
    // gives the agent as the service answered it; throws once the controller
    // is gone meanwhile. Call it as a statement of its own and await the task
    // after (g++ 12, see ControllerArea).
    using AgentSend = QCoro::Task<Agent> (AgentRuntime::*)(QUrl origin, QString token, Agent agent) const;
    QCoro::Task<Agent> _sendAgent(Workspace workspace, AgentSend send, Agent agent);
};

} // namespace halvo
