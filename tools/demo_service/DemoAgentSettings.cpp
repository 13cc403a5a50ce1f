// The demo's tool permissions and recurring tasks of each agent.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

namespace halvo::demo {

namespace {

// Counted per agent in addSchedule. The refusal there spells the number out in both languages, so
// the texts must change with it.
constexpr int activeSchedulesAtMost = 5;

// What an agent of each type is offered at first, and what is on.
QList<QPair<QString, bool>> offeredTools(const QString &agentType)
{
    using Tool = QPair<QString, bool>;
    // An agent of type "chat" has no tools, so its permission list is empty and each
    // changePermission on it ends in checkDetails.
    if (agentType == QLatin1String("chat"))
        return {};
    if (agentType == QLatin1String("coding"))
        return {Tool(QStringLiteral("web.search"), true), Tool(QStringLiteral("web.fetch"), true),
                Tool(QStringLiteral("workspace.bash"), true), Tool(QStringLiteral("workspace.network"), false)};
    if (agentType == QLatin1String("research"))
        return {Tool(QStringLiteral("web.search"), true), Tool(QStringLiteral("web.fetch"), true),
                Tool(QStringLiteral("workspace.execute"), false)};
    // The fallback for every other type, including an agent without an agentType.
    return {Tool(QStringLiteral("web.search"), true),           Tool(QStringLiteral("web.fetch"), true),
            Tool(QStringLiteral("mail.read"), false),           Tool(QStringLiteral("mail.send"), true),
            Tool(QStringLiteral("google.calendar.read"), false), Tool(QStringLiteral("google.calendar.create"), true),
            Tool(QStringLiteral("google.gmail.read"), true),     Tool(QStringLiteral("workspace.execute"), true)};
}

// An array keeps the tools in the order of offeredTools, which an object keyed by tool would not.
QJsonObject permissionsAnswer(const QList<QPair<QString, bool>> &tools)
{
    QJsonArray list;
    for (const auto &[toolId, allowed] : tools)
        list.append(QJsonObject{{QStringLiteral("toolId"), toolId}, {QStringLiteral("allowed"), allowed}});
    return QJsonObject{{QStringLiteral("permissions"), list}};
}

} // namespace

// Handlers set with routeAgent receive the agent's id as an argument. The two permission handlers
// are set with routeSigned, so they read the id from the path and look the agent up themselves
// through permissionsOf.
void DemoService::addAgentSettingsRoutes()
{
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/agents/[^/]+/permissions"), &DemoService::permissions);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents/[^/]+/permissions"),
                &DemoService::changePermission);
    routeAgent(QStringLiteral("GET"), QStringLiteral("/schedules"), &DemoService::schedules);
    routeAgent(QStringLiteral("POST"), QStringLiteral("/schedules"), &DemoService::addSchedule);
    routeAgent(QStringLiteral("DELETE"), QStringLiteral("/schedules/[^/]+"),
                &DemoService::endSchedule);
}

// Returns a pointer into the account's stored lists, or null for an unknown agent. The list is
// made on first use from the agent's type at that time; afterwards the stored one is used, even if
// the type is changed.
QList<QPair<QString, bool>> *DemoService::permissionsOf(Account &account, const QString &agentId)
{
    const qsizetype agent = indexById(account.agents, agentId);
    if (agent < 0)
        return nullptr;
    auto found = account.agentSettings.permissions.find(agentId);
    if (found == account.agentSettings.permissions.end())
        found = account.agentSettings.permissions.insert(
            agentId, offeredTools(account.agents[agent].value(u"agentType").toString()));
    // The address of the stored list, not of a copy: changePermission writes through it. It should
    // not be kept across later inserts into the permissions.
    return &found.value();
}

// Even this read can store something, namely the first list of an agent that was not asked about
// before.
Reply DemoService::permissions(const Request &request, Account &account)
{
    const QList<QPair<QString, bool>> *tools = permissionsOf(account, pathSegment(request, 2));
    return tools ? Reply::json(200, permissionsAnswer(*tools)) : notFound(request);
}

Reply DemoService::changePermission(const Request &request, Account &account)
{
    QList<QPair<QString, bool>> *tools = permissionsOf(account, pathSegment(request, 2));
    if (!tools)
        return notFound(request);
    const QJsonObject body = bodyOf(request);
    const QJsonValue toolId = body.value(u"toolId");
    const QJsonValue allowed = body.value(u"allowed");
    // Both types are checked strictly, because toBool would turn a text such as "true" into false
    // and switch the tool off.
    if (!toolId.isString() || !allowed.isBool())
        return checkDetails(request);
    // Changes a tool the agent is already offered and adds none; an unknown toolId falls through
    // to checkDetails. The loop needs the reference, or it would change a copy.
    for (auto &tool : *tools)
        if (tool.first == toolId.toString()) {
            tool.second = allowed.toBool();
            return Reply::json(200, QJsonObject{{QStringLiteral("toolId"), tool.first},
                                                {QStringLiteral("allowed"), tool.second}});
        }
    return checkDetails(request);
}

Reply DemoService::schedules(const Request &, Account &account, const QString &agentId)
{
    // value() gives an empty list for an agent without schedules and stores nothing, unlike
    // operator[] in the two methods below.
    return Reply::json(
        200, QJsonObject{{QStringLiteral("schedules"), arrayOf(account.agentSettings.schedules.value(agentId))}});
}

Reply DemoService::addSchedule(const Request &request, Account &account, const QString &agentId)
{
    const QJsonObject body = bodyOf(request);
    const QString prompt = body.value(u"prompt").toString().trimmed();
    const QString repeat = body.value(u"repeat").toString();
    // Takes 00:00 to 23:59 with two digits on both sides, so "7:30" is refused and "07:30" passes.
    // The groups hold the hour and the minute, which are read again for nextRunAt.
    static const QRegularExpression clock(QStringLiteral("^([01]\\d|2[0-3]):([0-5]\\d)$"));
    const QRegularExpressionMatch time = clock.match(body.value(u"time").toString());
    const QStringList repeats{QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("once")};
    // The prompt is measured after trimming: 1500 characters pass, 1501 do not. A missing field
    // reads as empty text and is refused here as well.
    if (prompt.isEmpty() || prompt.size() > 1500 || !time.hasMatch() || !repeats.contains(repeat))
        return checkDetails(request);
    QList<QJsonObject> &list = account.agentSettings.schedules[agentId];
    // A schedule without the "enabled" field counts as active; one with an explicit false does
    // not. With four active ones a fifth is accepted, and with five the request is refused.
    const auto active = std::count_if(list.cbegin(), list.cend(),
                                      [](const QJsonObject &s) { return s.value(u"enabled") != QJsonValue(false); });
    if (active >= activeSchedulesAtMost)
        return refusal(request, 409, QStringLiteral("Höchstens fünf aktive Aufgaben."),
                       QStringLiteral("At most five active tasks."));
    // The interval is in minutes: 24 * 60 = 1440 for daily, 7 * 1440 = 10080 for weekly. A task
    // that runs once has null there, which tells it apart from the repeating ones.
    QJsonObject schedule{{QStringLiteral("id"), nextId(QStringLiteral("schedule"))},
                         {QStringLiteral("prompt"), prompt},
                         {QStringLiteral("everyMinutes"), repeat == QLatin1String("daily")    ? QJsonValue(1440)
                                                          : repeat == QLatin1String("weekly") ? QJsonValue(10080)
                                                                                              : QJsonValue::Null},
                         {QStringLiteral("nextRunAt"),
                          nextAt(now(), QTime(time.captured(1).toInt(), time.captured(2).toInt()))
                              .toString(Qt::ISODateWithMs)},
                         {QStringLiteral("enabled"), true}};
    list << schedule;
    return Reply::json(201, schedule);
}

// Removes the schedule from this agent's list alone, so the id of another agent's schedule is
// answered with notFound.
Reply DemoService::endSchedule(const Request &request, Account &account, const QString &agentId)
{
    QList<QJsonObject> &list = account.agentSettings.schedules[agentId];
    // Segments count from 0: v1, agents, the agent, schedules, and then the schedule's id as
    // number 4.
    const QString id = pathSegment(request, 4);
    const auto removed = list.removeIf([&id](const QJsonObject &s) { return s.value(u"id").toString() == id; });
    if (removed == 0)
        return notFound(request);
    return ok();
}

} // namespace halvo::demo
