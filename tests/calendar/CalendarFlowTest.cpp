// The calendar through the real root view, clicks and keys only: open it from
// the sidebar, step a month on, create an event in the sheet and see its dot,
// delete it; set an alarm and cancel it.
#include "application/rules/CalendarModel.h"
#include "calendar/PlannerBook.h"
#include "features/calendar/CalendarScreen.h"
#include "features/calendar/CalendarViews.h"
#include "support/RootRoad.h"
#include "support/TestRegistry.h"
#include "support/TimeZoneScope.h"

#include <QApplication>
#include <QTest>


using namespace halvo;
using namespace halvo::test;

// The zone is fixed for the life of the test object, because the clock is set from a local
// QDateTime and the times in the requests carry no offset.
class CalendarFlowTest : public QObject {
    Q_OBJECT
    const TimeZoneScope _berlin{"Europe/Berlin"};

private slots:
    void createsAndDeletesAnEventAndAnAlarm();
};

void CalendarFlowTest::createsAndDeletesAnEventAndAnAlarm()
{
    RootRoad road;
    // advance() takes a distance, so the target, 14 October 2025 at 9:40, is given as its
    // difference from the clock's present time.
    road.clock.advance(std::chrono::milliseconds(QDateTime(QDate(2025, 10, 14), QTime(9, 40)).toMSecsSinceEpoch()
                                                 - road.clock.now().toMSecsSinceEpoch()));
    PlannerBook book;
    book.serve(road.service);
    Workspace::Data data;
    data.agents = {makeAgent("a1", "c1"), makeAgent("a2", "c2")};
    QVERIFY(road.start(std::move(data), {1200, 800}));

    QVERIFY(road.click("sidebar-calendar"));
    QVERIFY(road.at("/calendar"));
    QVERIFY(QTest::qWaitFor([&] { return road.find("calendar-title"); }));
    auto *page = road.app().findChild<CalendarScreen *>();
    QVERIFY(page);
    QVERIFY(road.click("calendar-next"));
    // A step to the next month picks its first day, not the same day again: 14 October becomes 1
    // November.
    QVERIFY(QTest::qWaitFor([&] { return !page->model().loading() && page->model().selected() == QDate(2025, 11, 1); }));

    QVERIFY(road.click("calendar-add"));
    // Waits for the focus as well, since the keys below go to whichever widget has it.
    QVERIFY(QTest::qWaitFor([&] { return road.find("event-title") && road.find("event-title")->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Concert"));
    QVERIFY(road.click("event-save"));
    QVERIFY(QTest::qWaitFor([&] { return road.find("calendar-event-new-1"); }));
    // The pointer is used again after the deletion, so the cell has to be updated in place and not
    // replaced.
    auto *cell = qobject_cast<CalendarDayCell *>(road.find("calendar-day-2025-11-01"));
    QVERIFY(cell);
    QCOMPARE(cell->dots().size(), 1);
    QCOMPARE(cell->accessibleName(), QStringLiteral("Sat, November 1, 1 Termine"));

    // Deleting an event asks first; cancelling the alarm further down does not.
    QVERIFY(road.click("delete-event-new-1"));
    QVERIFY(road.click("dialog-confirm"));
    QVERIFY(QTest::qWaitFor([&] { return book.events() == 0 && !road.find("calendar-event-new-1"); }));
    QVERIFY(cell->dots().isEmpty());

    QVERIFY(road.click("calendar-view-alarms"));
    QVERIFY(road.click("calendar-add"));
    QVERIFY(road.click("alarm-save"));
    // Events and alarms share one run of numbers in the book: the event was new-1, so the alarm is
    // new-2 although the event is gone.
    QVERIFY(QTest::qWaitFor([&] { return road.find("calendar-alarm-new-2"); }));
    // The sheet was saved untouched, so this is its default: the selected day at 07:00, for the
    // first agent.
    QCOMPARE(road.service.requestsTo("POST", "/v1/agents/a1/alarms").first().json().toObject().value("at").toString(),
             QStringLiteral("2025-11-01T07:00"));
    QVERIFY(road.click("cancel-alarm-new-2"));
    QVERIFY(QTest::qWaitFor([&] { return book.alarms() == 0 && road.find("calendar-no-alarms"); }));
}

HALVO_TEST(CalendarFlowTest)
#include "CalendarFlowTest.moc"
