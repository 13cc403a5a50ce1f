/*
 * Checks how AgentRuntime reads service replies and addresses, and how it writes request bodies
 * and URLs; the functions are called directly on text, without sending a request. Most tests come
 * in pairs: a table fills rows, and the test of the same name runs once per row. Since a table
 * column cannot be left out, a null text, a 0 or a "!" marks an absent value or an expected
 * exception, and the test turns the mark back into an optional or a catch. Expected messages are
 * English; the one test that needs German switches the locale and switches it back.
 */
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentTurn.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;

namespace {

// QJsonDocument holds a list or a map at its top, so the text is put into a list and taken out
// again, which works for any JSON value. Malformed text leaves the list empty, and first() then
// gives an undefined value.
QJsonValue parse(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson("[" + json + "]");
    return document.array().first();
}

} // namespace

// Qt finds tests and their tables through the private slots, by name. A table without the exact
// name of its test would never be used.
class FormatsTest : public test::EnglishTest {
    Q_OBJECT

private slots:
    void limitFailure_data();
    void limitFailure();
    void signInTextFollowsLanguage();

    void safeId_data();
    void safeId();

    void conversationBody_data();
    void conversationBody();

    void turnShapes_data();
    void turnShapes();
    void replyTurnReadsEveryField();

    void parseServiceUrl_data();
    void parseServiceUrl();
    void readableOrigin_data();
    void readableOrigin();
    void serviceUrlEncodesIdsAndQueryValues();
    void serviceUrlRefusesUnsafeIds();
};

void FormatsTest::limitFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message"); // null: none
    QTest::addColumn<QString>("runId");   // null: none
    QTest::addColumn<int>("retry");       // 0: none

    // A default QString is null, which isNull() tells apart from an empty text. The test relies on
    // that difference.
    const QString none;
    // A 401 has a message even if its text is unknown: "token expired" is replaced by the app's
    // own request to sign in.
    QTest::newRow("401 without a known text asks to sign in")
        << 401 << QByteArray(R"({"error":"token expired"})") << QStringLiteral("Please sign in again.") << none << 0;
    QTest::newRow("401 with a body that is not JSON") << 401 << QByteArray("<html>") << QStringLiteral("Please sign in again.") << none << 0;
    // A known wording is more exact than the general request, so it wins even with a 401.
    QTest::newRow("401 with a known text keeps it")
        << 401 << QByteArray(R"({"error":"E-Mail oder Passwort stimmt nicht."})")
        << QStringLiteral("E-Mail oder Passwort stimmt nicht.") << none << 0;
    // The run id is read whatever the status, but a 401 gives no wait, although 5 would be in
    // range.
    QTest::newRow("401 keeps the run id, drops the wait")
        << 401 << QByteArray(R"({"runId":"r1","retryAfterSeconds":5})") << QStringLiteral("Please sign in again.")
        << QStringLiteral("r1") << 0;
    // The service's text is not trusted by itself. "errorSource" carries the German wording, and
    // if that is known, the translation in "error" may be shown.
    QTest::newRow("English text shown when its German wording is known")
        << 429 << QByteArray(R"({"error":"Too many requests.","errorSource":"Zu viele Anfragen.","retryAfterSeconds":12})")
        << QStringLiteral("Too many requests.") << none << 12;
    QTest::newRow("demo service's refusal shown")
        << 404
        << QByteArray(R"({"error":"The demo service does not offer this yet.","errorSource":"Das bietet der Demo-Dienst noch nicht an."})")
        << QStringLiteral("The demo service does not offer this yet.") << none << 0;
    // The same English text as above, now without its source: it cannot be recognized, so there is
    // no message at all.
    QTest::newRow("English text without its German wording dropped")
        << 429 << QByteArray(R"({"error":"Too many requests."})") << none << none << 0;
    // Once a source is given, it alone decides. The text in "error" would be known by itself, but
    // the source beside it is not.
    QTest::newRow("known text under an unknown wording dropped")
        << 402 << QByteArray(R"({"error":"Budget reicht nicht.","errorSource":"Sonst etwas."})") << none << none << 0;
    // One trailing space is enough to miss the match; the text is not trimmed before it is
    // compared.
    QTest::newRow("text compared whole") << 402 << QByteArray(R"({"error":"Budget reicht nicht. "})") << none << none << 0;
    // A known source does not help when there is no text to show.
    QTest::newRow("error that is not a text") << 402 << QByteArray(R"({"error":7,"errorSource":"Budget reicht nicht."})")
                                              << none << none << 0;
    // 80 characters are still accepted and 81 are not, the same bounds as in the safeId rows. A
    // longer id is dropped whole, not shortened.
    QTest::newRow("run id of 80 characters") << 500 << QByteArray(R"({"runId":")" + QByteArray(80, 'r') + R"("})")
                                             << none << QString(80, u'r') << 0;
    QTest::newRow("run id of 81 characters") << 500 << QByteArray(R"({"runId":")" + QByteArray(81, 'r') + R"("})") << none
                                             << none << 0;
    QTest::newRow("run id with a slash") << 500 << QByteArray(R"({"runId":"a/b"})") << none << none << 0;
    // The raw string holds a backslash and an n, which the JSON parser turns into a real line
    // feed.
    QTest::newRow("run id with a line feed") << 500 << QByteArray(R"({"runId":"a\nb"})") << none << none << 0;
    QTest::newRow("run id that is a number") << 500 << QByteArray(R"({"runId":12})") << none << none << 0;
    // Waits from 1 to 60 seconds are accepted, both ends included. Anything outside is dropped and
    // not moved to the nearest bound, so 61 gives none and not 60.
    QTest::newRow("wait of 1") << 503 << QByteArray(R"({"retryAfterSeconds":1})") << none << none << 1;
    QTest::newRow("wait of 60") << 503 << QByteArray(R"({"retryAfterSeconds":60})") << none << none << 60;
    QTest::newRow("wait of 0") << 503 << QByteArray(R"({"retryAfterSeconds":0})") << none << none << 0;
    QTest::newRow("wait of 61") << 503 << QByteArray(R"({"retryAfterSeconds":61})") << none << none << 0;
    QTest::newRow("negative wait") << 503 << QByteArray(R"({"retryAfterSeconds":-5})") << none << none << 0;
    // Numbers sent as text are not converted, and the fraction in the next row is not rounded.
    QTest::newRow("wait as text") << 503 << QByteArray(R"({"retryAfterSeconds":"5"})") << none << none << 0;
    QTest::newRow("fractional wait") << 503 << QByteArray(R"({"retryAfterSeconds":1.5})") << none << none << 0;
    // The body has to be a map at its top; a known text inside a list is not searched for.
    QTest::newRow("body that is a list") << 500 << QByteArray(R"([{"error":"Budget reicht nicht."}])") << none << none << 0;
}

void FormatsTest::limitFailure()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, runId);
    QFETCH(int, retry);
    const AgentRuntimeException failure = AgentRuntime::limitFailure(status, QString::fromUtf8(body));
    // The mark for none becomes an empty optional here, so an empty message in place of no message
    // would fail.
    QCOMPARE(failure.message(), message.isNull() ? std::nullopt : std::optional(message));
    QCOMPARE(failure.status(), std::optional(status));
    QCOMPARE(failure.runId(), runId.isNull() ? std::nullopt : std::optional(runId));
    // 0 can stand for none in the table because a valid wait starts at 1.
    QCOMPARE(failure.retryAfterSeconds(), retry == 0 ? std::nullopt : std::optional(retry));
    // An event id belongs to none of these replies, so it must stay unset in every row.
    QVERIFY(!failure.lastEventId());
}

void FormatsTest::signInTextFollowsLanguage()
{
    // German has to be set before the failure is made, since that is when its text is chosen.
    applyAppLocale(QLocale(QLocale::German));
    const auto failure = AgentRuntime::limitFailure(401, QString());
    applyAppLocale(QLocale(QLocale::English));
    // Read after the switch to English and still German: the failure carries finished text and not
    // a key. The null body also shows that a 401 needs no content for its message.
    QCOMPARE(failure.message(), std::optional(QStringLiteral("Bitte erneut anmelden.")));
}

void FormatsTest::safeId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("safe");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("one character") << QStringLiteral("a") << true;
    QTest::newRow("80 characters") << QString(80, u'x') << true;
    QTest::newRow("81 characters") << QString(81, u'x') << false;
    // A slash, a question mark or an ampersand would change the structure of the address the id is
    // put into.
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("question mark") << QStringLiteral("a?b") << false;
    QTest::newRow("ampersand") << QStringLiteral("a&b") << false;
    QTest::newRow("space") << QStringLiteral("a b") << false;
    QTest::newRow("line feed") << QStringLiteral("a\nb") << false;
    QTest::newRow("dots, dashes, colons") << QStringLiteral("run_1.2-3:4") << true;
    // Alone, these would move the address to another folder.
    QTest::newRow("one dot") << QStringLiteral(".") << false;
    QTest::newRow("two dots") << QStringLiteral("..") << false;
    // Only one and two dots have a meaning as path segments; three are an ordinary name.
    QTest::newRow("three dots") << QStringLiteral("...") << true;
}

void FormatsTest::safeId()
{
    QFETCH(QString, id);
    QFETCH(bool, safe);
    QCOMPARE(AgentRuntime::safeId(id), safe);
}

void FormatsTest::conversationBody_data()
{
    QTest::addColumn<QStringList>("attachments");
    QTest::addColumn<QString>("clientKey");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<bool>("voice");
    // The body is compared as bytes, so the order of the keys and the lack of spaces count too. A
    // QJsonObject could not produce this order, as it sorts its keys.
    QTest::addColumn<QByteArray>("expected");

    // Absent choices are left out entirely and not sent as false or as empty lists.
    QTest::newRow("plain turn leaves every optional key out")
        << QStringList() << QStringLiteral("k1") << QStringList() << QStringList() << false
        << QByteArray(R"({"text":"Hi","clientKey":"k1"})");
    QTest::newRow("empty client key left out")
        << QStringList() << QString() << QStringList() << QStringList() << false << QByteArray(R"({"text":"Hi"})");
    // Cleaning comes before counting: a, a, empty, b, c, d becomes a, b, c, d and then a, b, c.
    // Counting first would keep a, a and the empty one, and only a would be left.
    QTest::newRow("tools: blanks and repeats dropped, first three kept")
        << QStringList() << QStringLiteral("k1") << QStringList()
        << QStringList{"a", "a", "", "b", "c", "d"} << false
        << QByteArray(R"({"text":"Hi","clientKey":"k1","tools":["a","b","c"]})");
    QTest::newRow("voice only when wanted, keys in order")
        << QStringList{"p.png"} << QStringLiteral("k1") << QStringList{"f.pdf"} << QStringList{"t"} << true
        << QByteArray(R"({"text":"Hi","clientKey":"k1","voice":true,"tools":["t"],"attachments":["p.png"],"files":["f.pdf"]})");
    // The attachments become 1, 2, 3 and 4 without the repeat, and the first three are sent. 4.png
    // is not among them, yet it is still taken out of the files, because they are compared with
    // the attachments before the limit. Of the files only a.md remains, once.
    QTest::newRow("a file among the attachments is not sent, even past their limit")
        << QStringList{"1.png", "2.png", "2.png", "3.png", "4.png"} << QStringLiteral("k1")
        << QStringList{"4.png", "a.md", "", "a.md", "1.png"} << QStringList() << false
        << QByteArray(R"({"text":"Hi","clientKey":"k1","attachments":["1.png","2.png","3.png"],"files":["a.md"]})");
    // Eleven names, one more than the limit for files, which is higher than the three allowed for
    // tools and attachments.
    QStringList eleven;
    for (int i = 1; i <= 11; ++i)
        eleven << QStringLiteral("f%1").arg(i);
    QTest::newRow("eleven files send the first ten")
        << QStringList() << QStringLiteral("k1") << eleven << QStringList() << false
        << QByteArray(R"({"text":"Hi","clientKey":"k1","files":["f1","f2","f3","f4","f5","f6","f7","f8","f9","f10"]})");
}

void FormatsTest::conversationBody()
{
    QFETCH(QStringList, attachments);
    QFETCH(QString, clientKey);
    QFETCH(QStringList, files);
    QFETCH(QStringList, tools);
    QFETCH(bool, voice);
    QFETCH(QByteArray, expected);
    // Attachments, files and tools have the same type, so swapping them would still compile. Their
    // order here also differs from the order in the body.
    QCOMPARE(AgentRuntime::conversationBody(attachments, clientKey, files, QStringLiteral("Hi"), tools, voice), expected);
}

void FormatsTest::turnShapes_data()
{
    QTest::addColumn<QByteArray>("json");
    // "none" means that no turn comes back, "broken" that reading throws. The two must not be
    // mixed up, as the test checks them in different places.
    QTest::addColumn<QString>("shape"); // queued, cancelled, reply, none, broken
    QTest::addColumn<QString>("text");

    // The spaces around the id are part of the row: the test expects them to survive in a queued
    // turn.
    QTest::newRow("queued") << QByteArray(R"({"queued":true,"message":{"id":" m1 ","createdAt":"2024-05-01T09:30:00Z"}})")
                            << "queued" << "";
    // A turn is queued only with a message id. Without one the reply is looked at next, and its
    // text is trimmed.
    QTest::newRow("queued without a message id but with a reply is a reply")
        << QByteArray(R"({"queued":true,"message":{"createdAt":"x"},"reply":{"text":" Hello "}})") << "reply" << "Hello";
    QTest::newRow("queued without a message id is no turn") << QByteArray(R"({"queued":true,"message":{}})") << "none" << "";
    // Cancelled is decided before the reply, whose text must not show up in the turn.
    QTest::newRow("cancelled") << QByteArray(R"({"cancelled":true,"reply":{"text":"ignored"}})") << "cancelled" << "";
    // The text "true" does not count as the boolean, and without a reply nothing is left to make a
    // turn of.
    QTest::newRow("cancelled must be exactly true") << QByteArray(R"({"cancelled":"true"})") << "none" << "";
    QTest::newRow("reply text that is not a string") << QByteArray(R"({"reply":{"text":5}})") << "none" << "";
    QTest::newRow("empty object") << QByteArray("{}") << "none" << "";
    QTest::newRow("list") << QByteArray(R"([{"cancelled":true}])") << "none" << "";
    // A wrong type is not forgiven everywhere: a number as reply text gives no turn, while a
    // number as dream memory throws, even with a good reply beside it.
    QTest::newRow("dream memory that is a number breaks the turn")
        << QByteArray(R"({"reply":{"text":"ok"},"dreamMemory":3})") << "broken" << "";
    QTest::newRow("dream memory null is none") << QByteArray(R"({"reply":{"text":"ok"},"dreamMemory":null})") << "reply" << "ok";
}

void FormatsTest::turnShapes()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, shape);
    QFETCH(QString, text);
    // Declared before the try block so that the checks below can use the result.
    std::optional<AgentTurn> turn;
    try {
        turn = AgentRuntime::turnFromJson(parse(json));
    } catch (const std::runtime_error &) {
        // A throw is right only for rows marked broken; for any other shape this comparison fails.
        QCOMPARE(shape, QStringLiteral("broken"));
        return;
    }
    // Reached only when nothing was thrown, so a broken row that gets here has failed.
    QVERIFY2(shape != u"broken", "expected the turn to break");
    if (shape == u"none") {
        // These rows must leave here, because the checks that follow read through the optional.
        QVERIFY(!turn);
        return;
    }
    QVERIFY(turn);
    // Both flags are compared for each remaining shape, so a plain reply also proves that it is
    // neither queued nor cancelled.
    QCOMPARE(turn->queued, shape == u"queued");
    QCOMPARE(turn->cancelled, shape == u"cancelled");
    QCOMPARE(turn->text, text);
    if (shape == u"queued") {
        QCOMPARE(turn->userMessageId, std::optional(QStringLiteral(" m1 ")));
        QVERIFY(turn->userCreatedAt);
        // The answer to a queued message is still to come, so there can be no reply id yet.
        QVERIFY(!turn->replyId);
    }
    if (shape == u"cancelled")
        QVERIFY(!turn->userMessageId && !turn->usage && turn->files.isEmpty());
}

void FormatsTest::replyTurnReadsEveryField()
{
    // One answer with every part filled, mixing good values with odd ones: padded texts, an
    // unreadable date, a blank due date and a file list of mixed types. The odd ones must not
    // spoil their neighbours.
    const auto turn = AgentRuntime::turnFromJson(parse(R"({
        "weekPlan": true,
        "message": {"id": " u1 ", "createdAt": "2024-05-01T09:30:00.123456Z"},
        "reply": {"id": "r1", "text": "  Done.\n", "createdAt": "not a date",
                  "usage": {"runId": "run1", "agentId": "a1", "toolCalls": 2, "settled": true},
                  "researchReport": {"path": "report.pdf", "title": "T", "pageCount": 3},
                  "files": ["a.pdf", "", {"path": "b.md"}, 4]},
        "contextMarker": {"id": "c1", "kind": "reset"},
        "dreamMemory": "dreamt",
        "task": {"id": "t1", "title": " Call ", "due": "  "},
        "approval": {"id": "p1", "recipient": "x@y.z", "subject": "S", "body": "B", "tool": "mail.send",
                     "payload": {"to": "x@y.z"}}
    })"));
    QVERIFY(turn);
    QCOMPARE(turn->text, QStringLiteral("Done."));
    QVERIFY(turn->weekPlan);
    // Here the id is trimmed, unlike in a queued turn, where " m1 " keeps its spaces.
    QCOMPARE(turn->userMessageId, std::optional(QStringLiteral("u1")));
    // The remainder by one million is the fraction of the second in microseconds. A time cut to
    // milliseconds would give 123000 and fail.
    QCOMPARE(turn->userCreatedAt->microsSinceEpoch() % 1'000'000, 123456);
    QCOMPARE(turn->replyId, std::optional(QStringLiteral("r1")));
    // An unreadable date leaves only this field unset; the reply itself is kept.
    QVERIFY(!turn->replyCreatedAt);
    QCOMPARE(turn->usage->runId, QStringLiteral("run1"));
    QCOMPARE(turn->usage->toolCalls, 2);
    QCOMPARE(turn->researchReport->path, QStringLiteral("report.pdf"));
    // A file may be a plain text or a map with a path. The empty text and the number 4 are
    // dropped, and the order stays.
    QCOMPARE(turn->files, (QStringList{"a.pdf", "b.md"}));
    // The marker is kept as a JSON object, so its keys are looked up by the reader.
    QCOMPARE(turn->contextMarker->value(u"kind").toString(), QStringLiteral("reset"));
    QCOMPARE(turn->dreamMemory, std::optional(QStringLiteral("dreamt")));
    QCOMPARE(turn->taskId, std::optional(QStringLiteral("t1")));
    QCOMPARE(turn->taskTitle, std::optional(QStringLiteral("Call")));
    // A due date of blanks only is empty once trimmed and counts as not given.
    QVERIFY(!turn->taskDue);
    QCOMPARE(turn->approvalId, std::optional(QStringLiteral("p1")));
    QCOMPARE(turn->approvalTool, std::optional(QStringLiteral("mail.send")));
    QCOMPARE(turn->approvalPayload.value(u"to").toString(), QStringLiteral("x@y.z"));
}

void FormatsTest::parseServiceUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("origin"); // null: none; "!": refused
    // Blank input is not a mistake: it gives no address and no exception, unlike the refused rows
    // marked "!".
    QTest::newRow("blank") << QStringLiteral("   ") << QString();
    // The blanks around it go, and of the rest only scheme, host and port are kept, without a
    // closing slash.
    QTest::newRow("path, query and fragment dropped")
        << QStringLiteral(" http://192.168.1.20:8080/v1/x?y=1#z ") << QStringLiteral("http://192.168.1.20:8080");
    QTest::newRow("https without port") << QStringLiteral("https://agents.example.org/") << QStringLiteral("https://agents.example.org");
    // Name and password are removed, so they cannot travel along in the origin.
    QTest::newRow("user information dropped") << QStringLiteral("http://me:pw@host.example:81/") << QStringLiteral("http://host.example:81");
    QTest::newRow("other scheme") << QStringLiteral("ftp://host.example") << QStringLiteral("!");
    QTest::newRow("no scheme") << QStringLiteral("192.168.1.20:8080") << QStringLiteral("!");
    // Without a check on the scheme, "localhost" itself could be read as the scheme and 8080 as
    // the path.
    QTest::newRow("host name and port without scheme") << QStringLiteral("localhost:8080") << QStringLiteral("!");
    // The scheme is fine here but the host is empty, so there would be nothing to connect to.
    QTest::newRow("no host") << QStringLiteral("http:///path") << QStringLiteral("!");
}

void FormatsTest::parseServiceUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, origin);
    try {
        const auto url = AgentRuntime::parseAgentServiceUrl(text);
        // Getting this far means that nothing was thrown, which is wrong for rows marked "!".
        QVERIFY2(origin != u"!", "expected the address to be refused");
        // A null origin stands for an empty optional, which is a valid outcome and not a refusal.
        QCOMPARE(url.has_value(), !origin.isNull());
        if (url)
            QCOMPARE(url->toString(), origin);
    } catch (const std::invalid_argument &error) {
        QCOMPARE(origin, QStringLiteral("!"));
        // The text of the exception is compared as well, so every refused address has to give this
        // same hint, whatever was wrong with it.
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Check the address. For example http://192.168.1.20:8080"));
    }
}

void FormatsTest::readableOrigin_data()
{
    QTest::addColumn<QString>("address"); // null: none
    QTest::addColumn<QString>("origin");  // null: none
    const QString none;
    QTest::newRow("address with a path") << QStringLiteral(" http://h.example:81/x ") << QStringLiteral("http://h.example:81");
    QTest::newRow("no address") << none << none;
    QTest::newRow("blank address") << QStringLiteral("  ") << none;
    // The same address makes parseAgentServiceUrl throw; here it only gives no origin, so the
    // caller needs no catch.
    QTest::newRow("refused address") << QStringLiteral("ftp://h.example") << none;
}

void FormatsTest::readableOrigin()
{
    QFETCH(QString, address);
    QFETCH(QString, origin);
    const auto url = AgentRuntime::readableOrigin(address.isNull() ? std::nullopt : std::optional(address));
    // No address and a null origin meet as equal empty texts.
    QCOMPARE(url ? url->toString() : QString(), origin);
    // An address that has no origin never becomes a request's address.
    try {
        // With an origin the path is simply added to it. Without one serviceUrl throws before
        // anything is compared.
        QCOMPARE(AgentRuntime::serviceUrl(url, u"/v1/x").toString(), origin + QStringLiteral("/v1/x"));
    } catch (const AgentRuntimeException &failure) {
        QVERIFY2(origin.isNull(), "a readable origin was refused");
        // The failure must carry no details, as no service has replied.
        QVERIFY(failure.isEmpty());
    }
}

void FormatsTest::serviceUrlEncodesIdsAndQueryValues()
{
    // The braces in the path are the place for the id. Id and query value are full of characters
    // that would end a path, start a fragment or split the query if they went in as they are.
    const QUrl url = AgentRuntime::serviceUrl(QUrl(QStringLiteral("http://h.example:1")), u"/v1/runs/{}/events",
                                              {QStringLiteral("r#1%ü")},
                                              {{QStringLiteral("after"), QStringLiteral("a+b&c=d#e f")}});
    // In the id, # becomes %23, % becomes %25 and ü its two UTF-8 bytes, C3 and BC. In the query
    // the plus has to be %2B, since many servers read a bare plus as a space. The encoded form is
    // compared because toString() may show some of these characters decoded.
    QCOMPARE(url.toEncoded(), QByteArray("http://h.example:1/v1/runs/r%231%25%C3%BC/events?after=a%2Bb%26c%3Dd%23e%20f"));
}

void FormatsTest::serviceUrlRefusesUnsafeIds()
{
    // A slash with dots, an empty id, a question mark and two dots alone: each would lead the
    // request to another address than the one meant.
    for (const QString &id : {QStringLiteral("../agents"), QString(), QStringLiteral("a?b"), QStringLiteral("..")}) {
        try {
            AgentRuntime::serviceUrl(QUrl(QStringLiteral("http://h.example")), u"/v1/agents/{}", {id});
            // Reached only if no exception came. The id is part of the message because the loop
            // has no row name to show which one failed.
            QFAIL(qPrintable(QStringLiteral("accepted %1").arg(id)));
        } catch (const AgentRuntimeException &failure) {
            // The refusal comes before any request, so it has neither a status nor a message to
            // report.
            QVERIFY(failure.isEmpty());
        }
    }
}

HALVO_TEST(FormatsTest)
#include "FormatsTest.moc"
