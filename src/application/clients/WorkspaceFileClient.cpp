/*
 * Reads and moves an agent's workspace files. The three listing calls only put together a path,
 * its id and a query, and hand back the reader's task as it is, so they are no coroutines
 * themselves. The two static byte transfers build the whole address first and then wait for the
 * runtime to carry the bytes with the given token.
 */
#include "application/clients/WorkspaceFileClient.h"

namespace halvo {

QCoro::Task<std::optional<QJsonObject>> WorkspaceFileClient::list(QString agentId, QString folder) const
{
    return _reader.get(QStringLiteral("/v1/agents/{}/files"), {std::move(agentId)},
                       {{QStringLiteral("path"), std::move(folder)}});
}

QCoro::Task<std::optional<JsonListAnswer>> WorkspaceFileClient::toolCalls(QString agentId,
                                                                          std::optional<QString> runId) const
{
    ServiceReader::Query query;
    // Without a run the key is left out altogether, rather than sent empty, and the answer is not
    // narrowed.
    if (runId)
        query.append({QStringLiteral("runId"), *runId});
    return _reader.getList(QStringLiteral("/v1/agents/{}/tool-calls"), {std::move(agentId)},
                           QLatin1StringView("calls"), std::move(query));
}

QCoro::Task<std::optional<QJsonObject>> WorkspaceFileClient::content(QString agentId, QString path) const
{
    return _reader.get(QStringLiteral("/v1/agents/{}/files/content"), {std::move(agentId)},
                       {{QStringLiteral("path"), std::move(path)}});
}

QCoro::Task<QByteArray> WorkspaceFileClient::download(const AgentRuntime &runtime, std::optional<QUrl> origin,
                                                      QString token, QString agentId, QString path)
{
    const QUrl url = AgentRuntime::serviceUrl(origin, u"/v1/agents/{}/files/download", {agentId},
                                              {{QStringLiteral("path"), path}}, AgentRuntime::IdCheck::segment);
    // The coroutine holds only a reference to the runtime, so the caller must keep it alive until
    // the task is done.
    co_return co_await runtime.getBytes(url, token);
}

QCoro::Task<QJsonObject> WorkspaceFileClient::upload(std::shared_ptr<const AgentRuntime> runtime,
                                                     std::optional<QUrl> origin, QString token, QString agentId,
                                                     QString name, QByteArray bytes)
{
    // Inside a coroutine this exception reaches the caller when the task is awaited, not at the
    // call.
    if (!runtime)
        throw AgentRuntimeException();
    const QUrl url = AgentRuntime::serviceUrl(origin, u"/v1/agents/{}/files/upload", {agentId},
                                              {{QStringLiteral("folder"), QStringLiteral("uploads")},
                                               {QStringLiteral("name"), name}});
    co_return co_await runtime->putBytes(url, token, std::move(bytes));
}

} // namespace halvo
