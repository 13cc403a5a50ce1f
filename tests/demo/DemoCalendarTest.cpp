// The demo's calendars, spoken to through the app's own planner client: the
// seeded week, a repeating event in every week it falls in, and events and
// alarms that come and go.
#include "DemoOnClock.h"

#include "data/planner/ServerPlannerRepository.h"
#include "data/runtime/AgentRuntimeException.h"
#include "support/AwaitTask.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

namespace {

// The demo service on a Wednesday of its own, 12 March 2025 (Berlin).
struct CalendarDemo : DemoOnClock {
    // The order matters: the base with its service comes first, then the token, then the two ids
    // that are looked up with it.
    QString token = demoToken();
    QString mia = agentId(token, QStringLiteral("Mia"));
    QString theo = agentId(token, QStringLiteral("Theo"));

    // 09:00 UTC is 10:00 in Berlin, where summer time has not begun yet on this date.
    CalendarDemo() : DemoOnClock(QDateTime(QDate(2025, 3, 12), QTime(9, 0), Qt::UTC)) {}
    // Each call builds a new client that talks to this demo's service, so the demo has to outlive
    // the planner.
    ServerPlannerRepository planner() const { return ServerPlannerRepository(service->origin(), token, AgentRuntime()); }
};

// Puts start, title and a mark for repeating events on one line, such as "2025-03-10T09:30 Weekly
// review ↻", so one comparison covers all three and the order too.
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
    // From Monday midnight to the next Monday midnight, in local times without a zone.
    QCOMPARE(summaries(awaitTask(planner.events(demo.mia, "2025-03-10T00:00", "2025-03-17T00:00"))),
             (QStringList{"2025-03-12T16:30 Dentist", "2025-03-14T12:00 Lunch with Sam"}));
    QCOMPARE(summaries(awaitTask(planner.events(demo.theo, "2025-03-10T00:00", "2025-03-17T00:00"))),
             (QStringList{"2025-03-10T09:30 Weekly review ↻", "2025-03-12T10:00 Pair on the parser",
                          "2025-03-12T22:00 Release night"}));
    // The weekly review comes back every week, but not before it began.
    QCOMPARE(summaries(awaitTask(planner.events(demo.theo, "2025-02-17T00:00", "2025-03-31T00:00"))).filter("review"),
             (QStringList{"2025-02-24T09:30 Weekly review ↻", "2025-03-03T09:30 Weekly review ↻",
                          "2025-03-10T09:30 Weekly review ↻", "2025-03-17T09:30 Weekly review ↻",
                          "2025-03-24T09:30 Weekly review ↻"}));
    // Mia's alarms come before Theo's in the joined list. Theo has one of the three, so both
    // entries looked at below are Mia's.
    const QList<PlannerAlarm> alarms = awaitTask(planner.alarms(demo.mia)) + awaitTask(planner.alarms(demo.theo));
    QCOMPARE(alarms.size(), 3);
    QCOMPARE(alarms[0].kind, QStringLiteral("alarm"));
    QCOMPARE(alarms[1].kind, QStringLiteral("reminder"));
}

void DemoCalendarTest::eventsAndAlarmsComeAndGo()
{
    CalendarDemo demo;
    const ServerPlannerRepository planner = demo.planner();
    awaitTask(planner.addEvent(demo.mia, "Piano", "2025-04-02T18:00", "2025-04-02T19:00", QStringLiteral("weekly"), 10));
    // Two weeks hold two rounds of the weekly event, on 2 and 9 April.
    const QList<PlannerEvent> april = awaitTask(planner.events(demo.mia, "2025-03-31T00:00", "2025-04-14T00:00"));
    QCOMPARE(summaries(april), (QStringList{"2025-04-02T18:00 Piano ↻", "2025-04-09T18:00 Piano ↻"}));
    // The id of one occurrence removes the whole series: the same two weeks are empty afterwards.
    awaitTask(planner.deleteEvent(demo.mia, april.first().id));
    QVERIFY(awaitTask(planner.events(demo.mia, "2025-03-31T00:00", "2025-04-14T00:00")).isEmpty());

    // An alarm may go without a text, unlike the reminder further down.
    awaitTask(planner.setAlarm(demo.theo, "2025-03-13T06:45", QString(), "alarm", std::nullopt));
    QList<PlannerAlarm> alarms = awaitTask(planner.alarms(demo.theo));
    QCOMPARE(alarms.size(), 2);
    awaitTask(planner.cancelAlarm(demo.theo, alarms.last().id));
    QCOMPARE(awaitTask(planner.alarms(demo.theo)).size(), 1);

    // A reminder without a text, and requests about another's agent, are refused.
    bool refused = false;
    // A refusal reaches the test as an exception out of `awaitTask`. Just this type is caught, so
    // another kind of failure does not pass for a refusal.
    try {
        awaitTask(planner.setAlarm(demo.theo, "2025-03-13T06:45", "  ", "reminder", std::nullopt));
    } catch (const AgentRuntimeException &) {
        refused = true;
    }
    QVERIFY(refused);
    // Reset, or the first refusal would also satisfy the second check.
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
