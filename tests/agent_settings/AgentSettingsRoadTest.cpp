// An agent's settings from its chat on the desktop, through the real root
// view against the fake service, clicks and keys only: personality, a tool,
// a recurring task made and ended, pause, and the agent deleted.
#include "agent_settings/AgentSettingsTestSupport.h"
#include "app/HalvoApp.h"
#include "app/Router.h"
#include "application/Providers.h"
#include "design/Switch.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/QuietWhatsNew.h"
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

class AgentSettingsRoadTest : public QObject {
    Q_OBJECT
private slots:
    void init() { quietWhatsNew(); }
    void cleanup() { restoreWhatsNew(); }

    void fromTheChatToDeletion()
    {
        const LanguageScope english("en");
        ControllerFixture f;
        // What the service keeps of the agent's settings.
        QJsonArray schedules;
        bool mailAllowed = true;
        f.service.on("PATCH", "/v1/agents/a1", [](const Request &r) { return Reply::json(200, r.json()); });
        f.service.on("GET", "/v1/agents/a1/permissions", [&](const Request &) {
            return Reply::json(200, permissionList({{"web.search", true}, {"mail.send", mailAllowed}}));
        });
        f.service.on("POST", "/v1/agents/a1/permissions", [&](const Request &r) {
            mailAllowed = r.json()["allowed"].toBool();
            return Reply::json(200, r.json());
        });
        f.service.on("GET", "/v1/agents/a1/schedules",
                     [&](const Request &) { return Reply::json(200, QJsonObject{{"schedules", schedules}}); });
        f.service.on("POST", "/v1/agents/a1/schedules", [&](const Request &r) {
            const QJsonObject schedule{{"id", "s1"}, {"prompt", r.json()["prompt"]}, {"everyMinutes", 1440}};
            schedules.append(schedule);
            return Reply::json(201, schedule);
        });
        f.service.on("DELETE", "/v1/agents/a1/schedules/s1", [&](const Request &) {
            schedules = {};
            return Reply::json(200, QJsonObject{{"ok", true}});
        });
        f.service.on("DELETE", "/v1/agents/a1", Reply::json(200, QJsonObject{{"ok", true}}));

        Workspace::Data data;
        data.hasSeenWelcome = true;
        data.aiConsent = true;
        data.onboardingCompleted = true;
        data.agents = {settingsAgent(), makeAgent("b2", "c2")};
        f.store(f.signedIn(std::move(data)));
        ProviderScope scope(f.dependencies());
        HalvoApp app(scope, f.clock);
        app.setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
        app.setSystemDark([] { return false; });
        app.resize(1300, 860);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(QTest::qWaitFor([&] { return app.gate() == HalvoApp::Gate::loaded; }));
        QVERIFY(QTest::qWaitFor([&] { return app.router()->currentLocation() == QLatin1String("/chats"); }));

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
                    widget = find(name);
                    return widget && widget->isVisible() && widget->isEnabled() && !widget->rect().isEmpty();
                }))
                return false;
            QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
            return true;
        };
        const auto chatRow = [&app](const QString &id) {
            for (QWidget *widget : app.findChildren<QWidget *>())
                if (widget->property("chatId").toString() == id && widget->isVisibleTo(&app))
                    return widget;
            return static_cast<QWidget *>(nullptr);
        };

        QVERIFY(QTest::qWaitFor([&] { return chatRow("a1") != nullptr; }));
        QTest::mouseClick(chatRow("a1"), Qt::LeftButton, {}, chatRow("a1")->rect().center());
        QVERIFY(QTest::qWaitFor([&] { return app.router()->currentLocation() == QLatin1String("/chats/chat/a1"); }));
        QVERIFY(click("chat-panel-settings"));
        QVERIFY(QTest::qWaitFor([&] { return find("agent-settings-panel") != nullptr; }));

        // Personality
        auto *name = static_cast<QLineEdit *>(find("settings-name"));
        QVERIFY(name);
        name->selectAll();
        QTest::keyClicks(name, "Bea");
        QVERIFY(click("settings-save"));
        QVERIFY(QTest::qWaitFor([&] { return f.saved().agent("a1")->name() == QLatin1String("Bea"); }));

        // A tool off
        QVERIFY(click("settings-tab-Fähigkeiten"));
        QVERIFY(click("ability-switch-mail.send"));
        QVERIFY(QTest::qWaitFor([&] { return !mailAllowed && find("ability-switch-mail.send")->isEnabled(); }));
        QVERIFY(!static_cast<Switch *>(find("ability-switch-mail.send"))->isChecked());

        // A recurring task, made and ended
        QVERIFY(click("settings-tab-Aufgaben"));
        auto *plan = static_cast<QPlainTextEdit *>(find("plan-task"));
        QVERIFY(plan);
        plan->setFocus();
        QTest::keyClicks(plan, "Send me the news");
        QVERIFY(click("add-plan"));
        QVERIFY(click("stop-plan-s1"));
        QVERIFY(click("dialog-confirm"));
        QVERIFY(QTest::qWaitFor([&] { return find("plans-empty") != nullptr; }));

        // Pause, then delete
        QVERIFY(click("settings-tab-Mehr"));
        QVERIFY(click("settings-pause"));
        QVERIFY(QTest::qWaitFor([&] { return f.saved().agent("a1")->status() == AgentStatus::paused; }));
        QVERIFY(click("settings-delete"));
        QVERIFY(click("dialog-confirm"));
        QVERIFY(QTest::qWaitFor([&] { return app.router()->currentLocation() == QLatin1String("/chats"); }));
        QVERIFY(QTest::qWaitFor([&] { return chatRow("b2") != nullptr; }));
        QVERIFY(!chatRow("a1"));
        QVERIFY(!f.saved().agent("a1"));

        // Each change reached the service once.
        QCOMPARE(f.service.requestsTo("PATCH", "/v1/agents/a1").size(), 2);
        QCOMPARE(f.service.requestsTo("POST", "/v1/agents/a1/permissions").size(), 1);
        QCOMPARE(f.service.requestsTo("POST", "/v1/agents/a1/schedules").size(), 1);
        QCOMPARE(f.service.requestsTo("DELETE", "/v1/agents/a1/schedules/s1").size(), 1);
        QCOMPARE(f.service.requestsTo("DELETE", "/v1/agents/a1").size(), 1);
        const QJsonObject paused = f.service.requestsTo("PATCH", "/v1/agents/a1").last().json().toObject();
        QCOMPARE(paused["name"].toString(), QStringLiteral("Bea"));
        QCOMPARE(paused["status"].toString(), QStringLiteral("paused"));
    }
};

HALVO_TEST(AgentSettingsRoadTest)
#include "AgentSettingsRoadTest.moc"
