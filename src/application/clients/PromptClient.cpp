/*
 * Posts a draft prompt to the service and returns the answer, going straight to the runtime
 * instead of through a reader, with address and token given on each call.
 */
#include "application/clients/PromptClient.h"

#include "domain/JsonWriter.h"

#include <chrono>

namespace halvo {

namespace {

// Rewriting a long draft can take the service a while.
constexpr std::chrono::seconds prepareTimeout{120};

} // namespace

QCoro::Task<QJsonObject> PromptClient::prepare(std::shared_ptr<const AgentRuntime> runtime, QUrl origin,
                                               QString token, QString text, QString purpose, int maxLength,
                                               std::optional<QString> agentId)
{
    // This is a coroutine, so the caller meets the exception when it awaits the task, not at the
    // call.
    if (!runtime)
        throw AgentRuntimeException();
    JsonWriter body;
    body.beginObject().field(u"text", text).field(u"purpose", purpose).field(u"maxLength", maxLength);
    // Without an agent the key is left out altogether; it must be written before endObject closes
    // the object.
    if (agentId)
        body.field(u"agentId", *agentId);
    body.endObject();
    JsonRequestOptions options;
    options.timeout = prepareTimeout;
    const QUrl address = AgentRuntime::serviceUrl(origin, u"/v1/prompts/prepare");
    co_return co_await runtime->postJson(address, token, body.take(), std::move(options));
}

} // namespace halvo
