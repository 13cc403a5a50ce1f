// The calendar page with a month of 500 events over eight agents against a
// month of five: time from opening "/calendar" to its first painted frame
// with the month loaded, and the slowest frame while picking each day of the
// grid and going through the week, day and alarm views, and the frame of the
// switch to the week view alone.
#include "pages/PageBench.h"

#include "application/rules/CalendarModel.h"
#include "calendar/PlannerBook.h"
#include "features/calendar/CalendarScreen.h"
#include "support/ScreenFixture.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace halvo::bench {

namespace {

using test::PlannerBook;
using test::ScreenFixture;

// An odd number, so that the median is one of the measured values.
constexpr int rounds = 5;
// The events and alarms in openCalendar are written for March 2025 as well, so moving this date to
// another month means changing them too.
const QDate today(2025, 3, 12);

struct CalendarRun {
    double openMs = 0;
    double slowestFrameMs = 0;
    // Points to a string literal, so it stays valid when the run is returned by value and the
    // fixture is gone.
    const char *slowestFrame = "";
    double weekFrameMs = 0;   // the switch to the week of about 115 events
};

// Fills a planner and eight agents, opens the page on them and times it up to the first paint.
// With `frames` it then goes through the days, views and filters. A month that does not load ends
// the whole process with exit code 1, so no figure is printed for it.
CalendarRun openCalendar(int events, bool frames)
{
    ScreenFixture s("en");
    // Moves the fixture's clock by the difference to 10:00 on the fixed date. This comes before
    // the page opens, so that the page starts in the month that holds the events.
    s.clock.advance(std::chrono::milliseconds(QDateTime(today, QTime(10, 0)).toMSecsSinceEpoch()
                                              - s.clock.now().toMSecsSinceEpoch()));
    PlannerBook book;
    // Seeded with the number of events, so every round with the same size gets the same days and
    // times and the rounds can be compared.
    QRandomGenerator random(events);
    Workspace::Data data;
    // The ids a1 to a8 are the ones that 1 + i % 8 hands out to events and alarms below; the two
    // counts belong together.
    for (int a = 1; a <= 8; ++a) {
        Agent::Data agent;
        agent.id = QStringLiteral("a%1").arg(a);
        agent.name = QStringLiteral("Agent %1").arg(a);
        agent.agentType = AgentType::assistant;
        data.agents << Agent(std::move(agent));
    }
    for (int i = 0; i < events; ++i) {
        const QDate day(2025, 3, 1 + random.bounded(31));
        // Starts lie on quarter hours from 07:00 to 20:45, so the common end at 22:00 is always
        // later. The first 11 characters of the start, such as "2025-03-12T", are reused to put
        // the end on the same day.
        const QString start = day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T%1:%2")
                                                                               .arg(7 + random.bounded(14), 2, 10, QLatin1Char('0'))
                                                                               .arg(random.bounded(4) * 15, 2, 10, QLatin1Char('0'));
        book.addEvent(QStringLiteral("a%1").arg(1 + i % 8), QStringLiteral("e%1").arg(i),
                      QStringLiteral("Event number %1 with a longer title").arg(i), start,
                      start.left(11) + QStringLiteral("22:00"), i % 7 == 0 ? QStringLiteral("weekly") : QString());
    }
    // One alarm for every 25 events: 500 events give 20, and 5 events would give 0, which is
    // raised to 1.
    for (int i = 0; i < std::max(1, events / 25); ++i)
        book.addAlarm(QStringLiteral("a%1").arg(1 + i % 8), QStringLiteral("al%1").arg(i),
                      i % 2 ? QStringLiteral("alarm") : QStringLiteral("reminder"), QStringLiteral("Alarm %1").arg(i),
                      QStringLiteral("2025-03-%1T07:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
    book.serve(s.service);
    const Workspace workspace = s.account(std::move(data));

    CalendarRun run;
    QElapsedTimer timer;
    timer.start();
    s.open(QStringLiteral("/calendar"), workspace, 1200);
    CalendarScreen *page = s.window().findChild<CalendarScreen *>();
    // The page is looked up on each poll, as it may appear only after open() returns. Besides a
    // finished load it asks for at least one event, so an empty model does not pass as the loaded
    // month; with 0 events asked for, that last condition always holds.
    const bool loaded = QTest::qWaitFor([&] {
        page = s.window().findChild<CalendarScreen *>();
        return page && page->model().generation() > 0 && !page->model().loading()
                                                     && page->model().events().size() >= std::min(events, 1); },
                                        20000);
    if (!loaded) {
        std::fprintf(stderr, "calendar: the month of %d events did not load\n", events);
        std::exit(1);
    }
    s.window().repaint();
    run.openMs = double(timer.nsecsElapsed()) / 1e6;
    if (!frames)
        return run;

    // Every change shown, repainted at once.
    const auto frame = [&](const char *what, const std::function<void()> &change) {
        // Times a change together with the queued events it causes and the repaint, and remembers
        // the slowest along with its label. The time is also returned, so that a single step can
        // be reported by itself.
        QElapsedTimer paint;
        paint.start();
        change();
        QCoreApplication::sendPostedEvents();
        s.window().repaint();
        const double ms = double(paint.nsecsElapsed()) / 1e6;
        if (ms > run.slowestFrameMs) {
            run.slowestFrameMs = ms;
            run.slowestFrame = what;
        }
        return ms;
    };
    // The grid is walked from its first visible day, which can belong to the month before, through
    // 42 cells: six weeks of seven days.
    const QDate first = calendar::visibleRange(calendar::View::month, today).first;
    for (int i = 0; i < 42; ++i)
        frame("a day of the grid", [&] { page->model().setSelected(first.addDays(i)); });
    // The loop above leaves the last cell selected, so the selection goes back to the fixed date
    // before the views are switched.
    frame("today", [&] { page->model().setSelected(today); });
    run.weekFrameMs = frame("week view", [&] { page->model().setView(calendar::View::week); });
    for (const calendar::View view : {calendar::View::day, calendar::View::alarms, calendar::View::month})
        frame(view == calendar::View::day ? "day view" : view == calendar::View::alarms ? "alarm view" : "month view",
              [&] { page->model().setView(view); });
    // The filter keeps one agent in eight: with 500 events, a3 owns numbers 2, 10 and so on up to
    // 498, which is 63 of them. Taking the filter off again brings the full month back as one more
    // frame.
    frame("one agent", [&] { page->model().setFilter(QStringLiteral("a3")); });
    frame("all agents", [&] { page->model().setFilter(std::nullopt); });
    return run;
}

// Sorts its own copy and needs at least one value; with five rounds it returns the one at index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Only the large month goes through the frame steps; the small one serves as the base for the
// opening ratio.
void run()
{
    openCalendar(5, false);   // warm up: fonts, styles, the first sockets
    std::vector<double> small, large, frames, weeks;
    const char *slowest = "";
    for (int round = 0; round < rounds; ++round) {
        // Swap the order every round, so neither size always runs on a warmer process.
        const bool largeFirst = round % 2 == 1;
        if (largeFirst) {
            const CalendarRun big = openCalendar(500, true);
            large.push_back(big.openMs);
            frames.push_back(big.slowestFrameMs);
            weeks.push_back(big.weekFrameMs);
            slowest = big.slowestFrame;
            small.push_back(openCalendar(5, false).openMs);
        } else {
            small.push_back(openCalendar(5, false).openMs);
            const CalendarRun big = openCalendar(500, true);
            large.push_back(big.openMs);
            frames.push_back(big.slowestFrameMs);
            weeks.push_back(big.weekFrameMs);
            slowest = big.slowestFrame;
        }
    }
    const double openSmall = median(small), openLarge = median(large);
    std::printf("open with 5 events:     %8.1f ms (median of %d)\n", openSmall, rounds);
    std::printf("open with 500 events:   %8.1f ms\n", openLarge);
    std::printf("slowest frame, 500:     %8.1f ms (worst of %d rounds; the last round's slowest: %s)\n",
                *std::max_element(frames.begin(), frames.end()), rounds, slowest);
    std::printf("week view frame, 500:   %8.1f ms (median of %d)\n", median(weeks), rounds);
    // The opening and week view figures are medians, while the slowest frame is the worst of all
    // rounds, so a single slow frame shows up in that one only.
    std::printf("RESULT calendar_open_ratio=%.2f open_ms=%.1f slowest_frame_ms=%.1f week_frame_ms=%.1f\n",
                openLarge / openSmall, openLarge, *std::max_element(frames.begin(), frames.end()), median(weeks));
    std::fflush(stdout);
}

// Registers the bench during static initialization; the constant itself is not read here.
static const bool registered = registerPageBench({QStringLiteral("calendar"), &run});

} // namespace

} // namespace halvo::bench
