// The tasks page with 1,000 tasks against 10: the time from going to "/tasks"
// until its list is first painted, and the slowest frame while scrolling
// through every task.
#include "pages/PageBench.h"

#include "app/Router.h"
#include "features/tasks/TaskList.h"
#include "support/ScreenFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace halvo::bench {

namespace {

// Notes the first paint of the task list's viewport.
class FirstListPaint : public QObject {
public:
    bool painted = false;

protected:
    // Installed on the application, so it sees the events of the page's widgets wherever they are
    // created. A scroll area paints on its viewport, a child widget, so the list's name is looked
    // for on the parent. Returning false lets the event go on to its widget.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->parent()
            && watched->parent()->objectName() == QLatin1String("tasks-list"))
            painted = true;
        return false;
    }
};

Workspace::Data teamWith(int tasks)
{
    Workspace::Data data;
    data.agents = {test::makeAgent(QStringLiteral("a1"), QStringLiteral("c1")),
                   test::makeAgent(QStringLiteral("a2"), QStringLiteral("c2"))};
    // `i % 3` picks both the assignee and the status: tasks 0, 3 and 6 get the id "gone", which
    // neither agent has, and status 0; tasks 1 and 2 go to a1 with statuses 1 and 2.
    for (int i = 0; i < tasks; ++i)
        data.tasks << AgentTask{QStringLiteral("t%1").arg(i), i % 3 ? QStringLiteral("a1") : QStringLiteral("gone"),
                                QStringLiteral("Task number %1 with a title long enough to be cut").arg(i),
                                QStringLiteral("Friday"), TaskStatus(i % 3)};
    return data;
}

struct Run {
    double openMs = 0;
    double worstFrameMs = 0;
};

// Each call builds its own fixture and processes the start page's pending events before the timer
// starts, which keeps that work out of `openMs`.
Run measure(int tasks, bool scroll)
{
    test::ScreenFixture s("en");
    s.open(QStringLiteral("/chats"), s.account(teamWith(tasks)), 600);
    QApplication::processEvents();
    FirstListPaint paint;
    qApp->installEventFilter(&paint);
    QElapsedTimer timer;
    timer.start();
    s.router().go(QStringLiteral("/tasks"));
    // Painting waits for the event loop, so events are processed until the filter sees it. After
    // 10 seconds the wait ends anyway, and `openMs` is then the time waited.
    while (!paint.painted && timer.elapsed() < 10000)
        QApplication::processEvents();
    Run run;
    run.openMs = timer.nsecsElapsed() / 1e6;
    qApp->removeEventFilter(&paint);
    if (!scroll)
        return run;
    auto *list = s.window().findChild<TaskListView *>(QStringLiteral("tasks-list"));
    QScrollBar *bar = list->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += TaskRow::rowHeight / 2) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(value);
        // Paints at once, where `update()` would only queue the paint and leave it outside the
        // timed frame.
        list->viewport()->repaint();
        run.worstFrameMs = std::max(run.worstFrameMs, frame.nsecsElapsed() / 1e6);
    }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void run()
{
    measure(10, false); // warm up fonts, icons and the screens
    std::vector<double> small;
    std::vector<double> large;
    // The sizes alternate, so a slow spell of the machine tends to fall on both. With five values
    // the median is index 5 / 2 = 2 after sorting, so one outlier cannot set it.
    for (int round = 0; round < 5; ++round) {
        small.push_back(measure(10, false).openMs);
        large.push_back(measure(1000, false).openMs);
    }
    const double ratio = median(large) / median(small);
    const Run scrolled = measure(1000, true);
    std::printf("RESULT tasks_open_ratio=%.2f (1,000 tasks %.1f ms, 10 tasks %.1f ms, medians of 5; target <= 3)\n",
                ratio, median(large), median(small));
    std::printf("RESULT tasks_scroll_worst_frame_ms=%.2f (1,000 tasks, half a row per frame; target <= 16)\n",
                scrolled.worstFrameMs);
    std::fflush(stdout);
}

static const bool registered = registerPageBench({QStringLiteral("tasks"), &run});

} // namespace

} // namespace halvo::bench
