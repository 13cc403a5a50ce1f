/*
 * Decides what repeating a message does, whether an answer can be reported, and which reasons the
 * user can pick. Replay goes by the message's author first, then by its source, and only then by
 * its neighbours in the list. Nothing is carried out here: the result is a value for the caller to
 * act on.
 */
#include "application/rules/ChatReplay.h"

#include <QRegularExpression>

namespace halvo {

MessageReplay decideReplay(const Message &message, const MessageList &messages)
{
    if (message.fromUser())
        return ChatReplay{message.text()};
    const std::optional<QString> &source = message.source();
    const std::optional<QString> &sourceId = message.sourceId();
    if (source == QStringLiteral("task") && sourceId)
        return TaskReplay{*sourceId};
    if (source == QStringLiteral("routine") && sourceId)
        return RoutineReplay{*sourceId};
    // A task or routine reply without its id ends here too, so it is blocked and not mistaken for
    // a chat reply. A message with no source at all goes on as chat.
    if (source && *source != QLatin1String("chat"))
        return BlockedReplay{};
    // The agent's message just before this one; a message no longer in the
    // list is compared with the agent's last message of all.
    const Message *before = nullptr;
    // The list mixes the agents' messages, hence the agent id check: for question to A, question
    // to B, reply of A, the result is the question to A.
    for (const Message &candidate : messages) {
        if (candidate.id() == message.id())
            break;
        if (candidate.agentId() == message.agentId())
            before = &candidate;
    }
    if (before && before->fromUser() && !before->text().trimmed().isEmpty())
        return ChatReplay{before->text()};
    return BlockedReplay{};
}

bool isServiceMessageId(const QString &id)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(id).hasMatch();
}

bool isReportable(const Message &message)
{
    return !message.fromUser() && !message.failed() && !message.contextEvent() && isServiceMessageId(message.id());
}

const QList<ReportReason> &reportReasons()
{
    static const QList<ReportReason> reasons{
        {QStringLiteral("offensive"), Text("Offensive or insulting", "Anstößig oder beleidigend")},
        {QStringLiteral("harmful"), Text("Dangerous or harmful", "Gefährlich oder schädlich")},
        {QStringLiteral("wrong"), Text("Wrong or misleading", "Falsch oder irreführend")},
        {QStringLiteral("other"), Text("Something else", "Etwas anderes")},
    };
    return reasons;
}

} // namespace halvo
