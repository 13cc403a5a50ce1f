/*
 * Fetches the open device requests as a list and posts a result back to one of them by its id.
 */
#include "application/clients/DeviceRequestClient.h"

#include "domain/JsonWriter.h"

namespace halvo {

QCoro::Task<std::optional<JsonListAnswer>> DeviceRequestClient::pending() const
{
    // The last argument is the key in the answer under which the list stands.
    return _reader.getList(QStringLiteral("/v1/device-requests"), {}, QLatin1StringView("requests"));
}

QCoro::Task<std::optional<QJsonObject>> DeviceRequestClient::answer(QString requestId, QString result) const
{
    JsonWriter json;
    QByteArray body = json.beginObject().field(u"result", result).endObject().take();
    return _reader.post(QStringLiteral("/v1/device-requests/{}"), {std::move(requestId)}, std::move(body));
}

} // namespace halvo
