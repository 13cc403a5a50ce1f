// Agent changes and the browser sign-in exchange.
#include "data/runtime/AgentRuntime.h"

#include "data/signin/SocialCredential.h"
#include "domain/AccountSession.h"
#include "domain/Agent.h"
#include "domain/AgentFromApi.h"

namespace halvo {

namespace {

// The agent's stored JSON with "avatarDesign" and "avatarPresetId" always
// present, null when unset, so the service clears what the user removed.
// The stored form leaves them out when unset; they go where it would put
// them. Keys are found by their quoted form followed by a colon, which a
// string value cannot hold unescaped.
QByteArray patchBody(const Agent &agent)
{
    QByteArray json = agent.encodedJson();
    const auto insertBefore = [&json](const QByteArray &field, std::initializer_list<const char *> followers) {
        for (const char *follower : followers) {
            const qsizetype at = json.indexOf(QByteArray(",\"") + follower + "\":");
            if (at >= 0) {
                json.insert(at, field);
                return;
            }
        }
    };
    if (!agent.avatarDesign())
        insertBefore(",\"avatarDesign\":null", {"avatarPresetId", "conversationId", "modelTier"});
    if (!agent.avatarPresetId())
        insertBefore(",\"avatarPresetId\":null", {"conversationId", "modelTier"});
    return json;
}

} // namespace

QCoro::Task<Agent> AgentRuntime::patchAgent(QUrl origin, QString token, Agent agent) const
{
    const QUrl url = serviceUrl(origin, u"/v1/agents/{}", {agent.id()});
    const QJsonObject answer = co_await postJson(url, token, patchBody(agent), {.method = QStringLiteral("PATCH")});
    try {
        co_return agentFromApiJson(answer, agent.unread());
    } catch (...) {
        throw AgentRuntimeException();
    }
}

QCoro::Task<Agent> AgentRuntime::createRemoteAgent(QUrl origin, QString token, Agent agent) const
{
    const QJsonObject answer = co_await postJson(serviceUrl(origin, u"/v1/agents"), token, agent.encodedJson());
    if (!answer.value(u"id").isString() || !answer.value(u"conversationId").isString())
        throw AgentRuntimeException();
    try {
        co_return agentFromApiJson(answer, 0);
    } catch (...) {
        throw AgentRuntimeException();
    }
}

QCoro::Task<AccountSession> AgentRuntime::authenticateSocial(QUrl origin, SocialCredential credential) const
{
    const QUrl url = serviceUrl(origin, u"/v1/auth/{}", {credential.provider});
    const QJsonObject answer = co_await postJson(url, std::nullopt, credential.toJson());
    try {
        co_return AccountSession::fromJson(answer);
    } catch (...) {
        throw AgentRuntimeException();
    }
}

} // namespace halvo
