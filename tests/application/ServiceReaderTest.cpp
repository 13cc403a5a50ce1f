// The screens' service reads against the fake service: what each request
// carries (path, token, language, body), its failures, and that an answer
// arriving for an account that is no longer the workspace's is dropped.
#include "application/ServiceReader.h"
#include "application/AccountOperations.h"
#include "controller/FrameAccess.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// An account on the fake service ("tok-1", user "u1") with its controller built.
struct SignedIn {
    // The account is stored and its empty answers are set up before build(), so both are in place
    // when the controller is made.
    SignedIn()
    {
        f.store(f.signedIn());
        f.serveEmptyAccount();
        controller = &f.build();
    }
    // Each call makes a fresh reader over the same controller and runtime. Tests may use it as a
    // temporary, so it can be gone before its answer arrives.
    ServiceReader reader() const { return ServiceReader(controller, f.runtime); }

    ControllerFixture f;
    // Points at the controller that f.build() returned and does not own it, so it is valid only
    // while f keeps that controller.
    WorkspaceController *controller = nullptr;
};

// How the workspace leaves the account a request was made for.
enum class AccountChange { none, signOut, token, user, address };

// Returns only once the change is done, so a test can let a held answer go straight afterwards. A
// sign-out runs through AccountOperations; the other changes each edit one value of the workspace.
void leaveAccount(SignedIn &account, AccountChange what)
{
    std::function<Workspace(const Workspace &)> edit;
    switch (what) {
    case AccountChange::none:
        // Leaves before the final change() call, because edit is still an empty function here.
        return;
    case AccountChange::signOut:
        // The revoke answer is registered before signOut() starts, so a revoke request finds it
        // waiting.
        account.f.service.on("POST", "/v1/auth/revoke", Reply::json(200, QByteArray("{}")));
        await(AccountOperations::of(*account.controller).signOut());
        return;
    case AccountChange::token:
        edit = [](const Workspace &w) {
            Workspace::Changes changes;
            // Only the token differs from the fixture's "tok-1"; user and address stay, so this
            // case tests the token alone.
            changes.apiToken = QStringLiteral("tok-2");
            return w.copyWith(changes);
        };
        break;
    case AccountChange::user:
        edit = [](const Workspace &w) {
            Workspace::Changes changes;
            changes.apiUserId = QStringLiteral("u9");
            return w.copyWith(changes);
        };
        break;
    case AccountChange::address:
        edit = [](const Workspace &w) {
            // The address is changed on a full copy of the data, from which a new workspace is
            // built. A request already sent still gets its answer from the fake service.
            Workspace::Data data = w.data();
            data.agentServiceUrl = QStringLiteral("http://127.0.0.1:9");
            return Workspace(std::move(data));
        };
        break;
    }
    // Only the token, user and address cases get here, and each has set edit.
    await(FrameAccess::change(*account.controller, std::move(edit)));
}

} // namespace

// The AccountChange columns need the enum as a Qt meta type for addColumn and QFETCH. The macro
// specialises a template of the global namespace, so it stands outside the anonymous one.
Q_DECLARE_METATYPE(AccountChange)

class ServiceReaderTest : public QObject {
    Q_OBJECT

private slots:
    // Every id is one segment, whatever it holds: nothing in it can reach
    // another path, a query or a fragment.
    void idsAreOneEncodedSegment_data()
    {
        // Each row streams its values in the order of the columns and with their exact types,
        // which is why the paths are spelled out as QByteArray.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("rawPath");
        // The dots stay as they are, but the slash becomes %2F, so "..%2Fapprovals" is one segment
        // and does not climb to the folder above.
        QTest::newRow("slash") << "../approvals" << QByteArray("/v1/agents/a1/files/..%2Fapprovals");
        QTest::newRow("query") << "f?x=1&y" << QByteArray("/v1/agents/a1/files/f%3Fx%3D1%26y");
        QTest::newRow("fragment") << "n#1" << QByteArray("/v1/agents/a1/files/n%231");
        // The percent sign is encoded too: "50%" travels as "50%25" and decodes back to "50%".
        QTest::newRow("percent") << "50%" << QByteArray("/v1/agents/a1/files/50%25");
        QTest::newRow("space") << "two words" << QByteArray("/v1/agents/a1/files/two%20words");
        // Encoding works on UTF-8 bytes: "ü" gives the two bytes C3 BC, the check mark the three
        // bytes E2 9C 93.
        QTest::newRow("non-ASCII") << QStringLiteral("Bücher ✓") << QByteArray("/v1/agents/a1/files/B%C3%BCcher%20%E2%9C%93");
    }
    void idsAreOneEncodedSegment()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, rawPath);
        SignedIn account;
        // The route ends in a wildcard so that one answer serves all rows; the exact path is
        // compared further down.
        account.f.service.on("GET", "/v1/agents/a1/files/.*", Reply::json(200, QByteArray(R"({"name":"x"})")));
        // The ids fill the {} places in order: "a1" the first, the row's id the second.
        const std::optional<QJsonObject> answer =
            await(account.reader().get(QStringLiteral("/v1/agents/{}/files/{}"), {QStringLiteral("a1"), id}));
        QVERIFY(answer);
        QCOMPARE(answer->value("name").toString(), QStringLiteral("x"));
        const auto requests = account.f.service.requestsTo("GET", "/v1/agents/a1/files/.*");
        QCOMPARE(requests.size(), 1);
        // The raw path proves the encoding, and the decoded path below proves that the id arrives
        // unchanged.
        QCOMPARE(requests.first().rawPath, rawPath);
        QCOMPARE(requests.first().path, QStringLiteral("/v1/agents/a1/files/") + id);
    }

    // Ids that would name this folder or the one above, or nothing, fail
    // before anything is sent.
    void idsThatAreNoSegmentSendNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        // Percent-encoding leaves dots alone, so "." and ".." would still be read as path steps.
        // They have to be refused rather than encoded.
        QTest::newRow("dot") << ".";
        QTest::newRow("two dots") << "..";
    }
    void idsThatAreNoSegmentSendNothing()
    {
        QFETCH(QString, id);
        SignedIn account;
        // Forgets what was sent while the controller was built, so the final check sees only
        // requests from the two calls below.
        account.f.service.clearRequests();
        const ServiceReader reader = account.reader();
        // One read and one write are tried, as both must refuse the id.
        QVERIFY(failureOf(reader.get(QStringLiteral("/v1/agents/{}/memories"), {id})));
        QVERIFY(failureOf(reader.post(QStringLiteral("/v1/notifications/{}"), {id})));
        QVERIFY(account.f.service.requests().isEmpty());
    }

    // Reads and writes carry the account's token and the app language; a
    // write its method and JSON body; query values arrive whole.
    void requestsCarryTokenLanguageAndBody_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("language");
        QTest::newRow("GET in German") << "GET" << "de";
        QTest::newRow("GET in English") << "GET" << "en";
        QTest::newRow("POST") << "POST" << "en";
        QTest::newRow("PATCH") << "PATCH" << "de";
        QTest::newRow("DELETE") << "DELETE" << "en";
    }
    void requestsCarryTokenLanguageAndBody()
    {
        QFETCH(QString, method);
        QFETCH(QString, language);
        // Set before the account is built and held to the end of the test, so the request is made
        // in the row's language.
        const LanguageScope inLanguage(language);
        SignedIn account;
        account.f.service.on(method, "/v1/agents/a1/schedules", Reply::json(200, QByteArray(R"({"ok":true})")));
        const ServiceReader reader = account.reader();
        const QString path = QStringLiteral("/v1/agents/{}/schedules");
        const QStringList ids{QStringLiteral("a1")};
        // The "ü" and the exact spacing make the later byte-for-byte comparison notice a body that
        // was re-encoded or rewritten on the way.
        const QByteArray body = R"({"title":"Müll","at":"07:00"})";
        std::optional<QJsonObject> answer;
        // Only the read has a query. In "a+b&c" a bare "&" would end the value after "a+b", and a
        // bare "+" may be read as a space.
        if (method == "GET")
            answer = await(reader.get(path, ids, {{QStringLiteral("from"), QStringLiteral("a+b&c")}}));
        else if (method == "POST")
            answer = await(reader.post(path, ids, body));
        else if (method == "PATCH")
            answer = await(reader.patch(path, ids, body));
        else
            answer = await(reader.remove(path, ids, body));
        QVERIFY(answer);
        QVERIFY(answer->value("ok").toBool());

        const auto requests = account.f.service.requestsTo(method, "/v1/agents/a1/schedules");
        QCOMPARE(requests.size(), 1);
        const FakeAgentService::Request &request = requests.first();
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.header("accept-language"), language.toLatin1());
        if (method == "GET") {
            // FullyDecoded turns the percent codes back into characters, so the value can be
            // compared with the one passed in.
            QCOMPARE(request.query.queryItemValue("from", QUrl::FullyDecoded), QStringLiteral("a+b&c"));
            QVERIFY(request.body.isEmpty());
        } else {
            QCOMPARE(request.body, body);
            // Only the start is compared, which leaves room for a charset after the media type.
            QVERIFY(request.header("content-type").startsWith("application/json"));
        }
    }

    // The service's failures reach the caller as they are; without an
    // account nothing is sent.
    void failuresSurface_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status"); // of the answer, and of the failure
        QTest::addColumn<QString>("message");
        // The expected text is the app's own German one, not the "nope" in the answer's body. An
        // empty text, as for 500, stands for a failure without a message.
        QTest::newRow("401") << true << 401 << "Bitte erneut anmelden.";
        QTest::newRow("500") << true << 500 << "";
        QTest::newRow("signed out") << false << 0 << "Bitte zuerst anmelden.";
    }
    void failuresSurface()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, message);
        const LanguageScope inLanguage("de");
        ControllerFixture f;
        // Without a stored account the controller is still built, so the reader exists but has
        // nobody to ask for.
        if (signedIn) {
            f.store(f.signedIn());
            f.serveEmptyAccount();
        }
        f.build();
        // The signed-out row has status 0, so its route would answer 200: a request sent by
        // mistake would succeed and fail the test.
        f.service.on("GET", "/v1/calendar", Reply::json(status ? status : 200, QByteArray(R"({"error":"nope"})")));
        const ServiceReader reader(f.controller.get(), f.runtime);
        QCOMPARE(reader.signedIn(), signedIn);

        // start() keeps the result or the exception in outcome, where the test can look at either
        // once done is set.
        auto outcome = start(reader.get(QStringLiteral("/v1/calendar")));
        QVERIFY(settle([&] { return outcome->done; }));
        QVERIFY(outcome->failure);
        try {
            // Rethrowing is the way to reach the typed exception inside the stored pointer;
            // another type ends in the catch-all and fails the test.
            std::rethrow_exception(outcome->failure);
        } catch (const AgentRuntimeException &failure) {
            // A missing status counts as 0 and a missing message as empty, which matches the rows
            // that expect none.
            QCOMPARE(failure.status().value_or(0), status);
            QCOMPARE(failure.message().value_or(QString()), message);
        } catch (...) {
            QFAIL("not the service client's failure");
        }
        QCOMPARE(f.service.requestsTo("GET", "/v1/calendar").size(), signedIn ? 1 : 0);
    }

    // An answer, or a failure, that arrives after the workspace left the
    // account that asked gives nothing; for the same account it is kept.
    void answersForAnotherAccountAreDropped_data()
    {
        QTest::addColumn<AccountChange>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same account") << AccountChange::none << 200 << true;
        QTest::newRow("signed out") << AccountChange::signOut << 200 << false;
        QTest::newRow("new token") << AccountChange::token << 200 << false;
        QTest::newRow("another user") << AccountChange::user << 200 << false;
        QTest::newRow("another address") << AccountChange::address << 200 << false;
        // With these two rows a late failure must vanish like a late answer: the caller sees
        // neither the 401 nor the 500.
        QTest::newRow("failure after a sign-out") << AccountChange::signOut << 401 << false;
        QTest::newRow("failure after another address") << AccountChange::address << 500 << false;
    }
    void answersForAnotherAccountAreDropped()
    {
        QFETCH(AccountChange, change);
        QFETCH(int, status);
        QFETCH(bool, kept);
        SignedIn account;
        // The service holds its answer back until this shared flag turns true, which lets the test
        // change the account in between.
        auto open = std::make_shared<bool>(false);
        account.f.service.on("GET", "/v1/agents/a1/memories",
                             Reply::heldJson(status, QByteArray(R"({"memories":[{"id":"m1"}]})"), open));
        auto outcome = start(account.reader().get(QStringLiteral("/v1/agents/{}/memories"), {QStringLiteral("a1")}));
        // The request must have reached the service before the account changes; otherwise it would
        // not be one made for the old account.
        QTRY_COMPARE(account.f.service.requestsTo("GET", "/v1/agents/a1/memories").size(), 1);

        leaveAccount(account, change);
        // Proves that the answer is still outstanding after the change, so what follows really is
        // a late arrival.
        QVERIFY(!outcome->done);
        *open = true;
        QVERIFY(settle([&] { return outcome->done; }));
        if (!kept) {
            // A dropped answer is a normal end: the outer value is set, the optional inside it is
            // empty, and nothing is thrown.
            QVERIFY(!outcome->failure);
            QVERIFY(outcome->value);
            QVERIFY(!outcome->value->has_value());
            return;
        }
        QVERIFY(!outcome->failure);
        QVERIFY(outcome->value && outcome->value->has_value());
        QCOMPARE((*outcome->value)->value("memories").toArray().size(), 1);
    }

    // A long list's answer keeps the same rules: read while its account is
    // the workspace's, unreadable bytes fail as any unreadable answer, and
    // for another account even those give nothing.
    void listAnswersKeepTheAccountRule_data()
    {
        QTest::addColumn<AccountChange>("change");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("entries"); // -1: the read fails; -2: it gives nothing
        const QByteArray list = R"({"memories": [{"id": "m1"}, 2, {"id": "m2"}]})";
        // The byte C3 opens a two-byte UTF-8 character, but a quote follows instead of its second
        // byte, so the text is invalid.
        const QByteArray badUtf8 = "{\"memories\": [{\"id\": \"m\xc3\"}]}";
        // The list has three entries, but the bare number 2 is no object, so two are counted.
        QTest::newRow("same account") << AccountChange::none << list << 2;
        // The first 20 bytes end right after "id": and leave the JSON unfinished.
        QTest::newRow("same account, cut short") << AccountChange::none << list.left(20) << -1;
        QTest::newRow("same account, bad UTF-8") << AccountChange::none << badUtf8 << -1;
        QTest::newRow("another token") << AccountChange::token << list << -2;
        QTest::newRow("signed out, bad UTF-8") << AccountChange::signOut << badUtf8 << -2;
    }
    void listAnswersKeepTheAccountRule()
    {
        QFETCH(AccountChange, change);
        QFETCH(QByteArray, body);
        QFETCH(int, entries);
        SignedIn account;
        auto open = std::make_shared<bool>(false);
        // The status is 200 in every row, so a failure here comes from reading the body.
        account.f.service.on("GET", "/v1/agents/a1/memories", Reply::heldJson(200, body, open));
        auto outcome = start(account.reader().getList(QStringLiteral("/v1/agents/{}/memories"), {QStringLiteral("a1")},
                                                      QLatin1StringView("memories")));
        QTRY_COMPARE(account.f.service.requestsTo("GET", "/v1/agents/a1/memories").size(), 1);
        leaveAccount(account, change);
        *open = true;
        QVERIFY(settle([&] { return outcome->done; }));
        if (entries == -1) {
            QVERIFY(outcome->failure);
            try {
                std::rethrow_exception(outcome->failure);
            } catch (const AgentRuntimeException &failure) {
                // Unreadable bytes give the client's own exception type with neither message nor
                // status, unlike the 401 above.
                QVERIFY(!failure.message() && !failure.status());
            } catch (...) {
                QFAIL("not the service client's failure");
            }
            return;
        }
        QVERIFY(!outcome->failure);
        QVERIFY(outcome->value);
        // For -2 the optional must be empty; for a count of 0 or more it must hold a list.
        QCOMPARE(outcome->value->has_value(), entries >= 0);
        if (entries >= 0)
            QCOMPARE((*outcome->value)->objects.size(), entries);
    }

    // A request runs on when the reader that started it is gone.
    void requestOutlivesItsReader()
    {
        SignedIn account;
        account.f.service.on("GET", "/v1/usage", Reply::json(200, QByteArray(R"({"used":3})")));
        // Declared outside the block so that the outcome is still there after the reader is
        // destroyed.
        std::shared_ptr<test::Outcome<std::optional<QJsonObject>>> outcome;
        {
            const ServiceReader reader = account.reader();
            // Nothing in the block waits for the answer; the waiting starts below, when the reader
            // no longer exists, so the request must not depend on it.
            outcome = start(reader.get(QStringLiteral("/v1/usage")));
        }
        QVERIFY(settle([&] { return outcome->done; }));
        QVERIFY(outcome->value && outcome->value->has_value());
        QCOMPARE((*outcome->value)->value("used").toInt(), 3);
    }
};

HALVO_TEST(ServiceReaderTest)
#include "ServiceReaderTest.moc"
