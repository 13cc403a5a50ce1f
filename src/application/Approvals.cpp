// The user's decision on an approval, and following the agent's reaction to it.
#include "application/ConversationOperations.h"

#include "application/WorkspaceController.h"
#include "application/Detached.h"
#include "application/WorkspaceQueries.h"
#include "domain/JsonWriter.h"
#include "l10n/Language.h"

#include <QJsonArray>

namespace halvo {

using namespace std::chrono_literals;

namespace {

// With the pause of two seconds before each poll, 90 polls give up after about three minutes, plus
// the time the requests themselves take.
constexpr int reactionPolls = 90;
constexpr auto reactionPollGap = 2s;

// Compares JSON values, not strings, so a missing status or one of another type equals none of the
// three and counts as not final: the watch then goes on polling.
bool finalReaction(const QJsonValue &status)
{
    return status == QJsonValue(QStringLiteral("none")) || status == QJsonValue(QStringLiteral("done"))
        || status == QJsonValue(QStringLiteral("dead"));
}

} // namespace

// The whole decision runs as one action of the serial queue, from reading the workspace to storing
// the result. That is why it writes with _store and not with _change, which queues an edit of its
// own. The result is true only when the service reported the execution as "succeeded".
QCoro::Task<bool> ConversationOperations::decideApproval(QString approvalId, ApprovalStatus decision)
{
    if (decision == ApprovalStatus::pending)
        throw ArgumentError(tx("Decision missing.", "Entscheidung fehlt."));
    QPointer<WorkspaceController> self(&controller());
    std::function<QCoro::Task<bool>()> decide = [this, self, approvalId, decision]() -> QCoro::Task<bool> {
        const Workspace workspace = _current();
        QString executionStatus = QStringLiteral("not_started");
        bool carriedOut = false;
        bool refreshDue = false;
        bool watchDue = false;

        // Without a service address the decision is only recorded locally: the execution stays
        // "not_started", nothing is watched and the result is false.
        if (hasAddress(workspace)) {
            const QString name = enumName(decision);
            const auto origin = AgentRuntime::readableOrigin(workspace.agentServiceUrl());
            JsonWriter body;
            body.beginObject().field(u"decision", name).endObject();
            const QByteArray bytes = body.take();
            std::function<QCoro::Task<QJsonObject>()> post = [this, workspace, origin, approvalId, bytes] {
                const QString token = _token(workspace);
                // The unreadable address is refused in here, not where origin is computed, so that
                // the failure arises inside the call that _request runs.
                if (!origin)
                    throw AgentRuntimeException();
                return _runtime().postJson(
                    AgentRuntime::serviceUrl(*origin, u"/v1/approvals/{}/decision", {approvalId}, {},
                                             AgentRuntime::IdCheck::segment),
                    token, bytes);
            };
            const QJsonObject answer = co_await _request<QJsonObject>(std::move(post));
            if (!self)
                co_return false;
            // The service has to echo the decision's name. Any other answer throws before the
            // store below, so the local approval keeps its old status.
            if (answer.value(u"status") != QJsonValue(name))
                throw AgentRuntimeException();
            if (const QJsonValue status = answer.value(u"executionStatus"); status.isString())
                executionStatus = status.toString();
            carriedOut = executionStatus == u"succeeded";
            // Any value but null asks for a refresh, even an empty object.
            refreshDue = answer.contains(u"setup") && !answer.value(u"setup").isNull();
            const QJsonValue reaction = answer.value(u"reaction");
            watchDue = reaction.isObject() && !finalReaction(reaction.toObject().value(u"status"));
        }

        // Read again because the request suspended this coroutine; the edit must start from the
        // workspace as it is now, not from the copy made before the request.
        const Workspace current = _current();
        QList<Approval> approvals = current.approvals();
        for (Approval &approval : approvals) {
            if (approval.id == approvalId) {
                approval.status = decision;
                approval.executionStatus = executionStatus;
            }
        }
        Workspace decided = withApprovals(current, std::move(approvals));
        co_await _store(std::move(decided));
        if (!self)
            co_return carriedOut;
        // Started after the store and detached, so the queue is not held for the minutes a watch
        // can last.
        if (watchDue)
            _watchApprovalReaction(approvalId);
        if (refreshDue)
            startDetached(controller().refreshWorkspace(), "the refresh after a decision");
        co_return carriedOut;
    };
    co_return co_await _serial<bool>(std::move(decide));
}

// Keeps one watch per approval: the id goes into the set before the poll starts, and the poll
// takes it out again when it ends.
void ConversationOperations::_watchApprovalReaction(QString approvalId)
{
    if (_watchedApprovals.contains(approvalId))
        return;
    _watchedApprovals.insert(approvalId);
    startDetached(_pollApprovalReaction(approvalId), "following an approval");
}

QCoro::Task<void> ConversationOperations::_pollApprovalReaction(QString approvalId)
{
    QPointer<WorkspaceController> self(&controller());
    // A copy, not a reference, because the published workspace can change during each wait. It
    // stays the yardstick for _sameScope and the source of the address and token.
    const std::optional<Workspace> start = _value();
    const auto origin = start ? AgentRuntime::readableOrigin(start->agentServiceUrl()) : std::nullopt;
    try {
        if (origin && hasToken(*start)) {
            const QString token = *start->apiToken();
            for (int poll = 0; poll < reactionPolls; ++poll) {
                co_await _clock().sleep(reactionPollGap, &controller());
                if (!self)
                    co_return;
                // Leaves with break, not co_return, so that the id is still removed from the
                // watched set below.
                if (_disposed() || !_sameScope(*start, _value()))
                    break;
                const QUrl reactionUrl = AgentRuntime::serviceUrl(*origin, u"/v1/approvals/{}/reaction", {approvalId},
                                                                  {}, AgentRuntime::IdCheck::segment);
                const QJsonObject reaction = co_await _runtime().getJson(reactionUrl, token);
                if (!self)
                    co_return;
                if (!finalReaction(reaction.value(u"status")))
                    continue;

                std::optional<QString> agentId;
                if (_value()) {
                    for (const Approval &approval : _value()->approvals())
                        if (approval.id == approvalId)
                            agentId = approval.agentId;
                }
                // If the approval has gone from the workspace meanwhile, no agent is known and
                // only the list of approvals is reloaded.
                if (agentId) {
                    co_await refreshConversation(*agentId);
                    if (!self)
                        co_return;
                }
                const QUrl listUrl = AgentRuntime::serviceUrl(*origin, u"/v1/approvals");
                const QJsonObject list = co_await _runtime().getJson(listUrl, token);
                if (!self)
                    co_return;
                const QJsonValue items = list.value(u"approvals");
                if (items.isArray() && _sameScope(*start, _value())) {
                    QList<Approval> approvals;
                    // Entries that are not objects are skipped. An exception from _approval ends
                    // the watch before the edit is queued, so a half-read list never replaces the
                    // stored one.
                    for (const QJsonValue &item : items.toArray())
                        if (item.isObject())
                            approvals.append(_approval(item.toObject()));
                    std::function<Workspace(const Workspace &)> reload = [start, approvals](const Workspace &current) {
                        // Tested again because the edit is queued and the scope can change before
                        // it runs.
                        if (!_sameScope(*start, current))
                            return current;
                        return withApprovals(current, approvals);
                    };
                    co_await _change(std::move(reload));
                    if (!self)
                        co_return;
                }
                break;
            }
        }
    } catch (...) {
        // A failed poll or reload ends the watch; the workspace keeps what it had.
    }
    // Reached after success, timeout and failure alike. Once the controller is gone this object,
    // its child, is gone too, so its set must not be touched.
    if (self)
        _watchedApprovals.remove(approvalId);
}

} // namespace halvo
