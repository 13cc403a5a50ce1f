// A task through the real root view against the fake service, clicks and keys
// only: created with a prepared title, moved on in its sheet, ticked off and
// deleted. The service's id holds a space, and reaches it in one segment.
#include "features/tasks/TaskList.h"
#include "support/RootRoad.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;
using Request = FakeAgentService::Request;

class TasksRoadTest : public QObject {
    Q_OBJECT
private slots:
    void createMoveTickAndDelete()
    {
        RootRoad road;
        road.service.on("GET", "/v1/agents/[^/]+/schedules",
                        Reply::json(200, QJsonObject{{"schedules", QJsonArray()}}));
        road.service.on("GET", "/v1/device-requests", Reply::json(200, QJsonObject{{"requests", QJsonArray()}}));
        road.service.on("POST", "/v1/prompts/prepare",
                        Reply::json(200, QJsonObject{{"text", "Buy oat milk for the office"}}));
        road.service.on("POST", "/v1/tasks", [](const Request &request) {
            QJsonObject stored = request.json().toObject();
            stored.insert("id", "task 9");
            stored.insert("status", "planned");
            return Reply::json(201, stored);
        });
        road.service.on("PATCH", "/v1/tasks/[^/]+", Reply::json(200, QJsonObject{}));
        road.service.on("DELETE", "/v1/tasks/[^/]+", Reply::json(200, QJsonObject{{"ok", true}}));

        Workspace::Data data;
        data.agents = {makeAgent("a1", "c1")};
        QVERIFY(road.start(std::move(data)));
        road.router().go(QStringLiteral("/tasks"));

        // The tasks as the app saved them.
        const auto stored = [&] { return road.saved().tasks(); };
        const auto sent = [&](const char *method) { return road.service.requestsTo(method, "/v1/tasks/.+"); };

        // Created: a few words, prepared by the service, accepted and saved.
        QVERIFY(road.click("tasks-add"));
        QVERIFY(QTest::qWaitFor([&] { return road.find("task-title") != nullptr; }));
        road.find("task-title")->setFocus();
        QTest::keyClicks(road.find("task-title"), QStringLiteral("oat milk"));
        QVERIFY(road.click("prepare-prompt"));
        QVERIFY(road.click("prepared-prompt-accept"));
        QVERIFY(QTest::qWaitFor([&] {
            auto *title = qobject_cast<QLineEdit *>(road.find("task-title"));
            return title && title->text() == QLatin1String("Buy oat milk for the office");
        }));
        QVERIFY(road.click("task-save"));
        QVERIFY(QTest::qWaitFor([&] { return road.find("task-task 9") != nullptr; }));
        QVERIFY(!road.find("task-form"));
        QCOMPARE(road.service.requestsTo("POST", "/v1/tasks").size(), 1);
        QCOMPARE(road.service.requestsTo("POST", "/v1/tasks").first().json().toObject(),
                 (QJsonObject{{"agentId", "a1"}, {"title", "Buy oat milk for the office"}, {"due", "Today"}}));

        // Moved on in its sheet, which closes once the service took it.
        QVERIFY(road.click("task-open-task 9"));
        QVERIFY(road.click("task-sheet-inProgress"));
        QVERIFY(QTest::qWaitFor([&] { return !road.find("task-sheet"); }));
        QCOMPARE(stored().first().status, TaskStatus::inProgress);

        // Ticked off from its row.
        QVERIFY(road.click("task-check-task 9"));
        QVERIFY(QTest::qWaitFor([&] { return stored().first().status == TaskStatus::done; }));
        QCOMPARE(sent("PATCH").size(), 2);
        for (const Request &request : sent("PATCH"))
            QCOMPARE(request.rawPath, QByteArray("/v1/tasks/task%209"));
        QCOMPARE(sent("PATCH").first().json().toObject(), (QJsonObject{{"status", "inProgress"}}));
        QCOMPARE(sent("PATCH").last().json().toObject(), (QJsonObject{{"status", "done"}}));

        // Deleted from its sheet: gone from the list, the page's empty view shows.
        QVERIFY(road.click("task-open-task 9"));
        QVERIFY(road.click("task-sheet-delete"));
        QVERIFY(QTest::qWaitFor([&] { return !road.find("task-task 9") && road.find("tasks-empty"); }));
        QCOMPARE(sent("DELETE").size(), 1);
        QCOMPARE(sent("DELETE").first().rawPath, QByteArray("/v1/tasks/task%209"));
        QVERIFY(stored().isEmpty());
        QCOMPARE(road.bar(), QString());
    }
};

HALVO_TEST(TasksRoadTest)
#include "TasksRoadTest.moc"
