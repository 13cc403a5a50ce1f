// A task through the real root view against the fake service, clicks and keys
// only: created with a prepared title, moved on in its sheet, ticked off and
// deleted. The service's id holds a space, and reaches it in one segment.
#include "app/HalvoApp.h"
#include "app/Router.h"
#include "application/Providers.h"
#include "design/MessageBar.h"
#include "features/tasks/TaskList.h"
#include "support/QuietWhatsNew.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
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
    void init() { quietWhatsNew(); }
    void cleanup() { restoreWhatsNew(); }

    void createMoveTickAndDelete()
    {
        const LanguageScope english("en");
        ControllerFixture f;
        f.service.on("GET", "/v1/agents/[^/]+/schedules", Reply::json(200, QJsonObject{{"schedules", QJsonArray()}}));
        f.service.on("GET", "/v1/device-requests", Reply::json(200, QJsonObject{{"requests", QJsonArray()}}));
        f.service.on("POST", "/v1/prompts/prepare", Reply::json(200, QJsonObject{{"text", "Buy oat milk for the office"}}));
        f.service.on("POST", "/v1/tasks", [](const Request &request) {
            QJsonObject stored = request.json().toObject();
            stored.insert("id", "task 9");
            stored.insert("status", "planned");
            return Reply::json(201, stored);
        });
        f.service.on("PATCH", "/v1/tasks/[^/]+", Reply::json(200, QJsonObject{}));
        f.service.on("DELETE", "/v1/tasks/[^/]+", Reply::json(200, QJsonObject{{"ok", true}}));

        Workspace::Data data;
        data.hasSeenWelcome = true;
        data.aiConsent = true;
        data.onboardingCompleted = true;
        data.agents = {makeAgent("a1", "c1")};
        f.store(f.signedIn(std::move(data)));
        ProviderScope scope(f.dependencies());
        HalvoApp app(scope, f.clock);
        app.setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
        app.setSystemDark([] { return false; });
        app.resize(1400, 860);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(QTest::qWaitFor([&] { return app.gate() == HalvoApp::Gate::loaded; }));
        app.router()->go(QStringLiteral("/tasks"));

        const auto find = [&app](const QString &name) -> QWidget * {
            for (QWidget *widget : app.findChildren<QWidget *>(name))
                if (widget->isVisibleTo(&app))
                    return widget;
            return nullptr;
        };
        // Clicks where the widget is drawn, once it is laid out and enabled.
        const auto click = [&](const QString &name) {
            QWidget *widget = nullptr;
            if (!QTest::qWaitFor([&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    widget = find(name);
                    return widget && widget->isVisible() && widget->isEnabled() && !widget->rect().isEmpty();
                }))
                return false;
            QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
            return true;
        };
        // The tasks as the app saved them.
        const auto stored = [&] { return f.saved().tasks(); };
        const auto sent = [&](const char *method) { return f.service.requestsTo(method, "/v1/tasks/.+"); };

        // Created: a few words, prepared by the service, accepted and saved.
        QVERIFY(click("tasks-add"));
        QVERIFY(QTest::qWaitFor([&] { return find("task-title") != nullptr; }));
        find("task-title")->setFocus();
        QTest::keyClicks(find("task-title"), QStringLiteral("oat milk"));
        QVERIFY(click("prepare-prompt"));
        QVERIFY(click("prepared-prompt-accept"));
        QVERIFY(QTest::qWaitFor([&] {
            auto *title = qobject_cast<QLineEdit *>(find("task-title"));
            return title && title->text() == QLatin1String("Buy oat milk for the office");
        }));
        QVERIFY(click("task-save"));
        QVERIFY(QTest::qWaitFor([&] { return find("task-task 9") != nullptr; }));
        QVERIFY(!find("task-form"));
        QCOMPARE(f.service.requestsTo("POST", "/v1/tasks").size(), 1);
        QCOMPARE(f.service.requestsTo("POST", "/v1/tasks").first().json().toObject(),
                 (QJsonObject{{"agentId", "a1"}, {"title", "Buy oat milk for the office"}, {"due", "Today"}}));

        // Moved on in its sheet, which closes once the service took it.
        QVERIFY(click("task-open-task 9"));
        QVERIFY(click("task-sheet-inProgress"));
        QVERIFY(QTest::qWaitFor([&] { return !find("task-sheet"); }));
        QCOMPARE(stored().first().status, TaskStatus::inProgress);

        // Ticked off from its row.
        QVERIFY(click("task-check-task 9"));
        QVERIFY(QTest::qWaitFor([&] { return stored().first().status == TaskStatus::done; }));
        QCOMPARE(sent("PATCH").size(), 2);
        for (const Request &request : sent("PATCH"))
            QCOMPARE(request.rawPath, QByteArray("/v1/tasks/task%209"));
        QCOMPARE(sent("PATCH").first().json().toObject(), (QJsonObject{{"status", "inProgress"}}));
        QCOMPARE(sent("PATCH").last().json().toObject(), (QJsonObject{{"status", "done"}}));

        // Deleted from its sheet: gone from the list, the page's empty view shows.
        QVERIFY(click("task-open-task 9"));
        QVERIFY(click("task-sheet-delete"));
        QVERIFY(QTest::qWaitFor([&] { return !find("task-task 9") && find("tasks-empty"); }));
        QCOMPARE(sent("DELETE").size(), 1);
        QCOMPARE(sent("DELETE").first().rawPath, QByteArray("/v1/tasks/task%209"));
        QVERIFY(stored().isEmpty());
        QCOMPARE(MessageBarHost::of(&app)->currentText(), QString());
    }
};

HALVO_TEST(TasksRoadTest)
#include "TasksRoadTest.moc"
