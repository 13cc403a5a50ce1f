#include "application/clients/ToolGroupClient.h"

namespace halvo {

namespace {

// Takes the reader by value: the request runs on when the client that started it is gone.
QCoro::Task<std::optional<QList<ToolGroup>>> readToolGroups(ServiceReader reader, QString agentId)
{
    QStringList ids{std::move(agentId)};
    const std::optional<QJsonObject> answer =
        co_await reader.get(QStringLiteral("/v1/agents/{}/tool-groups"), std::move(ids));
    if (!answer)
        co_return std::nullopt;
    co_return ToolGroup::listFromJson(*answer);
}

} // namespace

QCoro::Task<std::optional<QList<ToolGroup>>> ToolGroupClient::list(QString agentId) const
{
    return readToolGroups(_reader, std::move(agentId));
}

} // namespace halvo
