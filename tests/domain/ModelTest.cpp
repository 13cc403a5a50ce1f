/*
 * Checks the rules of the domain values: how copies of workspaces, agents and messages are
 * changed, how a workspace answers questions about its agents, and how JSON from outside is read.
 * Values are built by filling a Data struct and passing it to the constructor; changes then give a
 * new value, and several tests look back at the original to see that it stayed the same. The small
 * builders supply agents, messages and parsed JSON. Expected texts are German unless a
 * LanguageScope is active, so these tests depend on German being the current language when they
 * start.
 */
#include "domain/AccountSession.h"
#include "domain/ToolGroup.h"
#include "domain/Workspace.h"
#include "l10n/Language.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;

namespace {

Agent makeAgent(const QString &id, AgentStatus status = AgentStatus::active)
{
    Agent::Data d;
    d.id = id;
    d.name = QStringLiteral("Agent ") + id;
    d.status = status;
    return Agent(d);
}

// The time is given in microseconds so that tests can set an order or a tie directly. The text is
// derived from the id and plays no part in the checks.
Message makeMessage(const QString &id, const QString &agentId, qint64 micros, bool pending = false, bool failed = false)
{
    Message::Data d;
    d.id = id;
    d.agentId = agentId;
    d.text = QStringLiteral("text of ") + id;
    d.createdAt = Timestamp::utcFromMicros(micros);
    d.pending = pending;
    d.failed = failed;
    return Message(d);
}

// The brackets let a bare string or null be parsed, since a document is read as an array or an
// object: "a.pdf" becomes ["a.pdf"] and the first element is returned. Malformed input gives an
// undefined value, not an error.
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

QStringList ids(const QList<Message> &messages)
{
    QStringList result;
    for (const Message &m : messages)
        result << m.id();
    return result;
}

} // namespace

class ModelTest : public QObject {
    Q_OBJECT
private slots:
    // A change carries a value and, for some fields, a flag that clears the field. An unset
    // optional means leave it alone, so the flag is the only way to remove a value.
    void workspaceCopyKeepsWhatItCannotChange()
    {
        Workspace::Data d;
        d.agentServiceUrl = QStringLiteral("https://svc.example");
        d.deviceId = QStringLiteral("device-1");
        d.guest = true;
        d.accountEmail = QStringLiteral("old@example.com");
        d.accountKey = QStringLiteral("legacy-key");
        d.apiToken = QStringLiteral("token-1");
        const Workspace original(d);

        // The new address and the clear flag are set together on purpose: the flag wins and the
        // copy has no address. Fields not mentioned in the changes must come through as they were.
        Workspace::Changes changes;
        changes.accountEmail = QStringLiteral("new@example.com");
        changes.clearAccountEmail = true;
        changes.profileName = QStringLiteral("Ada");
        const Workspace copy = original.copyWith(changes);
        QVERIFY(!copy.accountEmail());
        QCOMPARE(copy.profileName(), QStringLiteral("Ada"));
        QCOMPARE(copy.agentServiceUrl(), d.agentServiceUrl);
        QCOMPARE(copy.deviceId(), d.deviceId);
        QVERIFY(copy.guest());
        QCOMPARE(copy.apiToken(), d.apiToken);
        QCOMPARE(copy.accountKey(), d.accountKey);
        // The original is untouched.
        QCOMPARE(original.accountEmail(), d.accountEmail);
        // No profile name was set in the data, so this is the default text and not something
        // carried over.
        QCOMPARE(original.profileName(), QStringLiteral("Dein Profil"));

        // The flag on its own, without a competing value, removes the key as well.
        Workspace::Changes clearKey;
        clearKey.clearAccountKey = true;
        QVERIFY(!original.copyWith(clearKey).accountKey());
    }

    // Two flags of different reach: resetAvatar removes both design and preset, even when new ones
    // are given in the same change, while clearAvatarPresetId removes only the preset and leaves
    // the design alone.
    void agentCopyAvatarFlagsWin()
    {
        Agent::Data d = makeAgent(QStringLiteral("a")).data();
        d.avatarDesign = AvatarDesign::defaultFor(AvatarKind::nova);
        d.avatarPresetId = QStringLiteral("builtin:nova");
        const Agent agent(d);

        Agent::Changes reset;
        reset.avatarPresetId = QStringLiteral("p-2");
        reset.avatarDesign = AvatarDesign::defaultFor(AvatarKind::sage);
        reset.resetAvatar = true;
        const Agent plain = agent.copyWith(reset);
        QVERIFY(!plain.avatarDesign());
        QVERIFY(!plain.avatarPresetId());

        // The name changes in the same step, which shows that clearing one field does not stop the
        // others from being applied.
        Agent::Changes clearPreset;
        clearPreset.avatarPresetId = QStringLiteral("p-2");
        clearPreset.clearAvatarPresetId = true;
        clearPreset.name = QStringLiteral("Renamed");
        const Agent changed = agent.copyWith(clearPreset);
        QVERIFY(!changed.avatarPresetId());
        QCOMPARE(changed.avatarDesign(), d.avatarDesign);
        QCOMPARE(changed.name(), QStringLiteral("Renamed"));
        QCOMPARE(agent.name(), d.name);
    }

    // Follows one message through stream and markFailed. The source is given a user flag, tools,
    // files and a notice so that the checks can tell what a streaming copy drops from what it
    // keeps.
    void failedAndStreamingCopies()
    {
        Message::Data d = makeMessage(QStringLiteral("m"), QStringLiteral("a"), 5).data();
        d.fromUser = true;
        d.tools = QStringList{QStringLiteral("web")};
        d.files = QStringList{QStringLiteral("a.pdf")};
        d.notice = QStringLiteral("Zu viele Anfragen.");
        ResponseUsage usage;
        usage.runId = QStringLiteral("run-1");
        d.usage = usage;
        const Message message(d);

        // Streaming turns the message into a pending agent reply: the text is replaced, and
        // notice, tools and files go, while usage and creation time stay.
        const Message streaming = message.stream(QStringLiteral("Hel"));
        QCOMPARE(streaming.text(), QStringLiteral("Hel"));
        QVERIFY(!streaming.fromUser() && streaming.pending() && streaming.streaming() && !streaming.failed());
        QVERIFY(!streaming.notice());
        QVERIFY(streaming.tools().isEmpty() && streaming.files().isEmpty());
        QCOMPARE(streaming.usage()->runId, QStringLiteral("run-1"));
        QCOMPARE(streaming.createdAt(), message.createdAt());

        // A failed reply remains pending, so pending alone does not mean that text is still
        // arriving; streaming is false once failed is set. The text received so far is kept.
        const Message failed = streaming.markFailed(Message::cancelledNotice());
        QVERIFY(failed.pending() && failed.failed() && !failed.streaming());
        QCOMPARE(failed.text(), QStringLiteral("Hel"));
        QVERIFY(failed.isCancelled());
        QVERIFY(!message.isCancelled());
        // The English wording is recognised although no English scope is active here, so a reply
        // cancelled under one language still counts as cancelled under another.
        QVERIFY(streaming.markFailed(QStringLiteral("Cancelled.")).isCancelled());
        // Failed without a notice means none, not an empty one: the stored
        // record must not carry a "notice" field.
        const Message silent = message.markFailed(std::nullopt);
        QVERIFY(silent.failed());
        QVERIFY(!silent.notice());
        QVERIFY(!silent.encodedJson().contains("\"notice\""));
    }

    // The tools, attachments and files offered to withTools apply to user messages only, and files
    // the message already has take precedence over the ones offered.
    void withTools_data()
    {
        QTest::addColumn<bool>("fromUser");
        QTest::addColumn<QStringList>("ownFiles");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QStringList>("attachments");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expectedTools");
        QTest::addColumn<QStringList>("expectedAttachments");
        QTest::addColumn<QStringList>("expectedFiles");
        const QStringList none;
        const QStringList web{QStringLiteral("web")};
        const QStringList pic{QStringLiteral("uploads/p.png")};
        const QStringList local{QStringLiteral("local.md")};
        const QStringList server{QStringLiteral("server.md")};
        QTest::newRow("agent reply stays as it is") << false << none << web << pic << local << none << none << none;
        QTest::newRow("nothing given") << true << none << none << none << none << none << none << none;
        // The message has server.md and is offered local.md: the result is server.md alone,
        // neither replaced nor merged. The next row has no files of its own and takes local.md.
        QTest::newRow("only files, message has its own") << true << server << none << none << local << none << none << server;
        QTest::newRow("only files, message has none") << true << none << none << none << local << none << none << local;
        QTest::newRow("tools given, own files kept") << true << server << web << none << local << web << none << server;
        QTest::newRow("all given to a bare message") << true << none << web << pic << local << web << pic << local;
    }
    void withTools()
    {
        QFETCH(bool, fromUser);
        QFETCH(QStringList, ownFiles);
        QFETCH(QStringList, tools);
        QFETCH(QStringList, attachments);
        QFETCH(QStringList, files);
        Message::Data d = makeMessage(QStringLiteral("m"), QStringLiteral("a"), 1).data();
        d.fromUser = fromUser;
        d.files = ownFiles;
        const Message result = Message(d).withTools(tools, attachments, files);
        // QTEST compares with the named column of the current row, so the expected columns need no
        // QFETCH.
        QTEST(result.tools(), "expectedTools");
        QTEST(result.attachments(), "expectedAttachments");
        QTEST(result.files(), "expectedFiles");
    }

    // A conversation holds one agent's messages, oldest first. a2 and a2b share the time 200 and
    // must keep the order they have in the workspace, so the sort has to be stable.
    void conversationSortsOneAgentsMessages()
    {
        Workspace::Data d;
        d.agents = {makeAgent(QStringLiteral("a")), makeAgent(QStringLiteral("b")), makeAgent(QStringLiteral("c"))};
        d.messages = {makeMessage(QStringLiteral("a3"), QStringLiteral("a"), 300), makeMessage(QStringLiteral("b1"), QStringLiteral("b"), 100),
                      makeMessage(QStringLiteral("a1"), QStringLiteral("a"), 100), makeMessage(QStringLiteral("a2"), QStringLiteral("a"), 200),
                      makeMessage(QStringLiteral("a2b"), QStringLiteral("a"), 200)};
        const Workspace workspace(d);
        QCOMPARE(ids(workspace.conversation(QStringLiteral("a"))), (QStringList{"a1", "a2", "a2b", "a3"}));
        QCOMPARE(ids(workspace.conversation(QStringLiteral("b"))), QStringList{"b1"});
        QVERIFY(workspace.conversation(QStringLiteral("c")).isEmpty());
        // The workspace's own order is not touched.
        QCOMPARE(workspace.messages().first().id(), QStringLiteral("a3"));
    }

    // An agent works while it has a pending reply that has not failed or a task in progress, and
    // being paused overrules both.
    void isAgentWorking_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("taskInProgress");
        QTest::addColumn<bool>("otherAgentBusy");
        QTest::addColumn<bool>("working");
        QTest::newRow("idle") << false << false << false << false << false << false;
        QTest::newRow("reply pending") << false << true << false << false << false << true;
        QTest::newRow("failed reply is not work") << false << true << true << false << false << false;
        QTest::newRow("task in progress") << false << false << false << true << false << true;
        // Both reasons for work are present in this row, a pending reply and a running task, so
        // only the pause can make the answer false.
        QTest::newRow("paused while a reply is pending") << true << true << false << true << false << false;
        QTest::newRow("another agent's work") << false << false << false << false << true << false;
    }
    void isAgentWorking()
    {
        QFETCH(bool, paused);
        QFETCH(bool, pending);
        QFETCH(bool, failed);
        QFETCH(bool, taskInProgress);
        QFETCH(bool, otherAgentBusy);
        Workspace::Data d;
        d.agents = {makeAgent(QStringLiteral("a"), paused ? AgentStatus::paused : AgentStatus::active), makeAgent(QStringLiteral("b"))};
        // Agent a has one message and one task in every row; the flags only change their state.
        // The idle row therefore also shows that a finished reply and a done task do not count.
        d.messages = {makeMessage(QStringLiteral("m"), QStringLiteral("a"), 1, pending, failed)};
        AgentTask task;
        task.agentId = QStringLiteral("a");
        task.status = taskInProgress ? TaskStatus::inProgress : TaskStatus::done;
        d.tasks = {task};
        // Agent b gets a pending reply and a running task at once, to show that neither is
        // credited to a.
        if (otherAgentBusy) {
            d.messages << makeMessage(QStringLiteral("n"), QStringLiteral("b"), 1, true);
            task.agentId = QStringLiteral("b");
            task.status = TaskStatus::inProgress;
            d.tasks << task;
        }
        const Workspace workspace(d);
        QTEST(workspace.isAgentWorking(QStringLiteral("a")), "working");
        // An id without an agent is simply not working; it is no error to ask.
        QVERIFY(!workspace.isAgentWorking(QStringLiteral("missing")));
        // The whole team in one pass says the same of each agent.
        QSet<QString> expected;
        // Built from the single-agent answers, so this checks that both ways of asking agree. The
        // column above is what ties them to the right result.
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")})
            if (workspace.isAgentWorking(id))
                expected.insert(id);
        QCOMPARE(workspace.workingAgentIds(), expected);
    }

    // The user's presets come before the built-in ones, both in the lookup by id and in the full
    // list.
    void avatarPresetsUserFirst()
    {
        const Workspace empty = seedWorkspace();
        const auto nova = empty.avatarPreset(QStringLiteral("builtin:nova"));
        QVERIFY(nova);
        QCOMPARE(nova->name, QStringLiteral("Nova"));
        QCOMPARE(nova->design, AvatarDesign::defaultFor(AvatarKind::nova));
        QVERIFY(nova->builtIn());
        QVERIFY(!empty.avatarPreset(QStringLiteral("nope")));

        Workspace::Data d;
        // The second preset reuses a built-in id. The lookup then gives My Nova, while the full
        // list keeps both, so builtin:nova appears twice and ids in that list are not unique.
        d.avatarPresets = {{QStringLiteral("mine"), QStringLiteral("Mine"), AvatarDesign::defaultFor(AvatarKind::sage)},
                           {QStringLiteral("builtin:nova"), QStringLiteral("My Nova"), AvatarDesign::defaultFor(AvatarKind::emma)}};
        const Workspace workspace(d);
        QCOMPARE(workspace.avatarPreset(QStringLiteral("builtin:nova"))->name, QStringLiteral("My Nova"));
        QStringList order;
        for (const AvatarPreset &p : workspace.allAvatarPresets())
            order << p.id;
        QCOMPARE(order, (QStringList{"mine", "builtin:nova", "builtin:emma", "builtin:atlas", "builtin:nova", "builtin:sage"}));
        QVERIFY(!workspace.avatarPresets().first().builtIn());
    }

    // The starting workspace must have no service address, token or guest mark. Its language is
    // empty, not preset to German.
    void seedIsEmptyAndSignedOut()
    {
        const Workspace seed = seedWorkspace();
        QVERIFY(seed.agents().isEmpty() && seed.messages().isEmpty() && seed.tasks().isEmpty() && seed.approvals().isEmpty());
        QVERIFY(!seed.agentServiceUrl() && !seed.apiToken() && !seed.guest());
        QCOMPARE(seed.profileName(), QStringLiteral("Dein Profil"));
        QCOMPARE(seed.appearance(), Appearance::system);
        QCOMPARE(seed.chatTextScale(), 1.0);
        QVERIFY(seed.language().isEmpty());
    }

    // Enum values are stored by name, so a name must lead back to its value. The match is
    // case-sensitive: InProgress gives an empty result, not a near match.
    void enumNamesRoundTrip()
    {
        for (const AgentType type : enumValues<AgentType>())
            QCOMPARE(enumFromName<AgentType>(enumName(type)), type);
        QCOMPARE(enumName(TaskStatus::inProgress), QStringLiteral("inProgress"));
        QCOMPARE(enumFromName<ServiceConnection>(u"sessionExpired"), ServiceConnection::sessionExpired);
        QVERIFY(!enumFromName<TaskStatus>(u"InProgress"));
        QCOMPARE(label(AgentType::assistant), QStringLiteral("Allgemeiner Assistent"));
        // Lasts until the end of the function, so the label checked before it is still the German
        // one.
        const test::LanguageScope english("en");
        QCOMPARE(label(AgentType::coding), QStringLiteral("Coding agent"));
    }

    // The input may mix plain names and objects with a path. Elements of another type are skipped
    // without rejecting the rest.
    void messageFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("mixed list") << QByteArray(R"(["a.pdf", "", {"path": "b.md"}, {"path": 3}, 4])") << QStringList{"a.pdf", "b.md"};
        // An empty path inside an object is kept, although an empty plain string in the row above
        // is dropped. The two forms are deliberately expected to differ here.
        QTest::newRow("object with empty path is kept") << QByteArray(R"([{"path": ""}])") << QStringList{""};
        // A lone string is not treated as a list of one; anything tested here that is not an array
        // gives no files.
        QTest::newRow("single string") << QByteArray(R"("a.pdf")") << QStringList{};
        QTest::newRow("null") << QByteArray("null") << QStringList{};
    }
    void messageFiles()
    {
        QFETCH(QByteArray, json);
        // The namespace is spelled out because the test method of the same name would otherwise
        // hide the function being tested.
        QTEST(halvo::messageFiles(parse(json.constData())), "expected");
    }

    // A group needs a text id and a text label; without them it is refused as a whole. Other
    // fields fall back to defaults when they are missing or of the wrong type.
    void toolGroupFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("requiresApproval");
        // The number 3 is dropped from the tools and the keywords come out in lower case, so Post
        // and MAIL become post and mail. The tool names in this row are already in lower case.
        QTest::newRow("full") << QByteArray(R"({"id":"mail","label":"Mail","tools":["mail.send",3,"mail.draft"],"keywords":["Post","MAIL"],"status":"AVAILABLE","requiresApproval":true,"fix":"mail","own":true,"description":"x"})")
                              << true << QStringList{"mail.send", "mail.draft"} << QStringList{"post", "mail"} << "AVAILABLE" << true << true;
        // Status is kept as sent and compared exactly, so only AVAILABLE is ready. The text "yes"
        // is not a JSON boolean and leaves requiresApproval false.
        QTest::newRow("lower-case status is not ready") << QByteArray(R"({"id":"g","label":"G","status":"available","requiresApproval":"yes"})")
                                                        << true << QStringList{} << QStringList{} << "available" << false << false;
        // A missing status reads as UNAVAILABLE, so a group is not ready unless it says so. Tools
        // given as a single text give an empty list.
        QTest::newRow("no status") << QByteArray(R"({"id":"g","label":"G","tools":"web"})") << true << QStringList{} << QStringList{}
                                   << "UNAVAILABLE" << false << false;
        // In this row and the next two the columns after accepted are only fillers: the test
        // returns as soon as a group has been refused.
        QTest::newRow("label missing") << QByteArray(R"({"id":"g"})") << false << QStringList{} << QStringList{} << "" << false << false;
        QTest::newRow("id not a string") << QByteArray(R"({"id":1,"label":"G"})") << false << QStringList{} << QStringList{} << "" << false << false;
        QTest::newRow("not an object") << QByteArray(R"(["id"])") << false << QStringList{} << QStringList{} << "" << false << false;
    }
    void toolGroupFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        const auto group = ToolGroup::fromJson(parse(json.constData()));
        QCOMPARE(group.has_value(), accepted);
        if (!group)
            return;
        QTEST(group->tools, "tools");
        QTEST(group->keywords, "keywords");
        QTEST(group->status, "status");
        QTEST(group->ready(), "ready");
        QTEST(group->requiresApproval, "requiresApproval");
    }

    // One bad group does not spoil the list: b has no label and is left out, so c moves up to
    // index 1. The groups must be an array under the key groups; an object there, or a bare array
    // at the top, gives an empty list.
    void toolGroupList()
    {
        const auto groups = ToolGroup::listFromJson(parse(R"({"groups":[{"id":"a","label":"A"},{"id":"b"},{"id":"c","label":"C"}]})"));
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[1].id, QStringLiteral("c"));
        QVERIFY(ToolGroup::listFromJson(parse(R"({"groups":{}})")).isEmpty());
        QVERIFY(ToolGroup::listFromJson(parse(R"([{"id":"a","label":"A"}])")).isEmpty());
        // Equality is by value. The outer parentheses are needed because the macro would split its
        // arguments at the commas inside the braces.
        QCOMPARE((ToolFix{ToolFixPlace::abilities, QStringLiteral("web")}), (ToolFix{ToolFixPlace::abilities, QStringLiteral("web")}));
        QVERIFY(!(ToolFix{ToolFixPlace::google, {}} == ToolFix{ToolFixPlace::mail, {}}));
    }

    // Token, user and user id are required, while email and onboardingCompleted may be missing or
    // of the wrong type.
    void accountSession_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("onboarded");
        QTest::newRow("full") << QByteArray(R"({"token":"t","user":{"id":"u","name":"Ada","email":"a@x","onboardingCompleted":true}})") << true << "a@x" << true;
        // The number 5 is no address, so email stays unset, and the text "true" is not a JSON
        // boolean, so onboarding counts as not completed. The session is still accepted.
        QTest::newRow("sparse") << QByteArray(R"({"token":"t","user":{"id":"u","name":"Ada","email":5,"onboardingCompleted":"true"}})") << true << "" << false;
        QTest::newRow("no user") << QByteArray(R"({"token":"t"})") << false << "" << false;
        QTest::newRow("token not a string") << QByteArray(R"({"token":1,"user":{"id":"u","name":"n"}})") << false << "" << false;
        QTest::newRow("user id missing") << QByteArray(R"({"token":"t","user":{"name":"n"}})") << false << "" << false;
    }
    void accountSession()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        const QJsonObject answer = parse(json.constData()).toObject();
        // A refused answer throws instead of giving a half-filled session, so there are no fields
        // to compare and the row ends here.
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(WorkspaceFormatException, AccountSession::fromJson(answer));
            return;
        }
        const AccountSession session = AccountSession::fromJson(answer);
        QCOMPARE(session.token, QStringLiteral("t"));
        QCOMPARE(session.name, QStringLiteral("Ada"));
        // value_or turns an unset email into an empty text, which is how the sparse row expresses
        // it in its column.
        QTEST(session.email.value_or(QString()), "email");
        QTEST(session.onboardingCompleted, "onboarded");
    }
};

HALVO_TEST(ModelTest)
#include "ModelTest.moc"
