/*
 * Runs the agent, avatar and task operations against a controller and a fake service, then
 * compares three things: the outcome handed back, the requests the service received and the
 * workspace read back with saved(). Stored workspaces and prepared replies go into the fixture
 * before build(), as the controller works from them. The operations finish later, so a test waits
 * through await(), failureOf(), or start() followed by settle(). Rejected input is checked from
 * both sides, by its message and by what was not sent or not stored.
 */
#include "application/TaskOperations.h"
#include "application/ConversationOperations.h"
#include "application/AgentOperations.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// The ids appear in no request, so finding them in the workspace proves they were taken from this
// answer. The name is fixed too, which is why the tests check a sent name in the request body and
// not in the saved agent.
const QByteArray createdAgent
    = R"({"id":"srv-1","name":"Helper","instructions":"","conversationId":"c-srv","agentType":"assistant","avatar":"nova"})";

// Gives the agent its own copy of the design beside the preset id. Deleting a preset treats the
// two fields differently, so both have to be set for that test to mean anything.
Agent withPreset(const Agent &agent, const AvatarDesign &design, const QString &presetId)
{
    Agent::Changes changes;
    changes.avatarDesign = design;
    changes.avatarPresetId = presetId;
    return agent.copyWith(changes);
}

} // namespace

// Qt Test runs each slot by itself, and a slot ending in _data supplies the rows for the slot of
// the same name. Each test makes its own ControllerFixture, so no workspace or request carries
// over from one to the next.
class AgentOperationsTest : public QObject {
    Q_OBJECT

private slots:
    // The limit of 30 counts after trimming.
    void agentNamesAreCheckedBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        // With its two blanks this name is 32 characters long, yet it passes because 30 remain
        // after trimming.
        QTest::newRow("30 characters") << QString(" %1 ").arg(QString(30, 'x')) << true;
        QTest::newRow("31 characters") << QString(31, 'x') << false;
        // Four blanks trim to nothing, which is refused like a name that is too long.
        QTest::newRow("blanks") << "    " << false;
    }
    void agentNamesAreCheckedBeforeAnyRequest()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        ControllerFixture f;
        f.store(f.signedIn());
        f.serveEmptyAccount();
        // The reply is ready for the refused rows as well, so a count of zero requests there comes
        // from the name check and not from a service that could not answer.
        f.service.on("POST", "/v1/agents", Reply::json(201, createdAgent));
        auto &controller = f.build();

        // start() keeps value and error side by side in the outcome, so one call serves both
        // accepted and refused rows.
        auto outcome = start(AgentOperations::of(controller).createAgent(name, AvatarKind::nova));
        QVERIFY(settle([&] { return outcome->done; }));
        // A failed comparison leaves the test at this point, so first() further down is not
        // reached with an empty list.
        QCOMPARE(f.service.requestsTo("POST", "/v1/agents").size(), accepted ? 1 : 0);
        if (!accepted) {
            QCOMPARE(outcome->error, std::optional<QString>("Name und Aufgabe des Agenten prüfen."));
            return;
        }
        QCOMPARE(outcome->value, std::optional<QString>("srv-1"));
        const auto body = f.service.requestsTo("POST", "/v1/agents").first().json().toObject();
        // The trimmed name is what goes out: 32 characters were passed in, 30 are sent.
        QCOMPARE(body.value("name").toString(), QString(30, 'x'));
        QCOMPARE(body.value("modelName").toString(), QStringLiteral("Serverstandard"));
        QCOMPARE(body.value("agentType").toString(), QStringLiteral("assistant"));
        const Workspace saved = f.saved();
        // Creating an agent must leave the stored workspace with onboarding completed.
        QVERIFY(saved.onboardingCompleted());
        QCOMPARE(saved.agent("srv-1")->conversationId(), std::optional<QString>("c-srv"));
    }

    // The look the user picked goes out as picked, even when its template was
    // deleted while the page was open.
    void createAgentSendsThePickItWasGiven()
    {
        ControllerFixture f;
        f.store(f.signedIn());
        f.serveEmptyAccount();
        f.service.on("POST", "/v1/agents", Reply::json(201, createdAgent));
        auto &controller = f.build();
        // This preset exists only here and is never stored. Its design differs from a plain avatar
        // kind, so the request can show whether the whole pick was used.
        const AvatarPreset pick{QStringLiteral("own-gone"), QStringLiteral("Gone"),
                                {AvatarKind::sage, EyeShape::smile, MouthShape::smile, EyeTone::ivory, false}};
        // Makes sure the controller cannot look the preset up, so the design in the request can
        // only come from the argument.
        QVERIFY(!controller.value()->avatarPreset(pick.id));

        auto outcome = start(AgentOperations::of(controller).createAgent(QStringLiteral("Helper"), AvatarKind::sage, pick));
        QVERIFY(settle([&] { return outcome->done; }));
        QCOMPARE(outcome->value, std::optional<QString>("srv-1"));
        const auto body = f.service.requestsTo("POST", "/v1/agents").first().json().toObject();
        QCOMPARE(body.value("avatarPresetId").toString(), pick.id);
        const QJsonObject design = body.value("avatarDesign").toObject();
        QCOMPARE(design.value("base").toString(), QStringLiteral("sage"));
        // The fallback is true, so a missing "cheeks" field fails the comparison; only a false
        // that was really sent passes.
        QCOMPARE(design.value("cheeks").toBool(true), false);
    }

    // Nothing is stored in the fixture, so there is no signed-in account. The call has to fail
    // before any request goes out and leave no agent behind.
    void createAgentNeedsAnAccount()
    {
        ControllerFixture f;
        f.service.on("POST", "/v1/agents", Reply::json(201, createdAgent));
        auto &controller = f.build();
        QCOMPARE(failureOf(AgentOperations::of(controller).createAgent("Helper", AvatarKind::emma)),
            std::optional<QString>("Bitte zuerst anmelden."));
        QVERIFY(f.service.requests().isEmpty());
        QVERIFY(f.saved().agents().isEmpty());
    }

    void taskTitlesAndDueLabels_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("error"); // empty: accepted
        // Four characters shrink to two after trimming, the shortest title allowed. The blank due
        // label is accepted too and replaced by a default.
        QTest::newRow("two characters, blank due") << " ab "
                                                   << "   "
                                                   << "";
        // The due label is a usable one, so only the title can cause the refusal.
        QTest::newRow("one character") << "a"
                                       << "Friday"
                                       << "Aufgabentitel mit 2 bis 300 Zeichen eingeben.";
        // One character over the upper limit of 300.
        QTest::newRow("301 characters") << QString(301, 't') << ""
                                        << "Aufgabentitel mit 2 bis 300 Zeichen eingeben.";
    }
    // Runs without a stored account: an accepted task goes straight into the workspace, and a
    // refused one leaves the task list empty.
    void taskTitlesAndDueLabels()
    {
        QFETCH(QString, title);
        QFETCH(QString, due);
        QFETCH(QString, error);
        ControllerFixture f;
        auto &controller = f.build();
        const auto failure = failureOf(TaskOperations::of(controller).add(title, "a1", due));
        if (!error.isEmpty()) {
            QCOMPARE(failure, std::optional<QString>(error));
            QVERIFY(f.saved().tasks().isEmpty());
            return;
        }
        QVERIFY(!failure);
        const Workspace saved = f.saved();
        QCOMPARE(saved.tasks().size(), 1);
        QCOMPARE(saved.tasks().first().title, QStringLiteral("ab"));
        // The three blanks given as due label are stored as this default, not as blanks.
        QCOMPARE(saved.tasks().first().due, QStringLiteral("Heute"));
        QCOMPARE(saved.tasks().first().status, TaskStatus::planned);
    }

    // A blank address in the file counts as set but cannot be read: the
    // operations fail as the service does when it is not reached.
    void blankServiceAddressFailsCleanly()
    {
        ControllerFixture f;
        // A workspace is changed by taking its data, editing that and building a new Workspace
        // from it.
        Workspace::Data data = f.signedIn().data();
        data.agentServiceUrl = QStringLiteral("   ");
        f.store(Workspace(data));
        auto &controller = f.build();
        QCOMPARE(failureOf(TaskOperations::of(controller).add("Plan", "a1", "Friday")), std::optional<QString>(QString()));
        QCOMPARE(failureOf(TaskOperations::of(controller).replay("t1")), std::optional<QString>(QString()));
        // Both operations have to give up before anything is sent.
        QVERIFY(f.service.requests().isEmpty());
    }

    // The service answers 201, but the id is the number 7 and not a text. A good status alone is
    // not enough: the answer must be readable as a task before anything is stored.
    void taskAnswerThatIsNoTaskStoresNothing()
    {
        ControllerFixture f;
        f.store(f.signedIn());
        f.serveEmptyAccount();
        f.service.on("POST", "/v1/tasks", Reply::json(201, QByteArray(R"({"id":7,"title":"Plan"})")));
        auto &controller = f.build();
        QCOMPARE(failureOf(TaskOperations::of(controller).add("Plan", "a1", "Friday")), std::optional<QString>(QString()));
        // Compared as bytes, so the order of the keys and the missing spaces count as well as the
        // values.
        QCOMPARE(f.service.requestsTo("POST", "/v1/tasks").first().body,
            QByteArray(R"({"agentId":"a1","title":"Plan","due":"Friday"})"));
        QVERIFY(f.saved().tasks().isEmpty());
    }

    // The task may change to inProgress only when the service takes the replay; a 409 must leave
    // it planned and report a failure.
    void replayMarksTheTaskOnlyOnceAccepted_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<TaskStatus>("expected");
        QTest::newRow("accepted") << 200 << TaskStatus::inProgress;
        QTest::newRow("refused") << 409 << TaskStatus::planned;
    }
    void replayMarksTheTaskOnlyOnceAccepted()
    {
        QFETCH(int, status);
        QFETCH(TaskStatus, expected);
        ControllerFixture f;
        f.store(f.signedIn());
        f.serveEmptyAccount();
        // The list gives t1 no status, and the refused row still expects it to be stored as
        // planned.
        f.service.on("GET", "/v1/tasks", Reply::json(200, QByteArray(R"({"tasks":[{"id":"t1","title":"Plan"}]})")));
        f.service.on("POST", "/v1/tasks/t1/replay", Reply::json(status, QByteArray("{}")));
        auto &controller = f.build();
        const auto failure = failureOf(TaskOperations::of(controller).replay("t1"));
        QCOMPARE(failure.has_value(), status != 200);
        QCOMPARE(f.saved().tasks().first().status, expected);
    }

    // Two agents have a message and a task each, so the deletion has to pick records by agent id:
    // those of a2 must survive. The open chat and the older-messages cursor are asked of the
    // controller and its operations, not of the saved workspace, and must go too.
    void deletingAnAgentTakesEverythingOfIt()
    {
        ControllerFixture f;
        Workspace::Data data;
        data.agents = { makeAgent("a1", "c1"), makeAgent("a2", "c2") };
        data.messages = { makeMessage("m1", "a1", "hi", true), makeMessage("m2", "a2", "yo", true) };
        data.tasks = { AgentTask { "t1", "a1", "Plan", "Heute", TaskStatus::planned },
            AgentTask { "t2", "a2", "Plan", "Heute", TaskStatus::planned } };
        Approval approval;
        approval.id = "p1";
        approval.agentId = "a1";
        data.approvals = { approval };
        f.store(Workspace(data));
        auto &controller = f.build();
        // The handle is still alive when openChatAgentId() is checked below, so the deletion
        // itself has to clear the open chat.
        const OpenChatHandle open = controller.markChatOpen("a1");
        ConversationOperations::of(controller).setOlderCursor("a1", "cursor-1");

        await(AgentOperations::of(controller).deleteAgent("a1"));
        const Workspace saved = f.saved();
        QVERIFY(!saved.agent("a1"));
        QCOMPARE(saved.messages().size(), 1);
        QCOMPARE(saved.tasks().size(), 1);
        QVERIFY(saved.approvals().isEmpty());
        QVERIFY(!controller.openChatAgentId());
        QVERIFY(!ConversationOperations::of(controller).olderCursor("a1"));
    }

    // Both agents use the same preset, so each reference to it has to be removed, not just the
    // first one found.
    void deletingAPresetKeepsTheAgentsFaces()
    {
        ControllerFixture f;
        const AvatarDesign design { AvatarKind::sage, EyeShape::round, MouthShape::calm, EyeTone::mint, false };
        Workspace::Data data;
        data.avatarPresets = { AvatarPreset { "own-1", "Mint", design } };
        data.agents = { withPreset(makeAgent("a1", "c1"), design, "own-1"),
            withPreset(makeAgent("a2", "c2"), design, "own-1") };
        f.store(Workspace(data));
        auto &controller = f.build();

        // A built-in preset is refused by its id; the stored own preset is then deleted normally.
        QCOMPARE(failureOf(AgentOperations::of(controller).deleteAvatarPreset("builtin:emma")),
            std::optional<QString>("Basis-Avatare bleiben erhalten."));
        await(AgentOperations::of(controller).deleteAvatarPreset("own-1"));
        const Workspace saved = f.saved();
        QVERIFY(saved.avatarPresets().isEmpty());
        for (const Agent &agent : saved.agents()) {
            // Only the link to the preset goes. The design copied into the agent stays, so its
            // face does not change.
            QVERIFY(!agent.avatarPresetId());
            QCOMPARE(agent.avatarDesign(), std::optional<AvatarDesign>(design));
        }
    }

    void savingABuiltInPresetMakesAnOwnOne()
    {
        ControllerFixture f;
        const AvatarDesign design { AvatarKind::emma, EyeShape::focused, MouthShape::surprised, EyeTone::gold, true };
        Workspace::Data data;
        // An older own preset is there beforehand, so the test can see that the new one is placed
        // in front of it.
        data.avatarPresets = { AvatarPreset { "own-1", "Older", design } };
        f.store(Workspace(data));
        auto &controller = f.build();
        const QString builtIn = builtInAvatarPresets().first().id;

        // The last argument is the preset being edited. As it is a built-in one, the save creates
        // a preset with a new id instead of overwriting. The third argument names an agent, and
        // nullopt leaves the agents out of it.
        const AvatarPreset preset = await(AgentOperations::of(controller).saveAvatarPreset("  Gold  ", design, std::nullopt, builtIn));
        QVERIFY(preset.id != builtIn);
        QCOMPARE(preset.name, QStringLiteral("Gold"));
        const Workspace saved = f.saved();
        QCOMPARE(saved.avatarPresets().size(), 2);
        QCOMPARE(saved.avatarPresets().first().id, preset.id);
        // Looking up the built-in id still gives its original design.
        QCOMPARE(saved.avatarPreset(builtIn)->design, builtInAvatarPresets().first().design);

        QCOMPARE(failureOf(AgentOperations::of(controller).saveAvatarPreset("Gold", design, QStringLiteral("missing"))),
            std::optional<QString>("Agent nicht gefunden."));
        QCOMPARE(failureOf(AgentOperations::of(controller).saveAvatarPreset(QString(31, 'n'), design)),
            std::optional<QString>("Bitte einen Namen mit 1 bis 30 Zeichen eingeben."));
        // Still the older preset and "Gold": neither the unknown agent nor the name of 31
        // characters left a half-finished save behind.
        QCOMPARE(f.saved().avatarPresets().size(), 2);
    }

    void assigningAnAvatarTellsTheService()
    {
        ControllerFixture f;
        Workspace::Data data;
        // The 3 is the unread count, which has to survive both the fetch and the avatar change.
        data.agents = { makeAgent("a1", "c1", 3) };
        f.store(f.signedIn(data));
        f.serveEmptyAccount();
        // The service's agent carries no unread count, so the one checked below can only come from
        // the stored workspace.
        f.service.on("GET", "/v1/agents",
            Reply::json(200,
                QByteArray(
                    R"({"agents":[{"id":"a1","name":"a1","instructions":"","avatar":"emma","conversationId":"c1"}]})")));
        f.service.on("GET", "/v1/conversations/c1/messages", Reply::json(200, QByteArray(R"({"messages":[]})")));
        const AvatarPreset builtIn = builtInAvatarPresets().last();
        // Echoes the patch, so the answer holds just the fields that were sent. What it leaves out
        // must be kept from the stored agent.
        f.service.on("PATCH", "/v1/agents/a1",
            [](const FakeAgentService::Request &request) { return Reply::json(200, request.body); });
        auto &controller = f.build();

        await(AgentOperations::of(controller).assignAvatar("a1", builtIn.id));
        const auto patch = f.service.requestsTo("PATCH", "/v1/agents/a1");
        QCOMPARE(patch.size(), 1);
        QCOMPARE(patch.first().json().toObject().value("avatarPresetId").toString(), builtIn.id);
        const Agent saved = *f.saved().agent("a1");
        QCOMPARE(saved.avatarPresetId(), std::optional<QString>(builtIn.id));
        QCOMPARE(saved.unread(), 3);

        // The agent exists and the preset does not; one message covers either being missing.
        QCOMPARE(failureOf(AgentOperations::of(controller).assignAvatar("a1", "nope")),
            std::optional<QString>("Avatar oder Agent nicht gefunden."));
        // Resetting clears the design as well as the preset id, unlike deleting a preset, which
        // keeps the design.
        await(AgentOperations::of(controller).resetAvatar("a1"));
        QVERIFY(!f.saved().agent("a1")->avatarDesign());
        QVERIFY(!f.saved().agent("a1")->avatarPresetId());
    }
};

HALVO_TEST(AgentOperationsTest)
#include "AgentOperationsTest.moc"
