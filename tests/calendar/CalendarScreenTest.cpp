// The calendar page against the fake service: the month grid's dots and
// labels, the agendas and the alarm list, stepping through months and weeks,
// deleting and cancelling, saving from the sheet, failures, and the quiet
// reloads that keep it fresh while it is open.
#include "application/TurnOperations.h"
#include "application/rules/CalendarModel.h"
#include "calendar/PlannerBook.h"
#include "design/DialogOverlay.h"
#include "design/EmptyState.h"
#include "design/LazyRows.h"
#include "design/ThemedLabel.h"
#include "features/calendar/CalendarScreen.h"
#include "features/calendar/CalendarViews.h"
#include "navigation/NavigationChoices.h"
#include "support/EnglishTest.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"
#include "support/TimeZoneScope.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QAbstractButton>
#include <QTest>


using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

namespace {

// The name is the id in capitals, "a1" giving "A1", which is what the entry texts below expect in
// front of the time.
Agent toolAgent(const QString &id, AgentType type = AgentType::assistant)
{
    Agent::Data data;
    data.id = id;
    data.name = id.toUpper();
    data.conversationId = QStringLiteral("c-") + id;
    data.agentType = type;
    return Agent(std::move(data));
}

// Moves the fixture's clock to a local wall-clock time.
void setNow(ScreenFixture &s, QDate day, QTime time)
{
    // QDateTime without a zone means local time, so the result depends on the Berlin zone the test
    // class sets.
    const qint64 by = QDateTime(day, time).toMSecsSinceEpoch() - s.clock.now().toMSecsSinceEpoch();
    s.clock.advance(std::chrono::milliseconds(by));
}

// Counts calendar reads over all agents: one load adds as many as there are agents asked, so the
// tests that expect exact steps of one use a single agent. Alarm reads are not in it.
int plannerReads(const ScreenFixture &s)
{
    return int(s.service.requestsTo("GET", "/v1/agents/[^/]+/calendar").size());
}

// A fixture on Tuesday 4 March 2025, 14:20, with the calendar served for `agents`.
struct CalendarPage {
    // Clock, service and workspace are ready once this is built, but nothing loads before open().
    // In between a test can fill the book, make agents fail or swap the workspace.
    ScreenFixture s{"en"};
    PlannerBook book;

    CalendarPage(QList<Agent> agents, QDate today = QDate(2025, 3, 4))
    {
        setNow(s, today, QTime(14, 20));
        book.serve(s.service);
        Workspace::Data data;
        data.agents = std::move(agents);
        workspace = s.account(std::move(data));
    }
    Workspace workspace;

    // Gives null when the screen does not appear in time. settled() takes that null and returns
    // false, so a test that checks settled() first stops there instead of crashing.
    CalendarScreen *open(int width = 600)
    {
        s.open(QStringLiteral("/calendar"), workspace, width);
        if (!QTest::qWaitFor([&] { return s.window().findChild<CalendarScreen *>(); }))
            return nullptr;
        return s.window().findChild<CalendarScreen *>();
    }
    // Waits until the loads asked for so far have been applied.
    bool settled(CalendarScreen *page) const
    {
        // An idle model with generation 0 has not loaded yet, hence the second condition. After
        // the first load only loading() tells, so whatever a test did before must already have
        // started its load when this is called.
        return page && QTest::qWaitFor([&] { return !page->model().loading() && page->model().generation() > 0; });
    }
    // Null for a day outside the grid, which monthGridMarksDaysWithTheirAgents uses to check where
    // the grid begins and ends.
    CalendarDayCell *cell(const QString &day) const
    {
        return s.find<CalendarDayCell>(QStringLiteral("calendar-day-") + day);
    }
    // The text of a label, once it shows (rebuilt rows show on the next turn of the event loop).
    QString label(const QString &name) const
    {
        // A missing label becomes the text "<no calendar-title>", so the comparison fails with the
        // name in its message and no null pointer is followed.
        if (!QTest::qWaitFor([&] { return s.find<ThemedLabel>(name); }, 2000))
            return QStringLiteral("<no %1>").arg(name);
        return s.find<ThemedLabel>(name)->text();
    }
    // Taps the widget once it shows.
    bool tap(const QString &name)
    {
        // The wait comes first because a tap right after a rebuild could look for the widget
        // before it shows; if it never does, the tap is not tried.
        return QTest::qWaitFor([&] { return s.find(name); }, 2000) && s.tap(name);
    }
    QString title() const { return label(QStringLiteral("calendar-title")); }
    // Writes each entry as "title | detail", in the order of the agenda. It does not wait and
    // follows the found pointer directly, so the view with that agenda must be open already.
    QStringList entries(const QString &agenda) const
    {
        QStringList lines;
        for (CalendarEntry *entry : s.find<CalendarAgenda>(agenda)->entries())
            lines << entry->title() + QStringLiteral(" | ") + entry->detail();
        return lines;
    }
};

} // namespace

// The book's times are wall-clock texts such as "2025-03-04T09:00" with no offset, so the zone is
// fixed for all tests here; today and the expected hours depend on it.
class CalendarScreenTest : public EnglishTest {
    Q_OBJECT
    const TimeZoneScope _berlin{"Europe/Berlin"};

private slots:
    void monthGridMarksDaysWithTheirAgents();
    void aDayCellDrawsItsDayAfterAnyChange_data();
    void aDayCellDrawsItsDayAfterAnyChange();
    void tappingWhatIsSelectedKeepsItSelected();
    void oneAgentShowsNoFilterAndNoNames();
    void thousandsOfAgentsMakeOnlyTheChipsInView();
    void onlyChatAgentsGetTheEmptyState();
    void stepsThroughMonthsAndWeeks();
    void aBusyDayBuildsOnlyTheRowsInView_data();
    void aBusyDayBuildsOnlyTheRowsInView();
    void deletingAsksAndCancellingDoesNot();
    void aFailingAgentShowsTheErrorUntilAQuietReload();
    void reloadsQuietlyWhileOpen();
    void stopsAskingOnceClosed();
    void savingAnEventMovesToItsDay();
    void withoutTheServiceNothingWorks();
    void asksThroughItsContextAndKeepsNoToken();
    void aRefusedChangeSaysSoInItsOwnWords_data();
    void aRefusedChangeSaysSoInItsOwnWords();
    void everyViewAndSheetAtBothWidths_data();
    void everyViewAndSheetAtBothWidths();
};

// A tap on the chip or day already chosen changes nothing, also not its look.
void CalendarScreenTest::tappingWhatIsSelectedKeepsItSelected()
{
    // Two agents, because with one there is no filter to tap.
    CalendarPage c({toolAgent("a1"), toolAgent("a2")});
    CalendarScreen *page = c.open();
    QVERIFY(c.settled(page));
    const auto checked = [&](const QString &name) { return c.s.find<QAbstractButton>(name)->isChecked(); };
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("calendar-filter-a2"); }));
    QVERIFY(checked("calendar-filter-all"));
    // A checkable button would by itself switch off when tapped again, so the mark has to be kept
    // or put back. No filter value means all agents.
    QVERIFY(c.tap("calendar-filter-all"));
    QVERIFY(checked("calendar-filter-all"));
    QVERIFY(!page->model().filter());
    QVERIFY(c.tap("calendar-filter-a2"));
    QVERIFY(c.tap("calendar-filter-a2"));
    QVERIFY(checked("calendar-filter-a2"));
    QVERIFY(!checked("calendar-filter-all"));
    QCOMPARE(page->model().filter(), std::optional<QString>(QStringLiteral("a2")));

    QVERIFY(c.cell("2025-03-04")->isChecked());
    // 4 March is today and thus chosen from the start; the same rule is checked first on it and
    // then on a day that was picked.
    QVERIFY(c.tap("calendar-day-2025-03-04"));
    QVERIFY(c.cell("2025-03-04")->isChecked());
    QVERIFY(c.tap("calendar-day-2025-03-05"));
    QVERIFY(c.cell("2025-03-05")->isChecked());
    QVERIFY(!c.cell("2025-03-04")->isChecked());
    QVERIFY(c.tap("calendar-day-2025-03-05"));
    QVERIFY(c.cell("2025-03-05")->isChecked());
    QCOMPARE(page->model().selected(), QDate(2025, 3, 5));
}

void CalendarScreenTest::monthGridMarksDaysWithTheirAgents()
{
    // Four agents with tools against room for three dots, and a chat agent that must not get a
    // chip.
    CalendarPage c({toolAgent("a1"), toolAgent("a2", AgentType::coding), toolAgent("a3"), toolAgent("a4"),
                    toolAgent("chat", AgentType::chat)});
    // Added from a4 down to a1, while the digit in the name becomes the hour: a1 starts at 01:00,
    // a4 at 04:00. The dots can come out as a1, a2, a3 only if the events are sorted by start.
    for (const char *agent : {"a4", "a3", "a2", "a1"})
        c.book.addEvent(agent, QStringLiteral("e-") + agent, QStringLiteral("Meeting ") + agent,
                        QStringLiteral("2025-03-04T0%1:00").arg(agent[1]), "2025-03-04T11:00");
    // Runs past midnight, so it touches two dates but must be counted on the 5th alone.
    c.book.addEvent("a2", "late", "Release night", "2025-03-05T22:00", "2025-03-06T01:00", "weekly");
    CalendarScreen *page = c.open();
    QVERIFY(c.settled(page));

    // Four agents on one day: three dots, in the order of the day's events.
    CalendarDayCell *busy = c.cell("2025-03-04");
    QCOMPARE(busy->dots(), (QList<QColor>{agentColor(page->model(), "a1"), agentColor(page->model(), "a2"),
                                          agentColor(page->model(), "a3")}));
    QCOMPARE(busy->accessibleName(), QStringLiteral("Tue, March 4, 4 Termine"));
    QVERIFY(busy->isChecked());
    QCOMPARE(c.cell("2025-03-05")->accessibleName(), QStringLiteral("Wed, March 5, 1 Termine"));
    QCOMPARE(c.cell("2025-03-06")->accessibleName(), QStringLiteral("Thu, March 6"));
    QVERIFY(c.cell("2025-03-06")->dots().isEmpty());
    QVERIFY(c.cell("2025-02-24"));   // the grid starts on the Monday before the 1st
    // The last cell: 1 March 2025 is a Saturday, so the grid starts on Monday 24 February, and six
    // weeks or 42 days from there end on Sunday 6 April.
    QVERIFY(c.cell("2025-04-06"));
    QCOMPARE(c.label("calendar-day-heading"), QStringLiteral("Tue, March 4"));
    // With more than one agent the detail starts with the agent's name;
    // oneAgentShowsNoFilterAndNoNames checks the text without it.
    QCOMPARE(c.entries("calendar-month-agenda").first(), QStringLiteral("Meeting a1 | A1 · 01:00–11:00"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("calendar-filter-a4"); }));
    QVERIFY(!c.s.find("calendar-filter-chat"));

    // A day cell picks its day without loading; the late event stays on its first day.
    const int reads = plannerReads(c.s);
    QVERIFY(c.tap("calendar-day-2025-03-05"));
    QCOMPARE(c.entries("calendar-month-agenda"), QStringList{"Release night | A2 · 22:00–01:00 · Weekly"});
    QVERIFY(c.tap("calendar-day-2025-03-06"));
    // Empty although the late event ends at 01:00 on this day.
    QCOMPARE(c.label("calendar-no-events"), QStringLiteral("No events on Thu, March 6."));

    // The filter narrows the grid at once, and loads nothing either.
    QVERIFY(c.tap("calendar-filter-a3"));
    // The other three agents lose their dots and also their share in the spoken count, which falls
    // from 4 to 1.
    QCOMPARE(c.cell("2025-03-04")->dots(), QList<QColor>{agentColor(page->model(), "a3")});
    QCOMPARE(c.cell("2025-03-04")->accessibleName(), QStringLiteral("Tue, March 4, 1 Termine"));
    // Picking days and filtering work on what the first load brought, so the number of reads has
    // not moved.
    QCOMPARE(plannerReads(c.s), reads);
}

// A day cell keeps the shaped number it last drew: after a step to another
// month or a pick it draws as a cell made for its new state.
void CalendarScreenTest::aDayCellDrawsItsDayAfterAnyChange_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("today");
    QTest::addColumn<bool>("selected");
    QTest::newRow("another day") << QDate(2025, 4, 17) << false << false;
    // The date stays 4 March in this row and the next and only a flag changes, so a kept number
    // that is checked against the date alone would be drawn in the old look.
    QTest::newRow("today") << QDate(2025, 3, 4) << true << false;
    QTest::newRow("picked") << QDate(2025, 3, 4) << false << true;
}

void CalendarScreenTest::aDayCellDrawsItsDayAfterAnyChange()
{
    QFETCH(QDate, day);
    QFETCH(bool, today);
    QFETCH(bool, selected);
    const QList<QColor> dots{QColor(0xFF4F9A76)};
    CalendarDayCell changed;
    changed.resize(60, 52);
    changed.setDay(QDate(2025, 3, 4), true, false, false, dots, 1);
    // Painting once is what fills the kept number. Without it the next setDay would come before
    // the first drawing and the test would prove nothing.
    changed.grab();
    changed.setDay(day, true, today, selected, dots, 1);
    // The reference is a new cell of the same size and state, so a difference between the two
    // pictures can only come from what the first cell had drawn before.
    CalendarDayCell made;
    made.resize(60, 52);
    made.setDay(day, true, today, selected, dots, 1);
    QCOMPARE(changed.grab().toImage(), made.grab().toImage());
}

// A team of thousands costs the strip a screenful of chips; the last is
// reached by scrolling and by the keyboard, and filters when chosen. A name
// of any length is cut to what a chip shows.
void CalendarScreenTest::thousandsOfAgentsMakeOnlyTheChipsInView()
{
    QList<Agent> agents;
    for (int i = 0; i < 5000; ++i)
        agents << toolAgent(QStringLiteral("a%1").arg(i));
    // The agent is changed by copying its data, editing the copy and building a new agent from it,
    // as is done with the workspace in withoutTheServiceNothingWorks.
    Agent::Data longName = agents[1].data();
    longName.name = QString(100000, u'n');
    agents[1] = Agent(std::move(longName));
    CalendarPage c(agents);
    CalendarScreen *page = c.open();
    // Finding this chip without scrolling already shows that the long name did not push it out of
    // reach.
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("calendar-filter-a1"); }));
    auto *strip = c.s.find<LazyRows>(QStringLiteral("calendar-filter"));
    // Row 0 is "All", so agent a0 sits in row 1 and a4999 in row 5000.
    QCOMPARE(strip->rowCount(), 5001);
    QVERIFY(strip->liveCount() < 20);
    auto *cut = c.s.find<QPushButton>(QStringLiteral("calendar-filter-a1"));
    QVERIFY(cut->text().endsWith(QStringLiteral("…")));
    QVERIFY(cut->width() < 400);

    // The chip is looked up right after the scroll bar moves, with no wait, so the strip has to
    // build its rows while it scrolls.
    strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
    auto *last = c.s.find<QPushButton>(QStringLiteral("calendar-filter-a4999"));
    QVERIFY(last && last->isVisible());
    QVERIFY(strip->viewport()->rect().contains(last->geometry()));
    // The chips left behind are gone from view, so the low count below holds at the far end too.
    QVERIFY(!c.s.find("calendar-filter-all"));
    QVERIFY(strip->liveCount() < 20);
    QVERIFY(c.tap("calendar-filter-a4999"));
    QCOMPARE(page->model().filter(), std::optional<QString>(QStringLiteral("a4999")));
    QVERIFY(last->isChecked());

    // Back at the start, "All" is not marked; Tab walks on from the chip
    // before the last to the last, marked, which Space keeps chosen.
    strip->scrollToRow(0);
    // The chip was out of view when the filter changed, so its mark must be set from the model
    // when it comes back.
    QVERIFY(!c.s.find<QPushButton>(QStringLiteral("calendar-filter-all"))->isChecked());
    // Row 4999 is a4998, the chip before the last, as "All" takes row 0.
    strip->scrollToRow(4999);
    QWidget *beforeLast = c.s.find(QStringLiteral("calendar-filter-a4998"));
    beforeLast->setFocus(Qt::TabFocusReason);
    // Tab has to reach a4999 even if that chip is not in view yet, so the strip must bring it up
    // as the focus moves.
    QTest::keyClick(beforeLast, Qt::Key_Tab);
    auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), QStringLiteral("calendar-filter-a4999"));
    QVERIFY(focused->isChecked());
    // Space presses the button like a tap does, and on a marked chip it must not take the filter
    // away.
    QTest::keyClick(focused, Qt::Key_Space);
    QCOMPARE(page->model().filter(), std::optional<QString>(QStringLiteral("a4999")));
}

void CalendarScreenTest::oneAgentShowsNoFilterAndNoNames()
{
    CalendarPage c({toolAgent("a1")});
    // The detail expected below has no "A1" in front, since a single agent needs no telling apart.
    c.book.addEvent("a1", "e1", "Standup", "2025-03-04T09:00", "2025-03-04T09:15", "weekdays");
    // Set for 1 February, a month before the page's today of 4 March.
    c.book.addAlarm("a1", "al1", "reminder", "Call mum", "2025-02-01T18:00");
    CalendarScreen *page = c.open();
    QVERIFY(c.settled(page));
    QVERIFY(!c.s.find("calendar-filter"));
    QCOMPARE(c.entries("calendar-month-agenda"), QStringList{"Standup | 09:00–09:15 · Weekdays"});
    QCOMPARE(c.s.find("calendar-add")->toolTip(), QStringLiteral("Create event"));

    // The alarm view lists past alarms too, hides the navigation and adds alarms.
    QVERIFY(c.tap("calendar-view-alarms"));
    QVERIFY(c.settled(page));
    QVERIFY(!c.s.find("calendar-title"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("calendar-alarm-al1"); }));
    auto *entry = c.s.find<CalendarEntry>("calendar-alarm-al1");
    QCOMPARE(entry->detail(), QStringLiteral("Erinnerung · Sat, February 1 18:00"));
    QCOMPARE(c.s.find("calendar-add")->toolTip(), QStringLiteral("Set alarm"));
}

void CalendarScreenTest::onlyChatAgentsGetTheEmptyState()
{
    CalendarPage c({toolAgent("c1", AgentType::chat)});
    // settled() is not used, because with no agent to ask no load is expected to raise the
    // generation.
    c.open();
    QVERIFY(c.s.find<EmptyState>("calendar-no-agents"));
    QCOMPARE(c.s.find<EmptyState>("calendar-no-agents")->title(), QStringLiteral("You need an agent with tools for this."));
    QVERIFY(!c.s.find("calendar-add"));
    QVERIFY(!c.s.find("calendar-views"));
    // A count of zero means little while a request could still be on its way; the round trip gives
    // it time to arrive.
    QVERIFY(c.s.roundTrip());
    QCOMPARE(plannerReads(c.s), 0);
}

void CalendarScreenTest::stepsThroughMonthsAndWeeks()
{
    // Starts on the 31st, a day February does not have; the step must land on 1 February.
    CalendarPage c({toolAgent("a1")}, QDate(2025, 1, 31));
    CalendarScreen *page = c.open();
    QVERIFY(c.settled(page));
    QCOMPARE(c.title(), QStringLiteral("January 2025"));
    QVERIFY(c.tap("calendar-next"));
    QCOMPARE(page->model().selected(), QDate(2025, 2, 1));
    QCOMPARE(c.title(), QStringLiteral("February 2025"));
    QVERIFY(c.settled(page));
    const auto last = c.s.service.requestsTo("GET", "/v1/agents/a1/calendar").last();
    // The February grid again covers six weeks: from Monday 27 January, 42 days on is 10 March at
    // 00:00. The end is the midnight after the last cell, Sunday 9 March.
    QCOMPARE(last.query.queryItemValue("from", QUrl::FullyDecoded), QStringLiteral("2025-01-27T00:00"));
    QCOMPARE(last.query.queryItemValue("to", QUrl::FullyDecoded), QStringLiteral("2025-03-10T00:00"));

    QVERIFY(c.tap("calendar-view-week"));
    // The selected 1 February is a Saturday, so its week began on Monday 27 January and spans two
    // months in the title.
    QCOMPARE(c.title(), QStringLiteral("January 27 – February 2"));
    QVERIFY(c.tap("calendar-back"));
    // In the week view a step is seven days and keeps the weekday, whereas a step by month goes to
    // the 1st.
    QCOMPARE(page->model().selected(), QDate(2025, 1, 25));   // a Saturday, as before
    QCOMPARE(c.label("calendar-week-heading-0"), QStringLiteral("Mon, January 20"));
    QVERIFY(c.tap("calendar-view-day"));
    QVERIFY(c.tap("calendar-today"));
    // Today is the fixture's clock, set to 31 January, not the date of the machine.
    QCOMPARE(page->model().selected(), QDate(2025, 1, 31));
    QCOMPARE(c.title(), QStringLiteral("Fri, January 31"));
}

// Sixty events on one day: each list holds entries only for the rows on
// screen, reaches its end by scrolling, and a quiet reload that brings the
// same events keeps both the place and the entries.
void CalendarScreenTest::aBusyDayBuildsOnlyTheRowsInView_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("first"); // the entry at the list's start
    QTest::addColumn<QString>("last"); // the entry at the list's end
    QTest::newRow("month") << "month" << "calendar-month-agenda" << "calendar-event-w0" << "calendar-event-w59";
    // The week list goes on after the busy Wednesday, so its last entry is the brunch on Sunday;
    // the month and day lists stop with the chosen day's last slot.
    QTest::newRow("week") << "week" << "calendar-week" << "calendar-event-w0" << "calendar-event-brunch";
    QTest::newRow("day") << "day" << "calendar-day-agenda" << "calendar-event-w0" << "calendar-event-w59";
    QTest::newRow("alarms") << "alarms" << "calendar-alarms" << "calendar-alarm-al0" << "calendar-alarm-al59";
}

void CalendarScreenTest::aBusyDayBuildsOnlyTheRowsInView()
{
    QFETCH(QString, view);
    QFETCH(QString, list);
    QFETCH(QString, first);
    QFETCH(QString, last);
    CalendarPage c({ toolAgent("a1") });
    // The minute is padded to two digits, giving 08:00 to 08:59, so the slots are in the order of
    // their numbers and w0 and w59 are the two ends. Sixty is as many as one hour has room for.
    for (int i = 0; i < 60; ++i) {
        c.book.addEvent("a1", QStringLiteral("w%1").arg(i), QStringLiteral("Slot %1").arg(i),
            QStringLiteral("2025-03-05T08:%1").arg(i, 2, 10, QLatin1Char('0')), "2025-03-05T09:00");
        c.book.addAlarm("a1", QStringLiteral("al%1").arg(i), "alarm", QStringLiteral("Wake %1").arg(i),
            QStringLiteral("2025-03-05T06:%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    // Sunday of the same week, which gives the week list something below the sixty slots.
    c.book.addEvent("a1", "brunch", "Brunch", "2025-03-09T11:00", "2025-03-09T13:00");
    CalendarScreen *page = c.open();
    QVERIFY(c.settled(page));
    // The month and day lists show the chosen day, and today, the 4th, has no events, so the busy
    // day is picked before the view is changed.
    QVERIFY(c.tap("calendar-day-2025-03-05"));
    QVERIFY(c.tap("calendar-view-" + view));
    QVERIFY(c.settled(page));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find(first); }));
    const auto shownEntries = [&] {
        int shown = 0;
        // Entries that exist but are hidden, for instance in a view that is not shown, are left
        // out; what counts is what the window would show.
        for (CalendarEntry *entry : c.s.window().findChildren<CalendarEntry *>())
            shown += entry->isVisibleTo(&c.s.window()) ? 1 : 0;
        return shown;
    };
    QVERIFY(shownEntries() < 20);
    QVERIFY(!c.s.find(last));

    auto *rows = c.s.find<LazyRows>(list);
    QVERIFY(rows);
    QScrollBar *bar = rows->verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(QTest::qWaitFor([&] { return c.s.find(last); }));
    // The headings are numbered from Monday as 0, so 6 is Sunday, the day of the brunch.
    if (view == "week")
        QCOMPARE(c.label("calendar-week-heading-6"), QStringLiteral("Sun, March 9"));
    // Kept to compare after the reload: the very same widget must still stand there, not a new one
    // with the same name.
    QWidget *end = c.s.find(last);
    QVERIFY(shownEntries() < 20);

    // The alarm reads serve as the sign of a reload in all four rows, since the page asks for the
    // alarms again whichever view is open.
    const auto alarmReads = [&] { return c.s.service.requestsTo("GET", "/v1/agents/[^/]+/alarms").size(); };
    const auto reads = alarmReads();
    c.s.clock.advance(CalendarScreen::reloadInterval);
    QVERIFY(QTest::qWaitFor([&] { return alarmReads() > reads; }));
    // Seeing the request is not enough: the place and the entries must hold after the answer, so
    // the test waits for that too.
    QVERIFY(delivered(c.s.service, "GET", "/v1/agents/[^/]+/alarms", alarmReads()));
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(c.s.find(last), end);
}

void CalendarScreenTest::deletingAsksAndCancellingDoesNot()
{
    CalendarPage c({toolAgent("a1"), toolAgent("a2")});
    // The event belongs to a2 and the alarm to a1, so a deletion sent to the wrong agent would
    // show in the path checked below.
    c.book.addEvent("a2", "e1", "Dentist", "2025-03-04T16:30", "2025-03-04T17:00");
    c.book.addAlarm("a1", "al1", "alarm", QString(), "2025-03-05T07:00", "daily");
    CalendarScreen *page = c.open();
    QVERIFY(c.settled(page));

    QVERIFY(c.tap("delete-event-e1"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("confirm-dialog"); }));
    QVERIFY(c.tap("dialog-cancel"));
    QVERIFY(QTest::qWaitFor([&] { return !c.s.find("confirm-dialog"); }));
    // Closing the dialog with its cancel button must leave the event in the book.
    QCOMPARE(c.book.events(), 1);
    QVERIFY(c.tap("delete-event-e1"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("dialog-confirm"); }));
    QVERIFY(c.tap("dialog-confirm"));
    // Waits for both sides, as the service may have dropped the event before the page has taken
    // its row away.
    QVERIFY(QTest::qWaitFor([&] { return c.book.events() == 0 && !c.s.find("calendar-event-e1"); }));
    QVERIFY(c.s.service.requestsTo("DELETE", "/v1/agents/a2/calendar/e1").size() == 1);

    QVERIFY(c.tap("calendar-view-alarms"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("cancel-alarm-al1"); }));
    QCOMPARE(c.s.find<CalendarEntry>("calendar-alarm-al1")->detail(), QStringLiteral("A1 · Wecker · Wed, March 5 07:00 · Daily"));
    QVERIFY(c.tap("cancel-alarm-al1"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find<EmptyState>("calendar-no-alarms"); }));
    QVERIFY(!c.s.find("confirm-dialog"));
    QCOMPARE(c.book.alarms(), 0);

    // A refused cancel says so in the calendar's own words.
    c.book.addAlarm("a1", "al2", "alarm", "Gym", "2025-03-06T07:00");
    // The alarm went straight into the book, so the page learns of it through the reload that the
    // clock sets off.
    c.s.clock.advance(CalendarScreen::reloadInterval);
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("cancel-alarm-al2"); }));
    // Registered after the book's own handlers, this answer takes their place for the path. The
    // book is not asked and so keeps the alarm.
    c.s.service.on("DELETE", "/v1/agents/[^/]+/alarms/[^/]+", FakeAgentService::Reply::json(500, QByteArray("{}")));
    QVERIFY(c.tap("cancel-alarm-al2"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.messageBarText() == QLatin1String("That didn't work. Please try again."); }));
    QVERIFY(c.s.find("cancel-alarm-al2"));
}

void CalendarScreenTest::aFailingAgentShowsTheErrorUntilAQuietReload()
{
    CalendarPage c({toolAgent("a1"), toolAgent("a2"), toolAgent("a3", AgentType::research)});
    for (const char *agent : {"a1", "a2", "a3"})
        c.book.addEvent(agent, QStringLiteral("e-") + agent, agent, "2025-03-04T10:00", "2025-03-04T11:00");
    // Set before the page opens, so the first load already meets the failure.
    c.book.failing() = {QStringLiteral("a3")};
    CalendarScreen *page = c.open();
    // A load in which one agent fails still counts as applied, otherwise this would wait in vain.
    QVERIFY(c.settled(page));
    QCOMPARE(c.label("calendar-error"),
             QStringLiteral("Part of the calendar could not be loaded. Please try again in a moment."));
    // The events of a1 and a2 are shown all the same; one failing agent does not empty the list.
    QCOMPARE(c.entries("calendar-month-agenda").size(), 2);

    const int generation = page->model().generation();
    c.s.clock.advance(CalendarScreen::reloadInterval);
    // Nothing has mended a3: a quiet reload takes the message away without putting up a new one,
    // and the list stays at two entries.
    QVERIFY(QTest::qWaitFor([&] { return page->model().generation() > generation && !c.s.find("calendar-error"); }));
    QCOMPARE(c.entries("calendar-month-agenda").size(), 2);
}

void CalendarScreenTest::reloadsQuietlyWhileOpen()
{
    CalendarPage c({toolAgent("a1")});
    CalendarScreen *page = c.open();
    QVERIFY(c.settled(page));
    // One agent, so each load is one read and the counts below can be followed as 1, 2, 3.
    QCOMPARE(plannerReads(c.s), 1);

    c.s.clock.advance(CalendarScreen::reloadInterval);
    QVERIFY(QTest::qWaitFor([&] { return plannerReads(c.s) == 2; }));
    QVERIFY(!c.s.find("calendar-progress"));   // quiet: no progress on the way

    // Choosing the calendar again in the navigation reloads it.
    c.s.router().context().navigation->selectCalendar();
    QVERIFY(QTest::qWaitFor([&] { return plannerReads(c.s) == 3; }));

    // So does a new message in the workspace.
    start(TurnOperations::of(*c.s.controller).sendMessage(QStringLiteral("a1"), QStringLiteral("Book the dentist")));
    // A lower bound, since sending a message may change the workspace more than once and so bring
    // more than one reload.
    QVERIFY(QTest::qWaitFor([&] { return plannerReads(c.s) >= 4; }));

}

void CalendarScreenTest::stopsAskingOnceClosed()
{
    CalendarPage c({toolAgent("a1")});
    // Another page is opened in the window, so the calendar made by hand below is the one that
    // asks, and the test itself decides when it is deleted.
    c.s.open(QStringLiteral("/chats"), c.workspace);
    auto *page = new CalendarScreen(RouteMatch{}, appContext(c.s));
    page->show();
    QVERIFY(c.settled(page));
    c.s.clock.advance(CalendarScreen::reloadInterval);
    // Shows first that this page does reload on the clock; otherwise the silence after its
    // deletion would prove nothing.
    QVERIFY(QTest::qWaitFor([&] { return plannerReads(c.s) == 2; }));
    delete page;
    // Three intervals at once, and then a round trip, so that a late request would have reached
    // the service before the count is read.
    c.s.clock.advance(3 * CalendarScreen::reloadInterval);
    QVERIFY(c.s.roundTrip());
    QCOMPARE(plannerReads(c.s), 2);
}

void CalendarScreenTest::savingAnEventMovesToItsDay()
{
    CalendarPage c({toolAgent("a1"), toolAgent("a2")});
    CalendarScreen *page = c.open();
    QVERIFY(c.settled(page));
    // The chosen filter decides who gets the new event: the request below goes to a2, not to the
    // first agent.
    QVERIFY(c.tap("calendar-filter-a2"));
    QVERIFY(c.tap("calendar-add"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("event-title"); }));
    // The blanks at both ends must be gone from the summary that is sent.
    QVERIFY(c.s.type("event-title", QStringLiteral("  Piano lesson ")));
    QVERIFY(c.tap("event-date"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("date-picker-calendar"); }));
    c.s.find<QCalendarWidget>("date-picker-calendar")->setSelectedDate(QDate(2025, 3, 20));
    QVERIFY(c.tap("dialog-confirm"));
    // Saving waits until the button shows the new date, because the picker has to hand it to the
    // sheet first.
    QVERIFY(QTest::qWaitFor([&] { return c.s.find<QPushButton>("event-date")->text() == QLatin1String("Thu, March 20"); }));
    QVERIFY(c.tap("event-save"));

    QVERIFY(QTest::qWaitFor([&] { return c.book.events() == 1; }));
    const QJsonObject sent = c.s.service.requestsTo("POST", "/v1/agents/a2/calendar").first().json().toObject();
    // The hours are the sheet's defaults: at 14:20 the next full hour is 15:00, and the event
    // lasts one hour. The comparison covers the whole object, so an event that does not repeat
    // must not send a field for it.
    QCOMPARE(sent, (QJsonObject{{"summary", "Piano lesson"}, {"start", "2025-03-20T15:00"}, {"end", "2025-03-20T16:00"}}));
    QVERIFY(QTest::qWaitFor([&] { return c.s.messageBarText() == QLatin1String("Event saved."); }));
    // The page moves from 4 March to the day of the saved event, which is in the same grid, so its
    // dot can be checked there.
    QCOMPARE(page->model().selected(), QDate(2025, 3, 20));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("calendar-event-new-1"); }));
    QCOMPARE(c.cell("2025-03-20")->dots(), QList<QColor>{agentColor(page->model(), "a2")});
}

void CalendarScreenTest::withoutTheServiceNothingWorks()
{
    CalendarPage c({toolAgent("a1")});
    // The workspace has to be replaced before open(), which is where the page is given it.
    Workspace::Data data = c.workspace.data();
    data.agentServiceUrl = std::nullopt;
    c.workspace = Workspace(std::move(data));
    CalendarScreen *page = c.open();
    // With no service to ask, the load still has to end and raise the generation; it ends in the
    // error checked next.
    QVERIFY(c.settled(page));
    QVERIFY(c.s.find("calendar-error"));
    QVERIFY(c.tap("calendar-add"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("event-title"); }));
    QVERIFY(c.s.type("event-title", QStringLiteral("Gym")));
    QVERIFY(c.tap("event-save"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.messageBarText() == QLatin1String("That didn't work. Please try again."); }));
    // The failure is found before anything is sent, so the pattern takes in a POST to whichever
    // agent.
    QVERIFY(c.s.service.requestsTo("POST", "/v1/agents/.*").isEmpty());
}

// The page's requests go through the service client of its context, with that
// client's time-outs (the fixture's gives up after 3 s, the app-wide one only
// after 15), and what it asked with is not kept once the asking is over: a
// token that was signed out is held by nothing of the calendar.
void CalendarScreenTest::asksThroughItsContextAndKeepsNoToken()
{
    CalendarPage c({toolAgent("a1")});
    // Takes the place of the book's answer for reading and never completes, so only the client's
    // own time-out can end the load.
    c.s.service.on("GET", "/v1/agents/[^/]+/calendar", FakeAgentService::Reply::stalled());
    CalendarScreen *page = c.open();
    // Ten seconds lie between the two time-outs: the fixture's client has given up by then, the
    // app-wide one would not have.
    QTRY_VERIFY_WITH_TIMEOUT(c.s.find("calendar-error"), 10'000);
    QVERIFY(!page->model().loading());

    // A weak pointer, so that the test does not itself keep alive what it expects to be gone.
    const std::weak_ptr<const PlannerRepository> asked = page->model().planner();
    QVERIFY(asked.expired());
}

void CalendarScreenTest::aRefusedChangeSaysSoInItsOwnWords_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("answer");
    // Carries two texts, and neither may reach the message bar: the rows with it expect the same
    // words as the row with an empty object.
    const QByteArray paused(R"({"error":"Agent paused.","errorSource":"Der Agent ist pausiert."})");
    QTest::newRow("deleting, the service explaining") << "delete-event-e1" << paused;
    QTest::newRow("cancelling, the service explaining") << "cancel-alarm-al1" << paused;
    QTest::newRow("deleting, without words") << "delete-event-e1" << QByteArray("{}");
}

// A refused change says so in the calendar's own words, also when the service
// sent words of its own; what was refused stays.
void CalendarScreenTest::aRefusedChangeSaysSoInItsOwnWords()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, answer);
    const QString shown = QStringLiteral("That didn't work. Please try again.");
    CalendarPage c({toolAgent("a1")});
    c.book.addEvent("a1", "e1", "Dentist", "2025-03-04T16:30", "2025-03-04T17:00");
    c.book.addAlarm("a1", "al1", "alarm", "Gym", "2025-03-05T07:00");
    CalendarScreen *page = c.open();
    QVERIFY(c.settled(page));
    // One pattern for events and alarms, registered once the page has loaded; the refusals come
    // from here and the book is never changed.
    c.s.service.on("DELETE", "/v1/agents/[^/]+/(calendar|alarms)/[^/]+", FakeAgentService::Reply::json(409, answer));
    // The button's name decides the way: an alarm needs the alarm view but no dialog, an event is
    // in the first view and has to be confirmed.
    const bool alarm = button.startsWith(QLatin1String("cancel-alarm"));
    if (alarm)
        QVERIFY(c.tap("calendar-view-alarms"));
    QVERIFY(c.tap(button));
    if (!alarm) {
        QVERIFY(QTest::qWaitFor([&] { return c.s.find("dialog-confirm"); }));
        QVERIFY(c.tap("dialog-confirm"));
    }
    QTRY_COMPARE(c.s.messageBarText(), shown);
    // One event and one alarm were added, and the sum shows that neither was removed.
    QCOMPARE(c.book.events() + c.book.alarms(), 2);
    QVERIFY(c.s.find(button));
}

void CalendarScreenTest::everyViewAndSheetAtBothWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 600;
    QTest::newRow("wide") << 1200;
}

// Each view shows its entries and each sheet opens, narrow and wide (with
// HALVO_SHOTS set, also in pictures of both themes and languages).
void CalendarScreenTest::everyViewAndSheetAtBothWidths()
{
    QFETCH(int, width);
    CalendarPage c({toolAgent("a1"), toolAgent("a2", AgentType::coding), toolAgent("a3", AgentType::research)});
    c.book.addEvent("a1", "e1", "Team standup", "2025-03-04T09:00", "2025-03-04T09:15", "weekdays");
    c.book.addEvent("a2", "e2", "Lunch with Sam", "2025-03-04T12:00", "2025-03-04T13:00");
    c.book.addEvent("a3", "e3", "Research review", "2025-03-06T15:00", "2025-03-06T16:00");
    // 7 March is a Friday, so the event falls in the week of 3 to 9 March that the week view shows
    // and runs over midnight into Saturday.
    c.book.addEvent("a2", "e4", "Release night", "2025-03-07T22:00", "2025-03-08T01:00");
    // Two weeks later than today, so it is found in the month grid but not in the week or day
    // view.
    c.book.addEvent("a1", "e5", "Dentist", "2025-03-18T16:30", "2025-03-18T17:15");
    c.book.addAlarm("a1", "al1", "alarm", "Wake up", "2025-03-05T07:00", "weekdays");
    c.book.addAlarm("a3", "al2", "reminder", "Water the plants", "2025-03-06T18:00");
    CalendarScreen *page = c.open(width);
    QVERIFY(c.settled(page));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("calendar-event-e2"); }));
    c.s.shot(QStringLiteral("calendar-month"));
    QVERIFY(c.tap("calendar-view-week"));
    QVERIFY(c.settled(page));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("calendar-event-e4"); }));
    c.s.shot(QStringLiteral("calendar-week"));
    QVERIFY(c.tap("calendar-view-day"));
    QVERIFY(c.settled(page));
    // Today's two are the standup and the lunch; the other three events lie on later days.
    QCOMPARE(c.entries("calendar-day-agenda").size(), 2);
    c.s.shot(QStringLiteral("calendar-day"));
    QVERIFY(c.tap("calendar-add"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("event-save"); }));
    c.s.shot(QStringLiteral("calendar-event-sheet"));
    // Escape goes to the widget with the focus and has to close the sheet, which is awaited
    // because the next taps are meant for the page below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !c.s.find("event-save"); }));
    QVERIFY(c.tap("calendar-view-alarms"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("calendar-alarm-al2"); }));
    c.s.shot(QStringLiteral("calendar-alarms"));
    QVERIFY(c.tap("calendar-add"));
    QVERIFY(QTest::qWaitFor([&] { return c.s.find("alarm-save"); }));
    c.s.shot(QStringLiteral("calendar-alarm-sheet"));
}

HALVO_TEST(CalendarScreenTest)
#include "CalendarScreenTest.moc"
