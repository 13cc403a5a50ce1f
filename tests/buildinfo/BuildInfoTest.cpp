/*
 * Checks how a server's build id is fetched and how the app's own version text is put together.
 * The server cases give the fake service a canned reply for /v1/version, run the BuildInfo::server
 * coroutine to its end with QCoro::waitFor and compare the optional id, nullopt standing for a
 * failure. The app cases register a platform channel handler, or leave it out, and compare the
 * formatted text. Handler and remembered version outlive a test function, so cleanup() has to undo
 * both before the next one runs.
 */
#include "BuildRevision.h"
#include "BuildSettings.h"
#include "data/BuildInfo.h"
#include "l10n/Language.h"
#include "platform/PlatformChannels.h"
#include "support/FakeAgentService.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QCoroTask>
#include <QTest>

using namespace halvo;
using halvo::test::FakeAgentService;
using Reply = FakeAgentService::Reply;
using namespace std::chrono_literals;

namespace {

// Short limits so that the slow cases take a fraction of a second.
BuildInfo::Limits quickLimits()
{
    // A head delayed by 1000 ms or a body trickling for 450 ms breaks these limits, while the
    // quick answer's two pauses of 50 ms stay within the 250 ms for the body.
    BuildInfo::Limits limits;
    limits.connect = 1000ms;
    limits.head = 250ms;
    limits.body = 250ms;
    return limits;
}

QString revision()
{
    // The expected texts take the revision from the same constant, so they hold for whatever
    // revision was built in.
    return QString::fromUtf8(build::sourceRevision);
}

} // namespace

class BuildInfoTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Without both steps the version 1.4.2 from appVersionComesFromThePlatformOnce would still
        // be there in appVersionWithoutPlatformAnswer, which expects 0.0.0.
        PlatformChannels::instance().unregisterHandler(channels::appVersion);
        BuildInfo::forgetAppVersion();
    }

    void asksVersionAtTheRootOfTheHost()
    {
        FakeAgentService service;
        service.on("GET", "/v1/version", Reply::json(200, QByteArray(R"({"id":"build-42","other":1})")));
        const test::LanguageScope english("en");

        // Blanks and the line break around the address, its path, query and fragment must all be
        // dropped: what is left is the origin, and the request goes to /v1/version with no query.
        const auto id = QCoro::waitFor(BuildInfo::server(" " + service.origin() + "/deep/path/?x=1#frag \n"));
        QCOMPARE(id, std::optional<QString>(QStringLiteral("build-42")));
        QCOMPARE(service.requests().size(), 1);
        const auto &request = service.requests().first();
        QCOMPARE(request.rawPath, QByteArray("/v1/version"));
        QVERIFY(request.rawQuery.isEmpty());
        QCOMPARE(request.header("accept-language"), QByteArray("en"));
        QVERIFY(!request.headers.contains("authorization"));
        // The service notices the closed connection only as the event loop turns, so the count is
        // polled instead of read once.
        QTRY_COMPARE(service.openConnections(), 0);
    }

    void readsOnlyAProperBuildId_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("expected"); // null: no answer
        QTest::newRow("id") << Reply::json(200, QByteArray(R"({"id":"2024.1"})")) << QStringLiteral("2024.1");
        // An ordinary literal, since a raw string would keep the escapes as text: the bytes c3 a4
        // are one UTF-8 letter.
        QTest::newRow("id with umlaut") << Reply::json(200, QByteArray("{\"id\":\"b\xc3\xa4r\"}")) << QStringLiteral("b\u00e4r");
        QTest::newRow("empty id") << Reply::json(200, QByteArray(R"({"id":""})")) << QString();
        QTest::newRow("number id") << Reply::json(200, QByteArray(R"({"id":42})")) << QString();
        QTest::newRow("no id") << Reply::json(200, QByteArray(R"({"build":"x"})")) << QString();
        QTest::newRow("array") << Reply::json(200, QByteArray(R"(["x"])")) << QString();
        QTest::newRow("not json") << Reply::text(200, "build x") << QString();
        // Here c3 opens a two-byte sequence, but a quote follows where the second byte belongs.
        QTest::newRow("malformed utf-8") << Reply::json(200, QByteArray("{\"id\":\"b\xc3\"}")) << QString();
        QTest::newRow("server error with id") << Reply::json(500, QByteArray(R"({"id":"x"})")) << QString();
        QTest::newRow("created is not ok") << Reply::json(201, QByteArray(R"({"id":"x"})")) << QString();
        Reply redirect = Reply::text(302, "");
        redirect.headers.append({QByteArray("Location"), QByteArray("/v1/other")});
        QTest::newRow("redirect") << redirect << QString();
        // The blanks follow a complete object, so what arrives before the break may still parse;
        // it must count as no answer all the same.
        Reply cut = Reply::json(200, QByteArray(R"({"id":"x"}     )"));
        cut.cut = true;
        QTest::newRow("cut answer") << cut << QString();
    }
    void readsOnlyAProperBuildId()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, expected);
        FakeAgentService service;
        service.on("GET", "/v1/version", reply);
        // Following the redirect would show twice: as the id "followed" and as a request in the
        // log.
        service.on("GET", "/v1/other", Reply::json(200, QByteArray(R"({"id":"followed"})")));
        const auto id = QCoro::waitFor(BuildInfo::server(service.origin()));
        QCOMPARE(id, expected.isNull() ? std::nullopt : std::optional<QString>(expected));
        QVERIFY(service.requestsTo("GET", "/v1/other").isEmpty());
    }

    // Each phase has its own limit; a service that stays silent in any of them
    // gives no answer, and the connection is dropped.
    void slowOrOversizedAnswersGiveNone_data()
    {
        QTest::addColumn<Reply>("reply");
        Reply lateHead = Reply::json(200, QByteArray(R"({"id":"late"})"));
        lateHead.headDelayMs = 1000;
        QTest::newRow("head after the limit") << lateHead;
        QTest::newRow("no head at all") << Reply::stalled();
        Reply stalledBody = Reply::json(200, QByteArray(R"({"id":"never finished"})"));
        stalledBody.stallBody = true;
        QTest::newRow("body never completes") << stalledBody;
        // No single pause reaches the 250 ms, but the object is complete only after 150 + 150 =
        // 300 ms: the limit covers the whole body and does not start afresh with each piece.
        Reply trickle = Reply::events({{R"({"id":)", 0}, {R"("slow")", 150}, {"}", 150}, {" ", 150}});
        trickle.headers = {{QByteArray("Content-Type"), QByteArray("application/json")}};
        QTest::newRow("body trickles past the limit") << trickle;
        // 70 * 1024 letters and 21 bytes around them make 71701 bytes of valid JSON, so nothing
        // but the size can be the reason for refusing it.
        const QByteArray huge = "{\"id\":\"big\",\"pad\":\"" + QByteArray(70 * 1024, 'x') + "\"}";
        QTest::newRow("declared oversized body") << Reply::json(200, huge);
        // The same bytes in pieces of 40960 and 30741: with no length announced, the excess shows
        // only by counting what comes in.
        Reply undeclared = Reply::events({{huge.left(40 * 1024), 0}, {huge.mid(40 * 1024), 0}});
        undeclared.headers = {{QByteArray("Content-Type"), QByteArray("application/json")}};
        QTest::newRow("undeclared oversized body") << undeclared;
    }
    void slowOrOversizedAnswersGiveNone()
    {
        QFETCH(Reply, reply);
        FakeAgentService service;
        service.on("GET", "/v1/version", reply);
        const auto id = QCoro::waitFor(BuildInfo::server(service.origin(), quickLimits()));
        QCOMPARE(id, std::nullopt);
        QTRY_COMPARE(service.openConnections(), 0);
    }

    void quickAnswerWithinLimitsIsRead()
    {
        FakeAgentService service;
        // The object is split between key and value, so the pieces must be joined before parsing;
        // 50 + 50 ms is within the body limit.
        Reply reply = Reply::events({{R"({"id":)", 50}, {R"("ok"})", 50}});
        reply.headers = {{QByteArray("Content-Type"), QByteArray("application/json")}};
        service.on("GET", "/v1/version", reply);
        const auto id = QCoro::waitFor(BuildInfo::server(service.origin(), quickLimits()));
        QCOMPARE(id, std::optional<QString>(QStringLiteral("ok")));
    }

    void unusableAddressGivesNone_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("words") << QStringLiteral("not an address");
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/");
        QTest::newRow("no host") << QStringLiteral("http://");
        QTest::newRow("host and port without scheme") << QStringLiteral("127.0.0.1:1");
        // The one row with an http address and a host: it fails at connecting, not at reading the
        // address.
        QTest::newRow("nothing listening") << QStringLiteral("http://127.0.0.1:1");
    }
    void unusableAddressGivesNone()
    {
        QFETCH(QString, address);
        QCOMPARE(QCoro::waitFor(BuildInfo::server(address, quickLimits())), std::nullopt);
    }

    void formatsVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("buildNumber");
        QTest::addColumn<QString>("expected");
        // QTest stores plain literals as QString, which fits the columns. A missing version
        // becomes 0.0.0, a missing build number takes its plus sign with it.
        QTest::newRow("version and build") << "1.4.2" << "17" << "1.4.2+17-" + revision();
        QTest::newRow("no build number") << "1.4.2" << "" << "1.4.2-" + revision();
        QTest::newRow("nothing known") << "" << "" << "0.0.0-" + revision();
        QTest::newRow("build without version") << "" << "3" << "0.0.0+3-" + revision();
    }
    void formatsVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, buildNumber);
        QFETCH(QString, expected);
        QCOMPARE(BuildInfo::format(version, buildNumber), expected);
    }

    void appVersionComesFromThePlatformOnce()
    {
        // The handler holds a reference to this local, so it must not be called once the function
        // has returned; cleanup() unregisters it.
        int calls = 0;
        PlatformChannels::instance().registerHandler(
            channels::appVersion, [&calls](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
                // Counted before the method is checked, so a call under another name would show in
                // the total too.
                ++calls;
                if (method != QLatin1String("getInfo"))
                    throw MissingPluginException(QStringLiteral("unknown method"));
                co_return QVariantMap{{"version", "1.4.2"}, {"buildNumber", "17"}};
            });
        QCOMPARE(QCoro::waitFor(BuildInfo::app()), "1.4.2+17-" + revision());
        QCOMPARE(QCoro::waitFor(BuildInfo::app()), "1.4.2+17-" + revision());
        QCOMPARE(calls, 1);
    }

    void appVersionWithoutPlatformAnswer()
    {
        // No handler is registered here, which must give the fallback version and not an error.
        QCOMPARE(QCoro::waitFor(BuildInfo::app()), "0.0.0-" + revision());
    }
};


// The .moc include below has to follow the class: a Q_OBJECT class defined in a .cpp file gets its
// meta-object code that way.
HALVO_TEST(BuildInfoTest)
#include "BuildInfoTest.moc"
