#include "agents/AgentsTestSupport.h"
#include "design/AgentAvatar.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using namespace halvo::test;

// The first agent of a new account, with the app's own screens, clicks and keys only.
class FirstAgentRoadTest : public QObject {
    Q_OBJECT
private slots:
    void signedInWithoutAgentToTheFirstChat()
    {
        ScreenFixture s;
        s.service.on("POST", "/v1/agents", echoCreatedAgent);
        // Signed in, no agent yet.
        s.open("/chats", s.signedIn(), 1280);
        QTRY_COMPARE(s.location(), QStringLiteral("/setup"));
        // The studio stays open to a new account; every other page leads back.
        s.router().go("/tasks");
        QCOMPARE(s.location(), QStringLiteral("/setup"));

        QVERIFY(s.type("agent-name", "Juno"));
        QVERIFY(s.tap("open-studio"));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars?pick=true"));
        QVERIFY(s.tap("use-avatar-builtin:nova"));
        QTRY_COMPARE(s.location(), QStringLiteral("/setup"));
        QTRY_COMPARE(s.find<AgentAvatar>("agent-face")->shownDesign().base, AvatarKind::nova);
        QCOMPARE(s.service.requestsTo("PATCH", ".*").size(), 0);

        QVERIFY(s.tap("create-agent"));
        QTRY_COMPARE(s.location(), QStringLiteral("/chats/chat/srv-1"));
        const QJsonObject body = s.service.requestsTo("POST", "/v1/agents").first().json().toObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Juno"));
        QCOMPARE(body.value("avatar").toString(), QStringLiteral("nova"));
        QCOMPARE(body.value("avatarPresetId").toString(), QStringLiteral("builtin:nova"));
        const Workspace saved = s.saved();
        QVERIFY(saved.onboardingCompleted());
        QCOMPARE(saved.agent("srv-1")->avatarPresetId(), std::optional<QString>("builtin:nova"));

        // With the first agent made, "/setup" leads to the chats.
        s.router().go("/setup");
        QCOMPARE(s.location(), QStringLiteral("/chats"));
    }
};

HALVO_TEST(FirstAgentRoadTest)
#include "FirstAgentRoadTest.moc"
