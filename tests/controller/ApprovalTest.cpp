// Deciding approvals and following the agent's reaction to a decision.
#include "TurnSupport.h"
#include "application/ConversationOperations.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

namespace {

// The same text registers the reply and later finds the request. It names ap-1, so a decision on
// another approval needs its own path.
const QString decisionPath = QStringLiteral("/v1/approvals/ap-1/decision");
// A pattern that accepts any single segment as the id, so one reply can serve the reaction of
// whichever approval a test decides.
const QString reactionPath = QStringLiteral("/v1/approvals/[^/]+/reaction");
const QString listPath = QStringLiteral("/v1/approvals");

// The status is left at its default, which the tests rely on being pending. All approvals made
// here belong to agent a1.
Approval makeApproval(const QString &id)
{
    Approval approval;
    approval.id = id;
    approval.agentId = QStringLiteral("a1");
    approval.subject = QStringLiteral("Mail");
    approval.body = QStringLiteral("Hello Bob");
    approval.tool = QStringLiteral("mail.send");
    return approval;
}

// Replaces the approvals with two, so a test can decide ap-1 and check that ap-2 was left alone.
// It is handed to build() as the step that edits the workspace data.
void withApproval(Workspace::Data &d)
{
    d.approvals = {makeApproval(QStringLiteral("ap-1")), makeApproval(QStringLiteral("ap-2"))};
}

// Reads of the approvals list that reached the service after the first decision.
// The controller's start-up fetch stops at its first failed read and leaves the
// others on their way, so its own list read may still land after the build.
int listReadsAfterDecision(const ChatSetup &s)
{
    // Goes through the requests in the order they are held. For list read, decision, list read the
    // result is 1, as the flag is still false at the first read.
    int reads = 0;
    bool decided = false;
    for (const FakeAgentService::Request &request : s.f.service.requests()) {
        if (request.method == u"POST" && request.path.endsWith(u"/decision"))
            decided = true;
        else if (decided && request.method == u"GET" && request.path == listPath)
            ++reads;
    }
    return reads;
}

} // namespace

// Each test builds a ChatSetup with a fake service and a fake clock. The wait between two reaction
// polls ends only when the test advances that clock, so a test steps through the polls one by one,
// and the number of pending sleeps tells how many watches are waiting.
class ApprovalTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row. The German locale is needed because
    // the refusals are compared with German texts.
    void init() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    // "carriedOut" is the value the call returns, "execution" the text stored with the approval,
    // and "refresh" whether the agents are read again afterwards.
    void decisionIsStoredAsTheServiceConfirms_data()
    {
        QTest::addColumn<int>("decision");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("carriedOut");
        QTest::addColumn<QString>("execution");
        QTest::addColumn<bool>("refresh");
        QTest::newRow("approved and carried out")
            << int(ApprovalStatus::approved) << QByteArray(R"({"status": "approved", "executionStatus": "succeeded"})")
            << false << true << "succeeded" << false;
        // A null execution status is stored as not_started, just like one that is absent.
        QTest::newRow("rejected, execution null")
            << int(ApprovalStatus::rejected) << QByteArray(R"({"status": "rejected", "executionStatus": null})")
            << false << false << "not_started" << false;
        // An answer with a "setup" part makes the controller read the agents again. No execution
        // status is given, so the approval counts as not carried out.
        QTest::newRow("setup changed too")
            << int(ApprovalStatus::approved) << QByteArray(R"({"status": "approved", "setup": {"mail": true}})")
            << false << false << "not_started" << true;
        // The user rejected but the service says approved, so the decision is not confirmed and
        // nothing may be stored.
        QTest::newRow("answer names another decision")
            << int(ApprovalStatus::rejected) << QByteArray(R"({"status": "approved"})") << true << false
            << "not_started" << false;
        // An execution that succeeded does not make up for the missing status: without it the
        // decision is unconfirmed.
        QTest::newRow("answer without status")
            << int(ApprovalStatus::approved) << QByteArray(R"({"executionStatus": "succeeded"})") << true << false
            << "not_started" << false;
    }

    void decisionIsStoredAsTheServiceConfirms()
    {
        QFETCH(int, decision);
        QFETCH(QByteArray, answer);
        QFETCH(bool, fails);
        QFETCH(bool, carriedOut);
        QFETCH(QString, execution);
        QFETCH(bool, refresh);
        ChatSetup s;
        s.build({}, {}, withApproval);
        s.f.service.on("POST", decisionPath, Reply::json(200, answer));
        // The whole workspace as JSON, so the failing rows can show that no field at all has
        // changed.
        const QByteArray before = s.onDisk().toJson();
        // Start-up may already have read the agents, so only reads beyond this count belong to the
        // decision.
        const int agentReadsBefore = s.sent("GET", QStringLiteral("/v1/agents")).size();

        auto outcome = start(ConversationOperations::of(s.controller()).decideApproval(QStringLiteral("ap-1"), ApprovalStatus(decision)));
        QVERIFY(settle([&] { return outcome->done; }));

        const QJsonObject body = s.sent("POST", decisionPath).first().json().toObject();
        QCOMPARE(body.value(u"decision").toString(), enumName(ApprovalStatus(decision)));
        if (fails) {
            QVERIFY(outcome->failure);
            QCOMPARE(s.onDisk().toJson(), before);
            return;
        }
        QVERIFY(!outcome->failure);
        // True only in the row where the execution succeeded; an approval that was merely accepted
        // gives false.
        QCOMPARE(*outcome->value, carriedOut);
        const Approval stored = s.onDisk().approvals()[0];
        QCOMPARE(int(stored.status), decision);
        QCOMPARE(stored.executionStatus, execution);
        // The answers carry no body, so the stored one must be kept while the status fields are
        // updated.
        QCOMPARE(stored.body, QStringLiteral("Hello Bob"));
        QCOMPARE(s.onDisk().approvals()[1].status, ApprovalStatus::pending);
        // The new read may come after the decision is done, so it is waited for. In the other rows
        // the count must be unchanged.
        if (refresh)
            QVERIFY(settle([&] { return s.sent("GET", QStringLiteral("/v1/agents")).size() > agentReadsBefore; }));
        else
            QCOMPARE(s.sent("GET", QStringLiteral("/v1/agents")).size(), agentReadsBefore);
    }

    void decisionRefusals_data()
    {
        QTest::addColumn<int>("decision");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("connection");
        // Pending is the state before a decision, so it is refused as a decision and the
        // connection stays as it was.
        QTest::newRow("decision missing") << int(ApprovalStatus::pending) << true << "Entscheidung fehlt."
                                          << int(ServiceConnection::connected);
        // Without a token the call also marks the session as expired, beside returning the
        // message.
        QTest::newRow("token missing") << int(ApprovalStatus::approved) << false << "Bitte erneut anmelden."
                                       << int(ServiceConnection::sessionExpired);
    }

    void decisionRefusals()
    {
        QFETCH(int, decision);
        QFETCH(bool, token);
        QFETCH(QString, error);
        QFETCH(int, connection);
        ChatSetup s;
        s.build({}, {}, [token](Workspace::Data &d) {
            withApproval(d);
            if (!token)
                d.apiToken.reset();
        });
        // Sets a known starting value, so a row expecting connected shows that the call left it
        // alone and the other row shows a real change.
        s.f.connection.set(ServiceConnection::connected);
        const QByteArray before = s.onDisk().toJson();

        QCOMPARE(failureOf(ConversationOperations::of(s.controller()).decideApproval(QStringLiteral("ap-1"), ApprovalStatus(decision))),
                 std::optional<QString>(error));
        QCOMPARE(s.onDisk().toJson(), before);
        QVERIFY(s.sent("POST", decisionPath).isEmpty());
        QCOMPARE(int(s.f.connection.value()), connection);
    }

    // With neither service address nor token the decision is made in the workspace alone. Nothing
    // can carry it out, so the call returns false and the execution stays not_started.
    void localWorkspaceDecidesWithoutTheService()
    {
        ChatSetup s;
        s.build({}, {}, [](Workspace::Data &d) {
            withApproval(d);
            d.agentServiceUrl.reset();
            d.apiToken.reset();
        });

        QCOMPARE(await(ConversationOperations::of(s.controller()).decideApproval(QStringLiteral("ap-1"), ApprovalStatus::approved)), false);

        const Approval stored = s.onDisk().approvals()[0];
        QCOMPARE(stored.status, ApprovalStatus::approved);
        QCOMPARE(stored.executionStatus, QStringLiteral("not_started"));
        QVERIFY(s.f.service.requests().isEmpty());
        // No sleep is pending, so no watch for a reaction was started.
        QCOMPARE(s.f.clock.pendingSleeps(), 0);
    }

    // One watch per approval; a final reaction reloads the chat and the list.
    void reactionIsFollowedUntilItEnds()
    {
        ChatSetup s;
        s.build({makeMessage(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("Soll ich?"), false)}, {},
                withApproval);
        // A running reaction in the answer is what starts the watch.
        s.f.service.on("POST", decisionPath,
                       Reply::json(200, QByteArray(R"({"status": "approved", "reaction": {"status": "running"}})")));
        // Shared because the reply handler keeps its own copy of the pointer while the test reads
        // the same counter.
        auto polls = std::make_shared<int>(0);
        s.f.service.on("GET", reactionPath, [polls](const FakeAgentService::Request &) {
            // The counter rises before the comparison: polls 1 and 2 answer running, poll 3
            // answers done.
            return Reply::json(200, ++*polls < 3 ? QByteArray(R"({"status": "running"})")
                                                  : QByteArray(R"({"status": "done"})"));
        });
        s.f.service.on("GET", pagePath,
                       Reply::json(200, QByteArray(R"({"messages": [{"id": "m2", "text": "Gesendet."}]})")));
        s.f.service.on("GET", listPath, Reply::json(200, QByteArray(R"({"approvals": [
            {"id": "ap-1", "agentId": "a1", "status": "approved", "executionStatus": "succeeded"},
            {"id": "ap-3", "agentId": "a1", "body": "Next"}]})")));

        await(ConversationOperations::of(s.controller()).decideApproval(QStringLiteral("ap-1"), ApprovalStatus::approved));
        // Deciding the same approval again must not start a second watch. Two watches would show
        // as two pending sleeps below.
        await(ConversationOperations::of(s.controller()).decideApproval(QStringLiteral("ap-1"), ApprovalStatus::approved));
        QVERIFY(s.advanceWhenWaiting(2s));
        QVERIFY(s.advanceWhenWaiting(2s));
        // Once the next sleep is pending, the second answer has been handled, so the counts that
        // follow are stable.
        QVERIFY(settle([&] { return s.f.clock.pendingSleeps() > 0; }));
        QCOMPARE(*polls, 2);
        QCOMPARE(s.f.clock.pendingSleeps(), 1);

        // Taken before the last poll, since list reads from start-up are included in this number.
        const int listReads = s.sent("GET", listPath).size();
        s.f.clock.advance(2s);
        QVERIFY(settle([&] { return s.sent("GET", listPath).size() > listReads; }));
        // A request seen by the service is not yet a changed workspace, so the result is waited
        // for as well. The new list drops ap-2 and brings ap-3, which leaves two approvals.
        QVERIFY(settle([&] { return s.current().approvals().size() == 2 && s.current().approvals()[1].id == u"ap-3"; }));

        QCOMPARE(*polls, 3);
        QCOMPARE(s.sent("GET", pagePath).size(), 1);
        QVERIFY(s.message(QStringLiteral("m2")).has_value());
        QCOMPARE(s.current().approvals()[0].executionStatus, QStringLiteral("succeeded"));
        QCOMPARE(s.f.clock.pendingSleeps(), 0);
        // What was reloaded must also be on disk, not only in memory.
        QCOMPARE(s.onDisk().toJson(), s.current().toJson());
    }

    // Any id the service gave is decided and followed, sent as one encoded
    // path segment.
    void oddIdsAreDecidedAndFollowed_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("segment");
        QTest::newRow("space") << "appr 1" << QByteArray("appr%201");
        // Left as they are, the slash would split the segment and the question mark would start a
        // query. Each of these characters, the line feed included, is sent as a percent code.
        QTest::newRow("slash, query and line feed") << "a/b?c&d\ne" << QByteArray("a%2Fb%3Fc%26d%0Ae");
        // A long id must arrive whole, with nothing cut off.
        QTest::newRow("long") << QString(120, QLatin1Char('x')) << QByteArray(120, 'x');
    }
    void oddIdsAreDecidedAndFollowed()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, segment);
        ChatSetup s;
        s.build({}, {}, [id](Workspace::Data &d) { d.approvals = {makeApproval(id)}; });
        // The pattern is matched against the decoded path. There the id may contain slashes, hence
        // ".*", and a line feed, which the dot matches only with "(?s)".
        s.f.service.on("POST", "(?s)/v1/approvals/.*/decision",
                       Reply::json(200, QByteArray(R"({"status": "approved", "executionStatus": "succeeded",
                                                       "reaction": {"status": "running"}})")));
        s.f.service.on("GET", "(?s)/v1/approvals/.*/reaction", Reply::json(200, QByteArray(R"({"status": "running"})")));
        QVERIFY(await(ConversationOperations::of(s.controller()).decideApproval(id, ApprovalStatus::approved)));
        QCOMPARE(s.current().approvals().first().status, ApprovalStatus::approved);
        const auto decisions = s.sent("POST", "(?s)/v1/approvals/.*/decision");
        QCOMPARE(decisions.size(), 1);
        // rawPath keeps the encoding as it was sent, which the decoded path no longer shows.
        QCOMPARE(decisions.first().rawPath, "/v1/approvals/" + segment + "/decision");
        // The first poll comes only after a wait of two seconds, so the clock has to move before a
        // reaction request can appear.
        QVERIFY(s.advanceWhenWaiting(2s));
        QVERIFY(settle([&] { return !s.sent("GET", "(?s)/v1/approvals/.*/reaction").isEmpty(); }));
        QCOMPARE(s.sent("GET", "(?s)/v1/approvals/.*/reaction").first().rawPath, "/v1/approvals/" + segment + "/reaction");
    }

    // Ninety polls two seconds apart make 180 seconds on the fake clock. After that the watch
    // gives up without reloading the chat or the list, as no final reaction was seen.
    void unfinishedReactionEndsAfterNinetyPolls()
    {
        ChatSetup s;
        s.build({}, {}, withApproval);
        // A reaction without a status still starts the watch.
        s.f.service.on("POST", decisionPath,
                       Reply::json(200, QByteArray(R"({"status": "approved", "reaction": {}})")));
        // A status that is not a known final one counts as unfinished, so polling goes on.
        s.f.service.on("GET", reactionPath, Reply::json(200, QByteArray(R"({"status": "thinking"})")));

        await(ConversationOperations::of(s.controller()).decideApproval(QStringLiteral("ap-1"), ApprovalStatus::approved));
        // Each pass waits until a sleep is pending before it advances, so no poll is skipped. A
        // failure prints the number of the poll.
        for (int poll = 0; poll < 90; ++poll)
            QVERIFY2(s.advanceWhenWaiting(2s), qPrintable(QString::number(poll)));
        QVERIFY(settle([&] { return s.sent("GET", reactionPath).size() == 90; }));
        // The last poll's answer is in: nothing waits for another.
        QVERIFY(delivered(s.f.service, "GET", reactionPath, 90));

        QCOMPARE(s.f.clock.pendingSleeps(), 0);
        QCOMPARE(s.sent("GET", reactionPath).size(), 90);
        // Only reads after the decision count here, because one from start-up may still arrive
        // during the polls.
        QCOMPARE(listReadsAfterDecision(s), 0);
        QVERIFY(s.sent("GET", pagePath).isEmpty());
    }

    void finalReactionOfARemovedApprovalStillReloadsTheList()
    {
        ChatSetup s;
        s.build({}, {}, withApproval);
        // The workspace holds ap-1 and ap-2 but not this one, as if it had been removed before the
        // decision.
        const QString otherDecision = QStringLiteral("/v1/approvals/ap-gone/decision");
        s.f.service.on("POST", otherDecision,
                       Reply::json(200, QByteArray(R"({"status": "rejected", "reaction": {"status": "queued"}})")));
        // "dead" ends the watch just as "done" does, so a single poll is enough.
        s.f.service.on("GET", reactionPath, Reply::json(200, QByteArray(R"({"status": "dead"})")));
        s.f.service.on("GET", listPath, Reply::json(200, QByteArray(R"({"approvals": []})")));

        QCOMPARE(await(ConversationOperations::of(s.controller()).decideApproval(QStringLiteral("ap-gone"), ApprovalStatus::rejected)), false);
        // The decision on an unknown id neither adds an approval nor removes one.
        QCOMPARE(s.current().approvals().size(), 2);
        QVERIFY(s.advanceWhenWaiting(2s));
        // The empty list from the service replaces both stored approvals, which shows that the
        // reload was applied.
        QVERIFY(settle([&] { return s.current().approvals().isEmpty(); }));

        QCOMPARE(listReadsAfterDecision(s), 1);
        // Without a stored approval there is no agent whose chat could be reloaded, so only the
        // list is read.
        QVERIFY(s.sent("GET", pagePath).isEmpty());
    }
};

HALVO_TEST(ApprovalTest)
#include "ApprovalTest.moc"
