#pragma once
#include "application/ControllerDependencies.h"
#include "application/ControllerHandle.h"
#include "application/Errors.h"
#include "application/ServiceConnectionController.h"
#include "domain/Workspace.h"
#include "domain/WorkspaceChange.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace halvo {

class ControllerFrame;

// The one owner of the client state. It holds the current Workspace and alone
// replaces it: every change runs through one first-in-first-out queue and is
// saved before it is published. Views read value() and connect to changed(),
// acting only on the parts of the change that concern them.
//
// The operations live in areas (application/ControllerArea.h), each with a
// header of its own: SettingsOperations, AgentOperations,
// ConversationOperations, TurnOperations, AccountOperations, GuestOperations,
// TaskOperations. A screen includes the area it uses:
//
//     co_await AgentOperations::of(*controller).deleteAgent(agentId);
class WorkspaceController : public QObject {
    Q_OBJECT

public:
    enum class State { loading, error, data };

    WorkspaceController(
        ControllerDependencies dependencies, ServiceConnectionController *connection, QObject *parent = nullptr);
    ~WorkspaceController() override;

    State state() const;
    // The published workspace; none while loading or after a failed load.
    const std::optional<Workspace> &value() const;
    // The load failure's message while state() is error.
    const QString &error() const;

    // Loads the workspace (again, after a failure: "Try again"). Completes
    // when the value is published or the load failed.
    QCoro::Task<void> build();
    // Ends everything: timers, open reply streams, queued actions.
    void dispose();
    bool disposed() const;
    // Fetches the service's side again; a refresh asked for while one runs is dropped.
    QCoro::Task<void> refreshWorkspace();
    bool refreshing() const;

    // The chat of `agentId` is on screen until the handle goes: its replies do
    // not count as unread. One chat is open at a time; a newer mark wins.
    [[nodiscard]] OpenChatHandle markChatOpen(const QString &agentId);
    const std::optional<QString> &openChatAgentId() const;
    // A voice call with `agentId` runs until the handle goes: the agent's
    // turns ask for a spoken reply.
    [[nodiscard]] VoiceCallHandle markVoiceCall(const QString &agentId);
    bool inVoiceCall(const QString &agentId) const;

    static QString effectiveLanguage(const Workspace &workspace);
    // The hosted service's address (where guests and the public account
    // requests go), for the account pages and their legal links.
    const QString &builtInServiceAddress() const;

signals:
    // The value, the state or the error changed. `change` says what a newly
    // published workspace changed; a load, a failed load or a reload says
    // everything (WorkspaceChange::all()).
    void changed(const halvo::WorkspaceChange &change);

private:
    // The queue, the store, the requests and the state they share
    // (application/ControllerFrame.h, for the controller's own files and its
    // areas only).
    friend class ControllerFrame;
    std::unique_ptr<ControllerFrame> _frame;
};

} // namespace halvo
