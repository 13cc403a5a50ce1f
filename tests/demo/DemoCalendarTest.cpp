// The demo's calendars, spoken to through the app's own planner client: the
// seeded week, a repeating event in every week it falls in, and events and
// alarms that come and go.
#include "demo_service/DemoService.h"

#include "data/planner/ServerPlannerRepository.h"
#include "data/runtime/AgentRuntimeException.h"
#include "support/AwaitTask.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

namespace {

// The demo service on a Wednesday of its own, 12 March 2025 (Berlin).
struct CalendarDemo {
    QString printed;
    QTextStream out{&printed};
    std::unique_ptr<demo::DemoService> service;
    QNetworkAccessManager network;
    QString token;
    QString mia;
    QString theo;

    CalendarDemo()
    {
        demo::DemoOptions options;
        options.port = 0;
        options.wordDelayMs = 0;
        options.now = [] { return QDateTime(QDate(2025, 3, 12), QTime(9, 0), Qt::UTC); };
        service = std::make_unique<demo::DemoService>(options, out);
        token = post("/v1/auth/login", {{"email", demo::DemoService::demoEmail()},
                                        {"password", demo::DemoService::demoPassword()}})
                    .value(u"token")
                    .toString();
        const QJsonArray agents = get("/v1/agents").value(u"agents").toArray();
        for (const QJsonValue &agent : agents)
            (agent[u"name"] == QStringLiteral("Mia") ? mia : theo) = agent[u"id"].toString();
    }
    QJsonObject send(const QByteArray &method, const char *path, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(service->origin() + QLatin1String(path)));
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        std::unique_ptr<QNetworkReply> reply(
            network.sendCustomRequest(request, method, method == "GET" ? QByteArray() : QJsonDocument(body).toJson()));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
            return {};
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    QJsonObject get(const char *path) { return send("GET", path); }
    QJsonObject post(const char *path, const QJsonObject &body) { return send("POST", path, body); }
    ServerPlannerRepository planner() const { return ServerPlannerRepository(service->origin(), token); }
};

QStringList summaries(const QList<PlannerEvent> &events)
{
    QStringList lines;
    for (const PlannerEvent &event : events)
        lines << event.start + QLatin1Char(' ') + event.summary + (event.repeat ? QStringLiteral(" ↻") : QString());
    return lines;
}

} // namespace

class DemoCalendarTest : public EnglishTest {
    Q_OBJECT
private slots:
    void seedsThisWeekWithARepeatingEvent();
    void eventsAndAlarmsComeAndGo();
};

void DemoCalendarTest::seedsThisWeekWithARepeatingEvent()
{
    CalendarDemo demo;
    const ServerPlannerRepository planner = demo.planner();
    QCOMPARE(summaries(awaitTask(planner.events(demo.mia, "2025-03-10T00:00", "2025-03-17T00:00"))),
             (QStringList{"2025-03-12T16:30 Dentist", "2025-03-14T12:00 Lunch with Sam"}));
    QCOMPARE(summaries(awaitTask(planner.events(demo.theo, "2025-03-10T00:00", "2025-03-17T00:00"))),
             (QStringList{"2025-03-10T09:30 Weekly review ↻", "2025-03-12T22:00 Release night"}));
    // The weekly review comes back every week, but not before it began.
    QCOMPARE(summaries(awaitTask(planner.events(demo.theo, "2025-02-17T00:00", "2025-03-31T00:00"))).filter("review"),
             (QStringList{"2025-02-24T09:30 Weekly review ↻", "2025-03-03T09:30 Weekly review ↻",
                          "2025-03-10T09:30 Weekly review ↻", "2025-03-17T09:30 Weekly review ↻",
                          "2025-03-24T09:30 Weekly review ↻"}));
    const QList<PlannerAlarm> alarms = awaitTask(planner.alarms(demo.mia)) + awaitTask(planner.alarms(demo.theo));
    QCOMPARE(alarms.size(), 2);
    QCOMPARE(alarms[0].kind, QStringLiteral("alarm"));
    QCOMPARE(alarms[1].kind, QStringLiteral("reminder"));
}

void DemoCalendarTest::eventsAndAlarmsComeAndGo()
{
    CalendarDemo demo;
    const ServerPlannerRepository planner = demo.planner();
    awaitTask(planner.addEvent(demo.mia, "Piano", "2025-04-02T18:00", "2025-04-02T19:00", QStringLiteral("weekly"), 10));
    const QList<PlannerEvent> april = awaitTask(planner.events(demo.mia, "2025-03-31T00:00", "2025-04-14T00:00"));
    QCOMPARE(summaries(april), (QStringList{"2025-04-02T18:00 Piano ↻", "2025-04-09T18:00 Piano ↻"}));
    awaitTask(planner.deleteEvent(demo.mia, april.first().id));
    QVERIFY(awaitTask(planner.events(demo.mia, "2025-03-31T00:00", "2025-04-14T00:00")).isEmpty());

    awaitTask(planner.setAlarm(demo.theo, "2025-03-13T06:45", QString(), "alarm", std::nullopt));
    QList<PlannerAlarm> alarms = awaitTask(planner.alarms(demo.theo));
    QCOMPARE(alarms.size(), 2);
    awaitTask(planner.cancelAlarm(demo.theo, alarms.last().id));
    QCOMPARE(awaitTask(planner.alarms(demo.theo)).size(), 1);

    // A reminder without a text, and requests about another's agent, are refused.
    bool refused = false;
    try {
        awaitTask(planner.setAlarm(demo.theo, "2025-03-13T06:45", "  ", "reminder", std::nullopt));
    } catch (const AgentRuntimeException &) {
        refused = true;
    }
    QVERIFY(refused);
    refused = false;
    try {
        awaitTask(planner.alarms(QStringLiteral("agent-of-someone-else")));
    } catch (const AgentRuntimeException &) {
        refused = true;
    }
    QVERIFY(refused);
}

HALVO_TEST(DemoCalendarTest)
#include "DemoCalendarTest.moc"
