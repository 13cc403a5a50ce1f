/*
 * Drives AgentRuntime's requests against a service running in the test itself and checks both
 * ends: the request as it arrived and the outcome the caller gets. A test sets its replies on
 * _service first, then starts a call and passes it through finish and describe, which turn it into
 * a short text such as "ok" or "status=500". The text "empty" stands for a failure with neither a
 * status nor a message. Time limits come from relaxedTimeouts, and the tests about them shorten
 * the one they measure. The service is new for each data row, so its first recorded request is the
 * row's own.
 */
#include "RuntimeTestSupport.h"

#include "data/runtime/AgentTurn.h"
#include "domain/JsonWriter.h"
#include "domain/AccountSession.h"
#include "domain/Agent.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;
using Reply = FakeAgentService::Reply;

namespace {

// The checks of the authorization header spell out "Bearer tok-123", so a change here has to be
// made there too.
const QString token = QStringLiteral("tok-123");

} // namespace

class RequestsTest : public EnglishTest {
    Q_OBJECT

private slots:
    // Qt Test runs these two around each data row, not just around each test function, so no row
    // sees the replies or requests of another.
    void init();
    void cleanup();

    void jsonRequestSendsHeadersAndOrderedBody_data();
    void jsonRequestSendsHeadersAndOrderedBody();
    void answers_data();
    void answers();
    void eachPhaseHasItsOwnTimeLimit_data();
    void eachPhaseHasItsOwnTimeLimit();
    void connectTimeLimit();
    void queryValuesArriveIntact();
    void redirectToAnotherOriginNeverGetsTheToken();
    void changingRequestsAreSentAtMostOnce_data();
    void changingRequestsAreSentAtMostOnce();

    void downloadReturnsTheBytes();
    void answerIsCappedAt16MiB_data();
    void answerIsCappedAt16MiB();
    void downloadIsCappedAt64MiB_data();
    void downloadIsCappedAt64MiB();
    void uploadSendsBytesAndShowsServiceErrorsUnfiltered();

    void signInBodies_data();
    void signInBodies();
    void signInAnswerThatCannotBeReadFails();

    void agentBodies_data();
    void agentBodies();

private:
    void waitForClosedConnections();
    std::unique_ptr<FakeAgentService> _service;
};

void RequestsTest::init()
{
    // This init is the one Qt Test calls by name, so the base's has to be called from here.
    // Expected texts such as "Please sign in again." and the header accept-language: en rely on
    // the language being English.
    EnglishTest::init();
    _service = std::make_unique<FakeAgentService>();
}

void RequestsTest::cleanup()
{
    _service.reset();
    EnglishTest::cleanup();
}

void RequestsTest::waitForClosedConnections()
{
    // The service learns of a closed connection through the event loop, at some point after the
    // call has finished. QTRY_COMPARE keeps that loop running and asks again for up to two
    // seconds; a connection left open by the runtime keeps the count above zero and fails the
    // test.
    QTRY_COMPARE_WITH_TIMEOUT(_service->openConnections(), 0, 2000);
}

void RequestsTest::jsonRequestSendsHeadersAndOrderedBody_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("withToken");
    QTest::newRow("POST") << "POST" << "POST" << true;
    QTest::newRow("PATCH") << "PATCH" << "PATCH" << true;
    QTest::newRow("DELETE") << "DELETE" << "DELETE" << true;
    QTest::newRow("anything else is POST") << "PUT" << "POST" << true;
    QTest::newRow("no token, no authorization") << "POST" << "POST" << false;
}

void RequestsTest::jsonRequestSendsHeadersAndOrderedBody()
{
    QFETCH(QString, method);
    QFETCH(QString, sent);
    QFETCH(bool, withToken);
    _service->on(sent, "/v1/things", Reply::json(200, QByteArray(R"({"ok":true})")));
    JsonWriter body;
    // zeta comes before alpha, so a detour through QJsonObject, which sorts its keys, would swap
    // them and show up in the body. The ü and ß make the 26 characters 28 bytes, so a
    // content-length counted in characters fails as well.
    body.beginObject().field(u"zeta", 1).field(u"alpha", QStringLiteral("Grüße")).endObject();
    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = finish(runtime.postJson(_service->url("/v1/things"), withToken ? std::optional(token) : std::nullopt,
                                                 body.data(), {.method = method}));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    QCOMPARE(outcome.value->value(u"ok").toBool(), true);
    QCOMPARE(_service->requests().size(), 1);
    const auto &request = _service->requests().first();
    QCOMPARE(request.method, sent);
    QCOMPARE(request.body, QByteArray(R"({"zeta":1,"alpha":"Grüße"})"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(request.header("content-length").toInt(), request.body.size());
    QCOMPARE(request.header("accept-language"), QByteArray("en"));
    QCOMPARE(request.headers.contains("authorization"), withToken);
    if (withToken)
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-123"));
    waitForClosedConnections();
}

void RequestsTest::answers_data()
{
    QTest::addColumn<QString>("operation"); // get, post, delete
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // A GET does not take 201, while a POST does: the same body with that status is "status=201"
    // for one and "ok" for the other.
    QTest::newRow("get: object") << "get" << 200 << QByteArray(R"({"a":1})") << "ok";
    QTest::newRow("get: 201 is not success") << "get" << 201 << QByteArray(R"({"a":1})") << "status=201";
    QTest::newRow("get: 204 fails with its status") << "get" << 204 << QByteArray() << "status=204";
    QTest::newRow("post: 201 object") << "post" << 201 << QByteArray(R"({"a":1})") << "ok";
    // After a success status whose body holds no object, the failure has no status to report,
    // hence "empty". A GET answered with 204 differs: there the status itself is the failure.
    QTest::newRow("post: 204 has no object") << "post" << 204 << QByteArray() << "empty";
    QTest::newRow("post: empty body") << "post" << 200 << QByteArray() << "empty";
    QTest::newRow("post: list") << "post" << 200 << QByteArray("[1,2]") << "empty";
    QTest::newRow("post: malformed JSON") << "post" << 200 << QByteArray(R"({"a":)") << "empty";
    QTest::newRow("post: malformed UTF-8") << "post" << 200 << QByteArray("{\"a\":\"\xff\"}") << "empty";
    // The known text passes with the run and the wait, while "extra" leaves no trace.
    QTest::newRow("delete: known text with wait and run")
        << "delete" << 429
        << QByteArray(R"({"error":"Zu viele Anfragen.","runId":"run-9","retryAfterSeconds":30,"extra":1})")
        << "status=429 message=Zu viele Anfragen. run=run-9 retry=30";
    // For 401 the service's own words give way to a request to sign in again.
    QTest::newRow("post: 401 asks to sign in") << "post" << 401 << QByteArray(R"({"error":"jwt expired"})")
                                              << "status=401 message=Please sign in again.";
    // Qt files some statuses under other kinds of error (400 as a protocol
    // error, 407 as a proxy error): they are still the service's answer.
    QTest::newRow("post: 400 with a known text") << "post" << 400 << QByteArray(R"({"error":"Kontext-Aktion prüfen."})")
                                                << "status=400 message=Kontext-Aktion prüfen.";
    QTest::newRow("get: 407") << "get" << 407 << QByteArray(R"({"error":"Zu viele Anfragen."})")
                              << "status=407 message=Zu viele Anfragen.";
    // An unknown text goes but the status stays; in the next row the body is no UTF-8, and then
    // even the status is lost.
    QTest::newRow("post: unknown text dropped") << "post" << 500 << QByteArray(R"({"error":"stack trace …"})") << "status=500";
    QTest::newRow("post: error body with malformed UTF-8") << "post" << 500 << QByteArray("\xff") << "empty";
}

void RequestsTest::answers()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    _service->on(operation == u"get" ? "GET" : operation == u"post" ? "POST" : "DELETE", "/v1/x",
                 Reply::json(status, body));
    const AgentRuntime runtime(relaxedTimeouts());
    const QUrl url = _service->url("/v1/x");
    RuntimeOutcome<QJsonObject> outcome;
    if (operation == u"get")
        outcome = finish(runtime.getJson(url, token));
    else if (operation == u"post")
        outcome = finish(runtime.postJson(url, token, "{}"));
    else
        outcome = finish(runtime.deleteJson(url, token));
    QCOMPARE(describe(outcome), expected);
    // deleteJson is given no body, yet the service has to receive an empty object.
    if (operation == u"delete")
        QCOMPARE(_service->requests().first().body, QByteArray("{}"));
    waitForClosedConnections();
}

// Each operation appears twice, since the wait for the head and the wait for the body can have
// limits of their own.
void RequestsTest::eachPhaseHasItsOwnTimeLimit_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("stallHead"); // else the body stalls after the head
    QTest::newRow("getJson head") << "getJson" << true;
    QTest::newRow("getJson body") << "getJson" << false;
    QTest::newRow("postJson head (caller's time-out)") << "postJson" << true;
    QTest::newRow("postJson body (caller's time-out)") << "postJson" << false;
    QTest::newRow("getBytes head") << "getBytes" << true;
    QTest::newRow("getBytes gap between chunks") << "getBytes" << false;
    QTest::newRow("putBytes head") << "putBytes" << true;
    QTest::newRow("putBytes answer body") << "putBytes" << false;
    QTest::newRow("runEvents head") << "runEvents" << true;
    QTest::newRow("runEvents body") << "runEvents" << false;
}

void RequestsTest::eachPhaseHasItsOwnTimeLimit()
{
    QFETCH(QString, operation);
    QFETCH(bool, stallHead);
    Reply reply = Reply::text(200, QByteArray(4000, 'x'), "application/octet-stream");
    reply.stallHead = stallHead;
    reply.stallBody = !stallHead;
    for (const char *method : {"GET", "POST", "PUT"})
        _service->on(method, ".*", reply);

    // Only the phase under test is short; every other limit is far away.
    AgentRuntimeTimeouts timeouts = relaxedTimeouts();
    const auto shortLimit = 300ms;
    // postJson has no branch here because its limit goes with the call below. getJson and
    // runEvents have one limit for head and body, getBytes and putBytes one for each.
    if (operation == u"getJson")
        timeouts.getJson = shortLimit;
    else if (operation == u"getBytes")
        (stallHead ? timeouts.bytesHead : timeouts.bytesGap) = shortLimit;
    else if (operation == u"putBytes")
        (stallHead ? timeouts.uploadHead : timeouts.uploadBody) = shortLimit;
    else if (operation == u"runEvents")
        timeouts.replay = shortLimit;
    const AgentRuntime runtime(timeouts);
    const QUrl url = _service->url("/v1/runs/r1/events");

    QElapsedTimer clock;
    clock.start();
    QString result;
    if (operation == u"getJson")
        result = describe(finish(runtime.getJson(url, token)));
    else if (operation == u"postJson")
        result = describe(finish(runtime.postJson(url, token, "{}", {.timeout = shortLimit})));
    else if (operation == u"getBytes")
        result = describe(finish(runtime.getBytes(url, token)));
    else if (operation == u"putBytes")
        result = describe(finish(runtime.putBytes(url, token, "bytes")));
    else
        result = describe(finish(runtime.runEvents(std::nullopt, _service->origin(), "r1", token)));
    // "empty" alone would not prove a time-out, as a body of x's that arrived in full is no JSON
    // either. The clock does: at least 250 ms have to pass, a little under the 300 ms limit to
    // allow for a timer that fires early.
    QCOMPARE(result, QStringLiteral("empty"));
    QVERIFY2(clock.elapsed() < 3000, "a longer limit than the phase's own ended the request");
    QVERIFY(clock.elapsed() >= 250);
    // The stalled connection is closed at once, not left to the server.
    waitForClosedConnections();
}

void RequestsTest::connectTimeLimit()
{
    // A listening socket whose backlog is full: the kernel never completes
    // another handshake, so the connection attempt hangs.
    QTcpServer blocked;
    // Has to come before listen, which passes the size on to the system.
    blocked.setListenBacklogSize(0);
    QVERIFY(blocked.listen(QHostAddress::LocalHost, 0));
    // Keeps Qt from accepting connections and so making room in the queue.
    blocked.pauseAccepting();
    QList<QTcpSocket *> fillers;
    // Systems treat the backlog as a hint and may queue more than it names, hence far more sockets
    // than places.
    for (int i = 0; i < 64; ++i) {
        auto *socket = new QTcpSocket(this);
        socket->connectToHost(QHostAddress::LocalHost, blocked.serverPort());
        fillers << socket;
    }
    // Runs the event loop, so that the fillers are under way before the measured call starts.
    QTest::qWait(100);
    AgentRuntimeTimeouts timeouts = relaxedTimeouts();
    timeouts.connect = 300ms;
    const AgentRuntime runtime(timeouts);
    QElapsedTimer clock;
    clock.start();
    const auto outcome =
        finish(runtime.getJson(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/x").arg(blocked.serverPort())), token));
    // Deleted only after the call is over: closing them earlier could free a place in the queue
    // and let the call connect.
    qDeleteAll(fillers);
    if (outcome.value)
        QSKIP("this system completed the handshake anyway");
    QCOMPARE(describe(outcome), QStringLiteral("empty"));
    QVERIFY(clock.elapsed() < 3000);
}

void RequestsTest::queryValuesArriveIntact()
{
    _service->on("GET", "/v1/search", Reply::json(200, QByteArray("{}")));
    _service->on("GET", "/v1/runs/[^/]+/events", Reply::text(200, "event: token\ndata: x\n\n", "text/event-stream"));
    const AgentRuntime runtime(relaxedTimeouts());
    // The value holds the characters that split or escape a query: sent as they are, & would start
    // another parameter, # would end the query and a + could be read as a space.
    const QUrl search = AgentRuntime::serviceUrl(_service->origin(), u"/v1/search", {},
                                                 {{QStringLiteral("q"), QStringLiteral("a+b&c=d#e f%")}});
    QCOMPARE(describe(finish(runtime.getJson(search, token))), QStringLiteral("ok"));
    QCOMPARE(_service->requests().at(0).query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("a+b&c=d#e f%"));

    // Both ids need escaping as well. A bare # in "r#1" would turn the rest of the path, /events,
    // into a fragment that is never sent; as r%231 it stays inside the path.
    const auto outcome = finish(runtime.runEvents(QStringLiteral("e+1#2"), _service->origin(), "r#1", token));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    const auto &replay = _service->requests().at(1);
    QCOMPARE(replay.rawPath, QByteArray("/v1/runs/r%231/events"));
    QCOMPARE(replay.rawQuery, QByteArray("after=e%2B1%232"));
    QCOMPARE(replay.header("accept"), QByteArray("text/event-stream"));
}

void RequestsTest::redirectToAnotherOriginNeverGetsTheToken()
{
    FakeAgentService other;
    other.on("GET", ".*", Reply::json(200, QByteArray(R"({"stolen":true})")));
    Reply redirect = Reply::text(302, "");
    redirect.headers.append({"Location", other.url("/v1/x").toEncoded()});
    _service->on("GET", "/v1/x", redirect);
    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = finish(runtime.getJson(_service->url("/v1/x"), token));
    // The other service's answer must not come back as a result, whether the redirect was followed
    // or not.
    QVERIFY(!outcome.value);
    // The other service may have got a request or none; what counts is that no request carried the
    // header.
    for (const auto &request : other.requests())
        QVERIFY(!request.headers.contains("authorization"));
}

void RequestsTest::changingRequestsAreSentAtMostOnce_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("chat turn") << "POST" << "/v1/conversations/c1/messages";
    QTest::newRow("new agent") << "POST" << "/v1/agents";
    QTest::newRow("new task") << "POST" << "/v1/tasks";
    QTest::newRow("changed agent") << "PATCH" << "/v1/agents/a1";
    QTest::newRow("removal") << "DELETE" << "/v1/tasks/t1";
    QTest::newRow("sign-in") << "POST" << "/v1/auth/login";
    QTest::newRow("upload") << "PUT" << "/v1/files/a.bin";
}

// A service that closes the connection after reading a request, without any
// answer, may already have carried it out: sending it again could create a
// second agent or task. The call fails instead, without a status.
void RequestsTest::changingRequestsAreSentAtMostOnce()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    Reply closeUnanswered;
    closeUnanswered.cut = true;
    _service->on(method, path, closeUnanswered);
    const AgentRuntime runtime(relaxedTimeouts());
    const QUrl origin = _service->origin();
    const QUrl address = _service->url(path);
    Agent::Data d;
    d.id = QStringLiteral("a1");
    d.name = QStringLiteral("Ada");
    const Agent agent(d);

    QString outcome;
    // The path is looked at before the method where several rows share POST. "/v1/agents" is
    // compared in full, so the PATCH of /v1/agents/a1 does not match it; the new task falls
    // through to the last branch.
    if (path.endsWith(u"/messages"))
        outcome = describe(finish(runtime.conversationTurn(origin, QStringLiteral("r1"), QStringLiteral("c1"),
                                                           QStringLiteral("Hi"), token)));
    else if (path == u"/v1/agents")
        outcome = describe(finish(runtime.createRemoteAgent(origin, token, agent)));
    else if (method == u"PATCH")
        outcome = describe(finish(runtime.patchAgent(origin, token, agent)));
    else if (method == u"DELETE")
        outcome = describe(finish(runtime.deleteJson(address, token)));
    else if (path == u"/v1/auth/login")
        outcome = describe(finish(runtime.authenticate(origin, QStringLiteral("a@b.de"), QString(),
                                                       QStringLiteral("secret-password"), false)));
    else if (method == u"PUT")
        outcome = describe(finish(runtime.putBytes(address, token, QByteArray("bytes"))));
    else
        outcome = describe(finish(runtime.postJson(address, token, R"({"title":"Plan"})")));

    QCOMPARE(outcome, QStringLiteral("empty"));
    // A second sending would have arrived before the call gave up.
    waitForClosedConnections();
    // Exactly one rather than at most one: none would mean the call never got out, and then the
    // test would prove nothing about resending.
    QCOMPARE(_service->requests().size(), 1);
    QCOMPARE(_service->requests().first().method, method);
    QCOMPARE(_service->requests().first().path, path);
}

void RequestsTest::downloadReturnsTheBytes()
{
    // The size is given because the bytes hold a NUL, where a plain conversion would stop. The 19
    // bytes also include ff and fe, which are no UTF-8, so a download that passes through text
    // would come out changed.
    QByteArray pdf("%PDF-1.7\n\x00\xff\xfe binary", 19);
    _service->on("GET", "/files/a.pdf", Reply::text(200, pdf, "application/pdf"));
    // The type is not the plain application/json: a check that compares the whole header would
    // miss the "+json" and the charset and hand the error over as a file.
    _service->on("GET", "/files/meta.pdf", Reply::text(200, R"({"error":"x"})", "application/problem+json; charset=utf-8"));
    // The stray ff byte would make strict decoding fail, as in the row of answers_data for a
    // failed POST, which loses even its status.
    _service->on("GET", "/files/gone.pdf", Reply::text(404, "{\"error\":\"Budget reicht nicht.\",\"x\":\"\xff\"}", "application/json"));
    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = finish(runtime.getBytes(_service->url("/files/a.pdf"), token));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    QCOMPARE(*outcome.value, pdf);
    QCOMPARE(_service->requests().first().header("authorization"), QByteArray("Bearer tok-123"));
    // A JSON answer is an error, not a file.
    QCOMPARE(describe(finish(runtime.getBytes(_service->url("/files/meta.pdf"), token))), QStringLiteral("empty"));
    // A failed download's body is read leniently to find a known text.
    QCOMPARE(describe(finish(runtime.getBytes(_service->url("/files/gone.pdf"), token))),
             QStringLiteral("status=404 message=Budget reicht nicht."));
    waitForClosedConnections();
}

void RequestsTest::answerIsCappedAt16MiB_data()
{
    QTest::addColumn<qint64>("size"); // -1: an answer that never ends
    QTest::addColumn<QString>("expected");
    // 16 x 1,048,576 = 16,777,216. The limit itself still passes and one byte more fails, so a
    // comparison off by one shows in either direction.
    QTest::newRow("exactly 16 MiB") << qint64(16'777'216) << "ok";
    QTest::newRow("one byte more") << qint64(16'777'217) << "empty";
    QTest::newRow("an answer without end") << qint64(-1) << "empty";
}

void RequestsTest::answerIsCappedAt16MiB()
{
    QFETCH(qint64, size);
    QFETCH(QString, expected);
    // Sixteen of these reach the limit. The check at the end allows fewer than 32, since data
    // already in the sockets' buffers counts as sent although nobody reads it.
    constexpr qint64 chunk = 1'048'576;
    // Shared, because the service keeps the source function while the test reads the count after
    // the call.
    auto sent = std::make_shared<qint64>(0);
    Reply reply;
    // {"a":" takes six bytes and "} two, so a size of 16,777,216 leaves 16,777,208 letters.
    if (size >= 0) {
        // {"a":"bbb…"} of exactly `size` bytes.
        reply = Reply::json(200, QByteArray("{\"a\":\"") + QByteArray(size - 8, 'b') + QByteArray("\"}"));
    } else {
        reply.headers = {{"content-type", "application/json"}};
        // It returns a chunk each time, so the answer ends only when the runtime stops reading.
        // The text in it is not closed, and each chunk counts exactly 1 MiB: the first gives six
        // bytes to the opening.
        reply.source = [sent]() -> std::optional<FakeAgentService::Chunk> {
            const QByteArray bytes = *sent == 0 ? QByteArray("{\"a\":\"") + QByteArray(chunk - 6, 'b')
                                                : QByteArray(chunk, 'b');
            *sent += bytes.size();
            return FakeAgentService::Chunk{bytes, 2};
        };
    }
    _service->on("GET", "/v1/big", reply);
    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = finish(runtime.getJson(_service->url("/v1/big"), token), 60s);
    QCOMPARE(describe(outcome), expected);
    // Reading stopped at the limit: the service got no further than what
    // was already on its way.
    if (size < 0)
        QVERIFY2(*sent < 32 * chunk, qPrintable(QString::number(*sent)));
    waitForClosedConnections();
}

void RequestsTest::downloadIsCappedAt64MiB_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exactly 64 MiB") << qint64(67'108'864) << true;
    QTest::newRow("one byte more") << qint64(67'108'865) << false;
}

void RequestsTest::downloadIsCappedAt64MiB()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    // No JSON type here: getBytes would refuse that whatever the size, as the download test shows.
    _service->on("GET", "/big", Reply::text(200, QByteArray(size, 'b'), "application/octet-stream"));
    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = finish(runtime.getBytes(_service->url("/big"), token), 60s);
    QCOMPARE(describe(outcome), accepted ? QStringLiteral("ok") : QStringLiteral("empty"));
    if (accepted)
        QCOMPARE(outcome.value->size(), size);
    waitForClosedConnections();
}

void RequestsTest::uploadSendsBytesAndShowsServiceErrorsUnfiltered()
{
    // Ten bytes with a NUL at the front: a length taken up to the first NUL would be 0 and show in
    // both the body and content-length.
    const QByteArray bytes("\x00\x01payload\xff", 10);
    _service->on("PUT", "/up/ok", Reply::json(201, QByteArray(R"({"path":"uploads/a.bin"})")));
    // The same body as for /up/ok, so the status alone makes the difference.
    _service->on("PUT", "/up/200", Reply::json(200, QByteArray(R"({"path":"uploads/a.bin"})")));
    _service->on("PUT", "/up/big", Reply::json(413, QByteArray(R"({"error":"Datei zu groß (max. 10 MB).","status":413})")));
    const AgentRuntime runtime(relaxedTimeouts());

    const auto ok = finish(runtime.putBytes(_service->url("/up/ok"), token, bytes));
    QCOMPARE(describe(ok), QStringLiteral("ok"));
    QCOMPARE(ok.value->value(u"path").toString(), QStringLiteral("uploads/a.bin"));
    const auto &request = _service->requests().first();
    QCOMPARE(request.body, bytes);
    QCOMPARE(request.header("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(request.header("content-length"), QByteArray("10"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-123"));

    // Only 201 is success, and a failure carries no status.
    QCOMPARE(describe(finish(runtime.putBytes(_service->url("/up/200"), token, bytes))), QStringLiteral("empty"));
    // 413 stands in the status line and in the body, and neither reaches the outcome.
    QCOMPARE(describe(finish(runtime.putBytes(_service->url("/up/big"), token, bytes))),
             QStringLiteral("message=Datei zu groß (max. 10 MB)."));
    waitForClosedConnections();
}

void RequestsTest::signInBodies_data()
{
    QTest::addColumn<bool>("registering");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // " pw " keeps its spaces, since they may belong to the password, while email and name lose
    // theirs. A login leaves out the name and the consent.
    QTest::newRow("login") << false << "/v1/auth/login" << QByteArray(R"({"email":"a@b.example","password":" pw "})");
    QTest::newRow("register") << true << "/v1/auth/register"
                              << QByteArray(R"({"email":"a@b.example","password":" pw ","name":"Ann","acceptTerms":true})");
}

void RequestsTest::signInBodies()
{
    QFETCH(bool, registering);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    _service->on("POST", path, Reply::json(200, QByteArray(
        R"({"token":"t-1","user":{"id":"u1","name":"Ann","email":"a@b.example","onboardingCompleted":true}})")));
    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = finish(runtime.authenticate(_service->origin(), " a@b.example ", " Ann ", " pw ", registering));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    QCOMPARE(outcome.value->token, QStringLiteral("t-1"));
    QCOMPARE(outcome.value->id, QStringLiteral("u1"));
    QVERIFY(outcome.value->onboardingCompleted);
    const auto &request = _service->requests().first();
    QCOMPARE(request.body, body);
    // There is no token before the sign-in, so no authorization header may go out.
    QVERIFY(!request.headers.contains("authorization"));
}

void RequestsTest::signInAnswerThatCannotBeReadFails()
{
    // The answer has a token, but the user's id is a number instead of a text. The sign-in fails
    // as a whole rather than giving a session without a user.
    _service->on("POST", "/v1/auth/login", Reply::json(200, QByteArray(R"({"token":"t-1","user":{"id":5}})")));
    _service->on("POST", "/v1/auth/register", Reply::json(409, QByteArray(
        R"({"error":"This account is already registered. Please sign in.","errorSource":"Dieses Konto ist bereits registriert. Bitte anmelden."})")));
    const AgentRuntime runtime(relaxedTimeouts());
    QCOMPARE(describe(finish(runtime.authenticate(_service->origin(), "a@b.example", "", "pw", false))),
             QStringLiteral("empty"));
    QCOMPARE(describe(finish(runtime.authenticate(_service->origin(), "a@b.example", "Ann", "pw", true))),
             QStringLiteral("status=409 message=This account is already registered. Please sign in."));
}

void RequestsTest::agentBodies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("withDesign");
    QTest::addColumn<QString>("presetId");       // null: none
    QTest::addColumn<QString>("conversationId"); // null: none
    QTest::addColumn<QByteArray>("options");     // the agent's runtime options
    QTest::addColumn<QByteArray>("middle");      // what the body holds between "routine" and "modelTier"
    // The default design of nova, which the test sets on the agent. It has no comma at the end,
    // unlike the finished middles, which carry one so that "modelTier" can follow directly. An
    // empty middle needs none.
    const QByteArray design = R"("avatarDesign":{"base":"nova","eyes":"smile","mouth":"smile","eyeTone":"ivory","cheeks":true})";
    // A change writes null for an unset design or preset, because a field left out would not tell
    // the service to clear it. An unset conversation is left out instead, as two of the rows below
    // show.
    QTest::newRow("change clears an unset design and preset")
        << "PATCH" << false << QString() << "c1" << QByteArray("{}")
        << QByteArray(R"("avatarDesign":null,"avatarPresetId":null,"conversationId":"c1",)");
    QTest::newRow("change keeps a design, clears the preset")
        << "PATCH" << true << QString() << "c1" << QByteArray("{}")
        << design + R"(,"avatarPresetId":null,"conversationId":"c1",)";
    QTest::newRow("change with a preset and no conversation")
        << "PATCH" << false << "builtin:nova" << QString() << QByteArray("{}")
        << QByteArray(R"("avatarDesign":null,"avatarPresetId":"builtin:nova",)");
    QTest::newRow("change with both set")
        << "PATCH" << true << "builtin:nova" << "c1" << QByteArray("{}")
        << design + R"(,"avatarPresetId":"builtin:nova","conversationId":"c1",)";
    // Option names come from the service; one that matches a field of the
    // agent must not pull the nulls into the options.
    QTest::newRow("change with options named like fields")
        << "PATCH" << false << QString() << QString() << QByteArray(R"({"a":1,"avatarPresetId":2,"conversationId":3})")
        << QByteArray(R"("avatarDesign":null,"avatarPresetId":null,)");
    QTest::newRow("creation leaves unset fields out")
        << "POST" << false << QString() << QString() << QByteArray("{}") << QByteArray();
    QTest::newRow("creation with a design")
        << "POST" << true << QString() << "c1" << QByteArray("{}") << design + R"(,"conversationId":"c1",)";
}

void RequestsTest::agentBodies()
{
    QFETCH(QString, method);
    QFETCH(bool, withDesign);
    QFETCH(QString, presetId);
    QFETCH(QString, conversationId);
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, middle);
    Agent::Data d;
    d.id = QStringLiteral("a1");
    d.name = QStringLiteral("Ada");
    if (withDesign)
        d.avatarDesign = AvatarDesign::defaultFor(AvatarKind::nova);
    // Null means the row has no value; the field then stays unset instead of becoming an empty
    // text.
    if (!presetId.isNull())
        d.avatarPresetId = presetId;
    if (!conversationId.isNull())
        d.conversationId = conversationId;
    // QJsonObject sorts its keys, while the expected body takes the options text as written. A row
    // therefore has to give its options compactly and in alphabetical order.
    d.runtimeOptions = QJsonDocument::fromJson(options).object();
    const Agent agent(d);
    const Reply answer = Reply::json(
        200, QByteArray(R"({"id":"a1","name":"Ada","instructions":"","avatar":"emma","conversationId":"c1"})"));
    _service->on("PATCH", "/v1/agents/a1", answer);
    _service->on("POST", "/v1/agents", answer);

    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = method == u"PATCH" ? finish(runtime.patchAgent(_service->origin(), token, agent))
                                            : finish(runtime.createRemoteAgent(_service->origin(), token, agent));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    QCOMPARE(_service->requests().size(), 1);
    const auto &request = _service->requests().first();
    QCOMPARE(request.method, method);
    // Compared byte by byte, so the order of the fields counts and so do the defaults, since the
    // test sets only a few fields. A new field or another default in Agent has to be entered here.
    const QByteArray expected
        = R"({"id":"a1","name":"Ada","role":"","instructions":"","avatar":"emma","status":"active","unread":0,)"
          R"("memory":"","dreamMemory":"","routine":"",)"
        + middle
        + R"("modelTier":"M","modelId":"","modelName":"Server default","agentType":"assistant","runtimeOptions":)"
        + options + R"(,"timezone":"Europe/Berlin","memoryEnabled":true,"monthlyBudgetCents":500,"promptVersion":1})";
    QCOMPARE(request.body, expected);
    // The stored form never carries the nulls.
    QVERIFY(!agent.encodedJson().contains("null"));
}

HALVO_TEST(RequestsTest)
#include "RequestsTest.moc"
