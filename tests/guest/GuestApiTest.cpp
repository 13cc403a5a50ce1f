/*
 * Sends the guest interface's requests to a fake service and checks both directions: the exact
 * headers and bodies that arrive there, and what becomes of the answers, good, broken or late. One
 * GuestApi with short time limits serves the tests; each call is given the origin and, where
 * needed, the token, so nothing carries over between them. The last two tests cover the move of
 * parked chats into an account: first the limits of the import body, then what happens to the file
 * on disk.
 */
#include "data/guest/GuestApi.h"
#include "l10n/Language.h"
#include "support/ControllerFixture.h"
#include "support/MetaTypes.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;
using Reply = FakeAgentService::Reply;

namespace {

// Short limits keep the rows that wait for a timeout quick: a service that stays silent is given
// up about a second after the connection stands.
const GuestApi quickApi(GuestApiTimeouts{.connect = 2s, .head = 1s, .body = 1s});

QUrl originOf(const FakeAgentService &service)
{
    return QUrl(service.origin());
}

// Messages take turns, beginning with the user, and each has its index as text, so a test can tell
// which ones of a long chat were sent.
GuestChat chatWith(const QString &id, int messages)
{
    GuestChat chat;
    chat.id = id;
    chat.title = QStringLiteral("Titel ") + id;
    chat.updatedAt = Timestamp::utcFromMicros(0);
    for (int i = 0; i < messages; ++i)
        chat.messages.append(GuestMessage{i % 2 == 0, QString::number(i), Timestamp::utcFromMicros(i)});
    return chat;
}

} // namespace

class GuestApiTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each row. The language goes out as a header and also decides the
    // text for an unreachable service, so both would depend on the machine without this.
    void init() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    void aTurnSendsTheTokenTheTextAndTheHistory()
    {
        FakeAgentService service;
        service.on("POST", "/v1/guest/chat",
                   Reply::json(200, QByteArray(R"({"text":"Hallo!","tokenUsage":{"used":5,"limit":100}})")));
        // The blanks around "Hi" must arrive unchanged, since the history is sent as it was
        // written. The times are left empty because they are not part of the request.
        const auto answer = await(quickApi.send(originOf(service), "g-1", "Wie geht es?",
                                                {GuestMessage{true, " Hi ", {}}, GuestMessage{false, "Hallo", {}}}));
        QCOMPARE(answer.text, QStringLiteral("Hallo!"));
        QCOMPARE(answer.usage, std::optional<GuestUsage>(GuestUsage{.used = 5, .limit = 100}));

        const auto request = service.requestsTo("POST", "/v1/guest/chat").first();
        QCOMPARE(request.header("authorization"), QByteArray("Bearer g-1"));
        QCOMPARE(request.header("accept-language"), QByteArray("de"));
        // Compared byte by byte, so the order of the keys counts too.
        QCOMPARE(request.body,
                 QByteArray(R"({"text":"Wie geht es?","messages":[{"fromUser":true,"text":" Hi "},{"fromUser":false,"text":"Hallo"}]})"));
        // The connection is closed once the answer is complete and is not kept for a next turn.
        QCOMPARE(service.openConnections(), 0);
    }

    void startAsksForATokenWithoutOne()
    {
        FakeAgentService service;
        service.on("POST", "/v1/auth/guest", Reply::json(200, QByteArray(R"({"token":"g-7"})")));
        QCOMPARE(await(quickApi.start(originOf(service))), QStringLiteral("g-7"));
        const auto request = service.requestsTo("POST", "/v1/auth/guest").first();
        // A guest has no token yet at this point, so the header must be absent; the body is still
        // an empty object and not nothing.
        QVERIFY(request.header("authorization").isEmpty());
        QCOMPARE(request.body, QByteArray("{}"));
    }

    // The rows fall into two kinds. An HTTP error keeps its status, and its message only if the
    // service sent one as text. A success that cannot be used, or no full answer at all, has no
    // status and gets the app's own text.
    void failuresCarryTheServiceTextUnfiltered_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<std::optional<qint64>>("used");

        const std::optional<QString> unreachable = QStringLiteral(
            "Halvo ist gerade nicht erreichbar. Prüfe deine Internetverbindung und versuche es erneut.");
        // The service's words come through as they are, and the usage is read from the error body
        // too, so the caller can show that 100 of 100 are used.
        QTest::newRow("quota with usage")
            << Reply::json(429, QByteArray(R"({"error":"Dein Gastkontingent ist aufgebraucht.","tokenUsage":{"used":100,"limit":100}})"))
            << std::optional<QString>("Dein Gastkontingent ist aufgebraucht.") << std::optional<int>(429)
            << std::optional<qint64>(100);
        QTest::newRow("error body not JSON") << Reply::text(502, "Bad Gateway") << std::optional<QString>()
                                             << std::optional<int>(502) << std::optional<qint64>();
        // The body is valid JSON but its error is an object, so there is no message to show and
        // only the status is left.
        QTest::newRow("error not a text") << Reply::json(400, QByteArray(R"({"error":{"code":1}})"))
                                          << std::optional<QString>() << std::optional<int>(400)
                                          << std::optional<qint64>();
        // An empty answer counts as a failure even with status 200, and that status is not
        // reported.
        QTest::newRow("success without text") << Reply::json(200, QByteArray(R"({"text":""})")) << unreachable
                                              << std::optional<int>() << std::optional<qint64>();
        // The byte c3 opens a two-byte character but a quote follows, so the body is not valid
        // UTF-8. It must fail and not show a replacement character.
        QTest::newRow("malformed UTF-8") << Reply::json(200, QByteArray("{\"text\":\"\xc3\"}")) << unreachable
                                         << std::optional<int>() << std::optional<qint64>();
        Reply cut;
        cut.cut = true;
        QTest::newRow("connection cut") << cut << unreachable << std::optional<int>() << std::optional<qint64>();
        QTest::newRow("no head in time") << Reply::stalled() << unreachable << std::optional<int>()
                                         << std::optional<qint64>();
        Reply slowBody = Reply::json(200, QByteArray(R"({"text":"x"})"));
        slowBody.stallBody = true;
        // The head and the start of the body arrive in time and then nothing more, so it is the
        // limit for the body that ends this one.
        slowBody.chunks = {{QByteArray(R"({"text")"), 0}};
        QTest::newRow("body not complete in time")
            << slowBody << unreachable << std::optional<int>() << std::optional<qint64>();
    }
    void failuresCarryTheServiceTextUnfiltered()
    {
        QFETCH(Reply, reply);
        QFETCH(std::optional<QString>, message);
        QFETCH(std::optional<int>, status);
        QFETCH(std::optional<qint64>, used);
        FakeAgentService service;
        service.on("POST", "/v1/guest/chat", reply);

        // This start is the test helper, not GuestApi::start: it keeps the exception in the
        // outcome, where it can be examined after the call has ended.
        auto outcome = start(quickApi.send(originOf(service), "g-1", "Hi", {}));
        QVERIFY(settle([&] { return outcome->done; }));
        QVERIFY(outcome->failure);
        try {
            std::rethrow_exception(outcome->failure);
        } catch (const GuestApiException &e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.status(), status);
            // Turned into an optional so that a missing usage differs from one with 0 used.
            QCOMPARE(e.tokenUsage() ? std::optional<qint64>(e.tokenUsage()->used) : std::nullopt, used);
        } catch (...) {
            QFAIL("not a guest interface failure");
        }
        // Holds for the stalled rows as well: giving up must also close the connection. The
        // service may notice that a little later, hence the retry.
        QTRY_COMPARE(service.openConnections(), 0);
    }

    void usageIsReadWithAGet()
    {
        FakeAgentService service;
        service.on("GET", "/v1/usage/tokens", Reply::json(200, QByteArray(R"({"used":1,"limit":2,"dailyUsed":3,"dailyLimit":4})")));
        const auto usage = await(quickApi.usage(originOf(service), "g-1"));
        // The values differ from each other, so two fields that were mixed up would show.
        QCOMPARE(usage, std::optional<GuestUsage>(GuestUsage{1, 2, 3, 4}));
        QCOMPARE(service.requestsTo("GET", "/v1/usage/tokens").first().header("authorization"), QByteArray("Bearer g-1"));
    }

    void theImportSendsAtMost20ChatsOfAtMost200Messages()
    {
        // Makes 26 chats: one empty, one with 250 messages, and c0 to c23 with one each.
        QList<GuestChat> chats{chatWith("empty", 0), chatWith("long", 250)};
        for (int i = 0; i < 24; ++i)
            chats.append(chatWith(QStringLiteral("c%1").arg(i), 1));
        const QJsonArray sent = QJsonDocument::fromJson(GuestApi::importBody(chats)).object().value("chats").toArray();

        // The empty chat is left out without using up a place, so the 20 sent are "long" and c0 to
        // c18.
        QCOMPARE(sent.size(), 20);
        const QJsonObject first = sent.first().toObject();
        // QJsonObject gives its keys in alphabetical order, so the expected list is sorted that
        // way.
        QCOMPARE(first.keys(), (QStringList{"messages", "title"})); // no ids or times
        QCOMPARE(first.value("title").toString(), QStringLiteral("Titel long"));
        const QJsonArray messages = first.value("messages").toArray();
        QCOMPARE(messages.size(), 200);
        // A long chat loses its oldest messages: 250 - 200 = 50, so texts 50 to 249 remain, still
        // in their order.
        QCOMPARE(messages.first().toObject().value("text").toString(), QStringLiteral("50"));
        QCOMPARE(messages.last().toObject().value("text").toString(), QStringLiteral("249"));
        QCOMPARE(messages.first().toObject().keys(), (QStringList{"fromUser", "text"}));
        QCOMPARE(sent.last().toObject().value("title").toString(), QStringLiteral("Titel c18"));
    }

    void importingClearsTheFileOnlyWhenTheChatsWentOver_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<int>("requests");
        QTest::newRow("accepted") << 2 << 200 << true << false << 1;
        QTest::newRow("refused") << 2 << 500 << false << true << 1;
        // With nothing to bring over no request is made and the result is false, yet the file is
        // removed all the same.
        QTest::newRow("no messages parked") << 0 << 200 << false << false << 0;
    }
    void importingClearsTheFileOnlyWhenTheChatsWentOver()
    {
        QFETCH(int, messages);
        QFETCH(int, status);
        QFETCH(bool, imported);
        QFETCH(bool, fileKept);
        QFETCH(int, requests);
        FakeAgentService service;
        service.on("POST", "/v1/guest/import", Reply::json(status, QByteArray("{}")));
        QTemporaryDir dir;
        const GuestStore store(dir.filePath(QStringLiteral("guest.json")));
        store.save(GuestData{{chatWith("guest-1", messages)}});

        // False can mean a refusal or that there was nothing to send; the file and the number of
        // requests tell the two apart.
        QCOMPARE(await(importGuestChats(store, quickApi, originOf(service), "tok-account")), imported);
        QCOMPARE(QFile::exists(store.filePath()), fileKept);
        const auto sent = service.requestsTo("POST", "/v1/guest/import");
        QCOMPARE(sent.size(), requests);
        // The import uses the account's token. The check needs a request to look at, as first()
        // must not be called on an empty list.
        if (requests)
            QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-account"));
    }
};

HALVO_TEST(GuestApiTest)
#include "GuestApiTest.moc"
