// The demo's tool permissions and recurring tasks of each agent.
#include "DemoService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace halvo::demo {

namespace {

using Request = FakeAgentService::Request;
using Reply = FakeAgentService::Reply;

constexpr int activeSchedulesAtMost = 5;

QString pathPart(const Request &request, int index)
{
    return request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(index);
}

Reply refuse(const Request &request, int status, const QString &german, const QString &english)
{
    const bool inEnglish = request.header("accept-language").startsWith("en");
    return Reply::json(status, QJsonObject{{QStringLiteral("error"), inEnglish ? english : german},
                                          {QStringLiteral("errorSource"), german}});
}

Reply agentNotFound(const Request &request)
{
    return refuse(request, 404, QStringLiteral("Nicht gefunden."), QStringLiteral("Not found."));
}

Reply detailsWrong(const Request &request)
{
    return refuse(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
}

const QJsonObject *agentIn(const QList<QJsonObject> &agents, const QString &id)
{
    for (const QJsonObject &agent : agents)
        if (agent.value(u"id").toString() == id)
            return &agent;
    return nullptr;
}

// What an agent of each type is offered at first, and what is on.
QList<QPair<QString, bool>> offeredTools(const QString &agentType)
{
    using Tool = QPair<QString, bool>;
    if (agentType == QLatin1String("chat"))
        return {};
    if (agentType == QLatin1String("coding"))
        return {Tool(QStringLiteral("web.search"), true), Tool(QStringLiteral("web.fetch"), true),
                Tool(QStringLiteral("workspace.bash"), true), Tool(QStringLiteral("workspace.network"), false)};
    if (agentType == QLatin1String("research"))
        return {Tool(QStringLiteral("web.search"), true), Tool(QStringLiteral("web.fetch"), true),
                Tool(QStringLiteral("workspace.execute"), false)};
    return {Tool(QStringLiteral("web.search"), true),           Tool(QStringLiteral("web.fetch"), true),
            Tool(QStringLiteral("mail.read"), false),           Tool(QStringLiteral("mail.send"), true),
            Tool(QStringLiteral("google.calendar.read"), false), Tool(QStringLiteral("workspace.execute"), true)};
}

QJsonObject permissionsAnswer(const QList<QPair<QString, bool>> &tools)
{
    QJsonArray list;
    for (const auto &[toolId, allowed] : tools)
        list.append(QJsonObject{{QStringLiteral("toolId"), toolId}, {QStringLiteral("allowed"), allowed}});
    return QJsonObject{{QStringLiteral("permissions"), list}};
}

// The next time the agent's clock (Berlin) shows `time`, after `now`.
QDateTime nextAt(const QDateTime &now, QTime time)
{
    static const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    const QDateTime local = now.toTimeZone(zone);
    QDateTime next(local.date(), time, zone);
    if (next <= local)
        next = QDateTime(local.date().addDays(1), time, zone);
    return next.toUTC();
}

} // namespace

void DemoService::addAgentSettingsRoutes()
{
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/agents/[^/]+/permissions"), &DemoService::permissions);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents/[^/]+/permissions"),
                &DemoService::changePermission);
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/agents/[^/]+/schedules"), &DemoService::schedules);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/agents/[^/]+/schedules"), &DemoService::addSchedule);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/[^/]+/schedules/[^/]+"),
                &DemoService::endSchedule);
}

void DemoService::seedAgentSettings(Account &account, const QString &agentId)
{
    account.agentSettings.schedules[agentId]
        << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("schedule"))},
                       {QStringLiteral("prompt"), QStringLiteral("Summarise my day and send it to me.")},
                       {QStringLiteral("everyMinutes"), 1440},
                       {QStringLiteral("nextRunAt"), nextAt(now(), QTime(19, 0)).toString(Qt::ISODateWithMs)},
                       {QStringLiteral("enabled"), true}};
}

QList<QPair<QString, bool>> *DemoService::permissionsOf(Account &account, const QString &agentId)
{
    const QJsonObject *agent = agentIn(account.agents, agentId);
    if (!agent)
        return nullptr;
    auto found = account.agentSettings.permissions.find(agentId);
    if (found == account.agentSettings.permissions.end())
        found = account.agentSettings.permissions.insert(agentId, offeredTools(agent->value(u"agentType").toString()));
    return &found.value();
}

Reply DemoService::permissions(const Request &request, Account &account)
{
    const QList<QPair<QString, bool>> *tools = permissionsOf(account, pathPart(request, 2));
    return tools ? Reply::json(200, permissionsAnswer(*tools)) : agentNotFound(request);
}

Reply DemoService::changePermission(const Request &request, Account &account)
{
    QList<QPair<QString, bool>> *tools = permissionsOf(account, pathPart(request, 2));
    if (!tools)
        return agentNotFound(request);
    const QJsonObject body = request.json().toObject();
    const QJsonValue toolId = body.value(u"toolId");
    const QJsonValue allowed = body.value(u"allowed");
    if (!toolId.isString() || !allowed.isBool())
        return detailsWrong(request);
    for (auto &tool : *tools)
        if (tool.first == toolId.toString()) {
            tool.second = allowed.toBool();
            return Reply::json(200, QJsonObject{{QStringLiteral("toolId"), tool.first},
                                                {QStringLiteral("allowed"), tool.second}});
        }
    return detailsWrong(request);
}

Reply DemoService::schedules(const Request &request, Account &account)
{
    const QString agentId = pathPart(request, 2);
    if (!agentIn(account.agents, agentId))
        return agentNotFound(request);
    QJsonArray list;
    for (const QJsonObject &schedule : account.agentSettings.schedules.value(agentId))
        list.append(schedule);
    return Reply::json(200, QJsonObject{{QStringLiteral("schedules"), list}});
}

Reply DemoService::addSchedule(const Request &request, Account &account)
{
    const QString agentId = pathPart(request, 2);
    if (!agentIn(account.agents, agentId))
        return agentNotFound(request);
    const QJsonObject body = request.json().toObject();
    const QString prompt = body.value(u"prompt").toString().trimmed();
    const QString repeat = body.value(u"repeat").toString();
    static const QRegularExpression clock(QStringLiteral("^([01]\\d|2[0-3]):([0-5]\\d)$"));
    const QRegularExpressionMatch time = clock.match(body.value(u"time").toString());
    const QStringList repeats{QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("once")};
    if (prompt.isEmpty() || prompt.size() > 1500 || !time.hasMatch() || !repeats.contains(repeat))
        return detailsWrong(request);
    QList<QJsonObject> &list = account.agentSettings.schedules[agentId];
    const auto active = std::count_if(list.cbegin(), list.cend(),
                                      [](const QJsonObject &s) { return s.value(u"enabled") != QJsonValue(false); });
    if (active >= activeSchedulesAtMost)
        return refuse(request, 409, QStringLiteral("Höchstens fünf aktive Aufgaben."),
                      QStringLiteral("At most five active tasks."));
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

Reply DemoService::endSchedule(const Request &request, Account &account)
{
    const QString agentId = pathPart(request, 2);
    if (!agentIn(account.agents, agentId))
        return agentNotFound(request);
    QList<QJsonObject> &list = account.agentSettings.schedules[agentId];
    const QString id = pathPart(request, 4);
    const auto removed = list.removeIf([&id](const QJsonObject &s) { return s.value(u"id").toString() == id; });
    if (removed == 0)
        return agentNotFound(request);
    return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace halvo::demo
