/*
 * Lists the account's notices and opens one by a post that passes no body, only the notice's id in
 * the path.
 */
#include "application/clients/NotificationClient.h"

namespace halvo {

QCoro::Task<std::optional<QJsonObject>> NotificationClient::list() const
{
    return _reader.get(QStringLiteral("/v1/notifications"));
}

QCoro::Task<std::optional<QJsonObject>> NotificationClient::open(QString noticeId) const
{
    return _reader.post(QStringLiteral("/v1/notifications/{}"), {std::move(noticeId)});
}

} // namespace halvo
