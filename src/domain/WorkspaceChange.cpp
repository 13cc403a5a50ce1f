/*
 * Compares two workspace values and tells which parts differ. Shared data ends the comparison at
 * once, and an agent list that shares its buffer is skipped without a look at its records.
 * Messages are left to MessageList, while settings and account fields are compared by value. The
 * queries read the resulting flags and id sets.
 */
#include "domain/WorkspaceChange.h"

#include "domain/Workspace.h"

#include <QHash>

namespace halvo {

bool WorkspaceChange::isEmpty() const
{
    return !everything && !agents && conversations.isEmpty() && !tasks && !approvals && !avatarPresets && !settings
        && !account;
}

// A change from all() carries no ids, so `everything` has to answer for each agent here.
bool WorkspaceChange::touchesAgent(const QString &agentId) const
{
    return everything || agentIds.contains(agentId) || conversations.contains(agentId);
}

// Also true for an empty change, because the conversations are not looked at.
bool WorkspaceChange::onlyMessages() const
{
    return !everything && !agents && !tasks && !approvals && !avatarPresets && !settings && !account;
}

WorkspaceChange WorkspaceChange::all()
{
    WorkspaceChange change;
    change.everything = true;
    change.agents = change.tasks = change.approvals = change.avatarPresets = change.settings = change.account = true;
    return change;
}

namespace {

// The ids of agents added, removed or replaced. The agent list is short; its
// records are compared by identity.
QSet<QString> changedAgents(const QList<Agent> &before, const QList<Agent> &after)
{
    QSet<QString> ids;
    if (before.constData() == after.constData() && before.size() == after.size())
        return ids;
    // With A and B before and a replaced B and a new C after, the loop adds B and C and takes B
    // out of the map; A is left over as removed, giving A, B and C. The pointers refer into
    // `before`, which outlives the map.
    QHash<QString, const Agent *> old;
    old.reserve(before.size());
    for (const Agent &agent : before)
        old.insert(agent.id(), &agent);
    for (const Agent &agent : after) {
        const auto found = old.constFind(agent.id());
        if (found == old.cend() || !(*found)->isSameRecord(agent))
            ids.insert(agent.id());
        if (found != old.cend())
            old.erase(found);
    }
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

} // namespace

WorkspaceChange WorkspaceChange::between(const Workspace &before, const Workspace &after)
{
    WorkspaceChange change;
    const Workspace::Data &a = before.data();
    const Workspace::Data &b = after.data();
    if (&a == &b)
        return change;

    change.agentIds = changedAgents(a.agents, b.agents);
    // The map keeps one record per id, so dropping one of two agents with the same id may yield no
    // id; the differing sizes still report it.
    change.agents = !change.agentIds.isEmpty() || a.agents.size() != b.agents.size();
    MessageList::difference(a.messages, b.messages, change.messageIds, change.conversations);
    // Both workspaces hold their lists, so an equal pointer means the same shared buffer. A list
    // rebuilt with equal contents counts as changed.
    change.tasks = a.tasks.constData() != b.tasks.constData() || a.tasks.size() != b.tasks.size();
    change.approvals = a.approvals.constData() != b.approvals.constData() || a.approvals.size() != b.approvals.size();
    change.avatarPresets
        = a.avatarPresets.constData() != b.avatarPresets.constData() || a.avatarPresets.size() != b.avatarPresets.size();
    change.settings = a.appearance != b.appearance || a.language != b.language || a.chatTextScale != b.chatTextScale
        || a.profileName != b.profileName;
    change.account = a.agentServiceUrl != b.agentServiceUrl || a.apiToken != b.apiToken || a.accountKey != b.accountKey
        || a.accountEmail != b.accountEmail || a.apiUserId != b.apiUserId || a.hasSeenWelcome != b.hasSeenWelcome
        || a.aiConsent != b.aiConsent || a.onboardingCompleted != b.onboardingCompleted || a.deviceId != b.deviceId
        || a.guest != b.guest || a.guestUsage != b.guestUsage;
    return change;
}

} // namespace halvo
