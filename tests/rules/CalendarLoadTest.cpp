// Loading the calendar: every usable agent at once, the newest load winning
// even against an older one that finishes later, partial failures, and the
// quiet loads that clear what a visible one reported.
#include "application/rules/CalendarModel.h"
#include "data/runtime/AgentRuntimeException.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"
#include "support/TimeZoneScope.h"

#include <QSignalSpy>
#include <QTest>


using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

namespace {

// A planner whose answers take as long as the test says, on the test's
// clock, and which fails for the agents it is told to.
class TimedPlanner final : public PlannerRepository {
public:
    // Keeps a reference, so the clock has to outlive the planner and every load still sleeping on
    // it.
    explicit TimedPlanner(Clock &clock) : _clock(clock) {}

    // The delay of the next loads, one per load in order; later loads take 0.
    QList<std::chrono::milliseconds> delays;
    // Agent ids whose alarms and events both throw. The set is read when an answer is due, so
    // changing it between two loads changes the next one.
    QSet<QString> failing;
    mutable QStringList asked; // "events a1 <from> <to>", "alarms a1"
    mutable int loads = 0;

    // Contains no co_await, so it finishes as soon as it is started. The exception is kept in the
    // task and reaches whoever awaits it, not the code that merely made the call.
    QCoro::Task<QList<PlannerAlarm>> alarms(QString agentId) const override
    {
        asked << QStringLiteral("alarms ") + agentId;
        if (failing.contains(agentId))
            throw AgentRuntimeException(QStringLiteral("down"));
        // No value given here is the bare agent id. The agentId the tests later read from the
        // model's alarms and events is therefore filled in after the planner has answered.
        PlannerAlarm alarm{{}, QStringLiteral("al-") + agentId, QStringLiteral("alarm"), QString(),
                           QStringLiteral("2025-03-04T07:00"), std::nullopt};
        co_return QList<PlannerAlarm>{alarm};
    }
    QCoro::Task<QList<PlannerEvent>> events(QString agentId, QString from, QString to) const override
    {
        // This has to come before _countLoad(), which counts the lines in asked, including the one
        // just added.
        asked << QStringLiteral("events %1 %2 %3").arg(agentId, from, to);
        // Each load asks every agent once; its number tells the answers apart.
        const int load = _countLoad(agentId);
        // Read before the coroutine suspends, so a test may replace delays while a load is under
        // way without moving that load's end. With {5000ms, 1000ms}, load 1 takes one second and
        // load 2 none.
        const std::chrono::milliseconds delay = load < delays.size() ? delays[load] : 0ms;
        if (delay > 0ms)
            co_await _clock.sleep(delay);
        // Checked after the sleep, so a failure takes as long to arrive as an answer would.
        if (failing.contains(agentId))
            throw AgentRuntimeException(QStringLiteral("down"));
        // The load number goes into the id, title and start hour: load 3 of a1 gives ev-a1-3 at
        // 13:00. The start stays before the fixed end of 23:00 up to load 12.
        PlannerEvent event{{}, QStringLiteral("ev-%1-%2").arg(agentId).arg(load), QStringLiteral("load %1").arg(load),
                           QStringLiteral("2025-03-04T%1:00").arg(10 + load), QStringLiteral("2025-03-04T23:00"),
                           std::nullopt, {}};
        co_return QList<PlannerEvent>{event};
    }
    QCoro::Task<void> setAlarm(QString, QString, QString, QString, std::optional<QString>) const override { co_return; }
    QCoro::Task<void> addEvent(QString, QString, QString, QString, std::optional<QString>, std::optional<int>) const override
    {
        co_return;
    }
    QCoro::Task<void> cancelAlarm(QString, QString) const override { co_return; }
    QCoro::Task<void> deleteEvent(QString, QString) const override { co_return; }

private:
    // Counts per agent and from 0: the first call for a1 finds one line and returns 0. The blank
    // after the id keeps a1 from also counting the lines of an agent a10.
    int _countLoad(const QString &agentId) const
    {
        int seen = 0;
        for (const QString &line : asked)
            if (line.startsWith(QStringLiteral("events ") + agentId + QLatin1Char(' ')))
                ++seen;
        return seen - 1;
    }
    Clock &_clock;
};

Agent plannerAgent(const QString &id, AgentType type = AgentType::assistant)
{
    Agent::Data data;
    data.id = id;
    data.name = id.toUpper();
    data.agentType = type;
    return Agent(std::move(data));
}

// Puts the owner before the id and keeps the model's order, so a comparison checks both the
// assignment to agents and the order.
QStringList eventIds(const CalendarModel &model)
{
    QStringList ids;
    for (const PlannerEvent &event : model.events())
        ids << event.agentId + QLatin1Char(':') + event.id;
    return ids;
}

} // namespace

// The time zone scope is a member, so it covers all tests of the class, whose dates and times
// carry no zone of their own.
class CalendarLoadTest : public QObject {
    Q_OBJECT
    const TimeZoneScope _berlin{"Europe/Berlin"};

private slots:
    void asksEveryUsableAgentForTheVisibleRange();
    void theNewestLoadWinsEvenWhenItFinishesFirst();
    void aFailingAgentLeavesTheOthersAndAQuietLoadClearsTheError();
    void onlyChatAgentsLoadNothing();
    void theFilterNarrowsTheDaysWithoutLoading();

private:
    // The order of the members matters: planner needs f.clock when it is initialised, and model
    // comes last so that it is destroyed first, while the controller it points to still exists.
    struct Setup {
        ControllerFixture f;
        std::shared_ptr<TimedPlanner> planner = std::make_shared<TimedPlanner>(f.clock);
        std::unique_ptr<CalendarModel> model;

        explicit Setup(QList<Agent> agents)
        {
            Workspace::Data data;
            data.agents = std::move(agents);
            // The workspace goes in before build(), and the model is made last because it takes
            // the built controller's raw pointer. Its factory ignores the workspace and hands out
            // this one planner, so a test can go on changing delays and failing.
            f.store(f.signedIn(std::move(data)));
            f.build();
            model = std::make_unique<CalendarModel>(f.controller.get(), QDate(2025, 3, 4),
                                                    [planner = planner](const Workspace &) { return planner; });
        }
    };
};

void CalendarLoadTest::asksEveryUsableAgentForTheVisibleRange()
{
    Setup s({plannerAgent("a1"), plannerAgent("chat", AgentType::chat), plannerAgent("a2", AgentType::coding)});
    // 4 March 2025 is a Tuesday, so its week runs from Monday the 3rd to Monday the 10th, the end
    // being the first moment outside the range.
    s.model->setView(calendar::View::week);
    s.planner->delays = {100ms};
    auto load = start(s.model->load());
    // Both agents at once: each asked for its events before any answer came back.
    QCOMPARE(s.planner->asked, (QStringList{"events a1 2025-03-03T00:00 2025-03-10T00:00",
                                                      "events a2 2025-03-03T00:00 2025-03-10T00:00"}));
    // One delay serves both agents, as each counts this as its own load 0. Alarms were not asked
    // for yet: they follow an agent's events, which brings asked from two lines to four.
    s.f.clock.advance(100ms);
    QVERIFY(settle([&] { return load->done; }));
    QCOMPARE(s.planner->asked.size(), 4);
    // The events follow the order of the agents in the workspace, and the chat agent between the
    // two has left no gap.
    QCOMPARE(eventIds(*s.model), (QStringList{"a1:ev-a1-0", "a2:ev-a2-0"}));
    QCOMPARE(s.model->alarms().size(), 2);
    QCOMPARE(s.model->alarms()[1].agentId, QStringLiteral("a2"));
    QVERIFY(!s.model->loading());
    QVERIFY(!s.model->failed());
}

void CalendarLoadTest::theNewestLoadWinsEvenWhenItFinishesFirst()
{
    Setup s({plannerAgent("a1")});
    s.planner->delays = {5000ms, 1000ms};
    // Load 0 is due after 5000ms and load 1, a quiet one, after 1000ms, so the older load is
    // overtaken.
    auto slow = start(s.model->load());
    QVERIFY(s.model->loading());
    auto fast = start(s.model->load(true));
    s.f.clock.advance(1000ms);
    QVERIFY(settle([&] { return fast->done; }));
    QCOMPARE(eventIds(*s.model), QStringList{"a1:ev-a1-1"});
    // The loading state was set by the visible load, which is still asleep. The newer quiet load
    // ends it.
    QVERIFY(!s.model->loading());
    // Made only after the fast load is through, so it counts nothing but what the late finish of
    // the slow one sets off.
    QSignalSpy changes(s.model.get(), &CalendarModel::changed);
    s.f.clock.advance(4000ms);
    QVERIFY(settle([&] { return slow->done; }));
    QCOMPARE(eventIds(*s.model), QStringList{"a1:ev-a1-1"});
    QCOMPARE(changes.size(), 0);

    // The other way round, the later load's answer is applied when it comes.
    s.planner->delays = {5000ms, 1000ms, 1000ms, 3000ms};
    // The planner goes on counting, so these are loads 2 and 3 and use the last two delays, 1000ms
    // and 3000ms. The first two entries only hold the places of the loads already done.
    auto first = start(s.model->load());
    auto second = start(s.model->load());
    s.f.clock.advance(1000ms);
    // Load 2 is finished but no longer the newest, so its answer is dropped even though nothing
    // newer has arrived yet.
    QVERIFY(settle([&] { return first->done; }));
    QVERIFY(eventIds(*s.model) == QStringList{"a1:ev-a1-1"});   // still the earlier round's
    QVERIFY(s.model->loading());
    s.f.clock.advance(2000ms);
    QVERIFY(settle([&] { return second->done; }));
    QCOMPARE(eventIds(*s.model), QStringList{"a1:ev-a1-3"});
    QVERIFY(!s.model->loading());
}

void CalendarLoadTest::aFailingAgentLeavesTheOthersAndAQuietLoadClearsTheError()
{
    Setup s({plannerAgent("a1"), plannerAgent("a2"), plannerAgent("a3", AgentType::research)});
    s.planner->failing = {QStringLiteral("a3")};
    await(s.model->load());
    // The exception of a3 costs only its own events. Those of the other two are applied, and
    // failed() reports that something is missing.
    QCOMPARE(eventIds(*s.model), (QStringList{"a1:ev-a1-0", "a2:ev-a2-0"}));
    QVERIFY(s.model->failed());

    // The agent a3 still fails here. The quiet load drops the earlier error and does not report
    // its own, while the new events of a1 and a2 are applied.
    await(s.model->load(true));
    QVERIFY(!s.model->failed());
    QCOMPARE(eventIds(*s.model), (QStringList{"a1:ev-a1-1", "a2:ev-a2-1"}));

    s.planner->failing.clear();
    await(s.model->load());
    QCOMPARE(s.model->events().size(), 3);
    QVERIFY(!s.model->failed());
}

void CalendarLoadTest::onlyChatAgentsLoadNothing()
{
    Setup s({plannerAgent("c1", AgentType::chat)});
    QSignalSpy changes(s.model.get(), &CalendarModel::changed);
    await(s.model->load());
    QVERIFY(s.planner->asked.isEmpty());
    // With no agent to ask, load() leaves no trace: the generation stays at its start and no
    // changed signal goes out.
    QCOMPARE(s.model->generation(), 0);
    QCOMPARE(changes.size(), 0);
}

void CalendarLoadTest::theFilterNarrowsTheDaysWithoutLoading()
{
    Setup s({plannerAgent("a1"), plannerAgent("a2")});
    await(s.model->load());
    const QDate day(2025, 3, 4);
    QCOMPARE(s.model->on(day).size(), 2);
    // Remembered so that the last line can show that neither the filter nor reading days moved the
    // generation on.
    const int generation = s.model->generation();
    s.model->setFilter(QStringLiteral("a2"));
    QCOMPARE(s.model->on(day).size(), 1);
    QCOMPARE(s.model->on(day).first().agentId, QStringLiteral("a2"));
    QVERIFY(!s.model->shown(QStringLiteral("a1")));
    // Both events start and end on 4 March, so the next day is empty for the filtered agent too.
    QVERIFY(s.model->on(day.addDays(1)).isEmpty());
    QCOMPARE(s.model->generation(), generation);
}

HALVO_TEST(CalendarLoadTest)
#include "CalendarLoadTest.moc"
