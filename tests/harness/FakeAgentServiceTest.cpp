/*
 * Tests the fake service that other tests rely on, using real connections from a network client
 * and, once, a bare socket. Each test sets routes with on(), sends requests and follows the
 * answers through fetch, which notes what arrives in a shared Received. The tests then compare
 * that record with what the service logged and with its count of open connections. They cover the
 * choice of route, delayed streams, cut and stalled answers, half-sent requests and clients that
 * leave early.
 */
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using halvo::test::FakeAgentService;
using Reply = FakeAgentService::Reply;

namespace {

// What a client saw of one answer: every piece as it arrived, and how it ended.
struct Received {
    QList<QByteArray> pieces;
    // Milliseconds since fetch was called, one entry for each piece that came with readyRead. A
    // rest picked up at the end gets no entry, so this list can be shorter than pieces.
    QList<qint64> arrivalMs;
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when the connection ends before a status line arrives.
    int status = 0;
    QByteArray all() const { return pieces.join(); }
};

// Returns at once; the record fills while the event loop runs, so callers wait on it with QTRY
// macros. The callbacks share ownership of the record and the clock, because they run after this
// function has returned. The reply deletes itself once finished, so a caller may use its own
// pointer to it only until then.
std::shared_ptr<Received> fetch(QNetworkReply *reply)
{
    auto received = std::make_shared<Received>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received, clock] {
        received->pieces << reply->readAll();
        received->arrivalMs << clock->elapsed();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, received] {
        // An aborted reply is already closed when finished arrives, and reading from a closed
        // device only gives a warning.
        if (reply->isOpen())
            if (const QByteArray rest = reply->readAll(); !rest.isEmpty())
                received->pieces << rest;
        received->error = reply->error();
        received->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        received->finished = true;
        // The reply is still sending its own signal here, so it must not be deleted directly.
        reply->deleteLater();
    });
    return received;
}

} // namespace

class FakeAgentServiceTest : public QObject {
    Q_OBJECT
private slots:
    void servesNewestMatchingRouteAndLogsRequest()
    {
        FakeAgentService service;
        QNetworkAccessManager network;
        service.on("POST", "/v1/agents/[^/]+/chat", Reply::json(200, QByteArray(R"({"older":true})")));
        // The last argument limits the route to one answer. Both routes match the same requests,
        // so the order in which they are set decides which one answers first.
        service.on("POST", "/v1/agents/[^/]+/chat", Reply::json(201, QByteArray(R"({"newer":true})")), 1);

        // The escaped space and the escaped ampersand show whether path and query are split before
        // they are decoded. Decoded too early, x&y would fall apart into two query items.
        QNetworkRequest request(service.url("/v1/agents/a%20b/chat?q=x%26y&n=1"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer t");
        auto first = fetch(network.post(request, QByteArray(R"({"text":"hi"})")));
        QTRY_VERIFY(first->finished);
        QCOMPARE(first->status, 201);
        QCOMPARE(first->all(), QByteArray(R"({"newer":true})"));

        // The newer route was good for one answer only; the older one takes over.
        auto second = fetch(network.post(request, QByteArray("{}")));
        QTRY_VERIFY(second->finished);
        QCOMPARE(second->status, 200);
        QCOMPARE(second->all(), QByteArray(R"({"older":true})"));

        auto missing = fetch(network.get(QNetworkRequest(service.url("/nowhere"))));
        QTRY_VERIFY(missing->finished);
        QCOMPARE(missing->status, 404);

        // The request that matched no route and got the 404 is recorded too.
        QCOMPARE(service.requests().size(), 3);
        const auto &logged = service.requests().first();
        QCOMPARE(logged.method, QStringLiteral("POST"));
        QCOMPARE(logged.path, QStringLiteral("/v1/agents/a b/chat"));
        QCOMPARE(logged.rawPath, QByteArray("/v1/agents/a%20b/chat"));
        QCOMPARE(logged.query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("x&y"));
        // Header names are found whatever their case, and so is the method in requestsTo below.
        // The path there is a pattern and takes in both posts.
        QCOMPARE(logged.header("AUTHORIZATION"), QByteArray("Bearer t"));
        QCOMPARE(logged.json().toObject().value("text").toString(), QStringLiteral("hi"));
        QCOMPARE(service.requestsTo("post", "/v1/agents/.*/chat").size(), 2);
        QTRY_COMPARE(service.openConnections(), 0);
    }

    void streamsChunksInOrderWithDelays()
    {
        FakeAgentService service;
        QNetworkAccessManager network;
        // Each delay counts from the chunk before it, so the last event is due about 350 ms after
        // the first.
        service.on("GET", "/events", Reply::events({{"data: one\n\n", 0}, {"data: two\n\n", 300}, {"data: three\n\n", 50}}));

        auto received = fetch(network.get(QNetworkRequest(service.url("/events"))));
        QTRY_VERIFY(received->finished);
        QCOMPARE(received->error, QNetworkReply::NoError);
        QCOMPARE(received->all(), QByteArray("data: one\n\ndata: two\n\ndata: three\n\n"));
        // The first event arrived on its own, well before the delayed ones.
        QCOMPARE(received->pieces.first(), QByteArray("data: one\n\n"));
        // The limit of 250 ms leaves about 100 ms of slack for a first piece that is noticed late.
        QVERIFY(received->arrivalMs.last() - received->arrivalMs.first() >= 250);
    }

    void cutsAndStalls_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QByteArray>("expectedBytes");
        QTest::addColumn<bool>("finishes");

        // With nothing but cut set, the connection closes before a single byte of the answer.
        Reply cutAtOnce;
        cutAtOnce.cut = true;
        QTest::newRow("cut before the head") << cutAtOnce << QByteArray() << true;

        // A plain body is cut at half its length: of ten bytes, the client gets 01234.
        Reply cutBody = Reply::text(200, "0123456789");
        cutBody.cut = true;
        QTest::newRow("cut in the body") << cutBody << QByteArray("01234") << true;

        // A stream is not halved. Its chunks all go out, and the cut takes the place of the proper
        // end.
        Reply cutStream = Reply::events({{"data: a\n\n", 0}, {"data: b\n\n", 20}});
        cutStream.cut = true;
        QTest::newRow("cut stream") << cutStream << QByteArray("data: a\n\ndata: b\n\n") << true;

        QTest::newRow("stalled head") << Reply::stalled() << QByteArray() << false;

        // Sends the same half as the cut body but keeps the connection open, so the client goes on
        // waiting.
        Reply stalledBody = Reply::text(200, "0123456789");
        stalledBody.stallBody = true;
        QTest::newRow("stalled body") << stalledBody << QByteArray("01234") << false;
    }
    void cutsAndStalls()
    {
        QFETCH(Reply, reply);
        QFETCH(QByteArray, expectedBytes);
        QFETCH(bool, finishes);

        FakeAgentService service;
        QNetworkAccessManager network;
        service.on("GET", "/x", reply);
        // The pointer is kept for the abort below. That is allowed because a stalled reply has not
        // finished and so has not been deleted.
        QNetworkReply *raw = network.get(QNetworkRequest(service.url("/x")));
        auto received = fetch(raw);
        if (finishes) {
            QTRY_VERIFY(received->finished);
            // A cut is never a clean end.
            QVERIFY(received->error != QNetworkReply::NoError);
            QCOMPARE(received->all(), expectedBytes);
        } else {
            QTRY_COMPARE(service.requests().size(), 1);
            // Nothing signals that an answer is not coming, so the test waits a while and then
            // checks that the reply is still open.
            QTest::qWait(300);
            QVERIFY(!received->finished);
            QTRY_COMPARE(received->all(), expectedBytes);
            QCOMPARE(service.openConnections(), 1);
            // A client that gives up leaves nothing open behind.
            raw->abort();
            QTRY_COMPARE(service.openConnections(), 0);
        }
    }

    // The tests' round trip is answered whatever the routes say and is never
    // among the recorded requests; the service has read all it was sent only
    // once every connection's request is whole.
    void roundTripAndReadingEverything()
    {
        FakeAgentService service;
        QNetworkAccessManager network;
        // This route matches every path, so an answer of 200 shows that the round trip is handled
        // before the routes are looked at.
        service.on("GET", ".*", Reply::json(500, QByteArray(R"({"error":"every path"})")));
        auto trip = fetch(network.get(QNetworkRequest(service.url(FakeAgentService::roundTripPath()))));
        QTRY_VERIFY(trip->finished);
        QCOMPARE(trip->status, 200);
        QCOMPARE(trip->all(), QByteArray("{}"));
        QVERIFY(service.requests().isEmpty());
        QTRY_COMPARE(service.openConnections(), 0);
        QVERIFY(service.hasReadAllItWasSent());

        // A bare socket is needed because a network client sends its request head in one go and
        // cannot stop halfway.
        QTcpSocket half;
        half.connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(half.waitForConnected(5000));
        // The empty line that ends the head is missing, so the service cannot treat the request as
        // complete yet.
        half.write("GET /v1/agents HTTP/1.1\r\nHost: x\r\n");
        QVERIFY(half.waitForBytesWritten(5000));
        QTRY_COMPARE(service.openConnections(), 1);
        QVERIFY(!service.hasReadAllItWasSent());
        // This ends the head. A GET without a content length has no body, so the request is now
        // whole and gets recorded.
        half.write("\r\n");
        QTRY_COMPARE(service.requestsTo("GET", "/v1/agents").size(), 1);
        QVERIFY(service.hasReadAllItWasSent());
    }

    void survivesClientLeavingMidStream()
    {
        FakeAgentService service;
        QNetworkAccessManager network;
        service.on("GET", "/events", Reply::events({{"data: a\n\n", 0}, {"data: b\n\n", 100}, {"data: c\n\n", 100}}));
        QNetworkReply *raw = network.get(QNetworkRequest(service.url("/events")));
        auto received = fetch(raw);
        // Waiting for the first piece makes sure the client leaves in the middle of the stream and
        // not before it starts.
        QTRY_VERIFY(!received->pieces.isEmpty());
        raw->abort();
        QTRY_COMPARE(service.openConnections(), 0);
        QTest::qWait(300); // the remaining chunks fall due on a closed connection

        // A normal answer afterwards shows that writing chunks for the lost client has not harmed
        // the service.
        service.on("GET", "/ok", Reply::text(200, "fine"));
        auto after = fetch(network.get(QNetworkRequest(service.url("/ok"))));
        QTRY_VERIFY(after->finished);
        QCOMPARE(after->all(), QByteArray("fine"));
    }
};


HALVO_TEST(FakeAgentServiceTest)
#include "FakeAgentServiceTest.moc"
