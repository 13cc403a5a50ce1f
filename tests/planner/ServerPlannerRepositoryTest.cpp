/*
 * Runs ServerPlannerRepository against a fake service and checks both ends: the values or failures
 * the caller gets, and the requests that arrive. A test registers its answers with on(), awaits a
 * planner call and then reads requests(). Service and planner are made anew for each test and each
 * data row, so request counts start at zero. Reads are expected to drop damaged items, writes to
 * send exact bodies, and calls that lack an address, a token or a usable agent id to fail before
 * anything is sent.
 */
#include "data/planner/ServerPlannerRepository.h"
#include "planner/MissingAccessRows.h"
#include "support/AwaitTask.h"
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using halvo::test::addMissingAccessRows;
using halvo::test::awaitFailure;
using halvo::test::awaitTask;
using halvo::test::FakeAgentService;
using Reply = FakeAgentService::Reply;

class ServerPlannerRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeAgentService> _service;
    std::unique_ptr<ServerPlannerRepository> _planner;

private slots:
    void init()
    {
        // The service comes first because the planner is given its origin as the address.
        _service = std::make_unique<FakeAgentService>();
        _planner = std::make_unique<ServerPlannerRepository>(_service->origin(), QStringLiteral("tok-1"), AgentRuntime());
    }
    void cleanup()
    {
        // Taken down in the reverse order, so the planner never outlives the service it talks to.
        _planner.reset();
        _service.reset();
    }

    void readsAlarmsSkippingDamagedItems()
    {
        // Two of the four entries are damaged: the second has a date without a time, the third is
        // not an object.
        _service->on("GET", "/v1/agents/a1/alarms", Reply::json(200, QByteArray(R"({"alarms":[
            {"id":"1","title":"Wake","at":"2025-03-01T07:00","kind":"alarm"},
            {"id":"2","title":"Broken","at":"2025-03-01"},
            "junk",
            {"id":"3","title":"Pills","at":"2025-03-01T08:00","kind":"reminder","repeat":"daily"}]})")));
        const auto alarms = awaitTask(_planner->alarms(QStringLiteral("a1")));
        // Damaged entries are left out without failing the whole read, and the others keep their
        // order, so "3" moves up to index 1.
        QCOMPARE(alarms.size(), 2);
        QCOMPARE(alarms[0].id, QStringLiteral("1"));
        QCOMPARE(alarms[1].id, QStringLiteral("3"));
        QCOMPARE(alarms[1].kind, QStringLiteral("reminder"));
        QCOMPARE(alarms[1].repeat, std::optional<QString>(QStringLiteral("daily")));

        const auto request = _service->requests().constLast();
        QCOMPARE(request.method, QStringLiteral("GET"));
        // The token given to the planner in init() has to arrive as a bearer token.
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
    }

    void damagedListsReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("alarmsAnswer");
        QTest::addColumn<QByteArray>("eventsAnswer");
        // The second answer does hold a list, but under the alarms' key, so for events the list is
        // missing as well.
        QTest::newRow("lists missing") << QByteArray("{}") << QByteArray(R"({"alarms":[]})");
        // The items are well formed for the reader that gets them and only the key is wrong. A
        // reader that took whatever list it found would return one item here and fail the test.
        QTest::newRow("lists under the wrong key")
            << QByteArray(R"({"events":[{"id":"1","title":"t","at":"2025-03-01T07:00"}]})")
            << QByteArray(
                   R"({"alarms":[{"id":"1","summary":"s","start":"2025-03-01T07:00","end":"2025-03-01T08:00"}]})");
        // The right keys, but with an object and a text where the list belongs.
        QTest::newRow("not lists") << QByteArray(R"({"alarms":{"id":"1"}})") << QByteArray(R"({"events":"none"})");
    }
    void damagedListsReadAsEmpty()
    {
        QFETCH(QByteArray, alarmsAnswer);
        QFETCH(QByteArray, eventsAnswer);
        _service->on("GET", "/v1/agents/a1/alarms", Reply::json(200, alarmsAnswer));
        _service->on("GET", "/v1/agents/a1/calendar", Reply::json(200, eventsAnswer));
        // Both reads have to succeed with an empty result. A thrown failure would not pass here.
        QVERIFY(awaitTask(_planner->alarms(QStringLiteral("a1"))).isEmpty());
        QVERIFY(awaitTask(_planner->events(QStringLiteral("a1"), "2025-03-01T00:00", "2025-03-08T00:00")).isEmpty());
    }

    void eventsSendTheRangeEncoded()
    {
        // The second event ends on a date without a time and is dropped, which leaves one of two.
        _service->on("GET", "/v1/agents/a1/calendar", Reply::json(200, QByteArray(R"({"events":[
            {"id":"e1","summary":"Dentist","start":"2025-03-03T09:30","end":"2025-03-03T10:00","notes":"card"},
            {"id":"e2","summary":"Cut","start":"2025-03-04T09:30","end":"2025-03-04"}]})")));
        // The offsets bring a "+" into both values, the character that a query string can change
        // on its way.
        const QString from = QStringLiteral("2025-03-01T00:00:00+01:00");
        const QString to = QStringLiteral("2025-03-08T00:00:00+01:00");
        const auto events = awaitTask(_planner->events(QStringLiteral("a1"), from, to));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].notes, QStringLiteral("card"));

        const auto request = _service->requests().constLast();
        QCOMPARE(request.path, QStringLiteral("/v1/agents/a1/calendar"));
        // A "+" left bare would arrive as a blank and shift the range by the offset.
        QVERIFY2(!request.rawQuery.contains('+'), request.rawQuery.constData());
        // Decoding must give back the very text that was passed in, so "%2B" has to become "+"
        // again.
        QCOMPARE(request.query.queryItemValue("from", QUrl::FullyDecoded), from);
        QCOMPARE(request.query.queryItemValue("to", QUrl::FullyDecoded), to);
    }

    void writesSendOrderedBodies_data()
    {
        // Selects the call in the switch of writesSendOrderedBodies(), so a new row needs a
        // matching case there.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // Without a repeat the key is left out of the body altogether, not sent as null or empty
        // text.
        QTest::newRow("alarm once") << 0 << "/v1/agents/a1/alarms"
                                    << QByteArray(R"({"at":"2025-03-01T07:00","title":"Wake","kind":"alarm"})");
        QTest::newRow("reminder repeating")
            << 1 << "/v1/agents/a1/alarms"
            << QByteArray(R"({"at":"2025-03-01T07:00","title":"Wake","kind":"reminder","repeat":"weekdays"})");
        QTest::newRow("event once")
            << 2 << "/v1/agents/a1/calendar"
            << QByteArray(R"({"summary":"Dentist","start":"2025-03-03T09:30","end":"2025-03-03T10:00"})");
        QTest::newRow("event with repeat and reminder")
            << 3 << "/v1/agents/a1/calendar"
            << QByteArray(
                   R"({"summary":"Dentist","start":"2025-03-03T09:30","end":"2025-03-03T10:00","repeat":"monthly","remindMinutes":15})");
        // Zero minutes is a real value and has to be sent. Only a missing reminder drops the key,
        // so the planner must test for presence and not for a number above zero.
        QTest::newRow("event with reminder only")
            << 4 << "/v1/agents/a1/calendar"
            << QByteArray(
                   R"({"summary":"Dentist","start":"2025-03-03T09:30","end":"2025-03-03T10:00","remindMinutes":0})");
    }
    void writesSendOrderedBodies()
    {
        QFETCH(int, operation);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // The answer is a 201, so the planner has to take that as success as well as a 200.
        _service->on("POST", path, Reply::json(201, QByteArray(R"({"ok":true})")));
        const QString a1 = QStringLiteral("a1");
        const QString at = QStringLiteral("2025-03-01T07:00");
        const QString start = QStringLiteral("2025-03-03T09:30");
        const QString end = QStringLiteral("2025-03-03T10:00");
        switch (operation) {
        case 0:
            awaitTask(_planner->setAlarm(a1, at, "Wake", "alarm", std::nullopt));
            break;
        case 1:
            awaitTask(_planner->setAlarm(a1, at, "Wake", "reminder", QStringLiteral("weekdays")));
            break;
        case 2:
            awaitTask(_planner->addEvent(a1, "Dentist", start, end, std::nullopt, std::nullopt));
            break;
        case 3:
            awaitTask(_planner->addEvent(a1, "Dentist", start, end, QStringLiteral("monthly"), 15));
            break;
        case 4:
            awaitTask(_planner->addEvent(a1, "Dentist", start, end, std::nullopt, 0));
            break;
        }
        // One call must make exactly one request, with no read before or after it.
        QCOMPARE(_service->requests().size(), 1);
        const auto request = _service->requests().constFirst();
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(request.path, path);
        // Compares the bytes and not the parsed JSON, so the order of the keys counts: "at" has to
        // come before "title" and "kind". A body built from a QJsonObject would come out sorted by
        // key, with "kind" before "title", and fail.
        QCOMPARE(request.body, body);
        QVERIFY(request.header("content-type").startsWith("application/json"));
    }

    void deletesNameTheItemInItsOwnSegment_data()
    {
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<QString>("itemId");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::newRow("alarm") << true << "al-1" << QByteArray("/v1/agents/a1/alarms/al-1");
        QTest::newRow("event") << false << "ev-1" << QByteArray("/v1/agents/a1/calendar/ev-1");
        // A bare "#" would start the fragment and cut the path off after "ev", so it has to travel
        // as "%23".
        QTest::newRow("event id with #") << false << "ev#2" << QByteArray("/v1/agents/a1/calendar/ev%232");
        // The percent sign itself becomes "%25", otherwise it would read as the start of an
        // escape.
        QTest::newRow("alarm id with percent") << true << "50%" << QByteArray("/v1/agents/a1/alarms/50%25");
    }
    void deletesNameTheItemInItsOwnSegment()
    {
        QFETCH(bool, alarm);
        QFETCH(QString, itemId);
        QFETCH(QByteArray, rawPath);
        // Answers every path, so a wrongly encoded one still gets a reply and shows up in the
        // comparison of rawPath below.
        _service->on("DELETE", ".*", Reply::json(200, QByteArray("{}")));
        if (alarm)
            awaitTask(_planner->cancelAlarm(QStringLiteral("a1"), itemId));
        else
            awaitTask(_planner->deleteEvent(QStringLiteral("a1"), itemId));
        QCOMPARE(_service->requests().size(), 1);
        const auto request = _service->requests().constFirst();
        QCOMPARE(request.method, QStringLiteral("DELETE"));
        QCOMPARE(request.rawPath, rawPath);
        // Even a delete carries a body, an empty JSON object.
        QCOMPARE(request.body, QByteArray("{}"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
    }

    void agentIdStaysOneSegment()
    {
        _service->on("GET", ".*", Reply::json(200, QByteArray(R"({"alarms":[]})")));
        awaitTask(_planner->alarms(QStringLiteral("ä#1")));
        QCOMPARE(_service->requests().size(), 1);
        // The "ä" becomes its two UTF-8 bytes, C3 and A4. In "%231" the escape is "%23" for the
        // "#", and the 1 is the rest of the id.
        QCOMPARE(_service->requests().constFirst().rawPath, QByteArray("/v1/agents/%C3%A4%231/alarms"));

        // An id that could leave its segment never reaches an address.
        for (const QString &id : { QStringLiteral("a/../b"), QStringLiteral("a b"), QStringLiteral("a?x=1") }) {
            // Refused ids fail with an exception for which isEmpty() holds, the same form as for a
            // missing address or token further down.
            const auto failure = awaitFailure<AgentRuntimeException>(_planner->alarms(id));
            QVERIFY2(failure && failure->isEmpty(), qPrintable(id));
        }
        // Still the single request from the first call, so none of the three refused ids was sent.
        QCOMPARE(_service->requests().size(), 1);
    }

    // The shared rows each take away one thing: the address, the token, or the token's text.
    void missingAddressOrTokenFailsWithoutRequest_data() { addMissingAccessRows(); }
    void missingAddressOrTokenFailsWithoutRequest()
    {
        QFETCH(bool, withAddress);
        QFETCH(std::optional<QString>, token);
        // The planner from init() has both address and token, so each row builds its own. The fake
        // service still runs, and its address is passed along in the rows about the token, where a
        // request could really arrive.
        const ServerPlannerRepository planner(
            withAddress ? std::optional<QString>(_service->origin()) : std::nullopt, token, AgentRuntime());
        const QString a1 = QStringLiteral("a1");
        const QString t = QStringLiteral("2025-03-01T07:00");
        // Covers all six operations, so none can skip the check. Each call is awaited while the
        // list is built, before the first result is looked at.
        const QList<std::optional<AgentRuntimeException>> failures {
            awaitFailure<AgentRuntimeException>(planner.alarms(a1)),
            awaitFailure<AgentRuntimeException>(planner.events(a1, t, t)),
            awaitFailure<AgentRuntimeException>(planner.setAlarm(a1, t, "x", "alarm", std::nullopt)),
            awaitFailure<AgentRuntimeException>(planner.addEvent(a1, "x", t, t, std::nullopt, std::nullopt)),
            awaitFailure<AgentRuntimeException>(planner.cancelAlarm(a1, "1")),
            awaitFailure<AgentRuntimeException>(planner.deleteEvent(a1, "1")),
        };
        // Tests for a failure first, because a call that went through leaves the optional empty
        // and there would be nothing to ask.
        for (const auto &failure : failures)
            QVERIFY(failure && failure->isEmpty());
        QVERIFY(_service->requests().isEmpty());
    }

    void serviceFailuresReachTheCaller()
    {
        // The answer carries its error in two languages. message() is expected to return the text
        // under "error", not the one under "errorSource".
        _service->on("POST", "/v1/agents/a1/alarms",
            Reply::json(409, QByteArray(R"({"error":"Agent paused.","errorSource":"Der Agent ist pausiert."})")));
        // This body has no error text, so the status is all that can be checked for the second
        // failure.
        _service->on("GET", "/v1/agents/a1/calendar", Reply::json(500, QByteArray("{}")));
        const auto paused = awaitFailure<AgentRuntimeException>(
            _planner->setAlarm("a1", "2025-03-01T07:00", "x", "alarm", std::nullopt));
        QVERIFY(paused);
        QCOMPARE(paused->status(), std::optional<int>(409));
        QCOMPARE(paused->message(), std::optional<QString>(QStringLiteral("Agent paused.")));
        const auto offline
            = awaitFailure<AgentRuntimeException>(_planner->events("a1", "2025-03-01T00:00", "2025-03-02T00:00"));
        // The service did answer here, so the failure has to carry its status of 500, unlike the
        // failures without a request.
        QVERIFY(offline);
        QCOMPARE(offline->status(), std::optional<int>(500));
    }
};

HALVO_TEST(ServerPlannerRepositoryTest)
#include "ServerPlannerRepositoryTest.moc"
