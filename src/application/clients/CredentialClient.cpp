/*
 * Turns each operation on an agent's credentials into one request below that agent's path and
 * returns the reader's task as it is. The bodies for saving a credential and connecting a mailbox
 * pass through unread, so their fields are up to the caller; only the Google copy writes its own.
 */
#include "application/clients/CredentialClient.h"

#include "domain/JsonWriter.h"

namespace halvo {

QCoro::Task<std::optional<QJsonObject>> CredentialClient::list(QString agentId) const
{
    return _reader.get(QStringLiteral("/v1/agents/{}/credentials"), {std::move(agentId)});
}

QCoro::Task<std::optional<QJsonObject>> CredentialClient::save(QString agentId, QByteArray body) const
{
    return _reader.post(QStringLiteral("/v1/agents/{}/credentials"), {std::move(agentId)}, std::move(body));
}

QCoro::Task<std::optional<QJsonObject>> CredentialClient::revoke(QString agentId, QString credentialId) const
{
    // The ids fill the placeholders in order: agent "a1" and credential "c2" give
    // /v1/agents/a1/credentials/c2. Both are strings, so swapping them would still compile.
    return _reader.remove(QStringLiteral("/v1/agents/{}/credentials/{}"), {std::move(agentId), std::move(credentialId)});
}

QCoro::Task<std::optional<QJsonObject>> CredentialClient::connectMailbox(QString agentId, QByteArray body,
                                                                         std::chrono::milliseconds timeout) const
{
    // The time-out applies to this request alone; the other posts here pass none and leave it to
    // the reader.
    return _reader.post(QStringLiteral("/v1/agents/{}/credentials/mailbox"), {std::move(agentId)}, std::move(body),
                        timeout);
}

QCoro::Task<std::optional<QJsonObject>> CredentialClient::disconnectMailbox(QString agentId) const
{
    return _reader.remove(QStringLiteral("/v1/agents/{}/credentials/mailbox"), {std::move(agentId)});
}

QCoro::Task<std::optional<QJsonObject>> CredentialClient::startGoogle(QString agentId) const
{
    return _reader.post(QStringLiteral("/v1/agents/{}/credentials/google/start"), {std::move(agentId)});
}

QCoro::Task<std::optional<QJsonObject>> CredentialClient::copyGoogle(QString agentId, QString fromAgentId) const
{
    // The agent in the path receives the connection; the one it comes from is named in the body.
    QByteArray body = JsonWriter().beginObject().field(u"fromAgentId", fromAgentId).endObject().take();
    return _reader.post(QStringLiteral("/v1/agents/{}/credentials/google/copy"), {std::move(agentId)}, std::move(body));
}

} // namespace halvo
