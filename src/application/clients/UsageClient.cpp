/*
 * Reads the account's token usage and the usage of a single run. Tokens can be asked for in two
 * ways: through the reader, which may answer with none, or directly through a runtime with a given
 * origin and token, which yields an object or throws.
 */
#include "application/clients/UsageClient.h"

namespace halvo {

namespace {

// Takes the reader by value: the request runs on when the client that started it is gone.
QCoro::Task<std::optional<ResponseUsage>> readRunUsage(ServiceReader reader, QString runId)
{
    QStringList ids{std::move(runId)};
    const std::optional<QJsonObject> answer = co_await reader.get(QStringLiteral("/v1/runs/{}/usage"), std::move(ids));
    // None is passed on before any parsing, so the caller can tell a missing answer from a parsed
    // usage.
    if (!answer)
        co_return std::nullopt;
    co_return ResponseUsage::fromJson(*answer);
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> UsageClient::tokens() const
{
    return _reader.get(QStringLiteral("/v1/usage/tokens"));
}

QCoro::Task<QJsonObject> UsageClient::tokensAt(std::shared_ptr<const AgentRuntime> runtime, QUrl origin,
                                               QString token)
{
    // Checked inside the coroutine, so the exception reaches the caller on awaiting the task.
    if (!runtime)
        throw AgentRuntimeException();
    co_return co_await runtime->getJson(AgentRuntime::serviceUrl(origin, u"/v1/usage/tokens"), token);
}

QCoro::Task<std::optional<ResponseUsage>> UsageClient::ofRun(QString runId) const
{
    return readRunUsage(_reader, std::move(runId));
}

} // namespace halvo
