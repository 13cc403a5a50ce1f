#pragma once
#include "application/ControllerArea.h"
#include "domain/Enums.h"
#include "domain/Message.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace halvo {

// One conversation at a time: its newest messages and older pages, the chat's
// context on the service, reporting an answer, and the user's decisions on
// approvals with the agent's reaction to them.
class ConversationOperations : public ControllerArea {
    Q_OBJECT
    friend class AccountOperations;
    friend class AgentOperations;
    friend class GuestOperations;

public:
    explicit ConversationOperations(WorkspaceController &controller);
    static ConversationOperations &of(WorkspaceController &controller)
    {
        return ControllerArea::of<ConversationOperations>(controller);
    }

    // The newest page of the agent's conversation over the local messages.
    // Gives the cursor to older messages; none when there are none or the
    // page could not be read.
    QCoro::Task<std::optional<QString>> refreshConversation(QString agentId);
    // The page before `cursor`, put in front; a failure reaches the caller.
    QCoro::Task<std::optional<QString>> loadOlderMessages(QString agentId, QString cursor);
    // The chat's context on the service; an `action` changes it first.
    QCoro::Task<QJsonObject> chatContext(QString agentId, std::optional<QString> action = std::nullopt);
    // Gives the service's thanks.
    QCoro::Task<QString> reportMessage(QString messageId, QString reason, QString note);
    // Gives whether the service carried the approved action out.
    QCoro::Task<bool> decideApproval(QString approvalId, ApprovalStatus decision);

    // The cursor to the agent's older messages the last page gave, if any.
    std::optional<QString> olderCursor(const QString &agentId) const;
    void setOlderCursor(const QString &agentId, const QString &cursor);

private:
    // Puts a fetched page of the agent's conversation together with the local messages.
    using PageMerge = QList<Message> (*)(const QList<Message> &local, const QList<Message> &fetched);
    // Keeps a page read for the workspace that asked for it: its messages merged
    // into the current workspace and its cursor to older messages. Gives that
    // cursor; none for a page that is not one or when the account changed meanwhile.
    QCoro::Task<std::optional<QString>> _keepPage(
        Workspace workspace, QString agentId, QJsonObject page, PageMerge merge);
    // Follows the agent's reaction to a decision until it ends.
    void _watchApprovalReaction(QString approvalId);
    QCoro::Task<void> _pollApprovalReaction(QString approvalId);
    // For the agent's deletion and the account's end.
    void _forgetOlderCursor(const QString &agentId);
    void _forgetOlderCursors();

    QHash<QString, QString> _olderCursors;
    QSet<QString> _watchedApprovals;
};

} // namespace halvo
