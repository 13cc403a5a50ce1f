/*
 * Turns planner calls into requests to the agent service. Each operation first builds its address
 * with _url, which throws when the token or a usable address is missing, and only then awaits the
 * client; that order makes reading *_token afterwards valid. Answers to the two reading calls go
 * through readList, while the writing calls wait for an answer and discard it.
 */
#include "data/planner/ServerPlannerRepository.h"

#include "domain/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>

namespace halvo {

namespace {

// Items the service sent that cannot be read are left out; the rest keep
// their order. A missing or damaged list reads as empty.
template <typename T> QList<T> readList(const QJsonObject &answer, const QString &key)
{
    QList<T> items;
    const QJsonValue list = answer.value(key);
    if (!list.isArray())
        return items;
    for (const QJsonValue &value : list.toArray())
        if (auto item = T::parse(value))
            items << std::move(*item);
    return items;
}

// Used by setAlarm and addEvent. postJson applies it to the wait for the head and then again to
// the body, so one write can take longer than 20 seconds in all.
constexpr std::chrono::seconds writeTimeout { 20 };

} // namespace

ServerPlannerRepository::ServerPlannerRepository(
    std::optional<QString> serviceAddress, std::optional<QString> token, AgentRuntime runtime)
    : _serviceAddress(std::move(serviceAddress))
    , _token(std::move(token))
    , _runtime(std::move(runtime))
{
}

QUrl ServerPlannerRepository::_url(const QString &agentId, QStringView rest, const std::optional<QString> &itemId,
    const QList<std::pair<QString, QString>> &query) const
{
    // Every planner request is made with the user's token.
    if (!_token || _token->isEmpty())
        throw AgentRuntimeException();
    // An unreadable address becomes none here, and serviceUrl turns that into the empty failure.
    const auto origin = AgentRuntime::readableOrigin(_serviceAddress);
    // The ids fill the slots from left to right, so the agent must come first: agent "a1" with
    // rest "alarms/{}" and item "7" gives "/v1/agents/a1/alarms/7".
    QStringList ids { agentId };
    if (itemId)
        ids << *itemId;
    return AgentRuntime::serviceUrl(origin, QStringLiteral("/v1/agents/{}/") + rest.toString(), ids, query);
}

QCoro::Task<QList<PlannerAlarm>> ServerPlannerRepository::alarms(QString agentId) const
{
    const QUrl url = _url(agentId, u"alarms");
    const QJsonObject answer = co_await _runtime.getJson(url, *_token);
    co_return readList<PlannerAlarm>(answer, QStringLiteral("alarms"));
}

QCoro::Task<QList<PlannerEvent>> ServerPlannerRepository::events(QString agentId, QString from, QString to) const
{
    // The query values are percent-encoded, so the "+" of a zone such as "+02:00" arrives as a
    // plus.
    const QUrl url
        = _url(agentId, u"calendar", std::nullopt, { { QStringLiteral("from"), from }, { QStringLiteral("to"), to } });
    const QJsonObject answer = co_await _runtime.getJson(url, *_token);
    co_return readList<PlannerEvent>(answer, QStringLiteral("events"));
}

QCoro::Task<void> ServerPlannerRepository::setAlarm(
    QString agentId, QString at, QString title, QString kind, std::optional<QString> repeat) const
{
    const QUrl url = _url(agentId, u"alarms");
    JsonWriter body;
    body.beginObject()
        .field(u"at", at)
        .field(u"title", title)
        .field(u"kind", kind)
        .fieldIfSet(u"repeat", repeat)
        .endObject();
    const JsonRequestOptions options { .method = QStringLiteral("POST"), .timeout = writeTimeout };
    // The answer is dropped but still has to be a JSON object: a 2xx status with an empty body
    // fails.
    co_await _runtime.postJson(url, *_token, body.take(), options);
}

QCoro::Task<void> ServerPlannerRepository::addEvent(QString agentId, QString summary, QString start, QString end,
    std::optional<QString> repeat, std::optional<int> remindMinutes) const
{
    const QUrl url = _url(agentId, u"calendar");
    JsonWriter body;
    body.beginObject()
        .field(u"summary", summary)
        .field(u"start", start)
        .field(u"end", end)
        .fieldIfSet(u"repeat", repeat)
        .fieldIfSet(u"remindMinutes", remindMinutes)
        .endObject();
    const JsonRequestOptions options { .method = QStringLiteral("POST"), .timeout = writeTimeout };
    co_await _runtime.postJson(url, *_token, body.take(), options);
}

QCoro::Task<void> ServerPlannerRepository::cancelAlarm(QString agentId, QString alarmId) const
{
    const QUrl url = _url(agentId, u"alarms/{}", alarmId);
    // Sends the default "{}" body and uses the client's own time-out, not writeTimeout.
    co_await _runtime.deleteJson(url, *_token);
}

QCoro::Task<void> ServerPlannerRepository::deleteEvent(QString agentId, QString eventId) const
{
    const QUrl url = _url(agentId, u"calendar/{}", eventId);
    co_await _runtime.deleteJson(url, *_token);
}

} // namespace halvo
