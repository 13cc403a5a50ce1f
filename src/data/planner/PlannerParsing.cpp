/*
 * Reads alarms and events from the service's JSON. The small planner helpers each check one field
 * and answer none when it does not fit; the two parse functions collect these answers and give up
 * if a required one is missing. Optional fields fall back to a default instead.
 */
#include "data/planner/PlannerParsing.h"

#include "data/planner/PlannerAlarm.h"
#include "data/planner/PlannerEvent.h"

namespace halvo {

namespace planner {

// A missing key yields an undefined value, which is no string, so absent and wrongly typed fields
// both give none. An empty text is kept.
std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> dateTime(const QJsonObject &object, const QString &key)
{
    auto value = text(object, key);
    // Goes by length: "2025-03-01T09:30" has 16 characters and passes, the bare day "2025-03-01"
    // has 10 and gives none.
    if (!value || value->size() < minDateTimeLength)
        return std::nullopt;
    return value;
}

std::optional<QString> repeat(const QJsonObject &object)
{
    auto value = text(object, QStringLiteral("repeat"));
    // An empty key means the same as a missing one, so the rest of the app has a single form for
    // "once".
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace planner

std::optional<PlannerAlarm> PlannerAlarm::parse(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto id = planner::text(object, QStringLiteral("id"));
    auto title = planner::text(object, QStringLiteral("title"));
    auto at = planner::dateTime(object, QStringLiteral("at"));
    // All required fields are checked before any is moved from, which makes the dereferences below
    // valid.
    if (!id || !title || !at)
        return std::nullopt;
    // Only an exact "reminder" is one; every other kind rings as an alarm.
    const bool reminder = object.value(QStringLiteral("kind")) == QJsonValue(QStringLiteral("reminder"));
    return PlannerAlarm {
        .agentId = {},
        .id = std::move(*id),
        .kind = reminder ? QStringLiteral("reminder") : QStringLiteral("alarm"),
        .title = std::move(*title),
        .at = std::move(*at),
        .repeat = planner::repeat(object),
    };
}

PlannerAlarm PlannerAlarm::forAgent(const QString &agent) const
{
    // Works on a copy, so the parsed alarm keeps its empty agentId and can be assigned to another
    // agent.
    PlannerAlarm copy = *this;
    copy.agentId = agent;
    return copy;
}

std::optional<PlannerEvent> PlannerEvent::parse(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto id = planner::text(object, QStringLiteral("id"));
    auto summary = planner::text(object, QStringLiteral("summary"));
    auto start = planner::dateTime(object, QStringLiteral("start"));
    auto end = planner::dateTime(object, QStringLiteral("end"));
    if (!id || !summary || !start || !end)
        return std::nullopt;
    // Repeat and notes never cause a rejection: without them the event happens once and has empty
    // notes.
    return PlannerEvent {
        .agentId = {},
        .id = std::move(*id),
        .summary = std::move(*summary),
        .start = std::move(*start),
        .end = std::move(*end),
        .repeat = planner::repeat(object),
        .notes = planner::text(object, QStringLiteral("notes")).value_or(QString()),
    };
}

PlannerEvent PlannerEvent::forAgent(const QString &agent) const
{
    PlannerEvent copy = *this;
    copy.agentId = agent;
    return copy;
}

} // namespace halvo
