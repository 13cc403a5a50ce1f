// The demo's routines and device requests, and the approvals of every kind
// that the approvals page shows: per account, in memory.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QJsonArray>

namespace halvo::demo {

namespace {

QJsonObject approval(const QString &id, const QString &agentId, const QString &tool, const QString &recipient,
                     const QString &subject, const QString &body, const QJsonObject &payload,
                     const QString &status = QStringLiteral("pending"),
                     const QString &execution = QStringLiteral("not_started"))
{
    return {{QStringLiteral("id"), id},          {QStringLiteral("agentId"), agentId},
            {QStringLiteral("recipient"), recipient}, {QStringLiteral("subject"), subject},
            {QStringLiteral("body"), body},      {QStringLiteral("tool"), tool},
            {QStringLiteral("payload"), payload}, {QStringLiteral("executionStatus"), execution},
            {QStringLiteral("status"), status}};
}

} // namespace

void DemoService::addTasksRoutes()
{
    routeSigned(QStringLiteral("GET"), QStringLiteral("/v1/device-requests"), &DemoService::deviceRequests);
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/device-requests/[^/]+"),
                &DemoService::answerDeviceRequest);
}

void DemoService::seedTasksPage(Account &account, const QString &miaId, const QString &theoId)
{
    const QDateTime evening = QDateTime(now().date().addDays(1), QTime(18, 0), Qt::UTC);
    const auto schedule = [&](const QString &prompt, const QJsonValue &everyMinutes, const QDateTime &next,
                              bool enabled = true) {
        return QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("schedule"))},
                           {QStringLiteral("prompt"), prompt},
                           {QStringLiteral("everyMinutes"), everyMinutes},
                           {QStringLiteral("nextRunAt"), next.toString(Qt::ISODate)},
                           {QStringLiteral("enabled"), enabled}};
    };
    // The agents' schedules are the agent settings' (DemoAgentSettings.cpp).
    QHash<QString, QList<QJsonObject>> &schedules = account.agentSettings.schedules;
    TasksPageData &data = account.tasksPage;
    // Mia's daily summary comes from the agent settings; the tasks page adds
    // a weekly one, one that no longer runs, and Theo's single run.
    schedules[miaId] << schedule(QStringLiteral("Plan the week with me on Monday morning."), 10080,
                                      evening.addDays(3))
                          << schedule(QStringLiteral("Remind me of the quarterly report."), 1440, evening, false);
    schedules[theoId] << schedule(QStringLiteral("Check the nightly build once after the release."),
                                       QJsonValue::Null, evening.addSecs(6 * 3600));

    const auto request = [&](const QString &name, const QJsonObject &input) {
        return QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("device-request"))},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("status"), QStringLiteral("pending")},
                           {QStringLiteral("input"), input}};
    };
    data.deviceRequests << request(QStringLiteral("device.calendar.read"), {})
                        << request(QStringLiteral("device.contacts.search"), {{QStringLiteral("query"), "Sam"}})
                        << request(QStringLiteral("device.calendar.create"),
                                   {{QStringLiteral("summary"), QStringLiteral("Lunch with Sam")},
                                    {QStringLiteral("start"), QStringLiteral("2026-12-18T12:00")},
                                    {QStringLiteral("end"), QStringLiteral("2026-12-18T13:00")}})
                        << request(QStringLiteral("device.reminders.create"),
                                   {{QStringLiteral("title"), QStringLiteral("Bring the slides & the notes")}});

    // One of every kind of card: open ones of each tool, and decided ones in the history.
    // A chat shows its agent's open approvals above the composer, so they are
    // shared out: with Mia's mail to Sam, two each, and the conversation keeps
    // its room on a laptop's screen.
    account.approvals << approval(nextId(QStringLiteral("approval")), miaId, QStringLiteral("google.calendar.create"),
                                  {}, QStringLiteral("Lunch with Sam"), QStringLiteral("Table for two at noon."),
                                  {{QStringLiteral("start"), QStringLiteral("2026-12-18T11:00:00Z")},
                                   {QStringLiteral("end"), QStringLiteral("2026-12-18T12:00:00Z")}})
                      << approval(nextId(QStringLiteral("approval")), theoId, QStringLiteral("mail.draft"),
                                  QStringLiteral("team@example.com"), QStringLiteral("Notes of the week"),
                                  QStringLiteral("Hello team,\n\nhere are this week's notes: <b>not bold</b>."), {})
                      << approval(nextId(QStringLiteral("approval")), theoId, QStringLiteral("workspace.execute"), {},
                                  QStringLiteral("Run the parser's tests"), QStringLiteral("ctest -R parser"), {})
                      << approval(nextId(QStringLiteral("approval")), miaId, QStringLiteral("mail.send"),
                                  QStringLiteral("anna@example.com"), QStringLiteral("Thanks for Tuesday"),
                                  QStringLiteral("Hi Anna, thanks again!"), {}, QStringLiteral("approved"),
                                  QStringLiteral("succeeded"))
                      << approval(nextId(QStringLiteral("approval")), theoId, QStringLiteral("mail.send"),
                                  QStringLiteral("ci@example.com"), QStringLiteral("Build report"),
                                  QStringLiteral("All green."), {}, QStringLiteral("rejected"));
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
