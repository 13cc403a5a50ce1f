/*
 * Checks an agent's profile page: which rows it shows for a type, status and connection, and what
 * its actions send and leave behind. Each test opens the page on a workspace of its own, with the
 * fake service's answers set beforehand. Taps then go through the page, and the results are read
 * from the widgets, the recorded requests and the workspace. Since answers arrive later than the
 * tap, the tests wait for a visible effect or a request before they check the rest.
 */
#include "agents/AgentsTestSupport.h"
#include "application/AgentOperations.h"
#include "design/FormRows.h"
#include "design/Switch.h"
#include "design/ThemedLabel.h"
#include "features/agents/AgentProfileScreen.h"
#include "support/Shots.h"
#include "support/TestRegistry.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// Starts with every text field filled, so a test can tell which of them an action changed and
// which it left alone.
Agent profileAgent(AgentType type, AgentStatus status, QString name = QStringLiteral("Ada"))
{
    Agent::Data data;
    data.id = QStringLiteral("a1");
    data.name = std::move(name);
    data.role = QStringLiteral("Helps with mail");
    data.instructions = QStringLiteral("Be brief and kind.");
    data.conversationId = QStringLiteral("c1");
    data.agentType = type;
    data.status = status;
    return Agent(std::move(data));
}

// Signed in, but with no service to reach.
Workspace withoutService(Workspace::Data data)
{
    data.onboardingCompleted = true;
    data.apiToken = QStringLiteral("tok-1");
    data.accountEmail = QStringLiteral("ada@example.com");
    // Adds an agent only if the caller brought none, so that "/chats/agent/a1" has one to show.
    // The row test passes its own agent, and that one is kept.
    if (data.agents.isEmpty())
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
    return Workspace(std::move(data));
}

Workspace accountWith(const ScreenFixture &s, const Agent &agent)
{
    Workspace::Data data;
    data.agents = {agent};
    return s.account(data);
}

// Sets the name as the only change and returns a new agent; the one passed in stays as it was.
Agent renamed(const Agent &agent, const QString &name)
{
    Agent::Changes changes;
    changes.name = name;
    return agent.copyWith(changes);
}

} // namespace

class AgentProfileTest : public QObject {
    Q_OBJECT
private slots:
    // In each row the values before the line break are the situation and those after it are what
    // the page must show.
    void rowsFollowTypePauseAndConnection_data()
    {
        QTest::addColumn<AgentType>("type");
        QTest::addColumn<AgentStatus>("status");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("taskInProgress");
        // What shows: "Activate abilities", the tools section, Google and
        // mailbox rows, the pause switch (and whether it is on), the status line.
        QTest::addColumn<bool>("activate");
        QTest::addColumn<bool>("tools");
        QTest::addColumn<bool>("accountRows");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("pauseOn");
        QTest::addColumn<QString>("statusLine");
        QTest::newRow("assistant, idle") << AgentType::assistant << AgentStatus::active << true << false //
                                         << false << true << true << true << false << "";
        QTest::newRow("assistant, working") << AgentType::assistant << AgentStatus::active << true << true //
                                            << false << true << true << true << false << "Working";
        // A pause outranks a running task: the status line reads "Paused", not "Working", although
        // the task is still in progress.
        QTest::newRow("paused while working") << AgentType::coding << AgentStatus::paused << true << true //
                                              << false << true << true << true << true << "Paused";
        QTest::newRow("chat agent") << AgentType::chat << AgentStatus::active << true << false //
                                    << true << false << false << false << false << "";
        // An active chat agent has no pause switch, but a paused one does, and it is on. Abilities
        // can still be activated in both cases.
        QTest::newRow("paused chat agent") << AgentType::chat << AgentStatus::paused << true << false //
                                           << true << false << false << true << true << "Paused";
        // Without a connection the tools section stays and only the Google and mailbox rows go.
        QTest::newRow("without a token") << AgentType::research << AgentStatus::active << false << false //
                                         << false << true << false << true << false << "";
    }
    void rowsFollowTypePauseAndConnection()
    {
        QFETCH(AgentType, type);
        QFETCH(AgentStatus, status);
        QFETCH(bool, connected);
        QFETCH(bool, taskInProgress);
        QFETCH(bool, activate);
        QFETCH(bool, tools);
        QFETCH(bool, accountRows);
        QFETCH(bool, pause);
        QFETCH(bool, pauseOn);
        QFETCH(QString, statusLine);
        ScreenFixture s("en");
        Workspace::Data data;
        data.agents = {profileAgent(type, status)};
        // The second field ties the task to agent "a1".
        if (taskInProgress)
            data.tasks = QList<AgentTask>{AgentTask{QStringLiteral("t1"), QStringLiteral("a1"), QStringLiteral("Report"),
                                                    {}, TaskStatus::inProgress}};
        s.open("/chats/agent/a1", connected ? s.account(data) : withoutService(data));
        QVERIFY(s.find("agent-profile-screen"));
        QCOMPARE(bool(s.find("profile-activate")), activate);
        QCOMPARE(bool(s.find("profile-tools-label")), tools);
        QCOMPARE(bool(s.find("profile-abilities")), tools);
        QCOMPARE(bool(s.find("profile-workspace")), tools);
        // The account rows belong to the tools section, so both flags must be true. For a chat
        // agent they are absent even with a connection.
        QCOMPARE(bool(s.find("profile-google")), tools && accountRows);
        QCOMPARE(bool(s.find("profile-mailbox")), tools && accountRows);
        QCOMPARE(bool(s.find("profile-pause")), pause);
        // Where no switch is expected the lookup gives null, so its position is read only if the
        // row should be there.
        if (pause)
            QCOMPARE(s.find<SwitchRow>("profile-pause")->isOn(), pauseOn);
        // A missing status line is read as empty text, so "" in the table stands for no label as
        // well as for an empty one.
        auto *line = s.find<ThemedLabel>("profile-status");
        QCOMPARE(line ? line->text() : QString(), statusLine);
        QCOMPARE(s.find<ThemedLabel>("profile-name")->text(), QStringLiteral("Ada"));
    }

    // Activating abilities turns a chat agent into an assistant, and the page
    // grows its tools section and pause switch in place.
    void activatingAbilities()
    {
        ScreenFixture s("en");
        s.service.on("PATCH", "/v1/agents/a1", echoAgent);
        s.open("/chats/agent/a1", accountWith(s, profileAgent(AgentType::chat, AgentStatus::active)));
        // Kept to compare the address later. The same pointer after the change shows that the page
        // was updated and not replaced.
        QWidget *page = s.page();
        QVERIFY(s.tap("profile-activate"));
        // The tools section appears only after the service has answered, so this wait comes before
        // the checks that don't wait.
        QTRY_VERIFY(s.find("profile-tools-label"));
        QVERIFY(s.find("profile-pause"));
        QVERIFY(!s.find("profile-activate"));
        QCOMPARE(s.page(), page);
        QCOMPARE(s.service.requestsTo("PATCH", "/v1/agents/a1").first().json()["agentType"].toString(),
                 QStringLiteral("assistant"));
    }

    // The instructions are saved onto the agent as it is at that moment: a
    // rename made while the sheet was open goes along unchanged.
    void instructionsKeepARenameFromMeanwhile()
    {
        ScreenFixture s("en");
        s.service.on("PATCH", "/v1/agents/a1", echoAgent);
        s.open("/chats/agent/a1", accountWith(s, profileAgent(AgentType::assistant, AgentStatus::active)));
        QVERIFY(s.tap("profile-instructions"));
        auto *field = s.find<QPlainTextEdit>("edit-text-field");
        QVERIFY(field);
        QCOMPARE(field->toPlainText(), QStringLiteral("Be brief and kind."));

        // Renamed elsewhere (the chat's header, another device) meanwhile.
        await(AgentOperations::of(*s.controller).updateAgent(renamed(*s.controller->value()->agent("a1"), QStringLiteral("Bea"))));
        // Waits until the rename has reached the page under the open sheet, so the save below
        // happens with the new name already in the workspace.
        QTRY_COMPARE(s.find<ThemedLabel>("profile-name")->text(), QStringLiteral("Bea"));

        field->selectAll();
        // The spaces at both ends are there to be trimmed: the request must carry the text without
        // them.
        QTest::keyClicks(field, "  Answer in German, always.  ");
        QVERIFY(s.tap("edit-text-save"));
        // The rename was the first PATCH and the save is the second, so the last request is the
        // one to examine.
        QTRY_COMPARE(s.service.requestsTo("PATCH", "/v1/agents/a1").size(), 2);
        const QJsonObject sent = s.service.requestsTo("PATCH", "/v1/agents/a1").last().json().toObject();
        // Had the sheet sent the agent it was opened with, this would still read "Ada".
        QCOMPARE(sent["name"].toString(), QStringLiteral("Bea"));
        QCOMPARE(sent["instructions"].toString(), QStringLiteral("Answer in German, always."));
        QTRY_COMPARE(s.saved().agent("a1")->name(), QStringLiteral("Bea"));
    }

    // A refused pause leaves the switch as the workspace has it.
    void refusedPauseLeavesTheSwitch()
    {
        ScreenFixture s("en");
        s.service.on("PATCH", "/v1/agents/a1",
                     Reply::json(409, QJsonObject{{"error", "Too many requests."}, {"errorSource", "Zu viele Anfragen."}}));
        s.open("/chats/agent/a1");
        QVERIFY(s.tap("profile-pause"));
        // The message shows that the refusal has been handled. Checking the switch before that
        // could pass merely because nothing had happened yet.
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Too many requests."));
        QVERIFY(!s.find<SwitchRow>("profile-pause")->isOn());
        // The workspace must agree with the switch: the refused status was not kept there either.
        QCOMPARE(s.controller->value()->agent("a1")->status(), AgentStatus::active);
    }

    // Abilities without a connection explain themselves; with one they open
    // the list as a page of its own.
    void abilitiesNeedAConnection()
    {
        {
            // The inner block destroys this fixture before the second one is created.
            ScreenFixture s("en");
            s.open("/chats/agent/a1", withoutService(Workspace::Data()));
            QVERIFY(s.tap("profile-abilities"));
            QTRY_VERIFY(s.find("information-close"));
            // The explanation appears without asking the service at all. The pattern matches the
            // permissions route of any agent.
            QCOMPARE(s.service.requestsTo("GET", ".*/permissions").size(), 0);
        }
        ScreenFixture s("en");
        s.service.on("GET", "/v1/agents/a1/permissions",
                     Reply::json(200, QJsonObject{{"permissions", QJsonArray{QJsonObject{{"toolId", "web.search"},
                                                                                         {"allowed", true}}}}}));
        s.open("/chats/agent/a1");
        QVERIFY(s.tap("profile-abilities"));
        QTRY_VERIFY(s.find("ability-web.search"));
        QVERIFY(s.find("profile-abilities-page"));
    }

    // Covers both rows with both answers to the dialog, four runs in all. "row" is the name of the
    // widget to tap.
    void resetAndDelete_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("reset, cancelled") << "profile-reset" << false;
        QTest::newRow("reset") << "profile-reset" << true;
        QTest::newRow("delete, cancelled") << "profile-delete" << false;
        QTest::newRow("delete") << "profile-delete" << true;
    }
    // Both ask first; a reset stays on the page, a deletion leads to the chats.
    void resetAndDelete()
    {
        QFETCH(QString, row);
        QFETCH(bool, confirmed);
        ScreenFixture s("en");
        // Both routes would succeed in all four runs, so a request sent despite a cancel shows up
        // in the count.
        s.service.on("POST", "/v1/agents/a1/reset", Reply::json(200, QJsonObject{{"ok", true}}));
        s.service.on("DELETE", "/v1/agents/a1", Reply::json(200, QJsonObject{{"ok", true}}));
        s.open("/chats/agent/a1", 1200);
        QVERIFY(!s.find("agent-profile-back")); // beside the list on the desktop
        QVERIFY(s.tap(row));
        QTRY_VERIFY(s.find("confirm-dialog"));
        QVERIFY(s.tap(confirmed ? "dialog-confirm" : "dialog-cancel"));
        const bool reset = row == QLatin1String("profile-reset");
        if (!confirmed) {
            // A closed dialog alone does not prove that nothing was sent, so a round trip comes
            // before the count.
            QTRY_VERIFY(!s.find("confirm-dialog"));
            QVERIFY(s.roundTrip());
            // The patterns take in any method and any path that begins with the agent's own, so
            // this rules out the reset, the deletion and any other change to it.
            QCOMPARE(s.service.requestsTo(".*", "/v1/agents/a1.*").size(), 0);
            return;
        }
        if (reset) {
            // A reset leaves the address as it is, so the request is the only thing to wait for.
            // The location is checked after it.
            QTRY_COMPARE(s.service.requestsTo("POST", "/v1/agents/a1/reset").size(), 1);
            QCOMPARE(s.location(), QStringLiteral("/chats/agent/a1"));
        } else {
            // A deletion is finished when the page has moved to the chats. By then exactly one
            // request must have gone out and the agent must be gone from the saved workspace.
            QTRY_COMPARE(s.location(), QStringLiteral("/chats"));
            QCOMPARE(s.service.requestsTo("DELETE", "/v1/agents/a1").size(), 1);
            QVERIFY(!s.saved().agent("a1"));
        }
    }

    // Pictures of the page for a reader, not a check.
    void shots()
    {
        // Skips when the variable is unset and also when it is set to an empty text.
        if (qEnvironmentVariableIsEmpty("HALVO_SHOTS"))
            QSKIP("Saves pictures only: set HALVO_SHOTS to take them.");
        // Each width gets a fresh fixture, so nothing from the narrow window carries over to the
        // wide one.
        for (int width : {600, 1200}) {
            ScreenFixture s("en");
            s.open("/chats/agent/a1", accountWith(s, profileAgent(AgentType::assistant, AgentStatus::active)), width);
            s.shot(QStringLiteral("agent-profile"));
        }
    }
};

HALVO_TEST(AgentProfileTest)
#include "AgentProfileTest.moc"
