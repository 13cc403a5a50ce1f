/*
 * Lists an agent's tool permissions and sets them one tool at a time, both on the same path.
 */
#include "application/clients/PermissionClient.h"

#include "domain/JsonWriter.h"

namespace halvo {

QCoro::Task<std::optional<QJsonObject>> PermissionClient::list(QString agentId) const
{
    return _reader.get(QStringLiteral("/v1/agents/{}/permissions"), {std::move(agentId)});
}

QCoro::Task<std::optional<QJsonObject>> PermissionClient::set(QString agentId, QString toolId, bool allowed) const
{
    JsonWriter json;
    // Allowing and forbidding are one request that differs in a flag:
    // {"toolId":"t1","allowed":false} forbids the tool.
    QByteArray body = json.beginObject().field(u"toolId", toolId).field(u"allowed", allowed).endObject().take();
    return _reader.post(QStringLiteral("/v1/agents/{}/permissions"), {std::move(agentId)}, std::move(body));
}

} // namespace halvo
