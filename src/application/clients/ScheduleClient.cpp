/*
 * Reads, adds and ends an agent's schedules. The two reading methods ask the same path and differ
 * in what the reader makes of the answer: the whole object, or a list answer taken from its
 * "schedules".
 */
#include "application/clients/ScheduleClient.h"

#include "domain/JsonWriter.h"

namespace halvo {

QCoro::Task<std::optional<QJsonObject>> ScheduleClient::list(QString agentId) const
{
    return _reader.get(QStringLiteral("/v1/agents/{}/schedules"), {std::move(agentId)});
}

QCoro::Task<std::optional<JsonListAnswer>> ScheduleClient::schedules(QString agentId) const
{
    return _reader.getList(QStringLiteral("/v1/agents/{}/schedules"), {std::move(agentId)},
                           QLatin1StringView("schedules"));
}

QCoro::Task<std::optional<QJsonObject>> ScheduleClient::add(QString agentId, QString prompt, QString time,
                                                            QString repeat) const
{
    JsonWriter json;
    // The three values go out as the strings they came in as; time and repeat are not parsed here,
    // so their format is a matter between caller and service.
    QByteArray body =
        json.beginObject().field(u"prompt", prompt).field(u"time", time).field(u"repeat", repeat).endObject().take();
    return _reader.post(QStringLiteral("/v1/agents/{}/schedules"), {std::move(agentId)}, std::move(body));
}

QCoro::Task<std::optional<QJsonObject>> ScheduleClient::end(QString agentId, QString scheduleId) const
{
    return _reader.remove(QStringLiteral("/v1/agents/{}/schedules/{}"), {std::move(agentId), std::move(scheduleId)});
}

} // namespace halvo
