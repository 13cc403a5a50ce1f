// An e-mail approved on the approvals page through the real root view against
// the fake service, clicks only: the card leaves the open tab, and the history
// shows it with how far its execution got.
#include "support/RootRoad.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

// Seeds a workspace with one agent and one open approval, then drives the page by clicks and waits
// for each visible result before the next step. The same card is followed from the open tab to the
// history, and its decision is checked in three places: on screen, in the request sent and in the
// saved workspace.
class ApprovalsRoadTest : public QObject {
    Q_OBJECT
private slots:
    void approveAnEmailAndFindItInTheHistory()
    {
        RootRoad road;
        // The answer carries the decision and the execution result as two values; both are looked
        // for in the saved approval at the end.
        road.service.on("POST", "/v1/approvals/p1/decision",
                        Reply::json(200, QJsonObject{{"status", "approved"}, {"executionStatus", "succeeded"}}));

        Approval mail;
        mail.id = QStringLiteral("p1");
        mail.agentId = QStringLiteral("a1");
        mail.recipient = QStringLiteral("sam@example.com");
        mail.subject = QStringLiteral("Lunch on Friday");
        mail.body = QStringLiteral("Hi Sam, noon at the usual place?");
        mail.tool = QStringLiteral("mail.send");
        Workspace::Data data;
        // The agent's id "a1" matches the approval's agentId.
        data.agents = {makeAgent("a1", "c1")};
        data.approvals = {mail};
        QVERIFY(road.start(std::move(data)));
        road.router().go(QStringLiteral("/approvals"));

        QVERIFY(QTest::qWaitFor([&] { return road.find("approvals-card-p1") != nullptr; }));
        QCOMPARE(road.text("approval-to"), QStringLiteral("sam@example.com"));
        QVERIFY(road.click("approval-approve-p1"));
        QVERIFY(QTest::qWaitFor([&] { return road.bar() == "Action carried out."; }));
        // The card's absence is checked only after the empty state shows, so the page has already
        // updated.
        QVERIFY(QTest::qWaitFor([&] { return road.find("approvals-open-empty") != nullptr; }));
        QVERIFY(!road.find("approvals-card-p1"));
        QCOMPARE(road.service.requestsTo("POST", "/v1/approvals/p1/decision").size(), 1);
        // The whole body is compared, so an extra field would fail too.
        QCOMPARE(road.service.requestsTo("POST", "/v1/approvals/p1/decision").first().json().toObject(),
                 (QJsonObject{{"decision", "approved"}}));

        // The empty open tab leads to the history, where the decision stays.
        QVERIFY(road.click("approvals-see-history"));
        QVERIFY(QTest::qWaitFor([&] { return road.find("approvals-card-p1") != nullptr; }));
        QCOMPARE(road.text("approval-status"), QStringLiteral("Action carried out"));
        QCOMPARE(road.text("approval-note"), QStringLiteral("Decision and execution are stored separately."));
        // A decided card offers no second approval.
        QVERIFY(!road.find("approval-approve-p1"));
        const Approval decided = road.saved().approvals().first();
        QCOMPARE(decided.status, ApprovalStatus::approved);
        QCOMPARE(decided.executionStatus, QStringLiteral("succeeded"));
    }
};

HALVO_TEST(ApprovalsRoadTest)
#include "ApprovalsRoadTest.moc"
