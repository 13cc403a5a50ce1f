// The calendar's date rules in Berlin time, across both changes of
// daylight-saving time: day keys and stamps, Mondays, the visible ranges, the
// steps of the navigation, the names in both languages and the agent colours.
#include "application/rules/CalendarDates.h"
#include "domain/Workspace.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"
#include "support/TimeZoneScope.h"

#include <QTest>


using namespace halvo;
using namespace halvo::test;
using calendar::View;

// Lets QTest carry View values in test columns. The macro must stand outside any namespace and
// name the type in full, before the first addColumn<View>().
Q_DECLARE_METATYPE(halvo::calendar::View)

class CalendarDatesTest : public QObject {
    Q_OBJECT
    const TimeZoneScope _berlin{"Europe/Berlin"};

private slots:
    void rangesAndStamps_data();
    void rangesAndStamps();
    void steps_data();
    void steps();
    void namesFollowTheLanguage_data();
    void namesFollowTheLanguage();
    void plannerTimesReadBack();
    void coloursFollowThePlaceAmongUsableAgents();
};

// Each row gives a day and time, the stamp they must produce, and the range visible around that
// day. The range is half open: to is the midnight after the last visible day, so the day view of 4
// March ends at 2025-03-05T00:00.
void CalendarDatesTest::rangesAndStamps_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<View>("view");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    // Month and day take a leading zero, and so do hour and minute.
    QTest::newRow("4 March, 07:05, day") << QDate(2025, 3, 4) << QTime(7, 5) << View::day << "2025-03-04T07:05"
                                         << "2025-03-04T00:00" << "2025-03-05T00:00";
    // A Sunday's week began six days earlier; a Monday's on the day itself.
    QTest::newRow("Sunday's week") << QDate(2025, 3, 9) << QTime(23, 59) << View::week << "2025-03-09T23:59"
                                   << "2025-03-03T00:00" << "2025-03-10T00:00";
    QTest::newRow("Monday's week") << QDate(2025, 3, 3) << QTime(0, 0) << View::week << "2025-03-03T00:00"
                                   << "2025-03-03T00:00" << "2025-03-10T00:00";
    // A month whose 1st is a Monday starts on it; every month covers 42 days.
    QTest::newRow("September 2025 starts on the 1st") << QDate(2025, 9, 17) << QTime(12, 30) << View::month
                                                     << "2025-09-17T12:30" << "2025-09-01T00:00" << "2025-10-13T00:00";
    QTest::newRow("alarms use the month's range") << QDate(2025, 9, 17) << QTime(12, 30) << View::alarms
                                                  << "2025-09-17T12:30" << "2025-09-01T00:00" << "2025-10-13T00:00";
    // Clocks go forward on 30 March 2025 and back on 26 October 2025: the
    // range still ends 42 calendar days after it starts, at midnight.
    QTest::newRow("March 2025, clocks go forward") << QDate(2025, 3, 30) << QTime(2, 30) << View::month
                                                   << "2025-03-30T02:30" << "2025-02-24T00:00" << "2025-04-07T00:00";
    // 1 October 2025 is a Wednesday, so the grid starts on Monday 29 September; 42 days later is
    // 10 November.
    QTest::newRow("October 2025, clocks go back") << QDate(2025, 10, 26) << QTime(2, 30) << View::month
                                                  << "2025-10-26T02:30" << "2025-09-29T00:00" << "2025-11-10T00:00";
    // This week lasts 169 hours, as its Sunday has 25, yet it must still end exactly at Monday's
    // midnight.
    QTest::newRow("week over the change back") << QDate(2025, 10, 26) << QTime(3, 0) << View::week
                                               << "2025-10-26T03:00" << "2025-10-20T00:00" << "2025-10-27T00:00";
    QTest::newRow("the day of the change forward") << QDate(2025, 3, 30) << QTime(0, 0) << View::day
                                                   << "2025-03-30T00:00" << "2025-03-30T00:00" << "2025-03-31T00:00";
    // 1 January 2026 is a Thursday, so the grid starts in the old year, on Monday 29 December.
    QTest::newRow("month over the new year") << QDate(2026, 1, 31) << QTime(9, 0) << View::month
                                             << "2026-01-31T09:00" << "2025-12-29T00:00" << "2026-02-09T00:00";
}

void CalendarDatesTest::rangesAndStamps()
{
    QFETCH(QDate, day);
    QFETCH(QTime, time);
    QFETCH(View, view);
    QFETCH(QString, stamp);
    QFETCH(QString, from);
    QFETCH(QString, to);

    // The stamp must show date and time as given, not adjusted to the zone: 02:30 on 30 March 2025
    // doesn't exist in Berlin, yet has to stay 02:30.
    QCOMPARE(calendar::stamp(day, time), stamp);
    // The first ten characters of a stamp are its day, as in 2025-03-04, so one expected value
    // serves both checks.
    QCOMPARE(calendar::dayKey(day), stamp.left(10));
    const calendar::DayRange range = calendar::visibleRange(view, day);
    QCOMPARE(calendar::stamp(range.first, QTime(0, 0)), from);
    QCOMPARE(calendar::stamp(range.end, QTime(0, 0)), to);
    // Qt counts Monday as 1. Only the day view may start on another weekday.
    QCOMPARE(range.first.dayOfWeek(), view == View::day ? day.dayOfWeek() : 1);
    const qint64 days = view == View::day ? 1 : view == View::week ? 7 : 42;
    // daysTo() counts calendar days, not hours: the March range has 1007 hours and the October one
    // 1009, and both give 42.
    QCOMPARE(range.first.daysTo(range.end), days);
}

void CalendarDatesTest::steps_data()
{
    QTest::addColumn<View>("view");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("by");
    QTest::addColumn<QDate>("after");

    // A month step lands on the 1st, so a day the target month lacks, such as 31 February, never
    // comes up.
    QTest::newRow("month forward from 31 January") << View::month << QDate(2025, 1, 31) << 1 << QDate(2025, 2, 1);
    QTest::newRow("month back from 31 March") << View::month << QDate(2025, 3, 31) << -1 << QDate(2025, 2, 1);
    QTest::newRow("month back over the new year") << View::month << QDate(2025, 1, 15) << -1 << QDate(2024, 12, 1);
    // A week step moves seven calendar days: from Saturday 1 November to Saturday 25 October,
    // across the change of 26 October.
    QTest::newRow("week back keeps the weekday") << View::week << QDate(2025, 11, 1) << -1 << QDate(2025, 10, 25);
    QTest::newRow("week forward over the change") << View::week << QDate(2025, 3, 27) << 1 << QDate(2025, 4, 3);
    QTest::newRow("day over the change forward") << View::day << QDate(2025, 3, 30) << 1 << QDate(2025, 3, 31);
    QTest::newRow("day back over the change back") << View::day << QDate(2025, 10, 27) << -1 << QDate(2025, 10, 26);
}

void CalendarDatesTest::steps()
{
    QFETCH(View, view);
    QFETCH(QDate, day);
    QFETCH(int, by);
    QFETCH(QDate, after);
    QCOMPARE(calendar::step(view, day, by), after);
}

void CalendarDatesTest::namesFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("weekdays");
    QTest::addColumn<QString>("niceDay");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("week");

    // German short weekdays come with a dot ("Mo."), which the grid drops.
    QTest::newRow("en") << "en" << QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}
                        << "Tue, March 4" << "March 2025" << "March 3 – March 9";
    QTest::newRow("de") << "de" << QStringList{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"} << "Di., 4. März"
                        << "März 2025" << "3. März – 9. März";
}

void CalendarDatesTest::namesFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, weekdays);
    QFETCH(QString, niceDay);
    QFETCH(QString, month);
    QFETCH(QString, week);
    // Must be a named object: a temporary would be destroyed at the end of this line, before the
    // names are read.
    const LanguageScope scope(language);
    // A Tuesday, whose week runs from 3 to 9 March. The week title names the last day shown, 9
    // March, not the exclusive end that visibleRange() gives.
    const QDate day(2025, 3, 4);
    QCOMPARE(calendar::shortWeekdays(), weekdays);
    QCOMPARE(calendar::niceDay(day), niceDay);
    QCOMPARE(calendar::viewTitle(View::month, day), month);
    QCOMPARE(calendar::viewTitle(View::week, day), week);
    QCOMPARE(calendar::viewTitle(View::day, day), niceDay);
}

void CalendarDatesTest::plannerTimesReadBack()
{
    QCOMPARE(calendar::parseDay(QStringLiteral("2025-10-26T02:30")), QDate(2025, 10, 26));
    // 02:30 comes twice on this day. The offset +01:00 names the second one, and the day is the
    // same with or without it.
    QCOMPARE(calendar::parseDay(QStringLiteral("2025-10-26T02:30:00+01:00")), QDate(2025, 10, 26));
    QCOMPARE(calendar::timeOfDay(QStringLiteral("2025-10-26T02:30")), QStringLiteral("02:30"));
    // Text that is no date gives an invalid QDate, which callers can test for.
    QVERIFY(!calendar::parseDay(QStringLiteral("soon")).isValid());
}

void CalendarDatesTest::coloursFollowThePlaceAmongUsableAgents()
{
    Workspace::Data data;
    auto agentOf = [](const QString &id, AgentType type) {
        Agent::Data agent;
        agent.id = id;
        agent.agentType = type;
        return Agent(agent);
    };
    // Stands first in the workspace, so colours counted over all agents would be one place off.
    data.agents << agentOf(QStringLiteral("chatty"), AgentType::chat);
    // Gives a1 to a9, with a3, a6 and a9 as research and the rest as coding; both types count as
    // usable.
    for (int i = 1; i <= 9; ++i)
        data.agents << agentOf(QStringLiteral("a%1").arg(i), i % 3 == 0 ? AgentType::research : AgentType::coding);
    const QList<Agent> usable = calendar::usableAgents(Workspace(std::move(data)));
    QCOMPARE(usable.size(), 9);
    QCOMPARE(usable.first().id(), QStringLiteral("a1"));   // the chat agent takes no part
    QCOMPARE(calendar::agentRgba(usable, QStringLiteral("a1")), 0xFF7A68B8u);
    QCOMPARE(calendar::agentRgba(usable, QStringLiteral("a2")), 0xFF4F9A76u);
    QCOMPARE(calendar::agentRgba(usable, QStringLiteral("a8")), 0xFF6866C9u);
    // The colours repeat after eight places: a8 at index 7 still has its own, and a9 at index 8
    // starts again with the first.
    QCOMPARE(calendar::agentRgba(usable, QStringLiteral("a9")), calendar::agentRgba(usable, QStringLiteral("a1")));
    // An agent that isn't among the usable ones gets the first colour, the same as a1.
    QCOMPARE(calendar::agentRgba(usable, QStringLiteral("chatty")), 0xFF7A68B8u);
}

HALVO_TEST(CalendarDatesTest)
#include "CalendarDatesTest.moc"
