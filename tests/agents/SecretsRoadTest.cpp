// An agent's secrets from its chat on the desktop, through the real root view
// against the fake service, clicks and keys only: a key stored and revoked, a
// mailbox connected and disconnected, and Google connected in the browser.
#include "agent_settings/AgentSettingsTestSupport.h"
#include "agents/SecretsTestSupport.h"
#include "app/HalvoApp.h"
#include "app/Router.h"
#include "application/Providers.h"
#include "design/MessageBar.h"
#include "design/ThemedLabel.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/QuietWhatsNew.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;
using Request = FakeAgentService::Request;

class SecretsRoadTest : public QObject {
    Q_OBJECT
private slots:
    void init() { quietWhatsNew(); }
    void cleanup() { restoreWhatsNew(); }

    void keyMailboxAndGoogleFromTheChat()
    {
        const LanguageScope english("en");
        ControllerFixture f;
        FakeBrowser browser;
        FakeCredentials service;
        service.serve(f.service);
        f.service.on("GET", "/v1/agents/a1/tool-groups", Reply::json(200, QJsonDocument::fromJson(R"({"groups": [
            {"id": "mail.send", "label": "Send e-mail", "keywords": ["mail"], "status": "DISCONNECTED",
             "fix": "Connect mailbox"}]})").object()));
        f.service.on("GET", "/v1/agents/a1/permissions", Reply::json(200, permissionList({{"mail.send", true},
                                                                                        {"google.calendar.read", true}})));
        f.service.on("POST", "/v1/agents/a1/credentials/google/start",
                     Reply::json(200, QJsonObject{{"url", "https://accounts.google.com/o/oauth2/auth?state=s1"}}));

        Workspace::Data data;
        data.hasSeenWelcome = true;
        data.aiConsent = true;
        data.onboardingCompleted = true;
        data.agents = {settingsAgent()};
        f.store(f.signedIn(std::move(data)));
        ProviderScope scope(f.dependencies());
        HalvoApp app(scope, f.clock);
        app.setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
        app.setSystemDark([] { return false; });
        app.resize(1400, 860);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(QTest::qWaitFor([&] { return app.gate() == HalvoApp::Gate::loaded; }));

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
        const auto type = [&](const QString &name, const QString &text) {
            QWidget *field = nullptr;
            if (!QTest::qWaitFor([&] { return (field = find(name)) != nullptr; }))
                return false;
            field->setFocus();
            QTest::keyClicks(field, text);
            return true;
        };
        const auto shown = [&](const QString &name) {
            QStringList texts;
            for (ThemedLabel *label : app.findChildren<ThemedLabel *>(name))
                if (label->isVisibleTo(&app))
                    texts << label->text();
            return texts;
        };
        const auto bar = [&] { return MessageBarHost::of(&app)->currentText(); };
        const auto chatRow = [&app](const QString &id) {
            for (QWidget *widget : app.findChildren<QWidget *>())
                if (widget->property("chatId").toString() == id && widget->isVisibleTo(&app))
                    return widget;
            return static_cast<QWidget *>(nullptr);
        };

        QVERIFY(QTest::qWaitFor([&] { return chatRow("a1") != nullptr; }));
        QTest::mouseClick(chatRow("a1"), Qt::LeftButton, {}, chatRow("a1")->rect().center());
        QVERIFY(QTest::qWaitFor([&] { return app.router()->currentLocation() == QLatin1String("/chats/chat/a1"); }));

        // The mail tool is not ready: its fix opens the agent's credentials.
        QVERIFY(click("tools-menu"));
        QVERIFY(click("tool-pill-mail.send"));
        QVERIFY(QTest::qWaitFor([&] { return find("credentials-empty") != nullptr; }));

        // A key stored, then revoked.
        QVERIFY(click("credentials-add"));
        QVERIFY(type("credential-key", "gitlab_token"));
        QVERIFY(type("credential-secret", "glpat-123"));
        QVERIFY(click("credential-save"));
        QVERIFY(QTest::qWaitFor([&] { return shown("credential-line") == QStringList{"GITLAB_TOKEN · API-Token · Hinterlegt"}; }));
        QVERIFY(click("credential-revoke"));
        QVERIFY(click("dialog-confirm"));
        QVERIFY(QTest::qWaitFor([&] { return shown("credential-line") == QStringList{"GITLAB_TOKEN · API-Token · Widerrufen"}; }));
        QVERIFY(!find("credential-revoke"));

        // A mailbox connected from the same sheet.
        QVERIFY(click("connect-mailbox"));
        QVERIFY(type("mailbox-host", "smtp.example.com"));
        QVERIFY(type("mailbox-user", "ada@example.com"));
        QVERIFY(type("mailbox-password", "demo"));
        QVERIFY(click("mailbox-save"));
        QVERIFY(QTest::qWaitFor([&] { return bar() == QLatin1String("Mailbox connected."); }));
        QVERIFY(QTest::qWaitFor([&] { return shown("credential-title").size() == 4; }));
        QVERIFY(click("credentials-close"));
        QVERIFY(QTest::qWaitFor([&] { return !find("credentials"); }));

        // ... and disconnected from its page in the agent's settings.
        QVERIFY(click("chat-panel-settings"));
        QVERIFY(click("settings-tab-Fähigkeiten"));
        QVERIFY(click("settings-mailbox"));
        QVERIFY(QTest::qWaitFor([&] { return shown("mailbox-status-title") == QStringList{"Connected"}; }));
        QCOMPARE(shown("mailbox-status-account"), QStringList{"ada@example.com"});
        QVERIFY(click("mailbox-disconnect"));
        QVERIFY(click("mailbox-disconnect-confirm"));
        QVERIFY(QTest::qWaitFor([&] { return shown("mailbox-status-title") == QStringList{"Not connected"}; }));
        QVERIFY(click("mailbox-page-back"));
        QVERIFY(QTest::qWaitFor([&] { return !find("mailbox-page"); }));

        // Google: the sign-in opens in the browser; the view waits, and looks
        // again when the app comes back to the front.
        QVERIFY(click("settings-tab-Google"));
        QVERIFY(click("google-start"));
        QVERIFY(QTest::qWaitFor([&] { return find("google-refresh") != nullptr; }));
        QCOMPARE(browser.opened, QStringList{"https://accounts.google.com/o/oauth2/auth?state=s1"});
        QVERIFY(!find("google-connected"));
        service.byAgent["a1"] << FakeCredentials::entry("g1", "google.calendar", "ada@gmail.com");
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(QTest::qWaitFor([&] { return find("google-connected") != nullptr; }));
        QStringList connected;
        for (ThemedLabel *label : find("google-connected")->findChildren<ThemedLabel *>())
            connected << label->text();
        QVERIFY2(connected.contains("Connected"), qPrintable(connected.join(" | ")));
        QVERIFY(!find("google-refresh"));
        QVERIFY(find("google-disconnect"));

        // Each step reached the service once.
        QCOMPARE(f.service.requestsTo("POST", "^/v1/agents/a1/credentials$").size(), 1);
        QCOMPARE(f.service.requestsTo("DELETE", "^/v1/agents/a1/credentials/k1$").size(), 1);
        QCOMPARE(f.service.requestsTo("POST", "/v1/agents/a1/credentials/mailbox").size(), 1);
        QCOMPARE(f.service.requestsTo("DELETE", "/v1/agents/a1/credentials/mailbox").size(), 1);
        QCOMPARE(f.service.requestsTo("POST", "/v1/agents/a1/credentials/google/start").size(), 1);
        QCOMPARE(f.service.requestsTo("POST", "^/v1/agents/a1/credentials$").first().json()["secret"].toString(),
                 QStringLiteral("glpat-123"));
    }
};

HALVO_TEST(SecretsRoadTest)
#include "SecretsRoadTest.moc"
