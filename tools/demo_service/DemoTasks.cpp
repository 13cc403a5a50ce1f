// What the tasks page asks of the user's device: the device requests, per
// account, in memory.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QJsonArray>

namespace halvo::demo {

void DemoService::addTasksRoutes()
{
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/device-requests"), &DemoService::deviceRequests);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/device-requests/[^/]+"),
                &DemoService::answerDeviceRequest);
}

Reply DemoService::deviceRequests(const Request &, Account &account)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("requests"), arrayOf(account.tasksPage.deviceRequests)}});
}

Reply DemoService::answerDeviceRequest(const Request &request, Account &account)
{
    const QString id = pathSegment(request, 2);
    for (QJsonObject &pending : account.tasksPage.deviceRequests) {
        if (pending.value(u"id").toString() != id)
            continue;
        pending.insert(QStringLiteral("status"), QStringLiteral("answered"));
        pending.insert(QStringLiteral("result"), request.json().toObject().value(u"result"));
        return ok();
    }
    return notFound(request);
}

} // namespace halvo::demo
