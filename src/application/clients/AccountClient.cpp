/*
 * Reads the signed-in account and posts its e-mail confirmation; both methods hand back the
 * reader's task without awaiting it.
 */
#include "application/clients/AccountClient.h"

#include "domain/JsonWriter.h"

namespace halvo {

QCoro::Task<std::optional<QJsonObject>> AccountClient::me() const
{
    return _reader.get(QStringLiteral("/v1/auth/me"));
}

QCoro::Task<std::optional<QJsonObject>> AccountClient::confirmEmail(std::optional<QString> code) const
{
    // Stays the empty JSON body when there is no code, so both cases post to the same path.
    QByteArray body = AgentRuntime::emptyJsonBody();
    if (code)
        body = JsonWriter().beginObject().field(u"code", *code).endObject().take();
    return _reader.post(QStringLiteral("/v1/account/verify"), {}, std::move(body));
}

} // namespace halvo
