// The agent views that show long service lists: the shared knowledge of the
// knowledge page, an agent's memories and its journal, its credentials and
// the settings panel's recurring tasks. Each is opened against the fake
// service with 10,000 entries and with 10: how much longer the long list
// takes until it is painted, the slowest frame while scrolling through all of
// it, how much more memory it holds, and how long one entry whose every text
// is 1 MB takes to open.
//
// bench_pages knowledge_shared memories journal credentials panel_tasks
#include "pages/CountedStep.h"
#include "pages/PageBench.h"
#include "ResidentMemory.h"

#include "agents/SecretsTestSupport.h"
#include "application/Detached.h"
#include "desktop/AgentSettingsPanel.h"
#include "design/PanelPage.h"
#include "features/agents/AgentKnowledge.h"
#include "features/agents/CredentialsView.h"
#include "features/agents/GoogleConnection.h"
#include "features/agents/MailboxPage.h"
#include "application/rules/SecretRules.h"
#include "features/agents/SharedMemorySheet.h"
#include "navigation/PanelViews.h"
#include "support/ScreenFixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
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

// The RESULT texts in measureList spell out 10,000 and 10 as words of their own, so a change to
// either constant has to be carried over there.
constexpr int manyEntries = 10000;
constexpr int fewEntries = 10;
// Counted in QString characters: 1,048,576 of them. The letters used here take one byte each in
// the JSON reply, but two bytes each while held in a QString.
constexpr qsizetype megabyte = 1 << 20;

// A text of 1 MB that wraps like prose.
QString hugeText(QChar letter)
{
    // Words of seven letters and a space, eight characters each, so 131,072 of them fill the
    // megabyte exactly. The final left() only cuts something if the word length stops dividing the
    // size.
    QString text;
    text.reserve(megabyte);
    while (text.size() < megabyte)
        text += QString(7, letter) + QLatin1Char(' ');
    return text.left(megabyte);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One view and what it shows. `huge`: a single entry whose every text is 1 MB.
struct ListCase {
    // Used twice: as the name the bench is registered under and as the prefix of each RESULT key.
    QString name;
    // Runs before any window is opened, so the replies are in place when the page sends its first
    // request. Callers pass a count of 1 together with `huge`.
    std::function<void(test::ScreenFixture &, int count, bool huge)> serve;
    // Opens the window on the page the view belongs to (not measured).
    std::function<void(test::ScreenFixture &)> prepare;
    // Opens the view itself (measured from here).
    std::function<void(test::ScreenFixture &)> show;
    // The view shows what the service sent.
    std::function<bool(test::ScreenFixture &)> ready;
};

struct Run {
    // False when `ready` did not hold in time. openMs is then the time spent waiting, and the
    // scroll fields keep their zeros.
    bool opened = false;
    double openMs = 0;
    // Read right after the first paint and before any scrolling, so rows created during the scroll
    // pass are not part of it.
    double residentMb = 0;
    double worstFrameMs = 0;
    double framesMs = 0; // every frame of the scroll pass together
    double worstFrameCpuMs = 0; // the processor time of the frame that took the most
    double framesCpuMs = 0;
    int frames = 0;
};

// The scrolling area that holds the most: the list, or the column it is in.
QAbstractScrollArea *longestScroller(QWidget &window)
{
    // Compares how far each area can scroll, not how tall it is. Hidden areas are skipped, the
    // first one found wins a tie, and the result is null when no scroll area is visible.
    QAbstractScrollArea *longest = nullptr;
    for (QAbstractScrollArea *area : window.findChildren<QAbstractScrollArea *>())
        if (area->isVisibleTo(&window)
            && (!longest || area->verticalScrollBar()->maximum() > longest->verticalScrollBar()->maximum()))
            longest = area;
    return longest;
}

// Each call builds its own fixture and drops it on return, so no window or served reply carries
// over to the next run. What the process caches does carry over, which is why measureList makes a
// warm-up call first. The order is fixed: serve, prepare, start the timer, show, wait, paint, read
// the memory, and only then scroll.
Run measure(const ListCase &list, int count, bool huge, bool scroll)
{
    test::ScreenFixture s("en");
    list.serve(s, count, huge);
    list.prepare(s);
    // Works off what prepare left in the event queue, so that it is not charged to the view being
    // timed.
    QApplication::processEvents();
    Run run;
    QElapsedTimer timer;
    timer.start();
    list.show(s);
    // The views load while the event loop runs, so this both drives the loading and polls `ready`.
    // It gives up after 300,000 ms, which is five minutes.
    run.opened = QTest::qWaitFor([&] { return list.ready(s); }, 300000);
    // repaint() paints at once, where update() would only queue the paint and leave it outside the
    // measured time.
    s.window().repaint();
    run.openMs = double(timer.nsecsElapsed()) / 1e6;
    run.residentMb = residentMb();
    if (!run.opened || !scroll)
        return run;
    QAbstractScrollArea *area = longestScroller(s.window());
    if (!area)
        return run;
    QScrollBar *bar = area->verticalScrollBar();
    // Each frame moves by a third of the visible height: a viewport of 900 pixels gives steps of
    // 300, so a row stays in view for about three frames. The minimum of 24 keeps the step above
    // zero even for a viewport without height; otherwise the loop would not end.
    const int step = std::max(24, area->viewport()->height() / 3);
    // The maximum is read anew for each frame, because the range can change while rows are laid
    // out. Running up to one step past it, with the value clamped below, makes sure the very end
    // is painted: with a maximum of 1000 and steps of 300 the values are 0, 300, 600, 900 and
    // 1200, and the last is set as 1000.
    for (int value = 0; value <= bar->maximum() + step; value += step) {
        const CountedStep counted("frame", countsFrame(run.frames));
        const double cpuStart = threadCpuMs();
        QElapsedTimer frame;
        frame.start();
        bar->setValue(std::min(value, bar->maximum()));
        // Delivers what the scrolling queued, such as layout requests, before the repaint. Left
        // out, that work would fall into a later frame or into none.
        QCoreApplication::sendPostedEvents();
        area->viewport()->repaint();
        // The rows scrolled away go as the app's event loop lets them go,
        // after the frame that dropped them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double ms = double(frame.nsecsElapsed()) / 1e6;
        run.worstFrameMs = std::max(run.worstFrameMs, ms);
        const double cpuMs = threadCpuMs() - cpuStart;
        // Any value of the variable turns this line on, not just "scroll". run.frames has not been
        // raised yet, so the printed number counts from 0 and is the one passed to countsFrame
        // above.
        if (cpuMs > 16 && qEnvironmentVariableIsSet("HALVO_BENCH_LISTS_ONCE"))
            std::printf("ONCE frame %d took %.1f ms of processor time\n", run.frames, cpuMs);
        // The two maxima are kept apart, so the worst frame by the clock and the worst by
        // processor time may be different frames.
        run.worstFrameCpuMs = std::max(run.worstFrameCpuMs, cpuMs);
        run.framesCpuMs += cpuMs;
        run.framesMs += ms;
        ++run.frames;
    }
    return run;
}

// Takes a copy because it sorts. The list must not be empty. Three values give the one at index 1;
// an even number would give the upper of the two middle ones, not their mean.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Prints the results of one view. The normal path is a warm-up, three rounds that alternate
// between the short and the long list, then one run for scrolling and one for the 1 MB entry. With
// the environment variable below set to "scroll" it makes a single scroll pass instead and prints
// no RESULT line.
void measureList(const ListCase &list)
{
    const QByteArray name = list.name.toUtf8();
    // For an instruction count of each frame (see CountedStep.h): warmed
    // up, then one scroll pass through the 10,000 entries.
    if (qEnvironmentVariable("HALVO_BENCH_LISTS_ONCE") == u"scroll") {
        measure(list, fewEntries, false, false);
        // The second variable sets another number of entries. If it is unset, not a number, zero
        // or negative, the pass uses manyEntries.
        const Run scrolled = measure(list, qEnvironmentVariableIntValue("HALVO_BENCH_LISTS_ONCE_ENTRIES") > 0
                                               ? qEnvironmentVariableIntValue("HALVO_BENCH_LISTS_ONCE_ENTRIES")
                                               : manyEntries,
                                     false, true);
        std::printf("ONCE %s worst frame %.2f ms (processor %.2f ms), %d frames, %.1f ms together (processor "
                    "%.1f ms)\n",
                    name.constData(), scrolled.worstFrameMs, scrolled.worstFrameCpuMs, scrolled.frames,
                    scrolled.framesMs, scrolled.framesCpuMs);
        std::fflush(stdout);
        return;
    }
    measure(list, fewEntries, false, false); // fonts, icons and the screens once
    std::vector<double> few;
    std::vector<double> many;
    double fewMemory = 0;
    double manyMemory = 0;
    for (int round = 0; round < 3; ++round) {
        // Hands freed heap pages back to the system. Otherwise the resident size of this run could
        // still include memory that the previous run had already released.
        malloc_trim(0);
        const Run small = measure(list, fewEntries, false, false);
        // The smallest value of the short list is set against the largest of the long one, so the
        // reported difference is the least favourable of the rounds. With 120, 118 and 121 MB
        // against 160, 165 and 158 MB it is 165 - 118 = 47 MB. Round 0 sets the start value, since
        // a minimum taken against the initial 0 would stay 0.
        fewMemory = round == 0 ? small.residentMb : std::min(fewMemory, small.residentMb);
        few.push_back(small.openMs);
        malloc_trim(0);
        const Run large = measure(list, manyEntries, false, false);
        // One timeout ends the bench of this view. Further rounds could each wait another five
        // minutes, and a median over the missing values would mean nothing.
        if (!large.opened) {
            std::printf("RESULT %s_open_ratio=timeout (10,000 entries not shown after %.0f ms)\n", name.constData(),
                        large.openMs);
            std::fflush(stdout);
            return;
        }
        manyMemory = round == 0 ? large.residentMb : std::max(manyMemory, large.residentMb);
        many.push_back(large.openMs);
    }
    // Scrolling gets a run of its own after the rounds, so it cannot influence the opening times
    // or the memory figures taken above.
    const Run scrolled = measure(list, manyEntries, false, true);
    const Run huge = measure(list, 1, true, false);
    // The ratio divides two medians: 90 ms for the long list and 30 ms for the short one print as
    // 3.00, just within the target.
    std::printf("RESULT %s_open_ratio=%.2f (10,000 entries %.1f ms, 10 entries %.1f ms, medians of 3; target <= 3)\n",
                name.constData(), median(many) / median(few), median(many), median(few));
    std::printf("RESULT %s_scroll_worst_frame_ms=%.2f (10,000 entries, %d frames, %.1f ms together; target <= 16)\n",
                name.constData(), scrolled.worstFrameMs, scrolled.frames, scrolled.framesMs);
    std::printf("RESULT %s_scroll_worst_frame_cpu_ms=%.2f (the same pass in this thread's processor time, which "
                "other processes do not lengthen)\n",
                name.constData(), scrolled.worstFrameCpuMs);
    std::printf("RESULT %s_memory_over_10_mb=%.1f (resident %.1f MB against %.1f MB; target <= 100)\n",
                name.constData(), manyMemory - fewMemory, manyMemory, fewMemory);
    std::printf("RESULT %s_1mb_entry_open_ms=%.1f%s (every text of one entry 1 MB; target < 1000)\n", name.constData(),
                huge.openMs, huge.opened ? "" : " timeout");
    std::fflush(stdout);
}

// --- The views ---------------------------------------------------------------------

void openKnowledgePanel(test::ScreenFixture &s)
{
    AppContext app = s.context;
    app.panels = std::make_shared<PanelViews>(s.screens.panels());
    PanelArguments arguments;
    // Has to be the id in the paths that serveKnowledge answers, or the panel's requests would
    // find no reply.
    arguments.agentId = QStringLiteral("a1");
    // The result is not waited for here. This function returns while the page is still being
    // shown, and measure polls knowledgeLoaded until it is there.
    startDetached(showPanelPage(s.page(), test::appContext(s, app), QString::fromLatin1(panels::memory),
                                Text("Knowledge", "Wissen"), arguments, QStringLiteral("agent-memory")),
                  "showing an agent's knowledge");
}

bool knowledgeLoaded(test::ScreenFixture &s)
{
    // Looked up again on each poll, since the view may not exist yet when polling starts. A
    // missing view counts as not loaded.
    auto *view = s.window().findChild<AgentKnowledge *>(QStringLiteral("agent-knowledge"));
    return view && !view->isLoading();
}

// An agent's knowledge with `memories` entries and `journal` journal entries.
void serveKnowledge(test::ScreenFixture &s, int memories, int journal, bool huge)
{
    // Both lists are always served, if need be empty, so the memories case measures a page with no
    // journal and the journal case one with no memories.
    QJsonArray entries;
    for (int i = 0; i < memories; ++i)
        entries.append(QJsonObject{
            {"id", huge ? hugeText(QLatin1Char('i')) : QStringLiteral("m%1").arg(i)},
            {"content", huge ? hugeText(QLatin1Char('c'))
                             : QStringLiteral("Memory number %1: prefers short answers in the morning and long ones "
                                              "in the evening, and plans the week on Monday mornings.")
                                   .arg(i)},
            {"expiresAt", huge ? QJsonValue(hugeText(QLatin1Char('e'))) : QJsonValue(QJsonValue::Null)}});
    QJsonArray days;
    for (int i = 0; i < journal; ++i) {
        // Builds valid dates without a calendar: the month runs through 1 to 12 and the day
        // through 1 to 28, which every month has. Entry 0 is 2026-01-01 and entry 13 is
        // 2026-02-14. The pairs repeat after 84 entries, so a long journal has many entries with
        // the same date.
        const QString day = QStringLiteral("2026-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10,
                                                                                                        QLatin1Char('0'));
        days.append(QJsonObject{
            {"tier", huge ? hugeText(QLatin1Char('t')) : (i % 3 == 0 ? QStringLiteral("week") : QStringLiteral("day"))},
            {"start", huge ? hugeText(QLatin1Char('2')) : day},
            {"end", huge ? hugeText(QLatin1Char('2')) : day},
            {"content", huge ? hugeText(QLatin1Char('j'))
                             : QStringLiteral("Day %1: planned lunch with Sam, sorted this week's notes and sent two "
                                              "mails about the trip.")
                                   .arg(i)}});
    }
    QJsonArray nights;
    // A night is served only in the 1 MB case, where its texts add to what has to be opened. The
    // runs with 10 and 10,000 entries get an empty list.
    if (huge)
        nights.append(QJsonObject{{"id", hugeText(QLatin1Char('n'))},
                                  {"date", hugeText(QLatin1Char('2'))},
                                  {"status", QStringLiteral("ok")},
                                  {"counts", QJsonObject{{"days", 1}, {"added", 3}}},
                                  {"canUndo", true}});
    s.service.on("GET", "/v1/agents/a1/memories", Reply::json(200, json({{"memories", entries}})));
    s.service.on("GET", "/v1/agents/a1/journal", Reply::json(200, json({{"entries", days}})));
    s.service.on("GET", "/v1/agents/a1/sleep", Reply::json(200, json({{"nights", nights}})));
    s.service.on("GET", "/v1/shared-memories", Reply::json(200, QByteArray(R"({"memories": []})")));
}

ListCase sharedKnowledge()
{
    ListCase list;
    list.name = QStringLiteral("knowledge_shared");
    list.serve = [](test::ScreenFixture &s, int count, bool huge) {
        QJsonArray entries;
        // Mixes the kinds of row: entries 0, 5, 10 and so on are proposed, which makes 2,000 of
        // 10,000, and those with an odd number name an author. The 1 MB entry is always a proposed
        // one.
        for (int i = 0; i < count; ++i)
            entries.append(QJsonObject{
                {"id", huge ? hugeText(QLatin1Char('i')) : QStringLiteral("s%1").arg(i)},
                {"content", huge ? hugeText(QLatin1Char('c'))
                                 : QStringLiteral("Shared fact number %1: lives in Berlin and works from home on "
                                                  "Fridays.")
                                       .arg(i)},
                {"status", huge || i % 5 == 0 ? QStringLiteral("proposed") : QStringLiteral("active")},
                {"authorName", huge ? hugeText(QLatin1Char('a')) : i % 2 ? QStringLiteral("Mia") : QString()}});
        s.service.on("GET", "/v1/shared-memories", Reply::json(200, json({{"memories", entries}})));
    };
    // Starts on another page, so that creating the knowledge page and loading its entries both
    // fall into the timed part.
    list.prepare = [](test::ScreenFixture &s) { s.open(QStringLiteral("/chats"), 1280); };
    list.show = [](test::ScreenFixture &s) { s.router().go(QStringLiteral("/knowledge")); };
    list.ready = [](test::ScreenFixture &s) {
        auto *view = s.window().findChild<SharedMemorySheet *>(QStringLiteral("shared-memory"));
        return view && !view->isLoading();
    };
    return list;
}

ListCase memories()
{
    ListCase list;
    list.name = QStringLiteral("memories");
    list.serve = [](test::ScreenFixture &s, int count, bool huge) { serveKnowledge(s, count, 0, huge); };
    list.prepare = [](test::ScreenFixture &s) { s.open(QStringLiteral("/chats"), 1280); };
    list.show = openKnowledgePanel;
    list.ready = knowledgeLoaded;
    return list;
}

ListCase journal()
{
    ListCase list;
    list.name = QStringLiteral("journal");
    list.serve = [](test::ScreenFixture &s, int count, bool huge) { serveKnowledge(s, 0, count, huge); };
    list.prepare = [](test::ScreenFixture &s) { s.open(QStringLiteral("/chats"), 1280); };
    list.show = openKnowledgePanel;
    list.ready = knowledgeLoaded;
    return list;
}

ListCase credentials()
{
    ListCase list;
    list.name = QStringLiteral("credentials");
    list.serve = [](test::ScreenFixture &s, int count, bool huge) {
        QJsonArray entries;
        // Kinds alternate, and entries 0, 7, 14 and so on are not connected, about one in seven.
        // The single 1 MB entry has number 0 and is therefore not connected either.
        for (int i = 0; i < count; ++i)
            entries.append(QJsonObject{
                {"id", huge ? hugeText(QLatin1Char('i')) : QStringLiteral("k%1").arg(i)},
                {"provider", QStringLiteral("workspace.") + (huge ? hugeText(QLatin1Char('K')) : QStringLiteral("KEY_%1").arg(i))},
                {"label", huge ? hugeText(QLatin1Char('l')) : QStringLiteral("Token %1 for my project").arg(i)},
                {"kind", huge ? hugeText(QLatin1Char('k')) : (i % 2 ? QStringLiteral("password") : QStringLiteral("apiToken"))},
                {"connected", i % 7 != 0}});
        s.service.on("GET", "^/v1/agents/a1/credentials$", Reply::json(200, json({{"credentials", entries}})));
    };
    list.prepare = [](test::ScreenFixture &s) { s.open(QStringLiteral("/chats"), 1280); };
    list.show = [](test::ScreenFixture &s) {
        test::showInSheet(s, new CredentialsView(test::argumentsFor(QStringLiteral("a1")), test::appContext(s)));
    };
    // Goes by the presence of an object with this name, not by a loading flag. If the list is
    // renamed in the view, this case runs into the timeout.
    list.ready = [](test::ScreenFixture &s) { return s.find(QStringLiteral("credentials-list")) != nullptr; };
    return list;
}

ListCase panelTasks()
{
    ListCase list;
    list.name = QStringLiteral("panel_tasks");
    list.serve = [](test::ScreenFixture &s, int count, bool huge) {
        QJsonArray schedules;
        for (int i = 0; i < count; ++i)
            schedules.append(QJsonObject{
                {"id", huge ? hugeText(QLatin1Char('i')) : QStringLiteral("p%1").arg(i)},
                {"prompt", huge ? hugeText(QLatin1Char('p'))
                                : QStringLiteral("Task %1: summarize the day and send it to me by e-mail.").arg(i)},
                {"everyMinutes", 1440},
                {"nextRunAt", huge ? QJsonValue(hugeText(QLatin1Char('2'))) : QJsonValue("2027-01-01T19:00:00Z")},
                {"enabled", true}});
        s.service.on("GET", "/v1/agents/a1/schedules", Reply::json(200, json({{"schedules", schedules}})));
        s.service.on("GET", "/v1/agents/a1/permissions", Reply::json(200, QByteArray(R"({"permissions": []})")));
    };
    list.prepare = [](test::ScreenFixture &s) {
        // This case opens an agent's own page, so the account needs an agent whose id matches both
        // that route and the schedule paths served above.
        Workspace::Data data;
        Agent::Data agent = test::makeAgent(QStringLiteral("a1"), QStringLiteral("c1")).data();
        agent.name = QStringLiteral("Ada");
        agent.agentType = AgentType::assistant;
        data.agents = {Agent(std::move(agent))};
        s.open(QStringLiteral("/chats/agent/a1"), s.account(std::move(data)), 1200);
    };
    list.show = [](test::ScreenFixture &s) {
        AppContext context = test::appContext(s, s.context);
        context.panels = std::make_shared<PanelViews>(s.screens.panels());
        auto *panel = new AgentSettingsPanel(PanelArguments{QStringLiteral("a1"), AgentSettingsPanel::tasks, {}, {}},
                                             context, s.page());
        // The name by which `ready` finds the panel again; the two strings must stay the same.
        panel->setObjectName(QStringLiteral("bench-settings-panel"));
        // Placed by hand along the right edge at full height: on a page 1,000 pixels wide it
        // starts at x = 480.
        panel->setGeometry(s.page()->width() - 520, 0, 520, s.page()->height());
        panel->show();
        panel->raise();
    };
    list.ready = [](test::ScreenFixture &s) {
        auto *panel = s.window().findChild<AgentSettingsPanel *>(QStringLiteral("bench-settings-panel"));
        return panel && panel->selectedTab() == AgentSettingsPanel::tasks;
    };
    return list;
}

// The constant exists for its initializer, which registers the benches while the program's static
// objects are set up. Only the ListCase objects are built at that point; fixtures and windows come
// when a registered bench is run. Each lambda holds its own copy of its case, because the loop
// variable is gone by then.
const bool registered = [] {
    for (ListCase (*make)() : {sharedKnowledge, memories, journal, credentials, panelTasks}) {
        const ListCase list = make();
        registerPageBench({list.name, [list] { measureList(list); }});
    }
    return true;
}();

} // namespace

} // namespace halvo::bench
