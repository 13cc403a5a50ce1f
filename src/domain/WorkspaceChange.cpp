#include "domain/WorkspaceChange.h"

#include "domain/Workspace.h"

#include <QHash>

namespace halvo {

bool WorkspaceChange::isEmpty() const
{
    return !everything && !agents && conversations.isEmpty() && !tasks && !approvals && !avatarPresets && !settings
        && !account;
}

bool WorkspaceChange::touchesAgent(const QString &agentId) const
{
    return everything || agentIds.contains(agentId) || conversations.contains(agentId);
}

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

const QString &ownerOf(const Message &message) { return message.agentId(); }
const QString &ownerOf(const Agent &agent) { return agent.id(); }

// The ids of records added, removed or replaced between two lists of shared records.
template <typename Record>
QSet<QString> changedRecords(const QList<Record> &before, const QList<Record> &after, QSet<QString> *owners = nullptr)
{
    QSet<QString> ids;
    if (before.constData() == after.constData() && before.size() == after.size())
        return ids;
    QHash<QString, const Record *> old;
    old.reserve(before.size());
    for (const Record &record : before)
        old.insert(record.id(), &record);
    for (const Record &record : after) {
        const auto found = old.constFind(record.id());
        if (found == old.cend() || !(*found)->isSameRecord(record)) {
            ids.insert(record.id());
            if (owners)
                owners->insert(ownerOf(record));
        }
        if (found != old.cend())
            old.erase(found);
    }
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        ids.insert(it.key());
        if (owners)
            owners->insert(ownerOf(**it));
    }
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

    change.agentIds = changedRecords(a.agents, b.agents);
    change.agents = !change.agentIds.isEmpty() || a.agents.size() != b.agents.size();
    change.messageIds = changedRecords(a.messages, b.messages, &change.conversations);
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
