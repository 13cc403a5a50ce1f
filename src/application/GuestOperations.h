#pragma once
#include "application/ControllerArea.h"
#include "data/guest/GuestStore.h"
#include "domain/Agent.h"
#include "domain/Workspace.h"

#include <QCoroTask>
#include <QString>

namespace halvo {

// Chatting without an account: local chats answered by the hosted service's
// guest interface, and the parking of those chats when the guest signs in.
class GuestOperations : public ControllerArea {
    Q_OBJECT
    friend class AccountOperations;
    friend class TurnOperations;

public:
    explicit GuestOperations(WorkspaceController &controller);
    static GuestOperations &of(WorkspaceController &controller) { return ControllerArea::of<GuestOperations>(controller); }

    // Nothing happens for a guest already or a signed-in account.
    QCoro::Task<void> startGuest();
    // Gives the new chat's agent id.
    QCoro::Task<QString> newGuestChat();
    QCoro::Task<void> refreshGuestUsage();

private:
    // The guest file, kept beside the workspace file.
    GuestStore _guestStore() const;
    Agent _guestAgent();
    QCoro::Task<void> _startGuest();
    QCoro::Task<void> _guestTurn(QString agentId, QString replyId, QString text);
    void _parkGuestChats(const Workspace &workspace);
};

} // namespace halvo
