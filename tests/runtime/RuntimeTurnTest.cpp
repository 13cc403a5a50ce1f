/*
 * Runs conversation turns and run replays of AgentRuntime against a fake HTTP service and compares
 * how they end. A typical test registers a reply, builds a runtime with chosen time-outs, drives
 * the returned task through finish() and compares describe() of the outcome with a fixed text. The
 * fake service is made anew for each test, but the set of live turns is reached through static
 * calls and does not belong to one runtime. Tests that start a turn under "k1" therefore often end
 * by checking that the key is free again.
 */
#include "RuntimeTestSupport.h"

#include "data/Clock.h"
#include "data/runtime/AgentTurn.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;
using Reply = FakeAgentService::Reply;
using Chunk = FakeAgentService::Chunk;

namespace {

const QString turnToken = QStringLiteral("tok-123");
const QString turnPath = QStringLiteral("/v1/conversations/c1/messages");

QList<Chunk> chunks(const QByteArrayList &parts, int delayMs = 0)
{
    QList<Chunk> result;
    for (const auto &part : parts)
        result.append(Chunk{part, delayMs});
    return result;
}

// Gives tasks with different result types the one type Task<bool>, so a single variable can hold
// any of them. An exception still leaves through the co_await and reaches finish(). The task is
// taken by value, so this coroutine keeps it alive while it runs.
template <typename T> QCoro::Task<bool> ended(QCoro::Task<T> task)
{
    co_await std::move(task);
    co_return true;
}

// The spaces around Hello matter: the stream test expects the reply text without them. The blank
// line at the end closes the event.
const QByteArray doneHello = "event: done\ndata: {\"reply\":{\"id\":\"r1\",\"text\":\" Hello \"}}\n\n";

} // namespace

// Qt Test runs the private slots as tests. A slot with a _data partner runs once for each row, and
// init() and cleanup() surround every such run.
class RuntimeTurnTest : public EnglishTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestCarriesHeadersAndBody();
    void streamBuildsTheReplyAcrossAwkwardChunks();
    void deltaIsAwaitedBeforeReadingOnAndItsTimeDoesNotCount();
    void jsonAnswerNeedsNoEvents();
    void callerFailureInTheStreamPassesThroughAsItIs();
    void requestsOutliveTheirClient_data();
    void requestsOutliveTheirClient();
    void failures_data();
    void failures();
    void stopEndsTheStreamAtOnce_data();
    void stopEndsTheStreamAtOnce();
    void newerTurnUnderTheSameKeyKeepsItsEntry();
    void stopOfUnknownKeyDoesNothing();

    void replayReadsEveryEvent();
    void replayRefusesUnsafeIdsBeforeAnyRequest_data();
    void replayRefusesUnsafeIdsBeforeAnyRequest();
    void replayFailures_data();
    void replayFailures();

private:
    AgentRuntime shortGaps() const;
    // Replaced before each run, so registered replies, recorded requests and open connections do
    // not carry over from one row to the next.
    std::unique_ptr<FakeAgentService> _service;
};

void RuntimeTurnTest::init()
{
    EnglishTest::init();
    _service = std::make_unique<FakeAgentService>();
}

void RuntimeTurnTest::cleanup()
{
    // Undoes init() in reverse order: the service goes before the base class cleans up.
    _service.reset();
    EnglishTest::cleanup();
}

// Shortens just the wait for the head and the gap between pieces; the other limits stay as
// relaxedTimeouts() sets them.
AgentRuntime RuntimeTurnTest::shortGaps() const
{
    AgentRuntimeTimeouts timeouts = relaxedTimeouts();
    timeouts.streamHead = 300ms;
    timeouts.streamGap = 300ms;
    return AgentRuntime(timeouts);
}

void RuntimeTurnTest::requestCarriesHeadersAndBody()
{
    _service->on("POST", turnPath, Reply::events(chunks({doneHello})));
    const AgentRuntime runtime(relaxedTimeouts());
    // The lists overlap so that the merging shows in the body: the second "web" is dropped, and
    // a.png is sent as an attachment but left out of the files, where b.pdf alone remains.
    const auto outcome = finish(runtime.conversationTurn(
        _service->origin(), "k1", "c1", "Hi", turnToken,
        {.tools = {"web", "web", "mail"}, .attachments = {"a.png"}, .files = {"a.png", "b.pdf"}, .voice = true}));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    const auto &request = _service->requests().first();
    QCOMPARE(request.header("accept"), QByteArray("text/event-stream"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-123"));
    QCOMPARE(request.header("accept-language"), QByteArray("en"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
    // Compared byte by byte, so the order of the keys and the lack of spaces are fixed here too.
    QCOMPARE(request.body, QByteArray(R"({"text":"Hi","clientKey":"k1","voice":true,"tools":["web","mail"],"attachments":["a.png"],"files":["b.pdf"]})"));
    // A turn that ended well must have given up its key.
    QVERIFY(!AgentRuntime::isLive("k1"));
}

void RuntimeTurnTest::streamBuildsTheReplyAcrossAwkwardChunks()
{
    // "ü" split between two chunks, a carriage return/line feed pair split too.
    const QByteArray stream = "event: run\r\ndata:  run-1 \r\n\r\nid: 1\r\nevent: token\r\ndata: Gr\xc3\xbc\r\n\r\n"
                              "id: 2\nevent: token\ndata: \xc3\x9f" "e\n\n" + doneHello;
    QByteArrayList parts;
    // Seven bytes do not line up with the lines of the stream. The slice at offset 28, for
    // example, starts with the line feed of the first blank line, whose carriage return ended the
    // slice before.
    for (qsizetype at = 0; at < stream.size(); at += 7)
        parts << stream.mid(at, 7);
    _service->on("POST", turnPath, Reply::events(chunks(parts, 5)));
    QStringList deltas;
    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = finish(runtime.conversationTurn(_service->origin(), "k1", "c1", "Hi", turnToken,
                                                         {.onDelta = [&deltas](const QString &text) -> QCoro::Task<void> {
                                                             deltas << text;
                                                             co_return;
                                                         }}));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    // The callback gets the whole text so far, not the new piece: "Grü", then "Grü" plus "ße".
    QCOMPARE(deltas, (QStringList{QString::fromUtf8("Grü"), QString::fromUtf8("Grüße")}));
    // The final text comes from the done event, not from the pieces, which had built "Grüße".
    QCOMPARE(outcome.value->text, QStringLiteral("Hello"));
    QCOMPARE(outcome.value->replyId, std::optional(QStringLiteral("r1")));
}

void RuntimeTurnTest::deltaIsAwaitedBeforeReadingOnAndItsTimeDoesNotCount()
{
    _service->on("POST", turnPath,
                 Reply::events(chunks({"event: token\ndata: Hel\n\nevent: token\ndata: lo\n\n" + doneHello})));
    // The caller takes longer than the stream's gap limit for each piece.
    const AgentRuntime runtime = shortGaps();
    QStringList deltas;
    // Counts the callbacks that have started but not ended; the highest count is kept in
    // mostAtOnce.
    int running = 0;
    int mostAtOnce = 0;
    const auto outcome = finish(runtime.conversationTurn(
        _service->origin(), "k1", "c1", "Hi", turnToken,
        {.onDelta = [&](const QString &text) -> QCoro::Task<void> {
            mostAtOnce = std::max(mostAtOnce, ++running);
            // Exceeds the 300 ms gap limit of shortGaps(). The turn can end with "ok" just if the
            // clock for the gap stands still while the callback runs.
            co_await systemClock().sleep(500ms);
            deltas << text;
            --running;
        }}));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    QCOMPARE(deltas, (QStringList{"Hel", "Hello"}));
    // A second callback started during the first one's sleep would make this 2.
    QCOMPARE(mostAtOnce, 1);
}

void RuntimeTurnTest::jsonAnswerNeedsNoEvents()
{
    // The service may answer with one JSON object instead of a stream. A cancelled turn is then a
    // value with an empty text, not a failure.
    _service->on("POST", turnPath, Reply::json(200, QByteArray(R"({"cancelled":true})")));
    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = finish(runtime.conversationTurn(_service->origin(), "k1", "c1", "Hi", turnToken));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    QVERIFY(outcome.value->cancelled);
    QVERIFY(outcome.value->text.isEmpty());
}

// The expected column is the full text of describe(), so a row also fixes which fields must be
// missing. "run=run-1 last=e2" means that no status and no message were passed on.
void RuntimeTurnTest::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArrayList>("parts");
    QTest::addColumn<QString>("ending"); // close, cut, stallHead, stallBody
    QTest::addColumn<QString>("expected");

    const QByteArray sse = "text/event-stream";
    const QByteArray json = "application/json";
    // Shared start of many streams. Whatever breaks after it should leave run-1 and e2, the newest
    // event id, as the point from which the run can be picked up.
    const QByteArray runAndTokens = "event: run\ndata: run-1\n\nid: e1\nevent: token\ndata: a\n\nid: e2\nevent: token\ndata: b\n\n";

    QTest::newRow("no head in time") << 200 << sse << QByteArrayList() << "stallHead" << "empty";
    // The fields of the JSON error body are copied into the failure, next to the HTTP status.
    QTest::newRow("refused with a known text")
        << 402 << json << QByteArrayList{R"({"error":"Budget reicht nicht.","runId":"run-7","retryAfterSeconds":9})"}
        << "close" << "status=402 message=Budget reicht nicht. run=run-7 retry=9";
    // When the error body cannot be read to its end, the status is dropped too: "empty", not
    // "status=500".
    QTest::newRow("refused, error body never ends") << 500 << json << QByteArrayList{R"({"error":)"} << "stallBody" << "empty";
    QTest::newRow("JSON answer that is not a turn") << 200 << json << QByteArrayList{R"({"ok":true})"} << "close" << "empty";
    QTest::newRow("JSON answer that stalls") << 200 << json << QByteArrayList{R"({"cancel)"} << "stallBody" << "empty";
    // This row and the next two lose the stream in different ways, by a normal end, a cut and a
    // silence, and must give the same failure.
    QTest::newRow("stream ends without done") << 200 << sse << QByteArrayList{runAndTokens} << "close" << "run=run-1 last=e2";
    QTest::newRow("stream cut") << 200 << sse << QByteArrayList{runAndTokens} << "cut" << "run=run-1 last=e2";
    QTest::newRow("stream stalls") << 200 << sse << QByteArrayList{runAndTokens} << "stallBody" << "run=run-1 last=e2";
    // A line that starts with a colon is a comment in an event stream, so it yields neither a run
    // id nor an event id.
    QTest::newRow("no event before the break") << 200 << sse << QByteArrayList{": hello\n\n"} << "close" << "empty";
    // An error event with a status is the service's own verdict: its fields replace the run and
    // event ids gathered so far.
    QTest::newRow("error event with a status")
        << 200 << sse
        << QByteArrayList{runAndTokens + "event: error\ndata: {\"status\":429,\"error\":\"Zu viele Anfragen.\",\"retryAfterSeconds\":4}\n\n"}
        << "stallBody" << "status=429 message=Zu viele Anfragen. retry=4";
    // Without a status the error event is treated like a broken stream, so its text is dropped and
    // the ids are kept.
    QTest::newRow("error event without a status")
        << 200 << sse << QByteArrayList{runAndTokens + "event: error\ndata: {\"error\":\"x\"}\n\n"} << "stallBody"
        << "run=run-1 last=e2";
    QTest::newRow("done that is not JSON") << 200 << sse << QByteArrayList{runAndTokens + "event: done\ndata: {\n\n"}
                                           << "stallBody" << "run=run-1 last=e2";
    // Valid JSON that holds no turn gives up the ids, unlike the broken JSON in the row above.
    QTest::newRow("done that is not a turn") << 200 << sse << QByteArrayList{runAndTokens + "event: done\ndata: {}\n\n"}
                                             << "stallBody" << "empty";
    // Here the reply itself is readable and one extra field has the wrong type; the ids are kept
    // in this case.
    QTest::newRow("done with a dream memory that is a number")
        << 200 << sse << QByteArrayList{runAndTokens + "event: done\ndata: {\"reply\":{\"text\":\"x\"},\"dreamMemory\":1}\n\n"}
        << "stallBody" << "run=run-1 last=e2";
    // The byte 0xff cannot occur in UTF-8. It comes in a second part, after the events that supply
    // run-1 and e2.
    QTest::newRow("malformed UTF-8") << 200 << sse << QByteArrayList{runAndTokens, "event: token\ndata: \xff\n\n"} << "stallBody"
                                     << "run=run-1 last=e2";
    // Four ids must leave e2 in place: one of 81 characters, one with a space, e9 whose event has
    // no name, and e10 whose event has no data.
    QTest::newRow("ids that break the rule are not taken")
        << 200 << sse
        << QByteArrayList{runAndTokens + "id: " + QByteArray(81, 'x') + "\nevent: token\ndata: c\n\nid: a b\nevent: token\ndata: d\n\n"
                          "id: e9\ndata: no event\n\nid: e10\nevent: token\n\n"}
        << "close" << "run=run-1 last=e2";
    // The refused run id does not spoil the rest: e1 is still taken, even from an event with the
    // unfamiliar name "x".
    QTest::newRow("unsafe run id ignored") << 200 << sse << QByteArrayList{"event: run\ndata: a/b\n\nid: e1\nevent: x\ndata: y\n\n"}
                                           << "close" << "last=e1";
    // The colon and 1,048,575 letters make 1,048,576 characters without a line end, so they stay
    // unread until the stream closes. One more, as in the next row, turns the failure into
    // "empty", and even e1 is lost.
    QTest::newRow("exactly the cap of unread text is accepted")
        << 200 << sse << QByteArrayList{"id: e1\nevent: ping\ndata: p\n\n:" + QByteArray(1'048'575, 'x')} << "close" << "last=e1";
    QTest::newRow("one character over the cap")
        << 200 << sse << QByteArrayList{"id: e1\nevent: ping\ndata: p\n\n:" + QByteArray(1'048'576, 'x')} << "close" << "empty";
}

void RuntimeTurnTest::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArrayList, parts);
    QFETCH(QString, ending);
    QFETCH(QString, expected);
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", contentType}};
    reply.chunks = chunks(parts, 30); // apart, so each arrives as a chunk of its own
    // The ending "close" sets none of these three flags, so the reply simply ends after its last
    // chunk.
    reply.cut = ending == u"cut";
    reply.stallHead = ending == u"stallHead";
    reply.stallBody = ending == u"stallBody";
    _service->on("POST", turnPath, reply);
    // Only a stall has to run into a limit, and only its limit is short, so a
    // busy machine cannot make a late head or chunk look like a stall.
    AgentRuntimeTimeouts limits = relaxedTimeouts();
    if (reply.stallHead)
        limits.streamHead = 300ms;
    if (reply.stallBody)
        limits.streamGap = 1s;
    const AgentRuntime runtime(limits);
    const auto outcome = finish(runtime.conversationTurn(_service->origin(), "k1", "c1", "Hi", turnToken));
    QCOMPARE(describe(outcome), expected);
    // The key must be given up after a failure as well, or it would still count as live.
    QVERIFY(!AgentRuntime::isLive("k1"));
    // The service notices a closed connection a little later than the turn ends, so the count is
    // polled for up to two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(_service->openConnections(), 0, 2000);
}

void RuntimeTurnTest::stopEndsTheStreamAtOnce_data()
{
    QTest::addColumn<bool>("fromDelta");
    QTest::newRow("stopped from outside") << false;
    QTest::newRow("stopped while the stream waits for the caller") << true;
}

void RuntimeTurnTest::stopEndsTheStreamAtOnce()
{
    QFETCH(bool, fromDelta);
    Reply reply = Reply::events(chunks({"event: run\ndata: run-1\n\nid: e1\nevent: token\ndata: a\n\n"}));
    // Keeps the stream open after the token, so the turn has to be ended by stop().
    reply.stallBody = true;
    _service->on("POST", turnPath, reply);
    const AgentRuntime runtime(relaxedTimeouts());
    bool sawDelta = false;
    bool liveDuringDelta = false;
    TurnOptions options;
    options.onDelta = [&](const QString &) -> QCoro::Task<void> {
        sawDelta = true;
        // Read inside the callback, because the key is free again once the turn has ended.
        liveDuringDelta = AgentRuntime::isLive("k1");
        if (fromDelta)
            AgentRuntime::stop("k1"); // on the turn's own stack
        else
            QTimer::singleShot(0, [] { AgentRuntime::stop("k1"); });
        co_return;
    };
    // The 3 s limit lies below the relaxed 5 s time-outs. If stop() had no effect, the outcome
    // would be "unfinished" before a stalled stream could fail with the same ids.
    const auto outcome = finish(runtime.conversationTurn(_service->origin(), "k1", "c1", "Hi", turnToken, options), 3s);
    QVERIFY(sawDelta);
    QVERIFY(liveDuringDelta);
    // A stopped turn ends as a failure that carries its run and last event id, not as a value.
    QCOMPARE(describe(outcome), QStringLiteral("run=run-1 last=e1"));
    QVERIFY(!AgentRuntime::isLive("k1"));
    QTRY_COMPARE_WITH_TIMEOUT(_service->openConnections(), 0, 2000);
}

void RuntimeTurnTest::newerTurnUnderTheSameKeyKeepsItsEntry()
{
    // The first request must meet `quick`, which is registered last, and the second one `slow`, so
    // the order of the two registrations matters.
    Reply slow = Reply::events(chunks({"event: run\ndata: run-2\n\n"}));
    slow.stallBody = true;
    _service->on("POST", turnPath, slow, 1);
    // The delay of 200 ms leaves time to start the second turn while the first is still running.
    Reply quick = Reply::events(chunks({doneHello}, 200));
    _service->on("POST", turnPath, quick, 1);
    const AgentRuntime runtime(relaxedTimeouts());

    // The first (quick) turn ends while the second holds the key.
    auto first = runtime.conversationTurn(_service->origin(), "k1", "c1", "Hi", turnToken);
    // A QCoro task starts running when it is called, so the request goes out before finish() is
    // used. Waiting for it here keeps the second turn from reaching the service first.
    QTRY_COMPARE(_service->requests().size(), 1);
    auto second = runtime.conversationTurn(_service->origin(), "k1", "c1", "Hi again", turnToken);
    QCOMPARE(describe(finish(std::move(first))), QStringLiteral("ok"));
    // The end of the first turn must not remove the entry, which now belongs to the second turn
    // under the same key.
    QVERIFY(AgentRuntime::isLive("k1"));
    AgentRuntime::stop("k1");
    // Shows that stop() reached the second turn. Its stream held a run id but no event id, so
    // "last=" is missing.
    QCOMPARE(describe(finish(std::move(second))), QStringLiteral("run=run-2"));
    QVERIFY(!AgentRuntime::isLive("k1"));
}

void RuntimeTurnTest::stopOfUnknownKeyDoesNothing()
{
    // Stopping a key without a turn must not create an entry for it either.
    AgentRuntime::stop("nobody");
    QVERIFY(!AgentRuntime::isLive("nobody"));
}

// A failure of the caller's own (a save that failed on the device) is not a
// broken stream: it must not send the caller into rescuing the turn from the
// service.
void RuntimeTurnTest::callerFailureInTheStreamPassesThroughAsItIs()
{
    _service->on("POST", turnPath,
                 Reply::events(chunks({"event: run\ndata: run-1\n\nid: 1\nevent: token\ndata: Hel\n\n" + doneHello})));
    const AgentRuntime runtime(relaxedTimeouts());
    const auto outcome = finish(runtime.conversationTurn(
        _service->origin(), "k1", "c1", "Hi", turnToken, {.onDelta = [](const QString &) -> QCoro::Task<void> {
            // Suspends first, so the exception is thrown after the callback has been resumed and
            // not during its first call.
            co_await systemClock().sleep(1ms);
            throw std::runtime_error("the disk is full");
        }}));
    // The "other:" prefix shows that the exception kept its own type and was not turned into an
    // AgentRuntimeException with run-1 and event id 1.
    QCOMPARE(describe(outcome), QStringLiteral("other: the disk is full"));
    QVERIFY(!AgentRuntime::isLive("k1"));
}

// The word in the operation column picks the call in the test; a word other than the first three
// would lead to the upload.
void RuntimeTurnTest::requestsOutliveTheirClient_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("chat turn") << "turn";
    QTest::newRow("replay") << "replay";
    QTest::newRow("download") << "download";
    QTest::newRow("upload") << "upload";
}

// The client may go away while its requests run (a controller disposed during
// a reply): the requests end on their own without reading the gone client.
void RuntimeTurnTest::requestsOutliveTheirClient()
{
    QFETCH(QString, operation);
    _service->on("POST", turnPath, Reply::events(chunks({"event: token\ndata: Hel\n\n", doneHello}, 5)));
    _service->on("GET", "/v1/runs/run-1/events", Reply::text(200, "event: token\ndata: a\n\n", "text/event-stream"));
    _service->on("GET", "/files/a.bin", Reply::text(200, "bytes", "application/octet-stream"));
    _service->on("PUT", "/files/a.bin", Reply::json(201, QByteArray(R"({"path":"a.bin"})")));
    auto runtime = std::make_unique<AgentRuntime>(relaxedTimeouts());
    // Each branch starts its request while the client still exists; ended() makes the four
    // branches agree on one type.
    QCoro::Task<bool> task = operation == u"turn"     ? ended(runtime->conversationTurn(_service->origin(), "k1", "c1", "Hi", turnToken))
                             : operation == u"replay" ? ended(runtime->runEvents(std::nullopt, _service->origin(), "run-1", turnToken))
                             : operation == u"download" ? ended(runtime->getBytes(_service->url("/files/a.bin"), turnToken))
                                                        : ended(runtime->putBytes(_service->url("/files/a.bin"), turnToken, "x"));
    // No event loop has run since the request began, so its answer is still to come when the
    // client is destroyed.
    runtime.reset();
    QCOMPARE(describe(finish(std::move(task))), QStringLiteral("ok"));
}

void RuntimeTurnTest::replayReadsEveryEvent()
{
    // Line ends are mixed, and the second event has no blank line after it: the end of the body
    // must close it.
    _service->on("GET", "/v1/runs/run-1/events",
                 Reply::text(200, "id: 3\nevent: token\ndata: a\r\n\r\nid: 4\nevent: done\ndata: {}", "text/event-stream"));
    const AgentRuntime runtime(relaxedTimeouts());
    // An empty last event id counts as none, so no query is added to the request.
    const auto outcome = finish(runtime.runEvents(QString(), _service->origin(), "run-1", turnToken));
    QCOMPARE(describe(outcome), QStringLiteral("ok"));
    QCOMPARE(*outcome.value, (QList<RunStep>{{QStringLiteral("3"), "token", "a"}, {QStringLiteral("4"), "done", "{}"}}));
    const auto &request = _service->requests().first();
    QVERIFY(request.rawQuery.isEmpty());
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-123"));
}

// The first two rows leave the last event id empty, so the run id alone causes the refusal; in the
// third row it is the other way round.
void RuntimeTurnTest::replayRefusesUnsafeIdsBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("runId");
    QTest::addColumn<QString>("lastEventId");
    QTest::newRow("run id with a slash") << "run/1" << "";
    QTest::newRow("empty run id") << "" << "";
    QTest::newRow("last event id with a space") << "run-1" << "e 1";
}

void RuntimeTurnTest::replayRefusesUnsafeIdsBeforeAnyRequest()
{
    QFETCH(QString, runId);
    QFETCH(QString, lastEventId);
    const AgentRuntime runtime(relaxedTimeouts());
    QCOMPARE(describe(finish(runtime.runEvents(lastEventId, _service->origin(), runId, turnToken))), QStringLiteral("empty"));
    // The refusal must come before the network is used, not from an answer of the service.
    QVERIFY(_service->requests().isEmpty());
}

void RuntimeTurnTest::replayFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // The error body is read as JSON although the reply is labelled as an event stream.
    QTest::newRow("refused") << 404 << QByteArray(R"({"error":"Der Agent ist pausiert.","runId":"run-1"})")
                             << "status=404 message=Der Agent ist pausiert. run=run-1";
    // The body holds a well-formed event, yet a status other than 200 makes the replay fail. It is
    // no JSON error either, so just the status remains.
    QTest::newRow("201 is not success") << 201 << QByteArray("event: a\ndata: b\n\n") << "status=201";
    // One bad byte fails the whole replay, and the status 200 is not reported.
    QTest::newRow("malformed UTF-8") << 200 << QByteArray("event: a\ndata: \xff\n\n") << "empty";
    // The body is 1,048,576 line feeds, blank lines without an event, so the replay succeeds with
    // nothing in it. One byte more is refused.
    QTest::newRow("exactly the cap") << 200 << QByteArray(1'048'576, '\n') << "ok";
    QTest::newRow("over the cap") << 200 << QByteArray(1'048'577, '\n') << "empty";
}

void RuntimeTurnTest::replayFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    _service->on("GET", "/v1/runs/run-1/events", Reply::text(status, body, "text/event-stream"));
    const AgentRuntime runtime(relaxedTimeouts());
    QCOMPARE(describe(finish(runtime.runEvents(std::nullopt, _service->origin(), "run-1", turnToken))), expected);
}

// The moc include below has to stay at the end, because a class with Q_OBJECT is defined in this
// source file and not in a header.
HALVO_TEST(RuntimeTurnTest)
#include "RuntimeTurnTest.moc"
