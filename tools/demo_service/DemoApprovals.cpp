// Approvals: the list, the user's decision with the outcome of its execution,
// and a reaction to a decided one.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QJsonArray>

namespace halvo::demo {

Reply DemoService::approvals(const Request &, Account &account)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("approvals"), arrayOf(account.approvals)}});
}

// An approval is decided once. The decision is stored first, then the agent's message goes into
// its chat, and the answer tells the client that a reaction is running.
Reply DemoService::decideApproval(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.approvals, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    // A reference into the account's list, so the inserts below change the stored approval that
    // approvals() returns.
    QJsonObject &approval = account.approvals[index];
    const QString decision = stringOf(bodyOf(request), "decision");
    if (decision != QLatin1String("approved") && decision != QLatin1String("rejected"))
        return checkDetails(request);
    // A repeated decision changes nothing and adds no second message: "rejected" sent after
    // "approved" gets the stored "approved" back, without a reaction to follow.
    if (approval.value(u"status").toString() != QLatin1String("pending"))
        return Reply::json(200, QJsonObject{{QStringLiteral("status"), approval.value(u"status")},
                                            {QStringLiteral("executionStatus"), approval.value(u"executionStatus")}});
    const bool approved = decision == QLatin1String("approved");
    approval.insert(QStringLiteral("status"), decision);
    // The outcome can be preset per approval id and is "succeeded" otherwise. A rejected approval
    // is not executed, so a preset outcome is ignored for it.
    approval.insert(QStringLiteral("executionStatus"),
                    approved ? account.approvalOutcomes.value(approval.value(u"id").toString(), QStringLiteral("succeeded"))
                             : QStringLiteral("not_started"));

    // The agent answers the decision in its chat; the client follows that reaction.
    const qsizetype agent = indexById(account.agents, approval.value(u"agentId").toString());
    // If the agent cannot be found, the decision still holds and just the chat message is left
    // out.
    if (agent >= 0) {
        Conversation &chat = _state.conversations[account.agents[agent].value(u"conversationId").toString()];
        const QString subject = approval.value(u"subject").toString();
        chat.messages << chatMessage(messageId(),
                                 approved ? QStringLiteral("Done: “%1” is sent.").arg(subject)
                                          : QStringLiteral("All right, I did not send “%1”.").arg(subject),
                                 false, stamp());
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("status"), decision},
                                        {QStringLiteral("executionStatus"), approval.value(u"executionStatus")},
                                        {QStringLiteral("reaction"), QJsonObject{{QStringLiteral("status"),
                                                                                  QStringLiteral("running")}}}});
}

// Reports "done" at once, since decideApproval has already put the message into the chat before it
// answered "running". It checks just that the approval exists.
Reply DemoService::approvalReaction(const Request &request, Account &account)
{
    if (indexById(account.approvals, pathSegment(request, 2)) < 0)
        return notFound(request);
    return Reply::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("done")}});
}

} // namespace halvo::demo
