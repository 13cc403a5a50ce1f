// The tasks: the list and its changes, and what the tasks page asks of the
// user's device (the device requests), per account, in memory.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QJsonArray>

namespace halvo::demo {

void DemoService::addTasksRoutes()
{
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/device-requests"), &DemoService::deviceRequests);
    // The pattern takes exactly one segment after the collection's name, the id that
    // answerDeviceRequest reads at index 2.
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/device-requests/[^/]+"),
                &DemoService::answerDeviceRequest);
}

Reply DemoService::deviceRequests(const Request &, Account &account)
{
    // Answered requests stay in the list and are sent too; their "status" tells them apart.
    return Reply::json(200, QJsonObject{{QStringLiteral("requests"), arrayOf(account.tasksPage.deviceRequests)}});
}

Reply DemoService::answerDeviceRequest(const Request &request, Account &account)
{
    const QString id = pathSegment(request, 2);
    // Taken by reference, so that the inserts below change the stored record and not a copy.
    for (QJsonObject &pending : account.tasksPage.deviceRequests) {
        if (pending.value(u"id").toString() != id)
            continue;
        pending.insert(QStringLiteral("status"), QStringLiteral("answered"));
        // A second answer replaces the first. A body without "result" gives an undefined value,
        // and inserting that removes the key from the record.
        pending.insert(QStringLiteral("result"), request.json().toObject().value(u"result"));
        return ok();
    }
    return notFound(request);
}

Reply DemoService::tasks(const Request &, Account &account)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("tasks"), arrayOf(account.tasks)}});
}

Reply DemoService::addTask(const Request &request, Account &account)
{
    const QJsonObject body = bodyOf(request);
    const QString title = stringOf(body, "title").trimmed();
    // The length is checked after trimming, so blanks alone are refused, and the agent must be one
    // of this account's own. All of it comes before nextId, so a refused task uses up no id.
    if (title.size() < 2 || title.size() > 300 || indexById(account.agents, stringOf(body, "agentId")) < 0)
        return checkDetails(request);
    // Free text that is stored as sent, without being read as a date; missing or blank becomes
    // "Today".
    const QString due = stringOf(body, "due").trimmed();
    const QJsonObject task{{QStringLiteral("id"), nextId(QStringLiteral("task"))},
                           {QStringLiteral("agentId"), stringOf(body, "agentId")},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("due"), due.isEmpty() ? QStringLiteral("Today") : due},
                           {QStringLiteral("status"), QStringLiteral("planned")}};
    account.tasks << task;
    return Reply::json(201, task);
}

Reply DemoService::changeTask(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.tasks, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    const QString status = stringOf(bodyOf(request), "status");
    // Exact spelling is required. The task is looked up first, so an unknown id gets 404 even when
    // the status is wrong as well.
    if (status != QLatin1String("planned") && status != QLatin1String("inProgress") && status != QLatin1String("done"))
        return checkDetails(request);
    account.tasks[index].insert(QStringLiteral("status"), status);
    return Reply::json(200, account.tasks[index]);
}

Reply DemoService::deleteTask(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.tasks, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    // Later tasks move up one place, so an index must not be kept across this call. Deleting the
    // same id again gets 404.
    account.tasks.removeAt(index);
    return ok();
}

Reply DemoService::replayTask(const Request &request, Account &account)
{
    const qsizetype index = indexById(account.tasks, pathSegment(request, 2));
    if (index < 0)
        return notFound(request);
    // The current status is not looked at: a "done" task goes back to "inProgress" and keeps its
    // id, title and due text.
    account.tasks[index].insert(QStringLiteral("status"), QStringLiteral("inProgress"));
    return Reply::json(200, account.tasks[index]);
}

} // namespace halvo::demo
