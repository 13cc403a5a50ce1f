// An agent's settings from its chat on the desktop, through the real root
// view against the fake service, clicks and keys only: personality, a tool,
// a recurring task made and ended, pause, and the agent deleted.
#include "agent_settings/AgentSettingsTestSupport.h"
#include "design/Switch.h"
#include "support/RootRoad.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;
using Request = FakeAgentService::Request;

// A single slot runs the whole visit in one session, because each step starts from what the step
// before it left behind. The order matters: the pause must come after the rename for the last
// request to show both, and the deletion ends the run.
class AgentSettingsRoadTest : public QObject {
    Q_OBJECT
private slots:
    void fromTheChatToDeletion()
    {
        RootRoad road;
        // What the service keeps of the agent's settings.
        QJsonArray schedules;
        // Both locals are captured by reference in the handlers below, so a GET answers with what
        // an earlier POST or DELETE stored. They have to outlive every request the slot causes.
        bool mailAllowed = true;
        // Sends the agent back exactly as it arrived, so a rename and a pause both come back
        // confirmed.
        road.service.on("PATCH", "/v1/agents/a1", [](const Request &r) { return Reply::json(200, r.json()); });
        road.service.on("GET", "/v1/agents/a1/permissions", [&](const Request &) {
            return Reply::json(200, permissionList({{"web.search", true}, {"mail.send", mailAllowed}}));
        });
        road.service.on("POST", "/v1/agents/a1/permissions", [&](const Request &r) {
            mailAllowed = r.json()["allowed"].toBool();
            return Reply::json(200, r.json());
        });
        road.service.on("GET", "/v1/agents/a1/schedules",
                        [&](const Request &) { return Reply::json(200, QJsonObject{{"schedules", schedules}}); });
        road.service.on("POST", "/v1/agents/a1/schedules", [&](const Request &r) {
            // The id is fixed at "s1", which is why the stop button and the DELETE route below can
            // name it in advance. The interval is always answered as 1440 minutes, one day,
            // whatever was posted.
            const QJsonObject schedule{{"id", "s1"}, {"prompt", r.json()["prompt"]}, {"everyMinutes", 1440}};
            schedules.append(schedule);
            return Reply::json(201, schedule);
        });
        road.service.on("DELETE", "/v1/agents/a1/schedules/s1", [&](const Request &) {
            schedules = {};
            return Reply::json(200, QJsonObject{{"ok", true}});
        });
        road.service.on("DELETE", "/v1/agents/a1", Reply::json(200, QJsonObject{{"ok", true}}));

        Workspace::Data data;
        // The second agent remains after the deletion, so the chat list still has a row to wait
        // for at the end.
        data.agents = {settingsAgent(), makeAgent("b2", "c2")};
        QVERIFY(road.start(std::move(data), {1300, 860}));
        QVERIFY(road.at("/chats"));

        QVERIFY(road.openChat("a1"));
        QVERIFY(road.click("chat-panel-settings"));
        QVERIFY(QTest::qWaitFor([&] { return road.find("agent-settings-panel") != nullptr; }));

        // Personality
        auto *name = static_cast<QLineEdit *>(road.find("settings-name"));
        QVERIFY(name);
        name->selectAll();
        QTest::keyClicks(name, "Bea");
        QVERIFY(road.click("settings-save"));
        QVERIFY(QTest::qWaitFor([&] { return road.saved().agent("a1")->name() == QLatin1String("Bea"); }));

        // A tool off
        QVERIFY(road.click("settings-tab-Fähigkeiten"));
        QVERIFY(road.click("ability-switch-mail.send"));
        // mailAllowed turns false when the request reaches the service, which is before the app
        // has handled the answer. Waiting for the enabled switch as well makes the next check read
        // the confirmed position, not the early one.
        QVERIFY(QTest::qWaitFor([&] { return !mailAllowed && road.find("ability-switch-mail.send")->isEnabled(); }));
        QVERIFY(!static_cast<Switch *>(road.find("ability-switch-mail.send"))->isChecked());

        // A recurring task, made and ended
        QVERIFY(road.click("settings-tab-Aufgaben"));
        auto *plan = static_cast<QPlainTextEdit *>(road.find("plan-task"));
        QVERIFY(plan);
        plan->setFocus();
        QTest::keyClicks(plan, "Send me the news");
        QVERIFY(road.click("add-plan"));
        QVERIFY(road.click("stop-plan-s1"));
        QVERIFY(road.click("dialog-confirm"));
        // The DELETE handler emptied the schedules, so the tab has to fall back to its empty
        // state.
        QVERIFY(QTest::qWaitFor([&] { return road.find("plans-empty") != nullptr; }));

        // Pause, then delete
        QVERIFY(road.click("settings-tab-Mehr"));
        QVERIFY(road.click("settings-pause"));
        QVERIFY(QTest::qWaitFor([&] { return road.saved().agent("a1")->status() == AgentStatus::paused; }));
        QVERIFY(road.click("settings-delete"));
        QVERIFY(road.click("dialog-confirm"));
        QVERIFY(road.at("/chats"));
        // Waits for the row of "b2" first: a list that isn't built yet has no row for "a1" either,
        // and the next check would pass for nothing.
        QVERIFY(QTest::qWaitFor([&] { return road.chatRow("b2") != nullptr; }));
        QVERIFY(!road.chatRow("a1"));
        QVERIFY(!road.saved().agent("a1"));

        // Each change reached the service once.
        QCOMPARE(road.service.requestsTo("PATCH", "/v1/agents/a1").size(), 2);
        QCOMPARE(road.service.requestsTo("POST", "/v1/agents/a1/permissions").size(), 1);
        QCOMPARE(road.service.requestsTo("POST", "/v1/agents/a1/schedules").size(), 1);
        QCOMPARE(road.service.requestsTo("DELETE", "/v1/agents/a1/schedules/s1").size(), 1);
        QCOMPARE(road.service.requestsTo("DELETE", "/v1/agents/a1").size(), 1);
        // Two PATCH requests were sent, the rename and then the pause. The last one must carry
        // both "Bea" and "paused", which shows that pausing worked on the renamed agent and did
        // not send the old name back.
        const QJsonObject paused = road.service.requestsTo("PATCH", "/v1/agents/a1").last().json().toObject();
        QCOMPARE(paused["name"].toString(), QStringLiteral("Bea"));
        QCOMPARE(paused["status"].toString(), QStringLiteral("paused"));
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
HALVO_TEST(AgentSettingsRoadTest)
#include "AgentSettingsRoadTest.moc"
