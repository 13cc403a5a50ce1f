// The lists that show what the service sent, each opened with 10,000 entries
// against 10 from the same fake service: approvals (open and history), the
// executions of a workspace, the device requests' notes and the recurring
// tasks. Per list: how much longer the long one takes to its first painted
// frame, the slowest frame while scrolling through all of it, how much more
// memory it holds than the short one, and the time to open one entry whose
// every text is 1 MB.
#include "pages/CountedStep.h"
#include "pages/PageBench.h"
#include "ResidentMemory.h"

#include "app/Router.h"
#include "application/Detached.h"
#include "features/avatars/AgentChoiceSheet.h"
#include "support/ScreenFixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace halvo::bench {

namespace {

using Reply = test::FakeAgentService::Reply;

// Notes the first paint of the named list's viewport (or of the named page).
class ListPaint : public QObject {
public:
    explicit ListPaint(QString list) : _list(std::move(list)) {}
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint
            && (watched->objectName() == _list || (watched->parent() && watched->parent()->objectName() == _list)))
            painted = true;
        return false;
    }

private:
    QString _list;
};

// `size` entries; `huge`: one entry whose every text is 1 MB.
struct Entries {
    int size = 10;
    bool huge = false;
    QString text(const QString &normal) const { return huge ? QString(1 << 20, u'x') : normal; }
};

struct ListCase {
    QString name;
    QString list; // the list whose first painted frame ends the opening
    // Fills the workspace and the fake service's answers.
    std::function<Workspace::Data(test::ScreenFixture &, const Entries &)> prepare;
    // What the user does to see the list (timed).
    std::function<void(test::ScreenFixture &)> show;
    // Where the window stands before.
    QString start = QStringLiteral("/chats");
    // Which way the list scrolls through its entries.
    Qt::Orientation scrolls = Qt::Vertical;
    // Scroll the area that holds the most instead of the one around `list`
    // (a list shown whole in its page's column until it is very long).
    bool longest = false;
    // The window's width (the desktop pages need 900 or more).
    int width = 600;
};

Agent assistant()
{
    return test::makeAgent(QStringLiteral("a1"), QStringLiteral("c1"));
}

void quietTasksPage(test::ScreenFixture &s)
{
    s.service.on("GET", "/v1/agents/[^/]+/schedules", Reply::json(200, QJsonObject{{"schedules", QJsonArray()}}));
    s.service.on("GET", "/v1/device-requests", Reply::json(200, QJsonObject{{"requests", QJsonArray()}}));
}

Workspace::Data approvals(const Entries &entries, ApprovalStatus status)
{
    Workspace::Data data;
    data.agents = {assistant()};
    for (int i = 0; i < entries.size; ++i) {
        Approval approval;
        approval.id = QStringLiteral("p%1").arg(i);
        approval.agentId = QStringLiteral("a1");
        approval.recipient = entries.text(QStringLiteral("ada%1@example.com").arg(i));
        approval.subject = entries.text(QStringLiteral("The weekly report, number %1").arg(i));
        approval.body = entries.text(QStringLiteral("Hello Ada,\nhere is the report of this week with what was done "
                                                    "and what comes next. Kind regards"));
        approval.tool = QStringLiteral("mail.send");
        approval.status = status;
        data.approvals << approval;
    }
    return data;
}

// `entries.size` agents, each with a conversation.
Workspace::Data agents(const Entries &entries)
{
    Workspace::Data data;
    for (int i = 0; i < entries.size; ++i) {
        Agent::Data agent = test::makeAgent(QStringLiteral("a%1").arg(i), QStringLiteral("c%1").arg(i)).data();
        agent.name = entries.text(QStringLiteral("Agent number %1").arg(i));
        agent.role = entries.text(QStringLiteral("Research"));
        data.agents << Agent(std::move(agent));
    }
    return data;
}

// `entries.size` agents that use the calendar's tools and stored knowledge;
// one of them (the sixth) has a name of 100,000 characters. The entry of 1 MB
// comes with a second agent: the calendar shows its filter from two agents.
Workspace::Data chipAgents(test::ScreenFixture &s, const Entries &entries)
{
    Workspace::Data data = agents(entries);
    if (entries.huge)
        data.agents << test::makeAgent(QStringLiteral("second"), QStringLiteral("c-second"));
    for (qsizetype i = 0; i < data.agents.size(); ++i) {
        Agent::Data agent = data.agents[i].data();
        agent.agentType = AgentType::assistant;
        agent.memoryEnabled = true;
        if (i == 5 && !entries.huge)
            agent.name = QString(100000, u'n');
        data.agents[i] = Agent(std::move(agent));
    }
    s.service.on("GET", "/v1/agents/[^/]+/calendar", Reply::json(200, QJsonObject{{"events", QJsonArray()}}));
    s.service.on("GET", "/v1/agents/[^/]+/alarms", Reply::json(200, QJsonObject{{"alarms", QJsonArray()}}));
    s.service.on("GET", "/v1/shared-memories", Reply::json(200, QJsonObject{{"memories", QJsonArray()}}));
    return data;
}

// The lists of the user's agents: the chats list, the choice of an agent
// for an avatar, the calendar's agent filter and the agents the knowledge
// page names.
std::vector<ListCase> agentLists()
{
    ListCase calendar{"calendar_chips", "calendar-filter", chipAgents,
                      [](test::ScreenFixture &s) { s.router().go(QStringLiteral("/calendar")); },
                      QStringLiteral("/approvals")};
    calendar.scrolls = Qt::Horizontal;
    ListCase knowledge{"knowledge_chips", "knowledge-screen", chipAgents,
                       [](test::ScreenFixture &s) { s.router().go(QStringLiteral("/knowledge")); },
                       QStringLiteral("/approvals")};
    knowledge.longest = true;
    knowledge.width = 1280;
    return {calendar, knowledge,
        {"chats", "chats-list", [](test::ScreenFixture &, const Entries &e) { return agents(e); },
         [](test::ScreenFixture &s) { s.router().go(QStringLiteral("/chats")); }, QStringLiteral("/approvals")},
        {"agent_choice", "agent-choice-list", [](test::ScreenFixture &, const Entries &e) { return agents(e); },
         [](test::ScreenFixture &s) {
             startDetached(AgentChoiceSheet::choose(s.page(), s.controller->value()->agents(), {}),
                           "choosing an agent");
         },
         QStringLiteral("/approvals")},
    };
}

std::vector<ListCase> cases()
{
    const auto go = [](const char *location) {
        return [location](test::ScreenFixture &s) { s.router().go(QString::fromLatin1(location)); };
    };
    return {
        {"approvals_open", "approvals-cards",
         [](test::ScreenFixture &, const Entries &e) { return approvals(e, ApprovalStatus::pending); },
         go("/approvals")},
        {"approvals_history", "approvals-cards",
         [](test::ScreenFixture &, const Entries &e) { return approvals(e, ApprovalStatus::approved); },
         [](test::ScreenFixture &s) {
             s.router().go(QStringLiteral("/approvals"));
             QApplication::processEvents();
             s.click(QStringLiteral("approvals-tab-history"));
         }},
        {"executions", "workspace-calls-list",
         [](test::ScreenFixture &s, const Entries &e) {
             QJsonArray calls;
             for (int i = 0; i < e.size; ++i)
                 calls.append(QJsonObject{
                     {"name", "workspace.bash"},
                     {"input", QJsonObject{{"command", e.text(QStringLiteral("ls -la /workspace/%1").arg(i))}}},
                     {"result", QJsonObject{{"exitCode", 0},
                                            {"stdout", e.huge ? QString(4 << 20, u'y') : QString(200, u'y')}}},
                     {"createdAt", "2026-12-17T10:00:00Z"}});
             s.service.on("GET", "/v1/agents/a1/files", Reply::json(200, QJsonObject{{"entries", QJsonArray()}}));
             s.service.on("GET", "/v1/agents/a1/tool-calls", Reply::json(200, QJsonObject{{"calls", calls}}));
             Workspace::Data data;
             data.agents = {assistant()};
             return data;
         },
         go("/workspaces/a1?tab=executions")},
        {"device_requests", "device-notes",
         [](test::ScreenFixture &s, const Entries &e) {
             QJsonArray requests;
             for (int i = 0; i < e.size; ++i)
                 requests.append(QJsonObject{{"id", e.text(QStringLiteral("r%1").arg(i))},
                                             {"name", e.text(QStringLiteral("device.unknown.%1").arg(i))},
                                             {"status", "pending"},
                                             {"input", QJsonObject{{"query", e.text(QStringLiteral("q"))}}}});
             s.service.on("GET", "/v1/agents/[^/]+/schedules",
                          Reply::json(200, QJsonObject{{"schedules", QJsonArray()}}));
             s.service.on("GET", "/v1/device-requests", Reply::json(200, QJsonObject{{"requests", requests}}));
             Workspace::Data data;
             data.agents = {assistant()};
             return data;
         },
         go("/tasks")},
        {"routines", "routines-list",
         [](test::ScreenFixture &s, const Entries &e) {
             QJsonArray schedules;
             for (int i = 0; i < e.size; ++i)
                 schedules.append(QJsonObject{
                     {"id", e.text(QStringLiteral("s%1").arg(i))},
                     {"prompt", e.text(QStringLiteral("Send me a summary of the day's mail, number %1").arg(i))},
                     {"everyMinutes", 1440},
                     {"nextRunAt", e.text(QStringLiteral("2026-12-18T19:00:00Z"))}});
             quietTasksPage(s);
             s.service.on("GET", "/v1/agents/a1/schedules", Reply::json(200, QJsonObject{{"schedules", schedules}}));
             Workspace::Data data;
             Agent::Data agent = assistant().data();
             agent.name = e.text(QStringLiteral("Ada"));
             data.agents = {Agent(std::move(agent))};
             return data;
         },
         [](test::ScreenFixture &s) {
             s.router().go(QStringLiteral("/tasks"));
             QApplication::processEvents();
             s.click(QStringLiteral("routines-chip"));
         }},
    };
}

struct Run {
    double openMs = 0;
    double worstFrameMs = 0;
    double framesMs = 0; // every frame of the scroll pass together
    double worstFrameCpuMs = 0; // the processor time of the frame that took the most
    double memoryMb = 0;
};

// The time from the user's step to the list's first painted frame.
double openUntilPainted(const ListCase &list, test::ScreenFixture &s)
{
    ListPaint paint(list.list);
    qApp->installEventFilter(&paint);
    const CountedStep counted("open");
    QElapsedTimer timer;
    timer.start();
    list.show(s);
    while (!paint.painted && timer.elapsed() < 60000)
        QApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    qApp->removeEventFilter(&paint);
    if (!paint.painted)
        std::printf("%s: the list was not painted within a minute\n", qPrintable(list.name));
    return ms;
}

// One step of the scroll pass: half a view down, painted, the rows that left
// the view gone. Its wall time; its processor time goes to `cpuMs`.
double scrollFrame(QAbstractScrollArea *rows, QScrollBar *bar, int value, double &cpuMs)
{
    const CountedStep counted("frame");
    const double cpuStart = threadCpuMs();
    QElapsedTimer frame;
    frame.start();
    bar->setValue(value);
    // What the event loop does before it paints: the new rows' layouts and
    // polish. Left in the queue, they pile up over a thousand frames and
    // every row that goes searches all of them.
    QCoreApplication::sendPostedEvents();
    rows->viewport()->repaint();
    // The rows scrolled away go as the app's event loop lets them go,
    // after the frame that dropped them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    cpuMs = threadCpuMs() - cpuStart;
    return frame.nsecsElapsed() / 1e6;
}

Run measure(const ListCase &list, const Entries &entries, bool scroll)
{
    // What earlier runs freed goes back to the system, so that the resident
    // memory counts this run.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    test::ScreenFixture s("en");
    const Workspace::Data data = list.prepare(s, entries);
    s.open(list.start, s.account(data), list.width);
    QApplication::processEvents();
    Run run;
    run.openMs = openUntilPainted(list, s);
    if (scroll) {
        // The list, or the scrolling area that holds it.
        QWidget *named = s.window().findChild<QWidget *>(list.list);
        QAbstractScrollArea *rows = nullptr;
        for (QWidget *up = named; up && !rows; up = up->parentWidget())
            rows = qobject_cast<QAbstractScrollArea *>(up);
        if (list.longest) {
            for (QAbstractScrollArea *area : s.window().findChildren<QAbstractScrollArea *>())
                if (area->isVisibleTo(&s.window())
                    && (!rows || area->verticalScrollBar()->maximum() > rows->verticalScrollBar()->maximum()))
                    rows = area;
        }
        const bool across = list.scrolls == Qt::Horizontal;
        QScrollBar *bar = !rows ? nullptr : across ? rows->horizontalScrollBar() : rows->verticalScrollBar();
        const int half = !rows ? 1 : qMax(1, (across ? rows->viewport()->width() : rows->viewport()->height()) / 2);
        for (int value = 0; bar && value <= bar->maximum(); value += half) {
            double cpuMs = 0;
            const double ms = scrollFrame(rows, bar, value, cpuMs);
            run.worstFrameMs = std::max(run.worstFrameMs, ms);
            run.worstFrameCpuMs = std::max(run.worstFrameCpuMs, cpuMs);
            run.framesMs += ms;
        }
        QApplication::processEvents();
    }
    run.memoryMb = residentMb();
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double best(const std::vector<double> &values) { return *std::min_element(values.begin(), values.end()); }

// Rounds of opening each size for the open ratio.
constexpr int openRounds = 7;

void run(const std::vector<ListCase> &lists)
{
    const QStringList only = qEnvironmentVariable("HALVO_BENCH_LISTS").split(u',', Qt::SkipEmptyParts);
    // For an instruction count: each named list once, warmed up, then opened
    // with 10 and with 10,000 entries; "scroll" scrolls through the 10,000.
    if (qEnvironmentVariableIsSet("HALVO_BENCH_LISTS_ONCE")) {
        const bool scroll = qEnvironmentVariable("HALVO_BENCH_LISTS_ONCE") == u"scroll";
        for (const ListCase &list : lists) {
            if (!only.isEmpty() && !only.contains(list.name))
                continue;
            measure(list, {10}, false);
            const Run few = measure(list, {10}, false);
            const int count = qEnvironmentVariableIntValue("HALVO_BENCH_LISTS_ONCE_ENTRIES") > 0
                                  ? qEnvironmentVariableIntValue("HALVO_BENCH_LISTS_ONCE_ENTRIES")
                                  : 10000;
            const Run many = measure(list, {count}, scroll);
            std::printf("ONCE %s open 10: %.1f ms, %d: %.1f ms, worst frame %.2f ms (processor %.2f ms), frames "
                        "together %.1f ms\n",
                        qPrintable(list.name), few.openMs, count, many.openMs, many.worstFrameMs, many.worstFrameCpuMs,
                        many.framesMs);
        }
        return;
    }
    for (const ListCase &list : lists) {
        if (!only.isEmpty() && !only.contains(list.name))
            continue;
        measure(list, {10}, false); // warm up fonts, icons and the screens
        const Run few = measure(list, {10}, true);
        const Run many = measure(list, {10000}, true);
        // A 10-entry page opens in a few milliseconds, which a busy machine
        // easily doubles: the ratio compares each size's best of several
        // rounds, the time the page itself takes.
        std::vector<double> small;
        std::vector<double> large;
        for (int round = 0; round < openRounds; ++round) {
            small.push_back(measure(list, {10}, false).openMs);
            large.push_back(measure(list, {10000}, false).openMs);
        }
        const Run huge = measure(list, {1, true}, false);
        const QByteArray nameBytes = list.name.toUtf8();
        const char *name = nameBytes.constData();
        std::printf("RESULT %s_open_ratio=%.2f (10,000 entries %.1f ms, 10 entries %.1f ms, best of %d; medians "
                    "%.1f and %.1f ms; target <= 3)\n",
                    name, best(large) / best(small), best(large), best(small), openRounds, median(large),
                    median(small));
        std::printf("RESULT %s_scroll_worst_frame_ms=%.2f (10,000 entries, half a view per frame, %.1f ms "
                    "together; target <= 16)\n",
                    name, many.worstFrameMs, many.framesMs);
        std::printf("RESULT %s_scroll_worst_frame_cpu_ms=%.2f (the same pass in this thread's processor time, which "
                    "other processes do not lengthen)\n",
                    name, many.worstFrameCpuMs);
        std::printf("RESULT %s_memory_over_10_mb=%.1f (resident after scrolling through 10,000 entries, "
                    "%.1f MB, after 10, %.1f MB; target <= 100)\n",
                    name, many.memoryMb - few.memoryMb, many.memoryMb, few.memoryMb);
        std::printf("RESULT %s_huge_entry_open_ms=%.1f (one entry with 1 MB texts; target < 1000)\n", name,
                    huge.openMs);
        std::fflush(stdout);
    }
}

static const bool registered = registerPageBench({QStringLiteral("lists"), [] { run(cases()); }});
static const bool agentsRegistered = registerPageBench({QStringLiteral("agent_rows"), [] { run(agentLists()); }});

} // namespace

} // namespace halvo::bench
