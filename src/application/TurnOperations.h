#pragma once
#include "application/ControllerArea.h"
#include "data/runtime/AgentTurn.h"
#include "domain/Message.h"
#include "domain/Workspace.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <optional>

namespace halvo {

// The chat turns: the user's message and its reply placeholder, the streamed
// reply and its commit, stopping and retrying, and the rescue of a turn whose
// stream broke (the stored reply, the run's events, or sending again).
class TurnOperations : public ControllerArea {
    Q_OBJECT
    friend class ControllerFrame;
    friend class AgentOperations;
    friend class GuestOperations;

public:
    explicit TurnOperations(WorkspaceController &controller);
    static TurnOperations &of(WorkspaceController &controller) { return ControllerArea::of<TurnOperations>(controller); }

    // Completes when the turn is stored, failed or recovered.
    QCoro::Task<void> sendMessage(
        QString agentId, QString text, QStringList tools = {}, QStringList attachments = {}, QStringList files = {});
    QCoro::Task<void> stopReply(QString replyId);
    QCoro::Task<void> retryReplies(QString agentId, QString replyId);

private:
    QCoro::Task<void> _finishTurn(QString agentId, QString replyId, std::optional<QString> input = std::nullopt);
    QCoro::Task<void> _commitTurn(QString agentId, QString replyId, AgentTurn turn);
    static std::optional<Message> _userMessageFor(
        const Workspace &workspace, const QString &agentId, const QString &replyId);
    static QString _userTextFor(const Workspace &workspace, const QString &agentId, const QString &replyId);
    QCoro::Task<void> _markTurnFailed(QString replyId, std::optional<QString> notice = std::nullopt);
    bool _stopped(const QString &replyId) const;
    QCoro::Task<bool> _recoverStoredReply(QString agentId, QString replyId, bool propagateThrottle = false);
    // The recovery of a failed turn, in the order broken turns are rescued.
    QCoro::Task<void> _recoverTurn(QString agentId, QString replyId, std::exception_ptr failure);
    QCoro::Task<std::optional<QString>> _runIdForTurn(
        QUrl origin, QString token, QString conversationId, QString clientKey);
    QCoro::Task<bool> _resumeRunEvents(
        QString agentId, QString replyId, std::optional<QString> runId, std::optional<QString> lastEventId);
    QCoro::Task<std::optional<QString>> _pullRunEvents(
        QUrl origin, QString token, QString replyId, QString runId, std::optional<QString> cursor);
    QCoro::Task<bool> _resumeDroppedTurn(QString agentId, QString replyId);
};

} // namespace halvo
