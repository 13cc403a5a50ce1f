#pragma once
#include <QSet>
#include <QString>

namespace halvo {

class Workspace;

// What a newly published workspace changed against the one published before.
// Views act only on the parts that concern them: a streamed token, for example,
// names one agent's conversation and one message id and nothing else.
struct WorkspaceChange {
    // A whole new value (a load, a failed load, a reload): everything may differ.
    bool everything = false;

    bool agents = false;        // an agent was added, removed or replaced
    QSet<QString> agentIds;     // those agents' ids
    QSet<QString> conversations; // agents whose messages were added, removed or replaced
    QSet<QString> messageIds;   // those messages' ids
    bool tasks = false;
    bool approvals = false;
    bool avatarPresets = false;
    // Appearance, language, chat text scale, profile name.
    bool settings = false;
    // Who the user is and where: service address, token, e-mail, user id, device
    // id, the guest flag and usage, and the welcome, consent and onboarding flags.
    bool account = false;

    bool isEmpty() const;
    // Something of this agent changed: the agent itself or its messages.
    bool touchesAgent(const QString &agentId) const;
    // Only messages changed (the common case while a reply streams).
    bool onlyMessages() const;

    static WorkspaceChange all();
    // The description of what `after` changed against `before`. Records are
    // compared by identity: a record that is the same shared object is unchanged.
    static WorkspaceChange between(const Workspace &before, const Workspace &after);
};

} // namespace halvo
