// The approvals page against the fake service: cards by tool, recipient and
// body, calendar times in Berlin, the two tabs and their empty states, and
// deciding with every kind of answer.
#include "application/WorkspaceController.h"
#include "design/EmptyState.h"
#include "design/ThemedLabel.h"
#include "features/approvals/ApprovalCard.h"
#include "features/approvals/ApprovalsScreen.h"
#include "design/LazyRows.h"
#include "support/ScreenFixture.h"
#include "design/MessageBar.h"
#include "support/TestRegistry.h"
#include "support/TimeZoneScope.h"

#include <QPushButton>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

using Reply = FakeAgentService::Reply;

// The defaults describe a pending request nobody has acted on. The agent id matches the single
// agent that openApprovals() puts in the account, and the subject is fixed because the card tests
// compare against "Lunch on Friday". Tests that need other texts set the fields afterwards.
Approval approvalOf(const QString &id, const QString &tool, const QString &recipient = {}, const QString &body = {},
                    ApprovalStatus status = ApprovalStatus::pending, const QString &execution = "not_started")
{
    Approval approval;
    approval.id = id;
    approval.agentId = QStringLiteral("a1");
    approval.recipient = recipient;
    approval.subject = QStringLiteral("Lunch on Friday");
    approval.body = body;
    approval.tool = tool;
    approval.executionStatus = execution;
    approval.status = status;
    return approval;
}

// Returns "-" both when the label is missing and when the card hides it, so expected lists can
// write an absent line as "-". Visibility is judged relative to the card, so a card scrolled out
// or on a page not shown does not make its labels count as hidden.
QString labelText(QWidget *card, const char *key)
{
    auto *label = card->findChild<ThemedLabel *>(QLatin1String(key));
    return label && label->isVisibleTo(card) ? label->text() : QStringLiteral("-");
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each row
// starts with a new window, service and workspace. Only the time zone lasts for the whole class.
class ApprovalsScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> s;
    // The expected clock times in calendarTimes_data() hold only in this zone, so it must be in
    // force before any row runs, whatever zone the machine uses.
    const TimeZoneScope _berlin{"Europe/Berlin"};

    // The cast gives null while another page is showing, which is what lets openApprovals() poll
    // it until the route has arrived.
    ApprovalsScreen *page() const { return qobject_cast<ApprovalsScreen *>(s->page()); }
    // The approvals have to be in the account before the route opens. Service answers for
    // decisions may be registered before or after this call, but before the button is tapped.
    void openApprovals(QList<Approval> approvals)
    {
        Workspace::Data data;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
        data.approvals = std::move(approvals);
        s->open(QStringLiteral("/approvals"), s->account(std::move(data)));
        QTRY_VERIFY(page());
    }

private slots:
    // English is set because the tests compare whole visible sentences.
    void init() { s = std::make_unique<ScreenFixture>("en"); }
    void cleanup() { s.reset(); }

    // Thousands of approvals: cards only for what is in view, each as tall as
    // its texts, one under the other with the gap, down to the last one.
    void longListsMakeOnlyTheCardsInView()
    {
        QList<Approval> approvals;
        // Even rows have no body; odd rows repeat the sentence (i % 7) * 5 times. Row 1 gets 5
        // copies, row 13 gets 30, and row 7 gets none, so neighbouring cards differ in height and
        // a layout assuming one row height would fail.
        for (int i = 0; i < 3000; ++i)
            approvals << approvalOf(QStringLiteral("p%1").arg(i), "mail.send", "sam@example.com",
                                    i % 2 ? QStringLiteral("A body that wraps. ").repeated(i % 7 * 5) : QString());
        openApprovals(approvals);
        auto *list = s->find<LazyRows>(QStringLiteral("approvals-cards"));
        QVERIFY(list);
        // The ids cover the whole list, while the live count below covers only the rows that have
        // a widget. The two must not be confused when deciding what is "shown".
        QCOMPARE(page()->shownIds().size(), 3000);
        QVERIFY(list->liveCount() < 20);
        // Checks neighbouring pairs from the bottom up and skips a pair when either row has no
        // widget or a hidden one, since most of the 3000 rows are never built at the same time.
        const auto placedAfterEachOther = [&] {
            for (int row = list->rowCount() - 1; row > 0; --row) {
                QWidget *card = list->rowWidget(row);
                QWidget *above = list->rowWidget(row - 1);
                if (!card || !above || card->isHidden() || above->isHidden())
                    continue;
                // QRect's bottom() is the last pixel inside the rectangle, hence the + 1 before
                // the gap of 12. A card at y 0 with height 100 has its bottom at 99, so the next
                // one must start at 112. The second condition requires the upper card to be
                // exactly as tall as its wrapped text needs.
                if (card->y() != above->geometry().bottom() + 1 + 12 || above->height() != above->heightForWidth(above->width()))
                    return false;
            }
            return true;
        };
        QVERIFY(placedAfterEachOther());
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // The jump goes straight to the end without passing the rows between, so the last card has
        // to be built from its position alone. It is awaited because that may take a turn of the
        // event loop.
        QTRY_VERIFY(s->find(QStringLiteral("approvals-card-p2999")));
        QVERIFY(placedAfterEachOther());
        // The first card must be gone from the search, otherwise cards would pile up as the user
        // scrolls.
        QVERIFY(!s->find(QStringLiteral("approvals-card-p0")));
        QVERIFY(list->liveCount() < 20);
        // A card made at the end can still be decided.
        s->service.on("POST", "/v1/approvals/p2999/decision", Reply::json(200, QByteArray(R"({"status": "rejected"})")));
        QVERIFY(s->tap(QStringLiteral("approval-decline-p2999")));
        // The open tab lists pending approvals only, so the id leaves the list once the rejected
        // status has been taken over from the answer.
        QTRY_VERIFY(!page()->shownIds().contains(QStringLiteral("p2999")));
    }

    // A megabyte of an agent's text is cut for show, never half a character.
    void longTextsAreCutOnTheCard()
    {
        // This character lies outside the basic plane and takes two UTF-16 units in a QString, so
        // a cut by unit count can land between its halves.
        const QString grin = QStringLiteral("\U0001F600");
        // The emoji fills units limit - 2 and limit - 1, counted from zero. Keeping limit - 1
        // units to leave room for the ellipsis would therefore keep only its first half. The
        // recipient is 1 << 20, or 1,048,576, characters long.
        Approval approval = approvalOf(QStringLiteral("p1"), "mail.send", QString(1 << 20, u'r'),
                                       QString(approvalBodyShownLimit - 2, u'b') + grin + QString(1 << 20, u'b'));
        approval.subject = QString(1 << 20, u's');
        openApprovals({approval});
        QWidget *card = s->find(QStringLiteral("approvals-card-p1"));
        QVERIFY(card);
        const QString ellipsis(QChar(0x2026));
        // The ellipsis counts towards the limit: limit - 1 characters plus one ellipsis make
        // exactly the limit.
        QCOMPARE(labelText(card, "approval-subject"), QString(approvalShownLimit - 1, u's') + ellipsis);
        QCOMPARE(labelText(card, "approval-to"), QString(approvalShownLimit - 1, u'r') + ellipsis);
        // The cut falls inside the emoji: it goes whole.
        QCOMPARE(labelText(card, "approval-body"), QString(approvalBodyShownLimit - 2, u'b') + ellipsis);
    }

    void cardsByToolRecipientAndBody_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("shown"); // title, to, subject, body, note
        const QString draftNote = QStringLiteral("You decide on this draft.");
        // The markup in the body must come back character for character, neither stripped nor
        // escaped.
        QTest::newRow("mail sent to someone")
            << "mail.send" << "sam@example.com" << "<b>Hi</b> & bye"
            << QStringList{"Send e-mail", "sam@example.com", "Lunch on Friday", "<b>Hi</b> & bye",
                           "With your approval this e-mail is sent."};
        // An empty recipient or body removes its line from the card altogether; the subject and
        // the note stay.
        QTest::newRow("mail without recipient or body")
            << "mail.send" << "" << "" << QStringList{"Send e-mail", "-", "Lunch on Friday", "-",
                                                      "With your approval this e-mail is sent."};
        QTest::newRow("draft") << "mail.draft" << "sam@example.com" << "Text"
                               << QStringList{"E-mail draft", "sam@example.com", "Lunch on Friday", "Text", draftNote};
        // The recipient and body are both given here, so the two dashes show that the tool decides
        // to hide them, not a lack of data.
        QTest::newRow("calendar never shows its body")
            << "google.calendar.create" << "sam@example.com" << "Table for two"
            << QStringList{"Create event", "-", "Lunch on Friday", "-",
                           "With your approval this event is created in the connected Google Calendar."};
        // A tool without wording of its own falls back to a general title and the same note as a
        // draft, but still shows its body.
        QTest::newRow("any other tool, recipient not shown")
            << "workspace.execute" << "sam@example.com" << "ctest"
            << QStringList{"Approve action", "-", "Lunch on Friday", "ctest", draftNote};
    }
    void cardsByToolRecipientAndBody()
    {
        QFETCH(QString, tool);
        QFETCH(QString, recipient);
        QFETCH(QString, body);
        QFETCH(QStringList, shown);
        openApprovals({approvalOf("p1", tool, recipient, body)});
        QWidget *card = s->find(QStringLiteral("approvals-card-p1"));
        QVERIFY(card);
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas in the list would otherwise split it into several macro arguments.
        QCOMPARE((QStringList{labelText(card, "approval-card-title"), labelText(card, "approval-to"),
                              labelText(card, "approval-subject"), labelText(card, "approval-body"),
                              labelText(card, "approval-note")}),
                 shown);
        QCOMPARE(labelText(card, "approval-request"), QStringLiteral("a1 asks for your approval."));
        QCOMPARE(card->findChild<QPushButton *>("approval-approve-p1")->text(), QStringLiteral("Approve"));
    }

    void calendarTimes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QJsonValue>("start");
        QTest::addColumn<QString>("shown");
        // Berlin is one hour ahead of UTC in January, so 09:30 becomes 10:30. The July row is two
        // hours ahead, so 16:05 becomes 18:05, which a fixed offset could not satisfy together
        // with this one.
        QTest::newRow("UTC in Berlin winter time") << "en" << QJsonValue("2026-01-15T09:30:00Z") << "1/15/2026 · 10:30 AM";
        QTest::newRow("UTC in Berlin summer time, German")
            << "de" << QJsonValue("2026-07-01T16:05:00Z") << "01.07.2026 · 18:05 Uhr";
        // Text that is not a timestamp is passed through unchanged, while a null or a non-string
        // value gives the "missing" text of the current language.
        QTest::newRow("free text as it is") << "en" << QJsonValue("Friday noon") << "Friday noon";
        QTest::newRow("missing") << "en" << QJsonValue() << "Time missing";
        QTest::newRow("a number is missing too") << "de" << QJsonValue(12) << "Zeitangabe fehlt";
    }
    void calendarTimes()
    {
        QFETCH(QString, language);
        QFETCH(QJsonValue, start);
        QFETCH(QString, shown);
        // The formatting function is called directly with no page open, so the row's language is
        // put in force here and lasts until the test function returns.
        const LanguageScope scope(language);
        QCOMPARE(approvalCalendarTime(start), shown);
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("execution");
        QTest::addColumn<QString>("text");
        // A rejection outranks the execution status: even with "succeeded" the card must read as
        // declined.
        QTest::newRow("declined") << "mail.send" << int(ApprovalStatus::rejected) << "succeeded" << "Declined";
        // For an approved and executed request the tool picks the wording; the next row has the
        // same statuses with another tool and gets the general sentence.
        QTest::newRow("event created") << "google.calendar.create" << int(ApprovalStatus::approved) << "succeeded"
                                       << "Event created";
        QTest::newRow("carried out") << "mail.send" << int(ApprovalStatus::approved) << "succeeded"
                                     << "Action carried out";
        QTest::newRow("failed") << "mail.send" << int(ApprovalStatus::approved) << "failed"
                                << "Approved · execution failed";
        QTest::newRow("pending") << "mail.send" << int(ApprovalStatus::approved) << "pending"
                                 << "Approved · execution pending";
        QTest::newRow("not started") << "mail.send" << int(ApprovalStatus::approved) << "not_started"
                                     << "Approved · execution not confirmed";
    }
    void statusTexts()
    {
        QFETCH(QString, tool);
        QFETCH(int, status);
        QFETCH(QString, execution);
        QFETCH(QString, text);
        openApprovals({approvalOf("d1", tool, {}, {}, ApprovalStatus(status), execution)});
        // The only approval is already decided, so the open tab must be empty and the card must be
        // found on the history tab instead.
        QVERIFY(s->find(QStringLiteral("approvals-open-empty")));
        QVERIFY(s->tap(QStringLiteral("approvals-tab-history")));
        QWidget *card = s->find(QStringLiteral("approvals-card-d1"));
        QVERIFY(card);
        QCOMPARE(labelText(card, "approval-status"), text);
        QCOMPARE(labelText(card, "approval-note"), QStringLiteral("Decision and execution are stored separately."));
        // A decided card offers no way to decide again.
        QVERIFY(!card->findChild<QPushButton *>("approval-approve-d1"));
    }

    void emptyTabs()
    {
        openApprovals({});
        QVERIFY(s->find(QStringLiteral("approvals-open-empty")));
        // The empty open tab carries a button leading to the history, which is tab 1. The empty
        // history has nowhere further to send the user, so it must have no action.
        QVERIFY(s->tap(QStringLiteral("approvals-see-history")));
        QCOMPARE(page()->tab(), 1);
        auto *history = s->find<EmptyState>(QStringLiteral("approvals-history-empty"));
        QVERIFY(history);
        QCOMPARE(history->title(), QStringLiteral("No decisions yet"));
        QVERIFY(!history->action());
    }

    void deciding_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("statusAfter"); // empty: still pending
        QTest::newRow("approved and carried out") << "mail.send" << "approve"
                                                  << QByteArray(R"({"status": "approved", "executionStatus": "succeeded"})")
                                                  << "Action carried out." << "Action carried out";
        QTest::newRow("event created") << "google.calendar.create" << "approve"
                                       << QByteArray(R"({"status": "approved", "executionStatus": "succeeded"})")
                                       << "Event created." << "Event created";
        // An answer without an execution status still saves the approval, but must not be reported
        // as carried out.
        QTest::newRow("approved, not confirmed") << "mail.send" << "approve" << QByteArray(R"({"status": "approved"})")
                                                 << "Approval saved. The execution is not confirmed."
                                                 << "Approved · execution not confirmed";
        // The execution status in this answer is to be ignored, because a declined request has
        // nothing to report as executed.
        QTest::newRow("declined") << "mail.send" << "decline"
                                  << QByteArray(R"({"status": "rejected", "executionStatus": "succeeded"})")
                                  << "Request declined." << "Declined";
        // The service answers 200 but with the opposite of what was asked. That counts as a failed
        // save, so the approval stays pending and can be decided again.
        QTest::newRow("status mismatch") << "mail.send" << "approve" << QByteArray(R"({"status": "rejected"})")
                                         << "That didn't work. Your change was not saved. Please try again." << "";
    }
    void deciding()
    {
        QFETCH(QString, tool);
        QFETCH(QString, button);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        QFETCH(QString, statusAfter);
        // The service keeps the answer back until this flag turns true. That gives the test time
        // to look at the saving state, which an immediate answer could end before it is checked.
        auto open = std::make_shared<bool>(false);
        s->service.on("POST", "/v1/approvals/p1/decision", Reply::heldJson(200, answer, open));
        // The second approval is a witness: its buttons must stay usable and it must stay in the
        // open tab while the first is decided.
        openApprovals({approvalOf("p1", tool, "sam@example.com", "Hi"), approvalOf("p2", "mail.send")});
        QVERIFY(s->tap(QStringLiteral("approval-") + button + QStringLiteral("-p1")));
        // While it saves, only this card's buttons wait.
        auto *approve = s->find<QPushButton>(QStringLiteral("approval-approve-p1"));
        QTRY_VERIFY(approve && !approve->isEnabled());
        // The saving text appears on the approve button in every row, including the one where
        // decline was tapped.
        QCOMPARE(approve->text(), QStringLiteral("Saving …"));
        QVERIFY(!s->find<QPushButton>(QStringLiteral("approval-decline-p1"))->isEnabled());
        QVERIFY(s->find<QPushButton>(QStringLiteral("approval-approve-p2"))->isEnabled());
        // The bar shows for a few seconds of real time: catch the text as it
        // is shown, however late a loaded machine delivers the answer.
        QSignalSpy shown(MessageBarHost::of(&s->window()), &MessageBarHost::textShown);
        *open = true;
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
        // The spy was set up before the answer was released, so its first entry is the message for
        // this decision.
        QCOMPARE(shown.first().first().toString(), message);
        const auto sent = s->service.requestsTo("POST", "/v1/approvals/p1/decision");
        QCOMPARE(sent.size(), 1);
        // The button names differ from the words on the wire: "approve" sends "approved" and
        // "decline" sends "rejected".
        QCOMPARE(sent.first().json()[u"decision"].toString(),
                 button == u"approve" ? QStringLiteral("approved") : QStringLiteral("rejected"));
        if (statusAfter.isEmpty()) {
            // After a failed save the buttons come back and both cards keep their order.
            QTRY_VERIFY(s->find<QPushButton>(QStringLiteral("approval-approve-p1"))->isEnabled());
            QCOMPARE(page()->shownIds(), (QStringList{"p1", "p2"}));
            return;
        }
        QTRY_COMPARE(page()->shownIds(), QStringList{"p2"});
        QVERIFY(s->tap(QStringLiteral("approvals-tab-history")));
        QCOMPARE(page()->shownIds(), QStringList{"p1"});
        QCOMPARE(labelText(s->find(QStringLiteral("approvals-card-p1")), "approval-status"), statusAfter);
    }

    // A decision that ends while the shell shows another branch says nothing
    // there; the next one, made on the page, is told as usual.
    void decisionEndingOnAnotherBranchSaysNothing()
    {
        auto open = std::make_shared<bool>(false);
        const QByteArray done(R"({"status": "approved", "executionStatus": "succeeded"})");
        s->service.on("POST", "/v1/approvals/p1/decision", Reply::heldJson(200, done, open));
        s->service.on("POST", "/v1/approvals/p2/decision", Reply::json(200, done));
        openApprovals({approvalOf("p1", "mail.send"), approvalOf("p2", "mail.send")});
        // The pointer turns null if the page is destroyed, so the checks below also prove that the
        // same page object is hidden and shown again, not rebuilt.
        QPointer<ApprovalsScreen> approvals = page();
        QSignalSpy shown(MessageBarHost::of(&s->window()), &MessageBarHost::textShown);
        QVERIFY(s->tap(QStringLiteral("approval-approve-p1")));
        // The request must have reached the service before the page is left, so that the decision
        // is truly under way when the branch changes.
        QTRY_COMPARE(s->service.requestsTo("POST", "/v1/approvals/p1/decision").size(), 1);
        s->router().go(QStringLiteral("/tasks"));
        QTRY_VERIFY(approvals && !approvals->isVisible());
        *open = true;
        // No message is expected, so the test waits on the workspace itself. This proves the first
        // decision was taken over while the tasks page was showing.
        QTRY_COMPARE(s->controller->value()->approvals().first().status, ApprovalStatus::approved);
        s->router().go(QStringLiteral("/approvals"));
        QTRY_VERIFY(approvals && approvals->isVisible());
        QTRY_VERIFY(s->find(QStringLiteral("approval-approve-p2")));
        QVERIFY(s->tap(QStringLiteral("approval-approve-p2")));
        QTRY_COMPARE(s->messageBarText(), QStringLiteral("Action carried out."));
        // The spy has been listening since before the first decision. One message in total means
        // that only the second one spoke; a late message for the first would make it two.
        QCOMPARE(shown.size(), 1);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
HALVO_TEST(ApprovalsScreenTest)
#include "ApprovalsScreenTest.moc"
