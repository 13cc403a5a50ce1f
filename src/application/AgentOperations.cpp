/*
 * Turns edits of agents and avatar presets into a request to the service, where one is involved,
 * and a new stored workspace. Methods that wait for the service read the workspace again
 * afterwards and edit that newer copy, so changes stored during the wait are not written over.
 * Avatar edits of a single agent run through updateAgent and so reach the service, while the list
 * of presets is changed through _change alone. An agent carries its own copy of the design beside
 * the preset's id, which is why deleting a preset does not change its face.
 */
#include "application/AgentOperations.h"

#include "application/ConversationOperations.h"
#include "application/TurnOperations.h"
#include "application/WorkspaceController.h"
#include "application/WorkspaceQueries.h"

#include "l10n/Language.h"

#include <chrono>

namespace halvo {

namespace {

// An id that is not in the list changes nothing and is not added, so a late update cannot bring
// back an agent deleted in the meantime.
QList<Agent> replacedAgent(const QList<Agent> &agents, const Agent &replacement)
{
    QList<Agent> result = agents;
    for (Agent &agent : result) {
        if (agent.id() == replacement.id())
            agent = replacement;
    }
    return result;
}

Agent withAvatar(const Agent &agent, const AvatarDesign &design, const QString &presetId)
{
    Agent::Changes changes;
    changes.avatarDesign = design;
    changes.avatarPresetId = presetId;
    return agent.copyWith(changes);
}

// An avatar change touches the presets and the agents that show them together.
Workspace withAgentsAndPresets(const Workspace &workspace, QList<Agent> agents, QList<AvatarPreset> presets)
{
    Workspace::Changes changes;
    changes.agents = std::move(agents);
    changes.avatarPresets = std::move(presets);
    return workspace.copyWith(changes);
}

} // namespace

AgentOperations::AgentOperations(WorkspaceController &controller) : ControllerArea(controller) {}

// --- Agents ---------------------------------------------------------------

QCoro::Task<QString> AgentOperations::createAgent(QString name, AvatarKind avatar, std::optional<AvatarPreset> pick)
{
    const QString trimmed = name.trimmed();
    // Checked before queueing, so a bad name fails at once. The size counts UTF-16 units, not
    // visible characters: 15 emoji of two units each already fill the limit of 30.
    if (trimmed.isEmpty() || trimmed.size() > 30)
        throw ArgumentError(tx("Check the agent's name and task.", "Name und Aufgabe des Agenten prüfen."));
    std::function<QCoro::Task<QString>()> action
        = [this, trimmed, avatar, pick] { return _createAgent(trimmed, avatar, pick); };
    co_return co_await _serial<QString>(std::move(action));
}

QCoro::Task<QString> AgentOperations::_createAgent(QString name, AvatarKind avatar, std::optional<AvatarPreset> pick)
{
    const Workspace workspace = _current();
    // A new agent needs the service: without an address and an account there is no local fallback,
    // unlike in an update or a deletion.
    if (!workspace.agentServiceUrl() || !workspace.accountEmail())
        throw signInFirst();

    Agent::Data data;
    // This id only serves the draft. What is stored and returned below is the agent as the service
    // answered it, with the id found there.
    data.id = _id();
    data.name = name;
    data.avatar = avatar;
    // The pick as the user saw it: its template may have been deleted since.
    if (pick) {
        data.avatarDesign = pick->design;
        data.avatarPresetId = pick->id;
    }
    data.modelName = QStringLiteral("Serverstandard");
    const Agent draft(std::move(data));

    auto sent = _sendAgent(workspace, &AgentRuntime::createRemoteAgent, draft);
    const Agent created = co_await std::move(sent);
    // Read again after the wait; building on the first copy would undo whatever was stored since.
    const Workspace current = _current();
    Workspace::Changes changes;
    changes.agents = current.agents() + QList<Agent> { created };
    // Stored together with the agent, so the two cannot be saved apart.
    changes.onboardingCompleted = true;
    Workspace next = current.copyWith(changes);
    co_await _store(std::move(next));
    co_return created.id();
}

QCoro::Task<void> AgentOperations::updateAgent(Agent agent)
{
    return _serial<void>([this, agent] { return _updateAgent(agent); });
}

QCoro::Task<void> AgentOperations::_updateAgent(Agent agent)
{
    const Workspace workspace = _current();
    Agent updated = agent;
    if (workspace.agentServiceUrl()) {
        auto sent = _sendAgent(workspace, &AgentRuntime::patchAgent, agent);
        // The answer wins over what was sent in all fields but one. With 3 unread here and 0 in
        // the answer, the stored agent has 3.
        const Agent answer = co_await std::move(sent);
        // The device keeps its own unread count.
        updated = answer.copyWith([&] {
            Agent::Changes c;
            c.unread = agent.unread();
            return c;
        }());
    }
    const Workspace current = _current();
    Workspace next = withAgents(current, replacedAgent(current.agents(), updated));
    co_await _store(std::move(next));
}

QCoro::Task<void> AgentOperations::deleteAgent(QString agentId)
{
    return _serial<void>([this, agentId] { return _deleteAgent(agentId); });
}

QCoro::Task<void> AgentOperations::_deleteAgent(QString agentId)
{
    const Workspace workspace = _current();
    // A guest's deletion stays on this device even when a service address is set.
    if (workspace.agentServiceUrl() && !workspace.guest()) {
        // A failed request throws before any reply is stopped or anything local is removed, so the
        // agent stays and the deletion can be repeated.
        auto sent = _sendChange(workspace, QStringLiteral("DELETE"), QStringLiteral("/v1/agents/{}"), {agentId});
        co_await std::move(sent);
    }

    const Workspace current = _current();
    for (const Message &message : current.messages()) {
        // Only replies that are live right now need stopping; the agent's other messages have no
        // request running.
        if (message.agentId() == agentId && _liveReplies().contains(message.id()))
            AgentRuntime::stop(message.id());
    }
    ConversationOperations::of(controller())._forgetOlderCursor(agentId);
    // Otherwise the open chat would go on naming an agent that no longer exists.
    if (_openChat() == agentId)
        _openChat().reset();

    Workspace next = withoutAgents(current, {agentId});
    co_await _store(std::move(next));
}

QCoro::Task<void> AgentOperations::resetAgent(QString agentId)
{
    QPointer<WorkspaceController> self(&controller());
    // With no workspace loaded there is nothing to reset, which counts as done rather than as an
    // error.
    if (!_value())
        co_return;
    const Workspace workspace = *_value();
    if (!workspace.agentServiceUrl() || !hasToken(workspace))
        throw signInFirst();
    const QUrl address = AgentRuntime::serviceUrl(AgentRuntime::readableOrigin(workspace.agentServiceUrl()), u"/v1/agents/{}/reset", { agentId });

    // The running replies end as cancelled first, so that nothing arrives for
    // them while the service forgets the conversation.
    for (const Message &message : workspace.messages()) {
        if (message.agentId() != agentId || !message.pending() || message.failed())
            continue;
        // The loop walks the copy taken at the start, so marking a reply may replace the stored
        // workspace without disturbing it.
        co_await TurnOperations::of(controller())._markTurnFailed(message.id(), Message::cancelledNotice());
        if (!self)
            co_return;
        AgentRuntime::stop(message.id());
    }

    const auto runtime = _runtimeHandle();
    // The replies are already ended at this point, so an error or the 20-second timeout reaches
    // the caller without bringing them back.
    co_await runtime->postJson(
        address, *workspace.apiToken(), AgentRuntime::emptyJsonBody(), JsonRequestOptions { .timeout = std::chrono::seconds(20) });
}

QCoro::Task<void> AgentOperations::replaceAgent(Agent agent)
{
    // The edit works on the workspace handed to it, not on one read at the time of the call. An
    // unknown id leaves the agents unchanged.
    return _change([agent](const Workspace &workspace) {
        return withAgents(workspace, replacedAgent(workspace.agents(), agent));
    });
}

// --- Avatars --------------------------------------------------------------

QCoro::Task<AvatarPreset> AgentOperations::saveAvatarPreset(
    QString name, AvatarDesign design, std::optional<QString> agentId, std::optional<QString> presetId)
{
    QPointer<WorkspaceController> self(&controller());
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 30)
        throw ArgumentError(
            tx("Please enter a name with 1 to 30 characters.", "Bitte einen Namen mit 1 bis 30 Zeichen eingeben."));

    // Editing a built-in preset saves a new preset of the user's own.
    const AvatarPreset preset { presetId && !presetId->startsWith(QLatin1String("builtin:")) ? *presetId : _id(),
        trimmed, design };

    // The agent goes first, so a refusal by the service leaves the preset unsaved as well. This is
    // a queued step of its own, and other changes can come between it and the edit below.
    if (agentId) {
        const auto agent = _current().agent(*agentId);
        if (!agent)
            throw StateError(tx("Agent not found.", "Agent nicht gefunden."));
        co_await updateAgent(withAvatar(*agent, design, preset.id));
        throwIfGone(self);
    }

    std::function<Workspace(const Workspace &)> edit = [preset, agentId](const Workspace &workspace) {
        QList<Agent> agents = workspace.agents();
        if (agentId) {
            // The agent may have been deleted while the service was asked.
            const auto agent = workspace.agent(*agentId);
            if (!agent)
                throw StateError(tx("Agent not found.", "Agent nicht gefunden."));
            // The avatar is put on the agent as it is stored now, which keeps other fields changed
            // in between and saves agent and preset in one workspace.
            agents = replacedAgent(agents, withAvatar(*agent, preset.design, preset.id));
        }
        QList<AvatarPreset> presets = workspace.avatarPresets();
        // A known id is overwritten where it stands, any other goes to the front. From A, B, C,
        // saving B again keeps the order, while saving D gives D, A, B, C. A preset deleted in the
        // meantime comes back at the front.
        bool replaced = false;
        for (AvatarPreset &existing : presets) {
            if (existing.id == preset.id) {
                existing = preset;
                replaced = true;
            }
        }
        if (!replaced)
            presets.prepend(preset);
        return withAgentsAndPresets(workspace, std::move(agents), std::move(presets));
    };
    co_await _change(std::move(edit));
    co_return preset;
}

QCoro::Task<void> AgentOperations::deleteAvatarPreset(QString presetId)
{
    // The prefix alone decides, so a built-in preset is refused without a look-up and before
    // anything is queued.
    if (presetId.startsWith(QLatin1String("builtin:")))
        throw ArgumentError(tx("Base avatars are kept.", "Basis-Avatare bleiben erhalten."));
    std::function<Workspace(const Workspace &)> edit = [presetId](const Workspace &workspace) {
        // An unknown id filters nothing out and matches no agent, so the call then succeeds with
        // both lists unchanged.
        QList<AvatarPreset> presets;
        for (const AvatarPreset &preset : workspace.avatarPresets()) {
            if (preset.id != presetId)
                presets.append(preset);
        }
        // The agents keep the face they show; only the link to the preset goes.
        QList<Agent> agents = workspace.agents();
        for (Agent &agent : agents) {
            if (agent.avatarPresetId() == presetId)
                agent = agent.copyWith([&] {
                    Agent::Changes c;
                    // An unset id in the changes means that the old one is kept, so removing it
                    // takes a flag of its own.
                    c.clearAvatarPresetId = true;
                    return c;
                }());
        }
        return withAgentsAndPresets(workspace, std::move(agents), std::move(presets));
    };
    co_await _change(std::move(edit));
}

QCoro::Task<void> AgentOperations::assignAvatar(QString agentId, QString presetId)
{
    // Looked up outside the queue; updateAgent does the queueing and gets the agent as it was read
    // here.
    const Workspace workspace = _current();
    const auto preset = workspace.avatarPreset(presetId);
    const auto agent = workspace.agent(agentId);
    if (!preset || !agent)
        throw StateError(tx("Avatar or agent not found.", "Avatar oder Agent nicht gefunden."));
    co_await updateAgent(withAvatar(*agent, preset->design, preset->id));
}

QCoro::Task<void> AgentOperations::resetAvatar(QString agentId)
{
    const auto agent = _current().agent(agentId);
    if (!agent)
        throw StateError(tx("Agent not found.", "Agent nicht gefunden."));
    Agent::Changes changes;
    changes.resetAvatar = true;
    Agent reset = agent->copyWith(changes);
    // Goes the same way as any other agent edit, so the service is told of the reset and its
    // answer is what gets stored.
    co_await updateAgent(std::move(reset));
}

QCoro::Task<Agent> AgentOperations::_sendAgent(Workspace workspace, AgentSend send, Agent agent)
{
    QPointer<WorkspaceController> self(&controller());
    const auto readable = AgentRuntime::readableOrigin(workspace.agentServiceUrl());
    // An unreadable address fails here, before any request is made.
    if (!readable)
        throw AgentRuntimeException();
    const QUrl origin = *readable;
    // Passed on as a function, not as a running task, so _request makes the call itself. The
    // origin, workspace and agent are captured by value to stay valid until then.
    std::function<QCoro::Task<Agent>()> call
        = [this, send, origin, workspace, agent] { return (_runtime().*send)(origin, _token(workspace), agent); };
    Agent answer = co_await _request<Agent>(std::move(call));
    // Because this throws, _createAgent and _updateAgent can use the controller after awaiting
    // this task without a check of their own.
    throwIfGone(self);
    co_return answer;
}

} // namespace halvo
