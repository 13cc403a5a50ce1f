/*
 * Drives the knowledge view of one agent through its widgets and checks what comes of it in three
 * places: the requests the service received, the saved workspace and the widgets on screen. Each
 * test builds its own KnowledgeScene, so no state passes from one to the next. An answer has to be
 * registered with the service before the step that asks for it, which for the reads is opening the
 * view. Taps start work that ends later, so the tests wait with the QTRY macros for a visible or
 * recorded effect before they check the rest. Held answers, released through a shared flag, put a
 * load and a user's action in a fixed order.
 */
#include "knowledge/KnowledgeScene.h"
#include "application/AccountOperations.h"

#include "design/IconView.h"
#include "design/ThemedFill.h"
#include "desktop/AgentMemoryPanel.h"
#include "design/ThemedLabel.h"
#include "features/agents/KnowledgeRow.h"
#include "design/RowHeights.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// A widget that is missing counts as not enabled, so a negated check passes both for a greyed out
// button and for one that is not there. Qt also reports a widget as disabled when one of its
// parents is.
bool enabled(const ScreenFixture &s, const QString &key)
{
    QWidget *widget = s.find(key);
    return widget && widget->isEnabled();
}

} // namespace

// One agent's knowledge view against the fake service: what it loads and
// shows, and every change the user makes in it.
class AgentKnowledgeTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slot of the same name once per row here, fetching the columns by name. A
    // list that is missing or is no array fails the whole load, while a bad item inside a good
    // list is just skipped.
    void listAnswersBecomeRows_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // "id:icon" per row, in order.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("failed");
        QTest::newRow("not a list") << QByteArray(R"({"memories": {"id": "m1", "content": "x"}})") << QStringList()
                                    << true;
        QTest::newRow("no list") << QByteArray(R"({"entries": []})") << QStringList() << true;
        // Only an expiry that holds a value changes the icon: m1 gets "schedule", while null (m2)
        // and a missing field (m3) both give "bookmark".
        QTest::newRow("expiry present, null or missing")
            << QByteArray(R"({"memories": [{"id": "m1", "content": "Dentist on Tuesday", "expiresAt": "2027-02-01"},
                                           {"id": "m2", "content": "Likes tea", "expiresAt": null},
                                           {"id": "m3", "content": "Lives in Berlin"}]})")
            << QStringList{"m1:schedule", "m2:bookmark", "m3:bookmark"} << false;
        // Four of the five items drop out: a bare string, an id that is a number, an item without
        // content and one without id. Only m4 has both as text, and the load still counts as good.
        QTest::newRow("items without text ids or content")
            << QByteArray(R"({"memories": ["m0", {"id": 1, "content": "a"}, {"id": "m2"}, {"content": "c"},
                                           {"id": "m4", "content": "kept"}]})")
            << QStringList{"m4:bookmark"} << false;
    }
    void listAnswersBecomeRows()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, rows);
        QFETCH(bool, failed);
        KnowledgeScene k;
        k.s.service.on("GET", memoriesRoute, Reply::json(200, answer));
        AgentKnowledge *view = k.open(k.account());
        QVERIFY(view);
        QStringList shown;
        // Builds the same "id:icon" form as the table: the key "memory-entry-m1" loses its 13
        // character prefix and becomes "m1", then ":" and the icon name follow, as in
        // "m1:schedule".
        for (const QString &key : k.entryRows())
            shown << key.mid(QStringLiteral("memory-entry-").size()) + QLatin1Char(':')
                         + k.s.find<KnowledgeRow>(key)->iconView()->iconName();
        QCOMPARE(shown, rows);
        QCOMPARE(view->hasFailed(), failed);
        // A failed load offers "Reload" and says so in the message bar; a good one
        // with nothing stored says that nothing is remembered yet.
        QCOMPARE(k.s.find(QStringLiteral("knowledge-reload")) != nullptr, failed);
        // Both conditions are needed, as a failed load also leaves no rows but must not claim that
        // nothing is stored. No row of the table has a good load with an empty list, so the hint
        // is expected to be absent in all of them; clearingReplacesTheAgent checks that it
        // appears.
        QCOMPARE(k.s.find(QStringLiteral("knowledge-empty")) != nullptr, !failed && rows.isEmpty());
        QCOMPARE(k.s.messageBarText(),
                 failed ? QStringLiteral("That didn't work. Your change was not saved. Please try again.") : QString());
        // Nothing stored and loaded: nothing to clear; after a failure there may be.
        QCOMPARE(enabled(k.s, QStringLiteral("clear-knowledge")), failed || !rows.isEmpty());
    }

    // The three reads go to the agent's own address, its id one encoded segment.
    void readsUseTheAgentsAddress()
    {
        KnowledgeScene k;
        // The id holds a slash, a space and a question mark, each of which would change the
        // address if it went out as it stands: the slash would split the segment and the question
        // mark would begin a query.
        const QString id = QStringLiteral("a/1 ?");
        // The routes are patterns over the decoded path, so the id appears here unencoded. The
        // question mark is escaped, since unescaped it would make the space before it optional
        // instead of standing for itself.
        k.s.service.on("GET", "/v1/agents/a/1 \\?/memories",
                       Reply::json(200, QByteArray(R"({"memories": [{"id": "x/y", "content": "Likes tea"}]})")));
        k.s.service.on("GET", "/v1/agents/a/1 \\?/(journal|sleep)", Reply::json(200, QByteArray("{}")));
        k.s.service.on("DELETE", "/v1/agents/a/1 \\?/memories/x/y", Reply::json(200, QByteArray("{}")));
        AgentKnowledge *view = k.open(k.account(KnowledgeScene::ada({}, {}, id)), id);
        QVERIFY(view);
        // Collects the paths as they were sent, still encoded, in the order the requests came in.
        // The decoded path could not tell an encoded slash from a real one. The prefix keeps out
        // requests that have nothing to do with agents.
        const auto raw = [&](const char *method) {
            QStringList paths;
            for (const auto &request : k.s.service.requests())
                if (request.method == method && request.rawPath.startsWith("/v1/agents/"))
                    paths << QString::fromLatin1(request.rawPath);
            return paths;
        };
        // The order counts too: the memories are read first, then the journal, then the nights.
        // The slash, space and question mark of the id show up as %2F, %20 and %3F.
        QCOMPARE(raw("GET"), (QStringList{"/v1/agents/a%2F1%20%3F/memories", "/v1/agents/a%2F1%20%3F/journal",
                                          "/v1/agents/a%2F1%20%3F/sleep"}));
        // The id of an entry is encoded in the same way: "x/y" is used as it is in the widget's
        // key but goes out as the single segment "x%2Fy".
        QVERIFY(k.s.tap(QStringLiteral("memory-entry-x/y-forget")));
        QTRY_COMPARE(raw("DELETE"), QStringList{"/v1/agents/a%2F1%20%3F/memories/x%2Fy"});
    }

    void noteAndLearnedText()
    {
        KnowledgeScene k;
        // The first text ends up as the agent's note, the second as its learned text. They are
        // stored apart, in memory() and dreamMemory(), and shown in separate rows, so each can be
        // changed without the other.
        AgentKnowledge *view = k.open(k.account(KnowledgeScene::ada(QStringLiteral("Call me Ada."),
                                                                    QStringLiteral("Plans on Mondays."))));
        QVERIFY(view);
        QCOMPARE(labelText(k.s, QStringLiteral("knowledge-title")), QStringLiteral("Ada's knowledge"));
        QCOMPARE(labelText(k.s, QStringLiteral("memory-note-text")), QStringLiteral("Call me Ada."));
        QCOMPARE(labelText(k.s, QStringLiteral("automatic-memory")), QStringLiteral("Plans on Mondays."));
        QVERIFY(!k.s.find(QStringLiteral("knowledge-empty")));

        // Editing the note saves the agent with the new text.
        QVERIFY(k.s.tap(QStringLiteral("memory-note")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        QCOMPARE(labelText(k.s, QStringLiteral("prepared-prompt-title")), QStringLiteral("Note"));
        QCOMPARE(labelText(k.s, QStringLiteral("prepared-prompt-description")),
                 QStringLiteral("This is what Ada should remember. You can change or delete it at any time."));
        auto *field = k.s.find<QPlainTextEdit>(QStringLiteral("prepared-prompt"));
        QCOMPARE(field->toPlainText(), QStringLiteral("Call me Ada."));
        // The blanks at both ends are there to be trimmed: the saved note and the row must read
        // "Call me Ada, please." without them.
        field->setPlainText(QStringLiteral("  Call me Ada, please.  "));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-accept")));
        // The sheet closes only when the save has gone through, as failedChangesKeepWhatIsThere
        // shows, so the saved workspace can be read right after this wait.
        QTRY_VERIFY(!k.s.find(QStringLiteral("prepared-prompt")));
        QCOMPARE(k.s.saved().agent(QStringLiteral("a1"))->memory(), QStringLiteral("Call me Ada, please."));
        QTRY_COMPARE(labelText(k.s, QStringLiteral("memory-note-text")), QStringLiteral("Call me Ada, please."));

        // Forgetting the learned text empties it without asking; its row goes.
        QVERIFY(k.s.tap(QStringLiteral("memory-learned-forget")));
        // The row disappears as a whole instead of staying with an empty text, and the empty
        // message bar below shows that the change went through without an error.
        QTRY_VERIFY(!k.s.find(QStringLiteral("memory-learned")));
        QCOMPARE(k.s.saved().agent(QStringLiteral("a1"))->dreamMemory(), QString());
        QCOMPARE(k.s.messageBarText(), QString());
        QVERIFY(!view->isBusy());

        // The switch follows the stored value, also when the change fails.
        k.s.service.on("PATCH", "/v1/agents/a1", Reply::json(409, QByteArray(R"({"error": "Storage is full."})")));
        QVERIFY(k.s.tap(QStringLiteral("memory-enabled-switch")));
        // The count takes in the two changes before: saving the note and emptying the learned text
        // each sent a PATCH to this agent, so the switch sends the third.
        QTRY_COMPARE(k.s.service.requestsTo("PATCH", "/v1/agents/a1").size(), 3);
        // The default of true makes a missing or non-boolean "memoryEnabled" fail the comparison,
        // where a default of false would let it pass unnoticed.
        QCOMPARE(k.s.service.requestsTo("PATCH", "/v1/agents/a1").last().json()[u"memoryEnabled"].toBool(true), false);
        QTRY_VERIFY(!view->isBusy());
        // The service refused the change with 409, so the switch must be back on although the tap
        // had turned it off. The check waits for isBusy() to end, because before that the answer
        // may still be on its way.
        QVERIFY(qobject_cast<QAbstractButton *>(k.s.find(QStringLiteral("memory-enabled-switch")))->isChecked());
        QVERIFY(k.s.saved().agent(QStringLiteral("a1"))->memoryEnabled());
    }

    // A long text wraps in its row, up to four lines, on a narrow window too:
    // the row grows with it instead of cutting the lines off.
    void longTextsWrapInTheirRows()
    {
        KnowledgeScene k;
        // The same text serves as the agent's note and as a stored entry, so that both kinds of
        // row are measured by the loop below.
        const QString longText = QStringLiteral("Dentist appointment on Tuesday at nine in the morning at the practice "
                                                "on the corner, bring the insurance card and the referral letter");
        k.s.service.on("GET", memoriesRoute,
                       Reply::json(200, QJsonDocument(QJsonObject{{"memories", QJsonArray{QJsonObject{
                                                                                  {"id", "m1"}, {"content", longText}}}}})
                                            .toJson(QJsonDocument::Compact)));
        AgentKnowledge *view = k.open(k.account(KnowledgeScene::ada(longText)), QStringLiteral("a1"), 480);
        QVERIFY(view);
        for (const QString &key : {QStringLiteral("memory-note-text"), QStringLiteral("memory-entry-m1-text")}) {
            auto *label = k.s.find<ThemedLabel>(key);
            QVERIFY2(label, qPrintable(key));
            // Makes sure the text really wraps at this width. If it fitted on one line, the height
            // check that follows would hold without proving anything.
            QVERIFY2(label->heightForWidth(label->width()) > 2 * label->minimumSizeHint().height(), qPrintable(key));
            // Compares the height the layout gave the label with the height its text needs at its
            // present width. A smaller value means that the row did not grow and lines are cut
            // off.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(key));
        }
    }

    // A text longer than any row shows is cut in its row, after a whole
    // character and with "…"; the editor still gets all of it.
    void aHugeTextIsCutInItsRowOnly()
    {
        KnowledgeScene k;
        QString huge;
        // Each emoji takes two UTF-16 units, a surrogate pair, so the text is 6000 units long. An
        // odd cut would leave half a pair at the end; 998 units are 499 whole emojis, and the
        // ellipsis makes 999.
        for (int i = 0; i < 3000; ++i)
            huge += QStringLiteral("\U0001F600");
        k.s.service.on("GET", memoriesRoute,
                       Reply::json(200, QJsonDocument(QJsonObject{{"memories", QJsonArray{QJsonObject{
                                                                                  {"id", "m1"}, {"content", huge}}}}})
                                            .toJson(QJsonDocument::Compact)));
        QVERIFY(k.open(k.account()));
        // 999 units would end inside an emoji: the cut keeps 998.
        QCOMPARE(labelText(k.s, QStringLiteral("memory-entry-m1-text")), huge.left(998) + QChar(0x2026));
        // Tapping the row opens the editor, which must be filled from the entry and not from the
        // shortened label. Otherwise saving would throw away everything after the cut.
        QVERIFY(k.s.tap(QStringLiteral("memory-entry-m1")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        QCOMPARE(k.s.find<QPlainTextEdit>(QStringLiteral("prepared-prompt"))->toPlainText(), huge);
    }

    // In a sheet or the chat's side panel the host's ground shows around the
    // knowledge, not a band of the window colour.
    void thePanelShowsTheGroundBelow()
    {
        KnowledgeScene k;
        k.s.open(QStringLiteral("/chats"), k.account(), 1280);
        ThemedFill ground(ColorRole::error);
        ground.resize(400, 300);
        // The ground is the panel's parent and deletes it. As the ground is declared after the
        // scene it is destroyed first, so the panel is gone before the scene whose context it was
        // given.
        auto *panel = new AgentMemoryPanel(QStringLiteral("a1"), true, appContext(k.s), &ground);
        panel->setGeometry(ground.rect());
        ground.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ground));
        // The ground is 400 by 300 and the panel covers all of it, so the point (395, 295) lies
        // five pixels from the right and bottom edges, within the panel. It has the ground's
        // colour only if the panel paints no background there.
        QCOMPARE(ground.grab().toImage().pixelColor(395, 295), themeColor(ColorRole::error));
    }

    void entriesAreAddedChangedAndForgotten()
    {
        KnowledgeScene k;
        // Each load gets this same list, whatever is posted or patched in between. The test
        // therefore judges a change by the request it sent and by the number of loads, not by new
        // rows.
        k.s.service.on("GET", memoriesRoute,
                       Reply::json(200, QByteArray(R"({"memories": [{"id": "m1", "content": "Likes tea"},
                                                                    {"id": "m2", "content": "Lives in Berlin"}]})")));
        k.s.service.on("POST", memoriesRoute, Reply::json(200, QByteArray("{}")));
        k.s.service.on("PATCH", memoriesRoute + "/m1", Reply::json(200, QByteArray("{}")));
        k.s.service.on("DELETE", memoriesRoute + "/m2", Reply::json(200, QByteArray("{}")));
        AgentKnowledge *view = k.open(k.account());
        QVERIFY(view);
        QCOMPARE(k.entryRows(), (QStringList{"memory-entry-m1", "memory-entry-m2"}));

        // A new entry is posted; then everything loads again.
        QVERIFY(k.s.tap(QStringLiteral("add-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        QCOMPARE(labelText(k.s, QStringLiteral("prepared-prompt-title")), QStringLiteral("Add memory"));
        // The blank at the end must be gone from the posted content, as for the note.
        QVERIFY(k.s.type(QStringLiteral("prepared-prompt"), QStringLiteral("Has a cat ")));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-accept")));
        // Opening the view made the first load, so the second shows that the new entry was saved
        // and the list asked for again. The change of m1 below brings the count to three in the
        // same way.
        QTRY_COMPARE(k.s.service.requestsTo("GET", memoriesRoute).size(), 2);
        QCOMPARE(k.s.service.requestsTo("POST", memoriesRoute).first().json().toObject(),
                 (QJsonObject{{"content", "Has a cat"}}));

        // Changing one patches it with the new text alone.
        QTRY_VERIFY(!view->isLoading());
        QTRY_VERIFY(k.s.find(QStringLiteral("memory-entry-m1")));
        QVERIFY(k.s.tap(QStringLiteral("memory-entry-m1")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        QCOMPARE(labelText(k.s, QStringLiteral("prepared-prompt-title")), QStringLiteral("Change memory"));
        k.s.find<QPlainTextEdit>(QStringLiteral("prepared-prompt"))->setPlainText(QStringLiteral("Likes green tea"));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-accept")));
        QTRY_COMPARE(k.s.service.requestsTo("GET", memoriesRoute).size(), 3);
        QCOMPARE(k.s.service.requestsTo("PATCH", memoriesRoute + "/m1").first().json().toObject(),
                 (QJsonObject{{"content", "Likes green tea"}}));

        // Forgetting one removes its row at once, without loading again.
        QTRY_VERIFY(!view->isLoading());
        QTRY_VERIFY(k.s.find(QStringLiteral("memory-entry-m2-forget")));
        QVERIFY(k.s.tap(QStringLiteral("memory-entry-m2-forget")));
        // The service would still list m2, so a further load would bring the row back. That it
        // stays away, with the count of loads still at three, shows that the view removed it by
        // itself.
        QTRY_COMPARE(k.entryRows(), QStringList{"memory-entry-m1"});
        QCOMPARE(k.s.service.requestsTo("GET", memoriesRoute).size(), 3);
        QCOMPARE(k.s.messageBarText(), QString());
    }

    // A load that set out before an entry was forgotten must not bring the
    // entry back: its answer may be older than the forget.
    void aLoadOlderThanAForgetDoesNotBringItBack()
    {
        KnowledgeScene k;
        k.s.service.on("GET", memoriesRoute,
                       Reply::json(200, QByteArray(R"({"memories": [{"id": "m1", "content": "Likes tea"},
                                                                    {"id": "m2", "content": "Lives in Berlin"}]})")));
        k.s.service.on("POST", memoriesRoute, Reply::json(200, QByteArray("{}")));
        k.s.service.on("DELETE", memoriesRoute + "/m1", Reply::json(200, QByteArray("{}")));
        AgentKnowledge *view = k.open(k.account());
        QVERIFY(view);

        // What the service holds once both changes are in; the load after the
        // new entry answers late, with the list as it was before the forget.
        k.s.service.on("GET", memoriesRoute,
                       Reply::json(200, QByteArray(R"({"memories": [{"id": "m2", "content": "Lives in Berlin"},
                                                                    {"id": "m3", "content": "Has a cat"}]})")));
        // Shared between the test and the held answer: the answer waits until the flag turns true,
        // which leaves the test free to act while the load is under way.
        auto open = std::make_shared<bool>(false);
        k.s.service.on("GET", memoriesRoute,
                       Reply::heldJson(200, R"({"memories": [{"id": "m1", "content": "Likes tea"},
                                                             {"id": "m2", "content": "Lives in Berlin"},
                                                             {"id": "m3", "content": "Has a cat"}]})", open),
                       1);
        QVERIFY(k.s.tap(QStringLiteral("add-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        QVERIFY(k.s.type(QStringLiteral("prepared-prompt"), QStringLiteral("Has a cat")));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-accept")));
        // The second load must have set out before the forget, or its answer would not be older.
        // isLoading() then confirms that it is still held.
        QTRY_COMPARE(k.s.service.requestsTo("GET", memoriesRoute).size(), 2);
        QVERIFY(view->isLoading());

        // The rows of the first load stay usable while the second runs, so m1 can be forgotten in
        // the meantime. After that only m2 is left; m3 is known to the service but has not reached
        // the view yet.
        QTRY_VERIFY(k.s.find(QStringLiteral("memory-entry-m1-forget")));
        QVERIFY(k.s.tap(QStringLiteral("memory-entry-m1-forget")));
        QTRY_COMPARE(k.entryRows(), QStringList{"memory-entry-m2"});

        *open = true;
        QTRY_VERIFY(!view->isLoading());
        // The expected number of answers is taken from the requests made, so the test does not lay
        // down whether the view loads once more or makes do with the late answer. Either way m1
        // must stay away and m3 must appear.
        QVERIFY(delivered(k.s.service, "GET", memoriesRoute, k.s.service.requestsTo("GET", memoriesRoute).size()));
        QCOMPARE(k.entryRows(), (QStringList{"memory-entry-m2", "memory-entry-m3"}));
        QVERIFY(!view->hasFailed());
    }

    // The two failures also cover both kinds of message: the 409 carries an "error" text, which is
    // shown as it is, while the 500 has an empty object and gets the general message.
    void failedChangesKeepWhatIsThere()
    {
        KnowledgeScene k;
        k.s.service.on("GET", memoriesRoute,
                       Reply::json(200, QByteArray(R"({"memories": [{"id": "m1", "content": "Likes tea"}]})")));
        k.s.service.on("POST", memoriesRoute,
                       Reply::json(409, QByteArray(R"({"error": "Memory is switched off.",
                                                       "errorSource": "Das Gedächtnis ist ausgeschaltet."})")));
        k.s.service.on("DELETE", memoriesRoute + "/m1", Reply::json(500, QByteArray("{}")));
        AgentKnowledge *view = k.open(k.account());
        QVERIFY(view);

        // A failed save keeps the sheet open with its text.
        QVERIFY(k.s.tap(QStringLiteral("add-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        QVERIFY(k.s.type(QStringLiteral("prepared-prompt"), QStringLiteral("Has a cat")));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-accept")));
        QTRY_COMPARE(k.s.messageBarText(), QStringLiteral("Memory is switched off."));
        QCOMPARE(k.s.find<QPlainTextEdit>(QStringLiteral("prepared-prompt"))->toPlainText(), QStringLiteral("Has a cat"));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-discard")));
        QTRY_VERIFY(!k.s.find(QStringLiteral("prepared-prompt")));
        // Only the load from opening the view is counted: a failed save does not ask for the list
        // again.
        QCOMPARE(k.s.service.requestsTo("GET", memoriesRoute).size(), 1);

        // A failed forget keeps the entry.
        QVERIFY(k.s.tap(QStringLiteral("memory-entry-m1-forget")));
        QTRY_COMPARE(k.s.messageBarText(),
                     QStringLiteral("That didn't work. Your change was not saved. Please try again."));
        // The message can appear before the view has finished, so the entry is looked for only
        // once isBusy() has ended.
        QTRY_VERIFY(!view->isBusy());
        QCOMPARE(k.entryRows(), QStringList{"memory-entry-m1"});
    }

    void clearingReplacesTheAgent()
    {
        KnowledgeScene k;
        k.s.service.on("GET", memoriesRoute,
                       Reply::json(200, QByteArray(R"({"memories": [{"id": "m1", "content": "Likes tea"}]})")));
        // The service's agent, its note and learned text gone, with an unread count of its own.
        QJsonObject cleared = QJsonDocument::fromJson(KnowledgeScene::ada().encodedJson()).object();
        // The count differs from the one on the device on purpose. The view takes the emptied
        // texts from the answer but must keep the local unread count, which is why 0 and not 4 is
        // expected at the end.
        cleared.insert(QStringLiteral("unread"), 4);
        k.s.service.on("DELETE", memoriesRoute, Reply::json(200, cleared));
        // The agent starts with both texts filled, so finding them empty afterwards proves that
        // the clearing reached the saved record.
        AgentKnowledge *view = k.open(k.account(KnowledgeScene::ada(QStringLiteral("Note"), QStringLiteral("Learned"))));
        QVERIFY(view);

        // Cancelled, nothing goes.
        QVERIFY(k.s.tap(QStringLiteral("clear-knowledge")));
        QTRY_VERIFY(k.s.find(QStringLiteral("dialog-cancel")));
        QCOMPARE(labelText(k.s, QStringLiteral("dialog-title")), QStringLiteral("Clear knowledge?"));
        QVERIFY(k.s.tap(QStringLiteral("dialog-cancel")));
        QTRY_VERIFY(!k.s.find(QStringLiteral("dialog-cancel")));
        QVERIFY(k.s.service.requestsTo("DELETE", memoriesRoute).isEmpty());

        QVERIFY(k.s.tap(QStringLiteral("clear-knowledge")));
        QTRY_VERIFY(k.s.find(QStringLiteral("dialog-confirm")));
        QCOMPARE(qobject_cast<QAbstractButton *>(k.s.find(QStringLiteral("dialog-confirm")))->text(),
                 QStringLiteral("Delete everything"));
        QVERIFY(k.s.tap(QStringLiteral("dialog-confirm")));
        QTRY_COMPARE(k.s.messageBarText(), QStringLiteral("Knowledge cleared."));
        // The list answer still holds "Likes tea", so the rows are emptied by the clearing itself
        // and not by a fresh load.
        QTRY_VERIFY(k.entryRows().isEmpty());
        const Agent stored = *k.s.saved().agent(QStringLiteral("a1"));
        QCOMPARE(stored.memory(), QString());
        QCOMPARE(stored.dreamMemory(), QString());
        QCOMPARE(stored.unread(), 0);
        QVERIFY(k.s.find(QStringLiteral("knowledge-empty")));
        QVERIFY(!enabled(k.s, QStringLiteral("clear-knowledge")));
    }

    // Without a token the view asks nothing and keeps to the agent record.
    void notConnected()
    {
        KnowledgeScene k;
        // Takes the usual account apart and removes the token and the service address, leaving the
        // agent record with its note as the only source for the view.
        Workspace::Data data = k.account(KnowledgeScene::ada(QStringLiteral("Call me Ada."))).data();
        data.apiToken.reset();
        data.agentServiceUrl.reset();
        AgentKnowledge *view = k.open(Workspace(std::move(data)));
        QVERIFY(view);
        QVERIFY(!k.s.find(QStringLiteral("knowledge-loading")));
        QVERIFY(k.s.service.requestsTo("GET", "/v1/agents/.*").isEmpty());

        // "Add something" edits the note.
        QVERIFY(k.s.tap(QStringLiteral("add-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        // With a service the same button opens "Add memory" and posts an entry. Here there is
        // nowhere to post it, so the title must be that of the note's editor.
        QCOMPARE(labelText(k.s, QStringLiteral("prepared-prompt-title")), QStringLiteral("Note"));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-discard")));
        QTRY_VERIFY(!k.s.find(QStringLiteral("prepared-prompt")));

        // Clearing empties the note on the device alone.
        QVERIFY(k.s.tap(QStringLiteral("clear-knowledge")));
        QTRY_VERIFY(k.s.find(QStringLiteral("dialog-confirm")));
        QVERIFY(k.s.tap(QStringLiteral("dialog-confirm")));
        QTRY_COMPARE(k.s.messageBarText(), QStringLiteral("Knowledge cleared."));
        QCOMPARE(k.s.saved().agent(QStringLiteral("a1"))->memory(), QString());
        // Checked at the very end and for requests of any method, so a PATCH or DELETE sent by the
        // clearing would be caught as well as a read.
        for (const auto &request : k.s.service.requests())
            QVERIFY2(!request.path.startsWith(QLatin1String("/v1/agents")), qPrintable(request.path));
    }

    void unknownAgent()
    {
        KnowledgeScene k;
        // The account has no agent with this id. The view still opens, but shows the message in
        // place of its controls, as there is no record that the switch or the clearing could
        // change.
        AgentKnowledge *view = k.open(k.account(), QStringLiteral("gone"));
        QVERIFY(view);
        QCOMPARE(labelText(k.s, QStringLiteral("knowledge-agent-missing")), QStringLiteral("Agent not found."));
        QVERIFY(!k.s.find(QStringLiteral("memory-enabled")));
        QVERIFY(!k.s.find(QStringLiteral("clear-knowledge")));
    }

    // A load whose answer comes after the view closed, or after the user
    // signed out, shows nothing of it.
    void lateAnswersAreDropped_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("view closed") << false;
        QTest::newRow("signed out") << true;
    }
    void lateAnswersAreDropped()
    {
        QFETCH(bool, signOut);
        KnowledgeScene k;
        auto open = std::make_shared<bool>(false);
        k.s.service.on("GET", memoriesRoute,
                       Reply::heldJson(200, R"({"memories": [{"id": "m1", "content": "Likes tea"}]})", open));
        k.s.service.on("POST", "/v1/auth/revoke", Reply::json(200, QByteArray("{}")));
        k.s.open(QStringLiteral("/chats"), k.account(), 1280);
        AppContext app = k.s.context;
        // The context is copied and given panel views of its own, so the knowledge opens as a page
        // over the chats with a back button. The "view closed" case needs that button.
        app.panels = std::make_shared<PanelViews>(k.s.screens.panels());
        PanelArguments arguments;
        arguments.agentId = QStringLiteral("a1");
        // Not awaited, so that the test can go on while the page is open. The wait for the first
        // request then makes sure that there is an unanswered load before the view closes or the
        // user signs out.
        startDetached(showPanelPage(k.s.page(), appContext(k.s, app), QString::fromLatin1(panels::memory),
                                    Text("Knowledge", "Wissen"), arguments, QStringLiteral("agent-memory")),
                      "showing an agent's knowledge");
        QTRY_COMPARE(k.s.service.requestsTo("GET", memoriesRoute).size(), 1);
        // Closing the page may delete the view at any moment. A QPointer turns null then, where a
        // plain pointer would dangle in the checks below.
        QPointer<AgentKnowledge> view = k.s.find<AgentKnowledge>(QStringLiteral("agent-knowledge"));
        QVERIFY(view && view->isLoading());
        if (signOut)
            await(AccountOperations::of(*k.s.controller).signOut());
        else
            QVERIFY(k.s.tap(QStringLiteral("agent-memory-back")));
        *open = true;
        QTRY_VERIFY(!view || !view->isLoading());
        // Without this wait the checks that follow could pass merely because the answer had not
        // arrived yet.
        QVERIFY(delivered(k.s.service, "GET", memoriesRoute));
        if (view) {
            QVERIFY(view->entries().isEmpty());
            QVERIFY(!view->hasFailed());
        }
        QCOMPARE(k.s.messageBarText(), QString());
        // The journal is read after the memories, so a request for it would show that the load
        // went on with an answer it should have dropped.
        QVERIFY(k.s.service.requestsTo("GET", journalRoute).isEmpty());
    }
};

// The include below brings in the meta-object code for the class. It is needed because a Q_OBJECT
// class defined in a .cpp file has no header through which that code would be built.
HALVO_TEST(AgentKnowledgeTest)
#include "AgentKnowledgeTest.moc"
