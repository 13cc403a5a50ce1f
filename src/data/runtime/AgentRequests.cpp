// Agent changes and sign-in.
#include "data/runtime/AgentRuntime.h"

#include "domain/JsonWriter.h"
#include "data/signin/SocialCredential.h"
#include "domain/AccountSession.h"
#include "domain/Agent.h"
#include "domain/AgentFromApi.h"

namespace halvo {

namespace {

// Answers that cannot be read as what was asked for are the empty failure.
Agent agentFromAnswer(const QJsonObject &answer, int unread)
{
    // Whatever the reader throws is replaced, so callers meet a single failure type.
    try {
        return agentFromApiJson(answer, unread);
    } catch (...) {
        throw AgentRuntimeException();
    }
}

AccountSession sessionFromAnswer(const QJsonObject &answer)
{
    try {
        return AccountSession::fromJson(answer);
    } catch (...) {
        throw AgentRuntimeException();
    }
}

} // namespace

// The unread count of the result comes from the agent passed in, not from the answer. The
// coroutine holds that agent by value, so it is still there after the wait.
QCoro::Task<Agent> AgentRuntime::patchAgent(QUrl origin, QString token, Agent agent) const
{
    const QUrl url = serviceUrl(origin, u"/v1/agents/{}", {agent.id()});
    const QByteArray body = agent.changeRequestJson();
    const QJsonObject answer = co_await postJson(url, token, body, {.method = QStringLiteral("PATCH")});
    co_return agentFromAnswer(answer, agent.unread());
}

QCoro::Task<Agent> AgentRuntime::createRemoteAgent(QUrl origin, QString token, Agent agent) const
{
    const QUrl url = serviceUrl(origin, u"/v1/agents");
    const QJsonObject answer = co_await postJson(url, token, agent.encodedJson());
    // Both ids must be texts before the general reader runs; a number in place of either is a
    // failure too.
    if (!answer.value(u"id").isString() || !answer.value(u"conversationId").isString())
        throw AgentRuntimeException();
    co_return agentFromAnswer(answer, 0);
}

// Email and name lose surrounding blanks, but the password goes exactly as typed, because a blank
// may belong to it. The name and the accepted terms are added only when registering, while the
// JSON object is still open.
QCoro::Task<AccountSession> AgentRuntime::authenticate(QUrl origin, QString email, QString name, QString password,
                                                       bool registering) const
{
    JsonWriter body;
    body.beginObject().field(u"email", email.trimmed()).field(u"password", password);
    if (registering)
        body.field(u"name", name.trimmed()).field(u"acceptTerms", true);
    body.endObject();
    const QUrl url = serviceUrl(origin, registering ? u"/v1/auth/register" : u"/v1/auth/login");
    const QJsonObject answer = co_await postJson(url, std::nullopt, body.take());
    co_return sessionFromAnswer(answer);
}

QCoro::Task<AccountSession> AgentRuntime::authenticateSocial(QUrl origin, SocialCredential credential) const
{
    // The provider has to pass the id rule of serviceUrl, so a text such as "a/b" fails before the
    // credential is sent.
    const QUrl url = serviceUrl(origin, u"/v1/auth/{}", {credential.provider});
    const QJsonObject answer = co_await postJson(url, std::nullopt, credential.toJson());
    co_return sessionFromAnswer(answer);
}

} // namespace halvo
