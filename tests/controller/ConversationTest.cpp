// One chat kept in step with the service: its newest page, older pages, the
// chat's context and reports.
#include "TurnSupport.h"
#include "application/ConversationOperations.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Reading and changing the context share this address; GET reads it and POST changes it, so the
// tests tell the two apart by the method.
const QString contextPath = QStringLiteral("/v1/conversations/c1/context");

} // namespace

// Most tests script the fake service's answers, run one operation of ConversationOperations to its
// end and then look at its result, the requests sent and the workspace. Where a test compares
// onDisk() with current(), it checks that what is shown is also what was saved.
class ConversationTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test and every data row. The refusals and the thanks for a
    // report are compared as German sentences, so the language must be fixed first.
    void init() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    void refreshMergesTheNewestPage()
    {
        ChatSetup s;
        // The local copy of u1 carries tools, attachments and files, which the service's page
        // below leaves out. The merge has to keep them.
        Message::Data asked = makeMessage(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Q"), true).data();
        asked.tools = {QStringLiteral("web")};
        asked.attachments = {QStringLiteral("uploads/p.png")};
        asked.files = {QStringLiteral("uploads/p.png")};
        // This failed reply exists only on the device. A merge that simply took over the page
        // would drop it.
        Message::Data failed = makeMessage(QStringLiteral("lf"), QStringLiteral("a1"), QString(), false).data();
        failed.pending = true;
        failed.failed = true;
        s.build({Message(asked), Message(failed)});
        // Three entries cannot be used: a bare number, an id that is a number and a text that is
        // null. They have to be skipped one by one, without giving up the good entries u1 and m2
        // around them.
        s.f.service.on("GET", pagePath, Reply::json(200, QByteArray(R"({"messages": [
            {"id": "u1", "text": "Q", "fromUser": true},
            5, {"id": 7, "text": "odd"}, {"id": "x", "text": null},
            {"id": "m2", "text": "A"}], "before": "cur-1"})")));

        const auto cursor = await(ConversationOperations::of(s.controller()).refreshConversation(QStringLiteral("a1")));

        QCOMPARE(cursor, std::optional<QString>(QStringLiteral("cur-1")));
        QCOMPARE(ConversationOperations::of(s.controller()).olderCursor(QStringLiteral("a1")).value_or(QString()), QStringLiteral("cur-1"));
        // u1 is in both lists and appears once, lf keeps its place after it, and m2, new from the
        // service, comes last.
        QCOMPARE(messageIds(s.current().messages()), (QStringList{"u1", "lf", "m2"}));
        const Message user = *s.message(QStringLiteral("u1"));
        QCOMPARE(user.tools(), QStringList{QStringLiteral("web")});
        QCOMPARE(user.attachments(), QStringList{QStringLiteral("uploads/p.png")});
        QVERIFY(s.message(QStringLiteral("lf"))->failed());
        QCOMPARE(s.onDisk().toJson(), s.current().toJson());
    }

    // An empty cursor column means that no cursor is expected. A missing, an empty and a non-text
    // "before" all count as the end of the history.
    void cursorFollowsThePage_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("cursor");
        QTest::newRow("no before") << QByteArray(R"({"messages": []})") << QString();
        QTest::newRow("empty before") << QByteArray(R"({"messages": [], "before": ""})") << QString();
        QTest::newRow("before not a text") << QByteArray(R"({"messages": [], "before": 3})") << QString();
        QTest::newRow("before given") << QByteArray(R"({"messages": [], "before": "cur-2"})") << "cur-2";
    }

    void cursorFollowsThePage()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, cursor);
        ChatSetup s;
        s.build();
        // A cursor is set beforehand so that the first three rows prove that the refresh clears
        // it. Without it they would pass even if the refresh left the stored cursor alone.
        ConversationOperations::of(s.controller()).setOlderCursor(QStringLiteral("a1"), QStringLiteral("old"));
        s.f.service.on("GET", pagePath, Reply::json(200, page));

        const auto given = await(ConversationOperations::of(s.controller()).refreshConversation(QStringLiteral("a1")));

        QCOMPARE(given, cursor.isEmpty() ? std::nullopt : std::optional<QString>(cursor));
        // The stored cursor has to agree with the returned one: replaced by cur-2 in the last row,
        // gone in the other three.
        QCOMPARE(ConversationOperations::of(s.controller()).olderCursor(QStringLiteral("a1")).has_value(), !cursor.isEmpty());
    }

    // Only the connection state differs between the rows. A 200 with an unusable body still shows
    // that the service is there, a 401 means that the session has expired, and a 503 counts as
    // offline.
    void refreshThatCannotBeUsedChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("connection");
        QTest::newRow("messages not a list")
            << 200 << QByteArray(R"({"messages": {"id": "m"}, "before": "c"})") << int(ServiceConnection::connected);
        QTest::newRow("session expired") << 401 << QByteArray("{}") << int(ServiceConnection::sessionExpired);
        QTest::newRow("service down") << 503 << QByteArray("{}") << int(ServiceConnection::offline);
    }

    void refreshThatCannotBeUsedChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, page);
        QFETCH(int, connection);
        ChatSetup s;
        s.build({makeMessage(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("A"), false)});
        ConversationOperations::of(s.controller()).setOlderCursor(QStringLiteral("a1"), QStringLiteral("old"));
        // The state starts as connected, so the rows for 401 and 503 show a real change and the
        // first row shows that none happens.
        s.f.connection.set(ServiceConnection::connected);
        s.f.service.on("GET", pagePath, Reply::json(status, page));
        // Taken before the refresh, these bytes are the reference for both the file and the
        // workspace in memory.
        const QByteArray before = s.onDisk().toJson();

        // A refresh that gets nothing usable ends without a cursor instead of failing, unlike
        // loadOlderMessages, which passes its failure on.
        QCOMPARE(await(ConversationOperations::of(s.controller()).refreshConversation(QStringLiteral("a1"))), std::nullopt);

        QCOMPARE(s.onDisk().toJson(), before);
        QCOMPARE(s.current().toJson(), before);
        // No returned cursor does not mean that the stored one is cleared. Only a usable page may
        // do that; here "old" has to stay, or the way to the older pages would be lost.
        QCOMPARE(ConversationOperations::of(s.controller()).olderCursor(QStringLiteral("a1")).value_or(QString()), QStringLiteral("old"));
        QCOMPARE(int(s.f.connection.value()), connection);
    }

    void olderPageGoesInFront()
    {
        ChatSetup s;
        // m3 is also in the older page, with another text, so the two pages overlap by one
        // message.
        s.build({makeMessage(QStringLiteral("m3"), QStringLiteral("a1"), QStringLiteral("local"), false),
                 makeMessage(QStringLiteral("m4"), QStringLiteral("a1"), QStringLiteral("D"), false)});
        s.f.service.on("GET", pagePath, Reply::json(200, QByteArray(R"({"messages": [
            {"id": "m1", "text": "A"}, {"id": "m2", "text": "B"}, {"id": "m3", "text": "service"}],
            "before": "cur-0"})")));

        // The space and the ampersand test the encoding of the cursor. Put into the address as it
        // is, "cur 9&x" would end at the ampersand and the service would read only "cur 9".
        const auto cursor = await(ConversationOperations::of(s.controller()).loadOlderMessages(QStringLiteral("a1"), QStringLiteral("cur 9&x")));

        const auto request = s.sent("GET", pagePath).last();
        QCOMPARE(request.query.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded), QStringLiteral("cur 9&x"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));
        QCOMPARE(cursor, std::optional<QString>(QStringLiteral("cur-0")));
        // m1 and m2 go in front in the page's order, and m3 is not doubled. Its text stays
        // "local", as the copy on the device wins over the one in an older page.
        QCOMPARE(messageIds(s.current().messages()), (QStringList{"m1", "m2", "m3", "m4"}));
        QCOMPARE(s.message(QStringLiteral("m3"))->text(), QStringLiteral("local"));
    }

    void olderPageFailureReachesTheCaller()
    {
        ChatSetup s;
        s.build();
        ConversationOperations::of(s.controller()).setOlderCursor(QStringLiteral("a1"), QStringLiteral("cur-5"));
        s.f.connection.set(ServiceConnection::connected);
        s.f.service.on("GET", pagePath, Reply::json(503, QByteArray("{}")));

        // The task is started rather than awaited, so that its failure is kept in the outcome and
        // can be checked below.
        auto outcome = start(ConversationOperations::of(s.controller()).loadOlderMessages(QStringLiteral("a1"), QStringLiteral("cur-5")));
        QVERIFY(settle([&] { return outcome->done; }));

        QVERIFY(outcome->failure);
        // The cursor has to survive the failure, so that the same page can be asked for again.
        QCOMPARE(ConversationOperations::of(s.controller()).olderCursor(QStringLiteral("a1")).value_or(QString()), QStringLiteral("cur-5"));
        // Here a 503 leaves the state at connected, while the same status on a refresh turns it to
        // offline.
        QCOMPARE(s.f.connection.value(), ServiceConnection::connected);
    }

    void contextIsReadAndChanged()
    {
        ChatSetup s;
        // The chat already holds a marker with the id ctx-1, and it stands first. That makes it
        // visible whether a new marker with this id replaces it, doubles it or moves it.
        s.build({makeMessage(QStringLiteral("ctx-1"), QStringLiteral("a1"), QStringLiteral("old marker"), false),
                 makeMessage(QStringLiteral("m2"), QStringLiteral("a1"), QStringLiteral("B"), false)});
        s.f.service.on("GET", contextPath, Reply::json(200, QByteArray(R"({"mode": "full"})")));
        s.f.service.on("POST", contextPath, Reply::json(200, QByteArray(R"({"mode": "compressed",
            "contextMarker": {"id": "ctx-1", "text": "new marker", "contextEvent": {"kind": "compressed"}}})")));

        const QJsonObject read = await(ConversationOperations::of(s.controller()).chatContext(QStringLiteral("a1")));
        QCOMPARE(read.value(u"mode").toString(), QStringLiteral("full"));
        // The answer to a plain read carries no contextMarker, so the messages stay as they were.
        QCOMPARE(messageIds(s.current().messages()), (QStringList{"ctx-1", "m2"}));

        const QJsonObject changed =
            await(ConversationOperations::of(s.controller()).chatContext(QStringLiteral("a1"), QStringLiteral("compress")));
        QCOMPARE(changed.value(u"mode").toString(), QStringLiteral("compressed"));
        QCOMPARE(s.sent("POST", contextPath).first().body, QByteArray(R"({"action":"compress"})"));
        // The new marker has the old one's id but goes to the end of the chat, and the old one is
        // gone from the front: ctx-1, m2 becomes m2, ctx-1.
        QCOMPARE(messageIds(s.current().messages()), (QStringList{"m2", "ctx-1"}));
        QCOMPARE(s.message(QStringLiteral("ctx-1"))->text(), QStringLiteral("new marker"));
        QCOMPARE(s.onDisk().toJson(), s.current().toJson());
    }

    // The setup number picks which part of the connection is taken away in the test. A missing
    // address and an agent without a conversation give the same sentence; a missing token has its
    // own.
    void contextRefusals_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("error");
        const QString connect =
            QStringLiteral("Verbinde dich mit deinem Halvo-Server, um den Chat-Kontext zu verwalten.");
        QTest::newRow("no service address") << 0 << connect;
        QTest::newRow("agent without conversation") << 1 << connect;
        QTest::newRow("token missing") << 2 << "Bitte erneut anmelden.";
    }

    void contextRefusals()
    {
        QFETCH(int, setup);
        QFETCH(QString, error);
        ChatSetup s;
        // The edit removes just one thing per row, so the refusal can only come from that one.
        s.build({}, {}, [setup](Workspace::Data &d) {
            if (setup == 0)
                d.agentServiceUrl.reset();
            if (setup == 1)
                d.agents[0] = makeAgent(QStringLiteral("a1"));
            if (setup == 2)
                d.apiToken.reset();
        });

        QCOMPARE(failureOf(ConversationOperations::of(s.controller()).chatContext(QStringLiteral("a1"))), std::optional<QString>(error));
        // A refusal has to come before any request is sent, not from an answer of the service.
        QVERIFY(s.sent("GET", contextPath).isEmpty());
    }

    // A text from the service is shown as it came. Without one, the app's own thanks takes its
    // place.
    void reportsAnAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("service text") << QByteArray(R"({"message": "Danke!"})") << "Danke!";
        QTest::newRow("no text") << QByteArray("{}") << "Danke für deine Meldung. Wir prüfen die Antwort.";
    }

    void reportsAnAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        ChatSetup s;
        s.build({makeMessage(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("A"), false)});
        const QString path = QStringLiteral("/v1/conversations/c1/messages/m1/report");
        s.f.service.on("POST", path, Reply::json(200, answer));
        const QByteArray before = s.onDisk().toJson();

        // The note holds nothing but blanks and a line break. It is sent as an empty text, and the
        // key "note" stays in the body.
        QCOMPARE(await(ConversationOperations::of(s.controller()).reportMessage(QStringLiteral("m1"), QStringLiteral("harmful"),
                                                    QStringLiteral("  \n "))),
                 shown);
        QCOMPARE(s.sent("POST", path).first().body, QByteArray(R"({"reason":"harmful","note":""})"));
        // A report goes to the service only; the chat on disk does not record it.
        QCOMPARE(s.onDisk().toJson(), before);
    }

    // u1 is the user's own message and nope is not in the chat, and both get the same sentence. m1
    // could be reported, so in its row only the missing token stands in the way.
    void reportRefusals_data()
    {
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        const QString cannot = QStringLiteral("Diese Antwort kann nicht gemeldet werden.");
        QTest::newRow("own message") << "u1" << true << cannot;
        QTest::newRow("unknown message") << "nope" << true << cannot;
        QTest::newRow("not signed in") << "m1" << false << "Bitte zuerst anmelden.";
    }

    void reportRefusals()
    {
        QFETCH(QString, messageId);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        ChatSetup s;
        s.build({makeMessage(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Q"), true),
                 makeMessage(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("A"), false)},
                {}, [signedIn](Workspace::Data &d) {
                    if (!signedIn)
                        d.apiToken.reset();
                });

        QCOMPARE(failureOf(ConversationOperations::of(s.controller()).reportMessage(messageId, QStringLiteral("harmful"), QString())),
                 std::optional<QString>(error));
        // The pattern fits a report on any message, so a request sent with a wrong id would be
        // found too.
        QVERIFY(s.f.service.requestsTo(QStringLiteral("POST"), QStringLiteral(".*/report")).isEmpty());
    }
};

HALVO_TEST(ConversationTest)
#include "ConversationTest.moc"
