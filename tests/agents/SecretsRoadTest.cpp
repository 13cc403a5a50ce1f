// An agent's secrets from its chat on the desktop, through the real root view
// against the fake service, clicks and keys only: a key stored and revoked, a
// mailbox connected and disconnected, and Google connected in the browser.
#include "agent_settings/AgentSettingsTestSupport.h"
#include "agents/SecretsTestSupport.h"
#include "design/ThemedLabel.h"
#include "support/RootRoad.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;
using Request = FakeAgentService::Request;

// Drives one long user journey through the real root view and checks it from both ends: the labels
// a user would see, and the requests the fake service recorded. The fakes are set up before the
// view starts, then clicks and typed text move through key, mailbox and Google in turn. The state
// is shared throughout, so each stage builds on what the one before left on screen and in the fake
// credentials, and the request counts at the end cover the whole journey.
class SecretsRoadTest : public QObject {
    Q_OBJECT
private slots:
    // QVERIFY and QCOMPARE return from this slot on failure, so a broken step ends the journey
    // there and later stages do not run.
    void keyMailboxAndGoogleFromTheChat()
    {
        RootRoad road;
        FakeBrowser browser;
        FakeCredentials service;
        service.serve(road.service);
        // The disconnected status and its fix give the chat a tool pill to click, which is the way
        // into the credentials below.
        road.service.on("GET", "/v1/agents/a1/tool-groups", Reply::json(200, QJsonDocument::fromJson(R"({"groups": [
            {"id": "mail.send", "label": "Send e-mail", "keywords": ["mail"], "status": "DISCONNECTED",
             "fix": "Connect mailbox"}]})").object()));
        road.service.on("GET", "/v1/agents/a1/permissions",
                        Reply::json(200, permissionList({{"mail.send", true}, {"google.calendar.read", true}})));
        // The same address is compared with what the browser was given further down, so both must
        // change together.
        road.service.on("POST", "/v1/agents/a1/credentials/google/start",
                        Reply::json(200, QJsonObject{{"url", "https://accounts.google.com/o/oauth2/auth?state=s1"}}));

        Workspace::Data data;
        data.agents = {settingsAgent()};
        QVERIFY(road.start(std::move(data)));

        // Returns the texts of all labels with this name that are not hidden within the app.
        // Comparing the whole list therefore checks the number of labels as well as their wording,
        // and no match gives an empty list. It searches afresh on each call, so it can be polled
        // inside qWaitFor.
        const auto shown = [&](const QString &name) {
            QStringList texts;
            for (ThemedLabel *label : road.app().findChildren<ThemedLabel *>(name))
                if (label->isVisibleTo(&road.app()))
                    texts << label->text();
            return texts;
        };

        QVERIFY(road.openChat("a1"));

        // The mail tool is not ready: its fix opens the agent's credentials.
        QVERIFY(road.click("tools-menu"));
        QVERIFY(road.click("tool-pill-mail.send"));
        // qWaitFor keeps the event loop running while it polls; a plain check straight after the
        // click could run before the view has caught up.
        QVERIFY(QTest::qWaitFor([&] { return road.find("credentials-empty") != nullptr; }));

        // A key stored, then revoked.
        QVERIFY(road.click("credentials-add"));
        QVERIFY(road.type("credential-key", "gitlab_token"));
        QVERIFY(road.type("credential-secret", "glpat-123"));
        QVERIFY(road.click("credential-save"));
        // The name was typed as gitlab_token but is expected in capitals.
        QVERIFY(QTest::qWaitFor([&] { return shown("credential-line") == QStringList{"GITLAB_TOKEN · API-Token · Hinterlegt"}; }));
        QVERIFY(road.click("credential-revoke"));
        QVERIFY(road.click("dialog-confirm"));
        // Revoking keeps the line and changes its state; the button to revoke it must then be
        // gone.
        QVERIFY(QTest::qWaitFor([&] { return shown("credential-line") == QStringList{"GITLAB_TOKEN · API-Token · Widerrufen"}; }));
        QVERIFY(!road.find("credential-revoke"));

        // A mailbox connected from the same sheet.
        QVERIFY(road.click("connect-mailbox"));
        QVERIFY(road.type("mailbox-host", "smtp.example.com"));
        QVERIFY(road.type("mailbox-user", "ada@example.com"));
        QVERIFY(road.type("mailbox-password", "demo"));
        QVERIFY(road.click("mailbox-save"));
        QVERIFY(QTest::qWaitFor([&] { return road.bar() == QLatin1String("Mailbox connected."); }));
        QVERIFY(QTest::qWaitFor([&] { return shown("credential-title").size() == 4; }));
        QVERIFY(road.click("credentials-close"));
        // The next click is on the chat panel, so the sheet has to be gone first.
        QVERIFY(QTest::qWaitFor([&] { return !road.find("credentials"); }));

        // ... and disconnected from its page in the agent's settings.
        QVERIFY(road.click("chat-panel-settings"));
        QVERIFY(road.click("settings-tab-Fähigkeiten"));
        QVERIFY(road.click("settings-mailbox"));
        QVERIFY(QTest::qWaitFor([&] { return shown("mailbox-status-title") == QStringList{"Connected"}; }));
        // No wait is needed here, as the title above has already shown the connected state.
        QCOMPARE(shown("mailbox-status-account"), QStringList{"ada@example.com"});
        QVERIFY(road.click("mailbox-disconnect"));
        QVERIFY(road.click("mailbox-disconnect-confirm"));
        QVERIFY(QTest::qWaitFor([&] { return shown("mailbox-status-title") == QStringList{"Not connected"}; }));
        QVERIFY(road.click("mailbox-page-back"));
        QVERIFY(QTest::qWaitFor([&] { return !road.find("mailbox-page"); }));

        // Google: the sign-in opens in the browser; the view waits, and looks
        // again when the app comes back to the front.
        QVERIFY(road.click("settings-tab-Google"));
        QVERIFY(road.click("google-start"));
        QVERIFY(QTest::qWaitFor([&] { return road.find("google-refresh") != nullptr; }));
        QCOMPARE(browser.opened, QStringList{"https://accounts.google.com/o/oauth2/auth?state=s1"});
        QVERIFY(!road.find("google-connected"));
        // Stands in for the user finishing the sign-in: the entry goes straight into the fake's
        // list for a1, without a request from the app.
        service.byAgent["a1"] << FakeCredentials::entry("g1", "google.calendar", "ada@gmail.com");
        // Only the signal is emitted, going inactive and then active as when a user visits the
        // browser and returns. QGuiApplication::applicationState() itself does not change, so code
        // that reads it instead of the signal's argument would not notice.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(QTest::qWaitFor([&] { return road.find("google-connected") != nullptr; }));
        QStringList connected;
        // Gathers every label inside the connected block, so the check needs just one of them to
        // read Connected and a failure prints them all.
        for (ThemedLabel *label : road.find("google-connected")->findChildren<ThemedLabel *>())
            connected << label->text();
        QVERIFY2(connected.contains("Connected"), qPrintable(connected.join(" | ")));
        QVERIFY(!road.find("google-refresh"));
        QVERIFY(road.find("google-disconnect"));

        // Each step reached the service once.
        QCOMPARE(road.service.requestsTo("POST", "^/v1/agents/a1/credentials$").size(), 1);
        // The anchors matter for the bare credentials path: without the closing $, the pattern
        // would also match the mailbox and google/start requests beneath it.
        QCOMPARE(road.service.requestsTo("DELETE", "^/v1/agents/a1/credentials/k1$").size(), 1);
        QCOMPARE(road.service.requestsTo("POST", "/v1/agents/a1/credentials/mailbox").size(), 1);
        QCOMPARE(road.service.requestsTo("DELETE", "/v1/agents/a1/credentials/mailbox").size(), 1);
        QCOMPARE(road.service.requestsTo("POST", "/v1/agents/a1/credentials/google/start").size(), 1);
        // Calling first() is fine because the count of one was checked above.
        QCOMPARE(road.service.requestsTo("POST", "^/v1/agents/a1/credentials$").first().json()["secret"].toString(),
                 QStringLiteral("glpat-123"));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
HALVO_TEST(SecretsRoadTest)
#include "SecretsRoadTest.moc"
