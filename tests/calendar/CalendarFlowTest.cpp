// The calendar through the real root view, clicks and keys only: open it from
// the sidebar, step a month on, create an event in the sheet and see its dot,
// delete it; set an alarm and cancel it.
#include "app/HalvoApp.h"
#include "app/Router.h"
#include "application/Providers.h"
#include "calendar/PlannerBook.h"
#include "features/calendar/CalendarModel.h"
#include "features/calendar/CalendarScreen.h"
#include "features/calendar/CalendarViews.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/QuietWhatsNew.h"
#include "support/TestRegistry.h"
#include "support/TimeZoneScope.h"

#include <QApplication>
#include <QTest>


using namespace halvo;
using namespace halvo::test;

class CalendarFlowTest : public QObject {
    Q_OBJECT
    const TimeZoneScope _berlin{"Europe/Berlin"};

private slots:
    void init() { quietWhatsNew(); }
    void cleanup() { restoreWhatsNew(); }

    void createsAndDeletesAnEventAndAnAlarm();
};

void CalendarFlowTest::createsAndDeletesAnEventAndAnAlarm()
{
    const LanguageScope english("en");
    ControllerFixture f;
    f.clock.advance(std::chrono::milliseconds(QDateTime(QDate(2025, 10, 14), QTime(9, 40)).toMSecsSinceEpoch()
                                              - f.clock.now().toMSecsSinceEpoch()));
    PlannerBook book;
    book.serve(f.service);
    Workspace::Data data;
    data.hasSeenWelcome = true;
    data.aiConsent = true;
    data.onboardingCompleted = true;
    data.agents = {makeAgent("a1", "c1"), makeAgent("a2", "c2")};
    f.store(f.signedIn(std::move(data)));
    ProviderScope scope(f.dependencies());
    HalvoApp app(scope, f.clock);
    app.setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
    app.setSystemDark([] { return false; });
    app.resize(1200, 800);
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QVERIFY(QTest::qWaitFor([&] { return app.gate() == HalvoApp::Gate::loaded; }));

    const auto visible = [&](const QString &name) -> QWidget * {
        for (QWidget *widget : app.findChildren<QWidget *>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    };
    const auto click = [&](const QString &name) {
        if (!QTest::qWaitFor([&] { return visible(name); }))
            return false;
        QWidget *target = visible(name);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        return true;
    };

    QVERIFY(click("sidebar-calendar"));
    QVERIFY(QTest::qWaitFor([&] { return app.router()->currentLocation() == QLatin1String("/calendar"); }));
    QVERIFY(QTest::qWaitFor([&] { return visible("calendar-title"); }));
    auto *page = app.findChild<CalendarScreen *>();
    QVERIFY(page);
    QVERIFY(click("calendar-next"));
    QVERIFY(QTest::qWaitFor([&] { return !page->model().loading() && page->model().selected() == QDate(2025, 11, 1); }));

    QVERIFY(click("calendar-add"));
    QVERIFY(QTest::qWaitFor([&] { return visible("event-title") && visible("event-title")->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Concert"));
    QVERIFY(click("event-save"));
    QVERIFY(QTest::qWaitFor([&] { return visible("calendar-event-new-1"); }));
    auto *cell = qobject_cast<CalendarDayCell *>(visible("calendar-day-2025-11-01"));
    QVERIFY(cell);
    QCOMPARE(cell->dots().size(), 1);
    QCOMPARE(cell->accessibleName(), QStringLiteral("Sat, November 1, 1 Termine"));

    QVERIFY(click("delete-event-new-1"));
    QVERIFY(click("dialog-confirm"));
    QVERIFY(QTest::qWaitFor([&] { return book.events() == 0 && !visible("calendar-event-new-1"); }));
    QVERIFY(cell->dots().isEmpty());

    QVERIFY(click("calendar-view-alarms"));
    QVERIFY(click("calendar-add"));
    QVERIFY(click("alarm-save"));
    QVERIFY(QTest::qWaitFor([&] { return visible("calendar-alarm-new-2"); }));
    QCOMPARE(f.service.requestsTo("POST", "/v1/agents/a1/alarms").first().json().toObject().value("at").toString(),
             QStringLiteral("2025-11-01T07:00"));
    QVERIFY(click("cancel-alarm-new-2"));
    QVERIFY(QTest::qWaitFor([&] { return book.alarms() == 0 && visible("calendar-no-alarms"); }));
}

HALVO_TEST(CalendarFlowTest)
#include "CalendarFlowTest.moc"
