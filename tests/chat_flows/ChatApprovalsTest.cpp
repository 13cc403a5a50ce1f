// Approvals in the chat: what a card says, where its buttons stand, and
// deciding from it against the fake service.
#include "chat_flows/ChatFlowSupport.h"
#include "design/ThemedLabel.h"
#include "features/chat/ChatApprovalCard.h"
#include "features/chat/ChatApprovals.h"
#include "support/TestRegistry.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Checks approvals both as single cards built from an Approval value, for their wording, and on
// the chat page of agent "a1" against the fake service, for decisions and layout. approval() makes
// a pending approval that a test then adjusts, while card() and button() look widgets up by object
// name in the window of the fixture f. init() and cleanup() renew that fixture around each data
// row. Tests that decide register the service's answer before they open the page, wait for the
// card, press a button and then compare the request sent with the state saved.
Approval approval(const QString &id, const QString &tool = QStringLiteral("mail.send"), const QString &body = {},
                  const QString &agentId = QStringLiteral("a1"), ApprovalStatus status = ApprovalStatus::pending)
{
    Approval a;
    a.id = id;
    a.agentId = agentId;
    a.tool = tool;
    a.recipient = QStringLiteral("ben@example.com");
    a.subject = QStringLiteral("Invoice");
    a.body = body;
    a.status = status;
    return a;
}

// For "ap1" this gives /v1/approvals/ap1/decision. The same string registers the fake's answer and
// counts the requests, so a page posting to another path fails the count.
QString decisionPath(const QString &id) { return QStringLiteral("/v1/approvals/") + id + QStringLiteral("/decision"); }

} // namespace

class ChatApprovalsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFlow> f;

    // Null while no such card is on the page, which is how the tests check that a card is absent.
    // It searches anew on each call; a pointer kept across a decision could outlive its card.
    ChatApprovalCard *card(const QString &id) const
    {
        return f->s->find<ChatApprovalCard>(QStringLiteral("approval-card-") + id);
    }
    // The cards use the same object names for their buttons, so the search starts inside one card.
    // It gives null when the card is missing; the tests therefore wait for the card before they
    // use the result.
    QPushButton *button(const QString &id, const char *name) const
    {
        ChatApprovalCard *c = card(id);
        return c ? c->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }

private slots:
    void init() { f = std::make_unique<ChatFlow>(); }
    void cleanup() { f.reset(); }

    void whatACardSays_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("mail") << "en" << "mail.send" << "ben@example.com" << "Invoice" << "Approval: Send e-mail"
                              << "ben@example.com · Invoice";
        QTest::newRow("no recipient") << "en" << "mail.send" << "" << "Invoice" << "Approval: Send e-mail"
                                      << "Invoice";
        QTest::newRow("no second line") << "en" << "google.calendar.create" << "" << "" << "Approval: Add event" << "";
        QTest::newRow("setup") << "en" << "agent.setup" << "ben" << "" << "Approval: Setup" << "ben";
        // A tool without wording of its own falls back to the general "Action", which the German
        // row expects as "Aktion".
        QTest::newRow("any other tool") << "en" << "files.delete" << "" << "" << "Approval: Action" << "";
        QTest::newRow("German") << "de" << "files.delete" << "" << "Plan" << "Freigabe: Aktion" << "Plan";
        QTest::newRow("German mail") << "de" << "mail.send" << "" << "" << "Freigabe: E-Mail senden" << "";
    }

    void whatACardSays()
    {
        QFETCH(QString, language);
        QFETCH(QString, tool);
        QFETCH(QString, recipient);
        QFETCH(QString, subject);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        // The fixture starts in English, so the row's language must be set before the card is
        // built and its texts are read.
        applyAppLocale(QLocale(language));
        Approval a = approval(QStringLiteral("ap1"), tool);
        // approval() fills in a recipient and a subject; both are overwritten so that the rows
        // with empty values really test empty ones.
        a.recipient = recipient;
        a.subject = subject;
        ChatApprovalCard card(a);
        QCOMPARE(card.findChild<ThemedLabel *>(QStringLiteral("approval-title"))->text(), title);
        QCOMPARE(approvalDetailLine(a), detail);
        // The card itself is not shown here, so isVisible() would be false for its children in
        // every row. isVisibleTo() asks whether the line would show together with the card.
        QCOMPARE(card.findChild<QWidget *>(QStringLiteral("approval-detail"))->isVisibleTo(&card), !detail.isEmpty());
    }

    void approvingFromTheCard()
    {
        // The answer is held back until this flag turns true, which gives the test time to look at
        // the card while the decision runs. The flag is shared between the test and the registered
        // reply.
        auto open = std::make_shared<bool>(false);
        f->s->service.on("POST", decisionPath("ap1"),
                         Reply::heldJson(200, R"({"status": "approved", "executionStatus": "succeeded"})", open));
        Workspace::Data data;
        // Only the first two may get a card: "other" belongs to agent "a2" and "done" is already
        // approved.
        data.approvals = {approval("ap1", "mail.send", "Dear Ben,\nthe invoice is attached."),
                          approval("ap2", "agent.setup"), approval("other", "mail.send", {}, "a2"),
                          approval("done", "mail.send", {}, "a1", ApprovalStatus::approved)};
        ChatScreen *page = f->open(data, 1280);
        // Waiting for the first card comes before the checks for absent ones, which would pass on
        // a page that has not filled yet.
        QTRY_VERIFY(card("ap1"));
        QVERIFY(card("ap2"));
        QVERIFY(!card("other"));
        QVERIFY(!card("done"));
        // In the workspace's order, above the composer.
        QVERIFY(card("ap1")->y() < card("ap2")->y());
        f->s->shot(QStringLiteral("chat-approvals"));

        // Both cards have a button of this name; the request counted for "ap1" next confirms that
        // the press reached the first card.
        QVERIFY(f->s->click("approval-approve"));
        QTRY_COMPARE(f->s->service.requestsTo("POST", decisionPath("ap1")).size(), 1);
        QCOMPARE(button("ap1", "approval-approve")->text(), QStringLiteral("Saving …"));
        QVERIFY(!button("ap1", "approval-approve")->isEnabled());
        QVERIFY(!button("ap1", "approval-decline")->isEnabled());
        // The other card is free meanwhile.
        QVERIFY(button("ap2", "approval-approve")->isEnabled());
        f->s->shot(QStringLiteral("chat-approval-saving"));
        // A press on a card whose decision runs does nothing.
        button("ap1", "approval-decline")->click();

        *open = true;
        QTRY_VERIFY(!card("ap1"));
        // Still one request, so the press on decline during the decision sent nothing.
        QCOMPARE(f->s->service.requestsTo("POST", decisionPath("ap1")).size(), 1);
        QCOMPARE(f->s->service.requestsTo("POST", decisionPath("ap1")).first().json(),
                 QJsonValue(QJsonObject{{"decision", "approved"}}));
        // "ap1" was put first in the workspace, so the first saved approval is the one decided.
        QCOMPARE(f->s->saved().approvals().first().status, ApprovalStatus::approved);
        QVERIFY(card("ap2"));
        QVERIFY(page->findChild<ChatApprovals *>()->deciding().isEmpty());
    }

    // After a 500 the card must be as it was before the press: still there, both buttons free, the
    // label back to "Approve" and the saved status pending.
    void aFailedDeclineKeepsTheCard()
    {
        f->s->service.on("POST", decisionPath("ap1"), Reply::json(500, QByteArray("{}")));
        Workspace::Data data;
        data.approvals = {approval("ap1")};
        f->open(data);
        QTRY_VERIFY(card("ap1"));
        QVERIFY(f->s->click("approval-decline"));
        QTRY_VERIFY(f->s->messageBarTexts().contains(QStringLiteral("That didn't work. Your change was not saved. Please try again.")));
        QCOMPARE(f->s->service.requestsTo("POST", decisionPath("ap1")).first().json(),
                 QJsonValue(QJsonObject{{"decision", "rejected"}}));
        QVERIFY(card("ap1"));
        // The failure message may show before the buttons are free again, so this check waits; the
        // ones after it need no wait.
        QTRY_VERIFY(button("ap1", "approval-approve")->isEnabled());
        QVERIFY(button("ap1", "approval-decline")->isEnabled());
        QCOMPARE(button("ap1", "approval-approve")->text(), QStringLiteral("Approve"));
        QCOMPARE(f->s->saved().approvals().first().status, ApprovalStatus::pending);
    }

    void buttonsAndBodyFollowTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("inTitleRow");
        // inTitleRow is the expected result of both position checks: true means level with the
        // title and above the body, false means neither.
        QTest::newRow("desktop") << 1280 << true;
        QTest::newRow("narrow") << 420 << false;
    }

    void buttonsAndBodyFollowTheWindow()
    {
        QFETCH(int, width);
        QFETCH(bool, inTitleRow);
        QString longBody;
        // Forty lines are more than the body's box can show, which the scroll bar check below
        // depends on.
        for (int i = 0; i < 40; ++i)
            longBody += QStringLiteral("Line %1 of the e-mail\n").arg(i);
        Workspace::Data data;
        data.approvals = {approval("long", "mail.send", longBody), approval("short", "files.delete")};
        f->open(data, width);
        QTRY_VERIFY(card("long"));
        f->s->shot(QStringLiteral("chat-approval-layout"));

        ChatApprovalCard *c = card("long");
        auto *title = c->findChild<QWidget *>(QStringLiteral("approval-title"));
        auto *body = c->findChild<ApprovalBody *>(QStringLiteral("approval-body"));
        QPushButton *approve = button("long", "approval-approve");
        QVERIFY(body->isVisibleTo(c));
        // The positions are mapped into the card because a widget's own y() counts from its
        // parent, and these widgets need not share one.
        const int approveY = approve->mapTo(c, approve->rect().center()).y();
        const int bodyTop = body->mapTo(c, QPoint(0, 0)).y();
        const int titleY = title->mapTo(c, title->rect().center()).y();
        QCOMPARE(approveY < bodyTop, inTitleRow);
        // One pixel of difference is allowed, since the centres of widgets with odd and even
        // heights round differently.
        QCOMPARE(qAbs(titleY - approveY) <= 1, inTitleRow);
        // A long body keeps to its box and scrolls inside it.
        QCOMPARE(body->height(), body->maxHeight());
        QVERIFY(body->scrollArea()->verticalScrollBar()->maximum() > 0);
        // 12 px of inner space on every side, the scroll bar's side too.
        const QRect inner = body->scrollArea()->geometry();
        // QRect::right() is the last pixel inside, hence the extra 1: in a body 300 px wide, an
        // inner area from 12 with a width of 276 ends at 287, and 300 - 287 - 1 = 12.
        QCOMPARE(QMargins(inner.left(), inner.top(), body->width() - inner.right() - 1, body->height() - inner.bottom() - 1),
                 QMargins(12, 12, 12, 12));
        // No body, no box; the card still takes its room.
        QTRY_VERIFY(card("short")->height() > 40);
        // Without a text the body widget still exists and is only hidden, so it can be looked up
        // and asked here.
        QVERIFY(!card("short")->findChild<ApprovalBody *>(QStringLiteral("approval-body"))->isVisibleTo(card("short")));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
HALVO_TEST(ChatApprovalsTest)
#include "ChatApprovalsTest.moc"
