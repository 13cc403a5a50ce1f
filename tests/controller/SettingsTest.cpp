/*
 * Runs the settings operations against a real controller whose service is a scripted fake, then
 * compares what was written to the saved workspace and, in several tests, what the controller
 * holds in memory. Each test prepares the stored workspace and the service answers first, because
 * build() already performs a first sync with them. Answers registered after build() affect only
 * the operation under test. Requests the fake recorded show what was sent, so tests that count
 * them must allow for traffic from that first sync.
 */
#include "support/ControllerFixture.h"
#include "application/SettingsOperations.h"
#include "support/TestRegistry.h"

#include "l10n/Language.h"

#include <QSignalSpy>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    // A size that is not offered falls back to 1.0 and is not rounded to the nearest offered one:
    // 1.1 lies closer to 1.125, yet 1.0 is stored.
    void chatTextScaleTakesOnlyTheOfferedSizes_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("stored");
        QTest::newRow("smallest") << 0.875 << 0.875;
        QTest::newRow("largest") << 1.125 << 1.125;
        QTest::newRow("between sizes") << 1.1 << 1.0;
        QTest::newRow("far too large") << 3.0 << 1.0;
    }
    void chatTextScaleTakesOnlyTheOfferedSizes()
    {
        QFETCH(double, asked);
        QFETCH(double, stored);
        ControllerFixture f;
        auto &controller = f.build();
        await(SettingsOperations::of(controller).setChatTextScale(asked));
        QCOMPARE(f.saved().chatTextScale(), stored);
        QCOMPARE(controller.value()->chatTextScale(), stored);
    }

    void profileNameIsTrimmedAndSentFirst_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces around") << "  Ada Lovelace \n"
                                       << "Ada Lovelace";
        // Trimming leaves nothing here, so the default name takes its place, and that default is
        // both sent to the service and saved.
        QTest::newRow("only spaces") << "   "
                                     << "Dein Profil";
    }
    void profileNameIsTrimmedAndSentFirst()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        ControllerFixture f;
        Workspace::Data data;
        data.profileName = "Old";
        f.store(f.signedIn(data));
        f.serveEmptyAccount();
        // Replaces the account answer with one that has no name, so the first sync leaves "Old" in
        // place until the operation runs.
        f.service.on("GET", "/v1/auth/me", Reply::json(200, QByteArray(R"({"id":"u1","email":"ada@example.com"})")));
        f.service.on("PATCH", "/v1/auth/me", Reply::json(200, QByteArray("{}")));
        auto &controller = f.build();

        await(SettingsOperations::of(controller).setProfileName(typed));
        // This account also has no language, which makes a sync send a PATCH of its own to the
        // same route. Only patches that carry a name are counted, otherwise the count of one would
        // depend on sync traffic.
        QList<FakeAgentService::Request> patches;
        for (const auto &request : f.service.requestsTo("PATCH", "/v1/auth/me")) {
            if (request.json().toObject().contains("name"))
                patches << request;
        }
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().json().toObject().value("name").toString(), name);
        QCOMPARE(f.saved().profileName(), name);
    }

    void profileNameFailureKeepsTheOldName_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: the service's failure carries none
        QTest::addColumn<ServiceConnection>("connection");
        // The 200 is never reached: without a token the operation fails before it sends anything,
        // which the request count at the end confirms.
        QTest::newRow("no token") << false << 200 << "Bitte erneut anmelden." << ServiceConnection::sessionExpired;
        QTest::newRow("service down") << true << 503 << "" << ServiceConnection::offline;
    }
    void profileNameFailureKeepsTheOldName()
    {
        QFETCH(bool, withToken);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(ServiceConnection, connection);
        ControllerFixture f;
        Workspace::Data data;
        data.profileName = "Old";
        data.agentServiceUrl = f.service.origin();
        if (withToken)
            data.apiToken = "tok-1";
        // Built by hand rather than with signedIn(), so that the row alone decides whether a token
        // exists.
        f.store(Workspace(data));
        f.service.on("PATCH", "/v1/auth/me", Reply::json(status, QByteArray("{}")));
        auto &controller = f.build();

        const auto failure = failureOf(SettingsOperations::of(controller).setProfileName("New"));
        // An empty message is a valid failure in the 503 row, so whether it failed at all is
        // checked before the text.
        QVERIFY(failure);
        QCOMPARE(*failure, message);
        QCOMPARE(f.connection.value(), connection);
        QCOMPARE(f.saved().profileName(), QStringLiteral("Old"));
        QCOMPARE(controller.value()->profileName(), QStringLiteral("Old"));
        QCOMPARE(f.service.requestsTo("PATCH", "/v1/auth/me").size(), withToken ? 1 : 0);
    }

    void languageSwitchesEvenWhenTheServiceFails()
    {
        ControllerFixture f;
        f.store(f.signedIn()); // follows the system, so the account keeps its own language
        f.serveEmptyAccount("xx");
        auto &controller = f.build();
        QCOMPARE(f.connection.value(), ServiceConnection::connected);
        f.service.on("PATCH", "/v1/auth/me", Reply::json(503, QByteArray("{}")));

        // The local choice wins over the service: a 503 neither undoes the switch nor moves the
        // connection away from connected.
        await(SettingsOperations::of(controller).setLanguage("en"));
        QCOMPARE(f.saved().language(), QStringLiteral("en"));
        QCOMPARE(controller.value()->language(), QStringLiteral("en"));
        QCOMPARE(f.connection.value(), ServiceConnection::connected);
        const auto patches = f.service.requestsTo("PATCH", "/v1/auth/me");
        // Exactly one is expected because the first sync sends none for a workspace that follows
        // the system, even though the account says "xx".
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().body, QByteArray(R"({"language":"en"})"));
    }

    void followingTheSystemSendsTheResolvedLanguage()
    {
        ControllerFixture f;
        Workspace::Data data;
        data.language = "en";
        f.store(f.signedIn(data));
        f.serveEmptyAccount("en");
        f.service.on("PATCH", "/v1/auth/me", Reply::json(200, QByteArray("{}")));
        auto &controller = f.build();
        // Drops what the first sync recorded, so that the requests below belong to setLanguage
        // alone.
        f.service.clearRequests();

        await(SettingsOperations::of(controller).setLanguage(""));
        // An empty language means "follow the system" and is stored as such, while the service
        // receives a concrete "en" or "de".
        QCOMPARE(f.saved().language(), QString());
        const QString system = resolveAppLocale("", systemLocales()).language() == QLocale::English ? "en" : "de";
        const auto patches = f.service.requestsTo("PATCH", "/v1/auth/me");
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().json().toObject().value("language").toString(), system);
    }

    void markReadSavesEvenWithoutChange()
    {
        ControllerFixture f;
        Workspace::Data data;
        data.agents = { makeAgent("a1", "c1", 0), makeAgent("a2", "c2", 4) };
        f.store(Workspace(data));
        auto &controller = f.build();
        // Attached after build(), so changes announced during startup are not counted.
        QSignalSpy changed(&controller, &WorkspaceController::changed);

        await(SettingsOperations::of(controller).markRead("a1"));
        // "a1" already has 0 unread, and still the signal must fire once.
        QCOMPARE(changed.count(), 1);
        await(SettingsOperations::of(controller).markRead("a2"));
        QCOMPARE(f.saved().agent("a2")->unread(), 0);
        QCOMPARE(f.saved().agent("a1")->unread(), 0);
    }

    void flagsAndAppearanceAreStored()
    {
        ControllerFixture f;
        auto &controller = f.build();
        await(SettingsOperations::of(controller).rememberWelcome());
        await(SettingsOperations::of(controller).acceptAiConsent());
        await(SettingsOperations::of(controller).setAppearance(Appearance::dark));
        // Read once after all three operations, so a later save that dropped an earlier flag would
        // show up here.
        const Workspace saved = f.saved();
        QVERIFY(saved.hasSeenWelcome());
        QVERIFY(saved.aiConsent());
        QCOMPARE(saved.appearance(), Appearance::dark);
    }
};

HALVO_TEST(SettingsTest)
#include "SettingsTest.moc"
