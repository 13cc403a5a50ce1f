// The demo's device requests, worked through by the tasks page's own rules:
// the seeded four, the reads answered and not asked again, and answers the
// demo refuses in words.
#include "demo_service/DemoService.h"

#include "application/rules/DeviceRequests.h"
#include "data/device/DeviceService.h"
#include "support/AwaitTask.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// One HTTP answer, reduced to what the tests compare. Status stays 0 when no HTTP status arrived,
// for instance after a timeout, and the body is an empty object when the reply held no JSON
// object.
struct Answer {
    int status = 0;
    QJsonObject body;
};

// Member order matters: `printed` comes before `out`, which writes into it, and both come before
// the service that is handed the stream. Destruction runs in reverse, so the service goes before
// its stream.
struct TasksDemo {
    QString printed;
    QTextStream out{&printed};
    std::unique_ptr<demo::DemoService> service;
    QNetworkAccessManager network;
    QString token;

    TasksDemo()
    {
        demo::DemoOptions options;
        // Port 0 conventionally lets the system choose a free port, which is why send() builds its
        // addresses from origin() and not from a fixed number.
        options.port = 0;
        options.wordDelayMs = 0;
        service = std::make_unique<demo::DemoService>(options, out);
        // The service must exist before this login. The token is still empty here, so the login
        // itself goes out with a bare "Bearer " header, and a login that fails would leave the
        // token empty for later calls.
        token = send("POST", "/v1/auth/login",
                     {{"email", demo::DemoService::demoEmail()}, {"password", demo::DemoService::demoPassword()}})
                    .body.value(u"token")
                    .toString();
    }
    Answer send(const QByteArray &method, const QString &path, const QJsonObject &body = {}, bool signedIn = true)
    {
        QNetworkRequest request(QUrl(service->origin() + path));
        if (signedIn)
            request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("accept-language", "en");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        std::unique_ptr<QNetworkReply> reply(
            network.sendCustomRequest(request, method, method == "GET" ? QByteArray() : QJsonDocument(body).toJson()));
        // Waiting this way keeps the event loop turning, which the network manager needs to
        // deliver the reply. After 10 seconds the caller gets a default Answer with status 0,
        // which matches none of the expected codes.
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
            return {};
        // HTTP errors come through here too, so a refusal keeps its status and its worded body.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object()};
    }
    // Asks the service afresh on each call, so a test sees the state after its own answers. A
    // failed request gives an empty array.
    QJsonArray requests() { return send("GET", "/v1/device-requests").body.value(u"requests").toArray(); }
};

// A device that reads and finds what it is asked for.
class ReadingDevice : public DeviceService {
public:
    // This text and the contact below come back later as the stored results, so the test's
    // expected values must match them.
    QCoro::Task<std::optional<QString>> readCalendar() const override { co_return QStringLiteral("Dentist, Mon 10:00"); }
    QCoro::Task<std::optional<QString>> searchContacts(QString) const override { co_return QStringLiteral("Sam Berg"); }
};

} // namespace

class DemoTasksTest : public EnglishTest {
    Q_OBJECT
private slots:
    void readsAnsweredOnceCreationsWait();
    void refusals_data();
    void refusals();
};

void DemoTasksTest::readsAnsweredOnceCreationsWait()
{
    TasksDemo demo;
    QStringList names;
    for (const QJsonValue &request : demo.requests())
        names << request[u"name"].toString() + QLatin1Char(':') + request[u"status"].toString();
    QCOMPARE(names, (QStringList{"device.calendar.read:pending", "device.contacts.search:pending",
                                 "device.calendar.create:pending", "device.reminders.create:pending"}));

    // Parameters are taken by value so that they live in the coroutine's frame. The captured
    // `demo` is a reference and has to outlive both runs below. Anything but status 200 counts as
    // not delivered.
    DeviceAnswer answer = [&demo](QString id, QString result) -> QCoro::Task<bool> {
        co_return demo.send("POST", QStringLiteral("/v1/device-requests/") + id, {{"result", result}}).status == 200;
    };
    const auto device = std::make_shared<ReadingDevice>();
    DeviceAsks asks = awaitTask(handleDeviceRequests(demo.requests(), device, answer));
    QStringList notes;
    for (const DeviceNote &note : asks.notes)
        notes << note.text();
    // The four requests split in two: both reads are answered at once and leave a note each, while
    // both creations come back as an event and a reminder.
    QCOMPARE(notes, (QStringList{"Calendar read.", "Contacts read."}));
    QVERIFY(asks.event && asks.reminder);
    QCOMPARE(asks.event->summary, QStringLiteral("Lunch with Sam"));
    QCOMPARE(asks.reminder->title, QStringLiteral("Bring the slides & the notes"));

    // The demo keeps the answers: the reads are not asked again, the creations still wait.
    const QJsonArray after = demo.requests();
    QCOMPARE(after[0][u"status"].toString(), QStringLiteral("answered"));
    QCOMPARE(after[0][u"result"].toString(), QStringLiteral("Dentist, Mon 10:00"));
    QCOMPARE(after[1][u"result"].toString(), QStringLiteral("Sam Berg"));
    // The second run starts from the stored list. No notes means that neither read was carried out
    // again, yet the creations are still offered.
    asks = awaitTask(handleDeviceRequests(after, device, answer));
    QVERIFY(asks.notes.isEmpty());
    QVERIFY(asks.event && asks.reminder);
}

void DemoTasksTest::refusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown request") << "/v1/device-requests/device-request-99" << true << 404 << "Not found.";
    // An empty path stands for the first seeded request, whose id is known once a demo runs. The
    // request itself exists, so the missing sign-in is what leads to 401.
    QTest::newRow("signed out") << "" << false << 401 << "Please sign in again.";
}

void DemoTasksTest::refusals()
{
    QFETCH(QString, path);
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QString, error);
    TasksDemo demo;
    if (path.isEmpty())
        path = QStringLiteral("/v1/device-requests/") + demo.requests().first()[u"id"].toString();
    const Answer answer = demo.send("POST", path, {{"result", "done"}}, signedIn);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.body.value(u"error").toString(), error);
    // This read is signed in even in the signed-out row, and shows that a refused answer changed
    // nothing in the first request.
    QCOMPARE(demo.requests().first()[u"status"].toString(), QStringLiteral("pending"));
}

HALVO_TEST(DemoTasksTest)
#include "DemoTasksTest.moc"
