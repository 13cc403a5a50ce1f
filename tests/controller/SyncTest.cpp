/*
 * Checks how a refresh merges the service's agents, chats, research runs and account into the
 * local workspace, and how failed or malformed answers affect the connection state. The usual path
 * is to store a local workspace, script the service's routes, let build() run the first sync, then
 * change some answers and refresh again. Registering a route a second time replaces its earlier
 * answer, which is how a test moves the service from one state to the next. Results are read from
 * the controller for what lives in memory and from the saved workspace for what must survive a
 * restart.
 */
#include "controller/FrameAccess.h"
#include "support/ControllerFixture.h"
#include "support/MetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// The unread count of 42 is a decoy: unread is counted locally, so a test that ever sees 42 has
// caught the service's number leaking in.
QJsonObject serviceAgent(const QString &id, const QString &conversationId)
{
    return { { "id", id }, { "name", id }, { "instructions", "" }, { "avatar", "nova" },
        { "conversationId", conversationId }, { "unread", 42 } };
}

QJsonObject serviceMessage(const QString &id, const QString &text, bool fromUser, const QJsonObject &extra = {})
{
    // Service messages share one time unless a test overrides it, so their expected order among
    // themselves comes from their place in the answer.
    QJsonObject object { { "id", id }, { "text", text }, { "fromUser", fromUser },
        { "createdAt", "2025-03-01T10:00:00Z" } };
    // Inserting an existing key replaces its value, so extra can override a default field as well
    // as add one such as contextEvent.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Edits a copy of the data and builds a new message from it, leaving the one passed in unchanged.
Message withData(const Message &message, const std::function<void(Message::Data &)> &change)
{
    Message::Data data = message.data();
    change(data);
    return Message(std::move(data));
}

// A signed-in workspace with one agent "a1" on conversation "c1".
struct SyncFixture : ControllerFixture {
    // Scripts the four routes of a refresh other than the chats. Every agent listed here also
    // needs a serveChat() call for its conversation.
    void serveOverview(const QJsonArray &agents,
        const QJsonObject &account
        = { { "id", "u1" }, { "email", "ada@example.com" }, { "name", "Ada" }, { "language", "de" } })
    {
        service.on("GET", "/v1/agents", Reply::json(200, QJsonObject { { "agents", agents } }));
        service.on("GET", "/v1/tasks", Reply::json(200, QJsonObject { { "tasks", QJsonArray {} } }));
        service.on("GET", "/v1/approvals", Reply::json(200, QJsonObject { { "approvals", QJsonArray {} } }));
        service.on("GET", "/v1/auth/me", Reply::json(200, account));
    }
    void serveChat(const QString &conversationId, const QJsonArray &messages, const QJsonValue &research = {})
    {
        QJsonObject page { { "messages", messages } };
        // The default argument is a JSON null, not undefined, so an ordinary page carries
        // "activeResearch": null. The key is left out only when a caller passes an undefined
        // value.
        if (!research.isUndefined())
            page.insert("activeResearch", research);
        service.on("GET", "/v1/conversations/" + conversationId + "/messages", Reply::json(200, page));
    }
};

} // namespace

class SyncTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ServiceConnection>(); }

    void refreshMergesEachChat_data()
    {
        QTest::addColumn<bool>("chatOpen");
        QTest::addColumn<int>("unread");
        // The count starts at 1 and the refresh brings two new replies, r1 and r2, giving 3. The
        // context event x1 and the edited text of "old" do not count. With the chat open nothing
        // is added and it stays 1.
        QTest::newRow("chat closed") << false << 3;
        QTest::newRow("chat open") << true << 1;
    }
    void refreshMergesEachChat()
    {
        QFETCH(bool, chatOpen);
        QFETCH(int, unread);
        SyncFixture f;
        Workspace::Data data;
        // The service never lists this agent, so both it and its message g1 must disappear.
        data.agents = { makeAgent("a1", "c1", 1), makeAgent("gone", "c3", 0) };
        // Tools, attachments and files exist only in the local copy, since the service's version
        // of u1 has none of them. A merge that simply took the service's message would lose them.
        const Message asked = withData(makeMessage("u1", "a1", "Look at this", true), [](Message::Data &d) {
            d.tools = { "web" };
            d.attachments = { "uploads/cat.png" };
            d.files = { "uploads/cat.png", "uploads/notes.pdf" };
        });
        const Message failedReply = makeMessage("f1", "a1", "", false).markFailed("Timeout.");
        data.messages
            = { makeMessage("old", "a1", "first", false), asked, failedReply, makeMessage("g1", "gone", "bye", true) };
        f.store(f.signedIn(data));
        f.serveOverview({ serviceAgent("a1", "c1") });
        // The first sync brings only messages that are already known, which is why the unread
        // count is still 1 after build().
        f.serveChat("c1", { serviceMessage("old", "first", false), serviceMessage("u1", "Look at this", true) });
        auto &controller = f.build();
        QCOMPARE(controller.value()->agent("a1")->unread(), 1);
        // Declared outside the if so that the handle is still alive while the refresh below runs.
        OpenChatHandle open;
        if (chatOpen)
            open = controller.markChatOpen(QStringLiteral("a1"));

        // The second round of answers edits a known message, adds new ones and introduces agent
        // a2.
        f.serveOverview({ serviceAgent("a1", "c1"), serviceAgent("a2", "c2") });
        f.serveChat("c1",
            { serviceMessage("old", "first, edited", false), serviceMessage("u1", "Look at this", true),
                serviceMessage("r1", "Here you go", false),
                serviceMessage(
                    "x1", "Context cleared", false, { { "contextEvent", QJsonObject { { "kind", "reset" } } } }),
                serviceMessage("r2", "And more", false) });
        f.serveChat("c2", { serviceMessage("n1", "Hello, I am new", false) });
        await(controller.refreshWorkspace());

        QCOMPARE(f.connection.value(), ServiceConnection::connected);
        const Workspace workspace = f.saved();
        // The service does not know f1, so it keeps its local place behind u1 and the new messages
        // follow it. The chat of the new agent comes last.
        QCOMPARE(messageIds(workspace.messages()), (QStringList { "old", "u1", "f1", "r1", "x1", "r2", "n1" }));
        QCOMPARE(workspace.agents().size(), 2);
        QCOMPARE(workspace.agent("a1")->unread(), unread);
        // The greeting n1 arrives together with its agent and does not count as unread.
        QCOMPARE(workspace.agent("a2")->unread(), 0);
        QVERIFY(!workspace.agent("gone"));
        QCOMPARE(messageIds(workspace.messages()), (QStringList { "old", "u1", "f1", "r1", "x1", "r2", "n1" }));
        QCOMPARE(workspace.messages()[0].text(), QStringLiteral("first, edited"));
        // The user's picks survive the service's copy of the message.
        const Message &merged = workspace.messages()[1];
        QCOMPARE(merged.tools(), asked.tools());
        QCOMPARE(merged.attachments(), asked.attachments());
        QCOMPARE(merged.files(), asked.files());
        // A local failed reply the service does not know stays as it was.
        QVERIFY(workspace.messages()[2].failed());
        QCOMPARE(f.connection.value(), ServiceConnection::connected);
    }

    // A research run and the local reply it belongs to share a key, here "k1". The rows cover what
    // becomes of that reply: it turns into a placeholder, stays as the user stopped it, or
    // disappears with its run.
    void researchRunsKeepOnePlaceholder_data()
    {
        QTest::addColumn<QString>("localNotice"); // notice of the local pending reply "k1"; "-" for none
        QTest::addColumn<QJsonValue>("research");
        QTest::addColumn<QString>("expectedNotice"); // notice of "k1" after the refresh; "-" when it is gone
        QTest::addColumn<bool>("placeholder");
        const QJsonObject running { { "clientKey", "k1" }, { "createdAt", "2025-03-01T09:00:00Z" } };
        QJsonObject waiting = running;
        waiting.insert("waiting", true);
        QTest::newRow("pending reply becomes the placeholder")
            << "-" << QJsonValue(running) << "Recherche läuft im Hintergrund …" << true;
        QTest::newRow("waiting run") << "-" << QJsonValue(waiting) << "Recherche wartet auf den nächsten Versuch …"
                                     << true;
        // The service still reports the run as active, but a reply that was stopped locally must
        // not come back to life as a placeholder. It keeps its notice in either language.
        QTest::newRow("stopped reply (English notice)") << "Cancelled." << QJsonValue(running) << "Cancelled." << false;
        QTest::newRow("stopped reply (German notice)")
            << "Abgebrochen." << QJsonValue(running) << "Abgebrochen." << false;
        // "ended" is a marker for the test body, not a notice: the reply starts out pending like
        // in the "-" rows, and the run is then taken away in a second refresh.
        QTest::newRow("run no longer active") << "ended" << QJsonValue(running) << "-" << false;
    }
    void researchRunsKeepOnePlaceholder()
    {
        QFETCH(QString, localNotice);
        QFETCH(QJsonValue, research);
        QFETCH(QString, expectedNotice);
        QFETCH(bool, placeholder);
        SyncFixture f;
        Workspace::Data data;
        data.agents = { makeAgent("a1", "c1") };
        // The reply is pending in every row, and the stopped rows add failed and a notice on top.
        // Pending alone therefore does not tell a running reply from a stopped one.
        Message reply = withData(makeMessage("k1", "a1", "", false), [&](Message::Data &d) {
            d.pending = true;
            if (localNotice != QLatin1String("-") && localNotice != QLatin1String("ended")) {
                d.failed = true;
                d.notice = localNotice;
            }
        });
        // An earlier finished reply stays in its place.
        const Message settled = makeMessage("k0", "a1", "Report ready", false);
        data.messages = { makeMessage("u1", "a1", "Research this", true), settled, reply };
        f.store(f.signedIn(data));
        f.serveOverview({ serviceAgent("a1", "c1") });
        // The page holds no messages, so u1, k0 and k1 can only come from the local workspace.
        f.serveChat("c1", {}, research);
        auto &controller = f.build();
        // build() has already turned k1 into a placeholder. This answer no longer names a run, so
        // the refresh must remove it.
        if (localNotice == QLatin1String("ended")) {
            f.serveChat("c1", {});
            await(controller.refreshWorkspace());
        }
        // Placeholders live in memory only; the file keeps no research marks.
        const Workspace workspace = *controller.value();
        // QVERIFY leaves the test when it fails, which keeps the index below within range.
        QVERIFY(workspace.messages().size() >= 2);
        QCOMPARE(workspace.messages()[1].id(), QStringLiteral("k0"));
        const auto found = std::find_if(workspace.messages().cbegin(), workspace.messages().cend(),
            [](const Message &m) { return m.id() == QLatin1String("k1"); });
        if (expectedNotice == QLatin1String("-")) {
            // The row for the ended run stops here, since there is no message left to inspect.
            QVERIFY(found == workspace.messages().cend());
            return;
        }
        QVERIFY(found != workspace.messages().cend());
        QCOMPARE(found->notice(), std::optional<QString>(expectedNotice));
        // The source tells the two kinds apart: a placeholder is marked "research", a stopped
        // reply is not.
        QCOMPARE(found->source() == QLatin1String("research"), placeholder);
        if (placeholder) {
            QVERIFY(found->pending() && !found->failed());
            // The time is that of the run as the service gave it, which replaces the one from the
            // local reply.
            QCOMPARE(found->createdAt(), *Timestamp::parse(u"2025-03-01T09:00:00Z"));
            // Replaced in its place, after the user's message.
            QCOMPARE(messageIds(workspace.messages()), (QStringList { "u1", "k0", "k1" }));
        }
    }

    // Each answer is valid JSON with status 200 and exactly one route is broken at a time. One bad
    // entry is enough to reject the whole refresh, so nothing from the other, valid answers may be
    // applied either.
    void malformedAnswersLeaveTheWorkspaceAlone_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("agents not a list") << "/v1/agents" << QByteArray(R"({"agents":{"id":"a1"}})");
        QTest::newRow("tasks not a list") << "/v1/tasks" << QByteArray(R"({"tasks":"none"})");
        QTest::newRow("agent not an object") << "/v1/agents" << QByteArray(R"({"agents":["a1"]})");
        QTest::newRow("agent without conversation")
            << "/v1/agents" << QByteArray(R"({"agents":[{"id":"a1","name":"A","instructions":"","avatar":"nova"}]})");
        // The id becomes part of the path of the messages route, so "../c1" is refused as
        // malformed before it is used.
        QTest::newRow("conversation id fails the id rule")
            << "/v1/agents"
            << QByteArray(
                   R"({"agents":[{"id":"a1","name":"A","instructions":"","avatar":"nova","conversationId":"../c1"}]})");
        QTest::newRow("approval without id") << "/v1/approvals" << QByteArray(R"({"approvals":[{"agentId":"a1"}]})");
        QTest::newRow("messages not a list") << "/v1/conversations/c1/messages" << QByteArray(R"({"messages":null})");
        QTest::newRow("message without text")
            << "/v1/conversations/c1/messages" << QByteArray(R"({"messages":[{"id":"m9","fromUser":false}]})");
    }
    void malformedAnswersLeaveTheWorkspaceAlone()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, answer);
        SyncFixture f;
        Workspace::Data data;
        data.agents = { makeAgent("a1", "c1") };
        // Three kinds of message the service does not know: one from the user, a failed reply, and
        // a reply that is both pending and failed. They must outlast the good first sync as well
        // as the bad refresh.
        data.messages
            = { makeMessage("u1", "a1", "local only", true), makeMessage("f1", "a1", "", false).markFailed("Timeout."),
                  withData(makeMessage("p1", "a1", "", false), [](Message::Data &d) {
                      d.pending = true;
                      d.failed = true;
                  }) };
        f.store(f.signedIn(data));
        f.serveOverview({ serviceAgent("a1", "c1") });
        f.serveChat("c1", {});
        auto &controller = f.build();
        // Starting from connected makes the later switch to offline attributable to the broken
        // answer.
        QCOMPARE(f.connection.value(), ServiceConnection::connected);
        // A copy, not a reference, so the refresh cannot change what is compared against.
        const Workspace before = *controller.value();

        f.service.on("GET", route, Reply::json(200, answer));
        await(controller.refreshWorkspace());
        // An answer that cannot be understood counts as offline despite its status of 200.
        QCOMPARE(f.connection.value(), ServiceConnection::offline);
        QCOMPARE(messageIds(controller.value()->messages()), messageIds(before.messages()));
        // Compared with literal ids rather than with before, so a loss during the first sync would
        // also be noticed.
        QCOMPARE(messageIds(f.saved().messages()), (QStringList { "u1", "f1", "p1" }));
        QVERIFY(f.saved().messages()[1].failed());
    }

    void refreshFailureSetsTheConnectionState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<ServiceConnection>("expected");
        QTest::newRow("401") << 401 << ServiceConnection::sessionExpired;
        QTest::newRow("500") << 500 << ServiceConnection::offline;
        // Being told to slow down still proves that the service is reachable and the session
        // valid, so the state stays connected.
        QTest::newRow("429") << 429 << ServiceConnection::connected;
    }
    void refreshFailureSetsTheConnectionState()
    {
        QFETCH(int, status);
        QFETCH(ServiceConnection, expected);
        SyncFixture f;
        f.store(f.signedIn());
        f.serveOverview({});
        auto &controller = f.build();
        // A single failing route decides the outcome, even though the agents, tasks and account
        // routes still answer 200.
        f.service.on("GET", "/v1/approvals", Reply::json(status, QByteArray("{}")));
        await(controller.refreshWorkspace());
        QCOMPARE(f.connection.value(), expected);
    }

    void accountAnswerSetsTheAccountFields_data()
    {
        QTest::addColumn<QJsonObject>("account");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<bool>("onboarded");
        QTest::newRow("full account") << QJsonObject { { "id", "u7" }, { "email", "b@example.com" }, { "name", "Bea" },
            { "onboardingCompleted", true } }
                                      << std::optional<QString>("b@example.com") << "Bea" << true;
        // Missing fields are not treated alike: a null name keeps the stored "Ada", whereas a
        // missing e-mail leaves none and a missing onboarding flag reads as false.
        QTest::newRow("no e-mail, name null") << QJsonObject { { "id", "u7" }, { "name", QJsonValue::Null } }
                                              << std::optional<QString>() << "Ada" << false;
    }
    void accountAnswerSetsTheAccountFields()
    {
        QFETCH(QJsonObject, account);
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, profileName);
        QFETCH(bool, onboarded);
        SyncFixture f;
        Workspace::Data data;
        data.profileName = "Ada";
        data.accountKey = "legacy-key";
        f.store(f.signedIn(data));
        f.serveOverview({}, account);
        // The first sync inside build() is the only refresh this test needs.
        f.build();
        const Workspace workspace = f.saved();
        QCOMPARE(workspace.accountEmail(), email);
        QCOMPARE(workspace.profileName(), profileName);
        QCOMPARE(workspace.apiUserId(), std::optional<QString>("u7"));
        QCOMPARE(workspace.onboardingCompleted(), onboarded);
        // A legacy key goes once the account has an e-mail.
        QCOMPARE(workspace.accountKey().has_value(), !email.has_value());
    }

    // The app's language is pushed to the account when one was chosen in the app and differs, or
    // when the account has none. An app that follows the system leaves an existing account
    // language alone.
    void accountLanguageFollowsTheApp_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QJsonValue>("accountLanguage");
        QTest::addColumn<QString>("patched"); // empty: no PATCH
        // Taken from an empty workspace, so it is the language of the machine running the test.
        // The other one is derived from it, which makes the first row a real mismatch on every
        // machine.
        const QString system = WorkspaceController::effectiveLanguage(Workspace());
        const QString other = system == "de" ? "en" : "de";
        QTest::newRow("app follows the system") << "" << QJsonValue(other) << "";
        QTest::newRow("stored language differs") << "de" << QJsonValue("en") << "de";
        QTest::newRow("same language") << "en" << QJsonValue("en") << "";
        QTest::newRow("account has none") << "" << QJsonValue() << system;
    }
    void accountLanguageFollowsTheApp()
    {
        QFETCH(QString, language);
        QFETCH(QJsonValue, accountLanguage);
        QFETCH(QString, patched);
        SyncFixture f;
        Workspace::Data data;
        data.language = language;
        f.store(f.signedIn(data));
        QJsonObject account { { "id", "u1" }, { "email", "ada@example.com" } };
        // A null in the row stands for "account has no language", so the key is left out
        // altogether.
        if (!accountLanguage.isNull())
            account.insert("language", accountLanguage);
        f.serveOverview({}, account);
        f.service.on("PATCH", "/v1/auth/me", Reply::json(200, QByteArray("{}")));
        auto &controller = f.build();
        // A second refresh: whatever the first one sent has arrived by its end.
        await(controller.refreshWorkspace());
        // One request comes from build() and one from the refresh above. Waiting for both makes
        // the check for no PATCH below meaningful.
        QVERIFY(settle([&] { return f.service.requestsTo("GET", "/v1/auth/me").size() == 2; }));
        if (patched.isEmpty()) {
            QVERIFY(f.service.requestsTo("PATCH", "/v1/auth/me").isEmpty());
            return;
        }
        // The scripted account never takes over the patched language, so both refreshes see the
        // same difference and each sends a PATCH.
        QVERIFY(settle([&] { return f.service.requestsTo("PATCH", "/v1/auth/me").size() == 2; }));
        // The whole body is compared, which proves that the language is the only field sent.
        QCOMPARE(f.service.requestsTo("PATCH", "/v1/auth/me").first().body,
            QByteArray(R"({"language":")") + patched.toUtf8() + "\"}");
    }

    void refreshWhileAReplyStreamsOnlyChecksTheSession()
    {
        SyncFixture f;
        f.store(f.signedIn());
        f.serveOverview({});
        auto &controller = f.build();
        // Pretends that a reply is streaming by adding its id to the controller's own set, so no
        // real stream is needed.
        FrameAccess::liveReplies(controller).insert("r-live");
        f.service.clearRequests();
        f.service.on("GET", "/v1/auth/me", Reply::json(401, QByteArray("{}")));

        await(controller.refreshWorkspace());
        // With a live reply the refresh skips agents, tasks, approvals and chats, so it cannot
        // overwrite the text being streamed. The account request remains and can still reveal an
        // expired session.
        QCOMPARE(f.service.requests().size(), 1);
        QCOMPARE(f.service.requests().first().path, QStringLiteral("/v1/auth/me"));
        QCOMPARE(f.connection.value(), ServiceConnection::sessionExpired);
        FrameAccess::liveReplies(controller).clear();
    }

    void overlappingRefreshesRunOneFetch()
    {
        SyncFixture f;
        f.store(f.signedIn());
        f.serveOverview({});
        auto &controller = f.build();
        f.service.clearRequests();
        // start() does not wait for the end, so the first refresh is still under way when the
        // second is called.
        auto first = start(controller.refreshWorkspace());
        auto second = start(controller.refreshWorkspace());
        // The second call neither queues another fetch nor waits for the first. A caller therefore
        // cannot take its return as a sign that fresh data has arrived.
        QVERIFY(second->done); // returns at once
        QVERIFY(settle([&] { return first->done; }));
        QCOMPARE(f.service.requestsTo("GET", "/v1/agents").size(), 1);
    }

    // The service's list decides which agents exist, so an agent it has never seen is removed by
    // the first sync. The snapshot keeps the earlier workspace from being lost with it.
    void agentsThatExistOnlyHereAreSnapshottedBeforeTheyVanish()
    {
        SyncFixture f;
        Workspace::Data data;
        data.agents = { makeAgent("local-only") };
        f.store(f.signedIn(data));
        f.serveOverview({});
        auto &controller = f.build();
        QVERIFY(controller.value()->agents().isEmpty());
        // Exactly one snapshot is expected for the sync that removed the agent.
        QCOMPARE(f.snapshots().size(), 1);
    }
};

HALVO_TEST(SyncTest)
#include "SyncTest.moc"
