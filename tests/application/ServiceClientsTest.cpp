// The screens' service clients against the fake service: each request's
// method, path with its ids encoded, query and body, and the answers that
// come back typed.
#include "application/clients/AccountClient.h"
#include "application/clients/CredentialClient.h"
#include "application/clients/DeviceRequestClient.h"
#include "application/clients/MemoryClient.h"
#include "application/clients/NotificationClient.h"
#include "application/clients/PermissionClient.h"
#include "application/clients/PromptClient.h"
#include "application/clients/ScheduleClient.h"
#include "application/clients/ToolGroupClient.h"
#include "application/clients/UsageClient.h"
#include "application/clients/WorkspaceFileClient.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

using ClientCall = std::function<QCoro::Task<std::optional<QJsonObject>>(const ServiceReader &)>;
// A request for a long list: the answer comes back as its entries.
using ListCall = std::function<QCoro::Task<std::optional<JsonListAnswer>>(const ServiceReader &)>;
// A request made with an address and token of its own; its answer is not looked at.
using AddressCall = std::function<QCoro::Task<void>(std::shared_ptr<const AgentRuntime>, QUrl, QString)>;
using QueryItems = QList<std::pair<QString, QString>>;

// Ids that stay one path segment only when encoded.
const QString clientAgent = QStringLiteral("a/1");
// Kept as bytes because it is compared with the path as sent, before any decoding.
const QByteArray clientAgentSegment = "a%2F1";

// The one request the fake service received for the method and raw path.
std::optional<FakeAgentService::Request> onlyClientRequest(const FakeAgentService &service, const QString &method,
                                                     const QByteArray &rawPath)
{
    // Gives nothing for no match and also for two or more, so a request sent twice fails a test
    // just as a missing one does.
    QList<FakeAgentService::Request> found;
    for (const FakeAgentService::Request &request : service.requests())
        if (request.method == method && request.rawPath == rawPath)
            found << request;
    if (found.size() != 1)
        return std::nullopt;
    return found.first();
}

bool clientQueryIs(const FakeAgentService::Request &request, const QueryItems &expected)
{
    // The size is compared first: the loop below looks only for expected items and wouldn't notice
    // an extra one.
    if (request.query.queryItems().size() != expected.size())
        return false;
    // Values are compared decoded and by name, so neither the order nor the way of escaping
    // matters.
    for (const auto &[key, value] : expected)
        if (request.query.queryItemValue(key, QUrl::FullyDecoded) != value)
            return false;
    return true;
}

} // namespace

// Needed to use these types as columns of test data; the aliases for functions have no
// registration of their own.
Q_DECLARE_METATYPE(ClientCall)
Q_DECLARE_METATYPE(ListCall)
Q_DECLARE_METATYPE(AddressCall)
Q_DECLARE_METATYPE(QueryItems)

class ServiceClientsTest : public QObject {
    Q_OBJECT

private slots:
    // What each client sends through the workspace's reader, with the
    // account's token.
    void readerRequests_data()
    {
        QTest::addColumn<ClientCall>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QueryItems>("query");
        QTest::addColumn<QByteArray>("body"); // empty for a GET

        const QByteArray agentPath = "/v1/agents/" + clientAgentSegment;
        // What a POST or DELETE without fields sends: an empty object, not an empty body.
        const QByteArray none = "{}";
        // Taking ClientCall as the parameter turns each lambda into that type. A lambda streamed
        // directly would have its own type, which doesn't match the column's.
        auto row = [](const char *name, ClientCall call, const char *method, QByteArray rawPath, QueryItems query,
                      QByteArray body) {
            QTest::newRow(name) << call << QString::fromLatin1(method) << rawPath << query << body;
        };

        row("schedules: list", [](const ServiceReader &r) { return ScheduleClient(r).list(clientAgent); }, "GET",
            agentPath + "/schedules", {}, {});
        // Bodies are compared byte for byte, so the order prompt, time, repeat is part of the
        // check, and so is the umlaut written as UTF-8 and not as an escape.
        row("schedules: add",
            [](const ServiceReader &r) {
                return ScheduleClient(r).add(clientAgent, QStringLiteral("Müll & Glas"), QStringLiteral("07:00"),
                                             QStringLiteral("weekly"));
            },
            "POST", agentPath + "/schedules", {},
            R"({"prompt":"Müll & Glas","time":"07:00","repeat":"weekly"})");
        // A bare question mark would begin the query and cut the id down to "s".
        row("schedules: end", [](const ServiceReader &r) { return ScheduleClient(r).end(clientAgent, QStringLiteral("s?1")); },
            "DELETE", agentPath + "/schedules/s%3F1", {}, none);

        row("permissions: list", [](const ServiceReader &r) { return PermissionClient(r).list(clientAgent); }, "GET",
            agentPath + "/permissions", {}, {});
        // The false has to be sent as a value; leaving the field out would not say that the tool
        // is forbidden.
        row("permissions: set",
            [](const ServiceReader &r) { return PermissionClient(r).set(clientAgent, QStringLiteral("mail.send"), false); },
            "POST", agentPath + "/permissions", {}, R"({"toolId":"mail.send","allowed":false})");

        row("notices: list", [](const ServiceReader &r) { return NotificationClient(r).list(); }, "GET",
            "/v1/notifications", {}, {});
        // A bare # would begin a fragment, which isn't sent to a server, so the id would arrive as
        // "n".
        row("notices: open", [](const ServiceReader &r) { return NotificationClient(r).open(QStringLiteral("n#1")); },
            "POST", "/v1/notifications/n%231", {}, none);

        // In a path a space becomes %20; the plus sign stands for a space only in form-encoded
        // data.
        row("device requests: answer",
            [](const ServiceReader &r) {
                return DeviceRequestClient(r).answer(QStringLiteral("r 1"), QStringLiteral("done"));
            },
            "POST", "/v1/device-requests/r%201", {}, R"({"result":"done"})");

        row("usage: tokens", [](const ServiceReader &r) { return UsageClient(r).tokens(); }, "GET",
            "/v1/usage/tokens", {}, {});

        row("account: me", [](const ServiceReader &r) { return AccountClient(r).me(); }, "GET", "/v1/auth/me", {}, {});
        // The code goes out as given, with its space; the client doesn't tidy it.
        row("account: confirm with a code",
            [](const ServiceReader &r) { return AccountClient(r).confirmEmail(QStringLiteral("12 34")); }, "POST",
            "/v1/account/verify", {}, R"({"code":"12 34"})");
        // The same route as above: without a code the field is left out, and that is what makes it
        // a request for a new one.
        row("account: ask for a new code",
            [](const ServiceReader &r) { return AccountClient(r).confirmEmail(std::nullopt); }, "POST",
            "/v1/account/verify", {}, none);

        row("memories: list", [](const ServiceReader &r) { return MemoryClient(r).list(clientAgent); }, "GET",
            agentPath + "/memories", {}, {});
        row("memories: add",
            [](const ServiceReader &r) { return MemoryClient(r).add(clientAgent, QStringLiteral("Tee, kein Kaffee")); },
            "POST", agentPath + "/memories", {}, R"({"content":"Tee, kein Kaffee"})");

        // The id is in the path, so the body has the content alone.
        row("memories: update",
            [](const ServiceReader &r) {
                return MemoryClient(r).update(clientAgent, QStringLiteral("m 1"), QStringLiteral("Tee"));
            },
            "PATCH", agentPath + "/memories/m%201", {}, R"({"content":"Tee"})");
        // Unencoded, the slash would make "m" and "1" two segments and so another route.
        row("memories: remove",
            [](const ServiceReader &r) { return MemoryClient(r).remove(clientAgent, QStringLiteral("m/1")); },
            "DELETE", agentPath + "/memories/m%2F1", {}, none);
        // The path of the list itself: only the missing id separates clearing all memories from
        // removing one.
        row("memories: clear", [](const ServiceReader &r) { return MemoryClient(r).clear(clientAgent); }, "DELETE",
            agentPath + "/memories", {}, none);
        row("memories: journal", [](const ServiceReader &r) { return MemoryClient(r).journal(clientAgent); }, "GET",
            agentPath + "/journal", {}, {});
        row("memories: nights", [](const ServiceReader &r) { return MemoryClient(r).nights(clientAgent); }, "GET",
            agentPath + "/sleep", {}, {});
        // Takes no night as an argument and names none in the request.
        row("memories: undo the night", [](const ServiceReader &r) { return MemoryClient(r).undoNight(clientAgent); },
            "POST", agentPath + "/sleep/undo", {}, none);

        // Shared memories have no agent, neither as an argument nor in the path.
        row("shared memories: list", [](const ServiceReader &r) { return SharedMemoryClient(r).list(); }, "GET",
            "/v1/shared-memories", {}, {});
        row("shared memories: add",
            [](const ServiceReader &r) { return SharedMemoryClient(r).add(QStringLiteral("Wir duzen uns.")); },
            "POST", "/v1/shared-memories", {}, R"({"content":"Wir duzen uns."})");
        row("shared memories: update",
            [](const ServiceReader &r) {
                return SharedMemoryClient(r).update(QStringLiteral("e?1"), QStringLiteral("Sie"));
            },
            "PATCH", "/v1/shared-memories/e%3F1", {}, R"({"content":"Sie"})");
        // Method and path have the same form as in the update above; the body's field, status or
        // content, tells the two apart.
        row("shared memories: activate",
            [](const ServiceReader &r) { return SharedMemoryClient(r).activate(QStringLiteral("e1")); }, "PATCH",
            "/v1/shared-memories/e1", {}, R"({"status":"active"})");
        row("shared memories: remove",
            [](const ServiceReader &r) { return SharedMemoryClient(r).remove(QStringLiteral("e#1")); }, "DELETE",
            "/v1/shared-memories/e%231", {}, none);

        // The folder is a query value here, so the ampersand must be escaped: otherwise the path
        // would end at "docs/a+b" and "c" would become a second item, which the count in
        // clientQueryIs would show.
        row("files: folder",
            [](const ServiceReader &r) { return WorkspaceFileClient(r).list(clientAgent, QStringLiteral("docs/a+b&c")); },
            "GET", agentPath + "/files", {{QStringLiteral("path"), QStringLiteral("docs/a+b&c")}}, {});
        // A space and an umlaut in the file path have to survive the way through the query.
        row("files: content",
            [](const ServiceReader &r) { return WorkspaceFileClient(r).content(clientAgent, QStringLiteral("a b/ü.md")); },
            "GET", agentPath + "/files/content", {{QStringLiteral("path"), QStringLiteral("a b/ü.md")}}, {});

        row("credentials: list", [](const ServiceReader &r) { return CredentialClient(r).list(clientAgent); }, "GET",
            agentPath + "/credentials", {}, {});
        // The caller hands over finished JSON, and the same bytes must arrive.
        row("credentials: save",
            [](const ServiceReader &r) { return CredentialClient(r).save(clientAgent, R"({"provider":"x","secret":"s"})"); },
            "POST", agentPath + "/credentials", {}, R"({"provider":"x","secret":"s"})");
        row("credentials: revoke",
            [](const ServiceReader &r) { return CredentialClient(r).revoke(clientAgent, QStringLiteral("c/2")); }, "DELETE",
            agentPath + "/credentials/c%2F2", {}, none);
        // The 40 seconds leave no trace in the request, so this row says nothing about them; it
        // checks the path and the unchanged body.
        row("credentials: connect the mailbox",
            [](const ServiceReader &r) {
                return CredentialClient(r).connectMailbox(clientAgent, R"({"address":"a@b.example"})",
                                                          std::chrono::seconds(40));
            },
            "POST", agentPath + "/credentials/mailbox", {}, R"({"address":"a@b.example"})");
        // Has the form of a revoke with the fixed word "mailbox" where the credential's id would
        // be.
        row("credentials: disconnect the mailbox",
            [](const ServiceReader &r) { return CredentialClient(r).disconnectMailbox(clientAgent); }, "DELETE",
            agentPath + "/credentials/mailbox", {}, none);
        row("credentials: start Google",
            [](const ServiceReader &r) { return CredentialClient(r).startGoogle(clientAgent); }, "POST",
            agentPath + "/credentials/google/start", {}, none);
        // The agent in the path receives the connection; the body names the one it is copied from.
        row("credentials: copy Google",
            [](const ServiceReader &r) { return CredentialClient(r).copyGoogle(clientAgent, QStringLiteral("a2")); },
            "POST", agentPath + "/credentials/google/copy", {}, R"({"fromAgentId":"a2"})");
    }
    // One body for all rows: sign in, send the call, then look at the single request that arrived.
    // The answer must come through as well, so a client that sends the right request but loses the
    // reply fails.
    void readerRequests()
    {
        QFETCH(ClientCall, call);
        QFETCH(QString, method);
        QFETCH(QByteArray, rawPath);
        QFETCH(QueryItems, query);
        QFETCH(QByteArray, body);
        ControllerFixture f;
        // Stored before the build, so that the controller starts with the account whose token is
        // checked below.
        f.store(f.signedIn());
        f.serveEmptyAccount();
        f.build();
        // Answers any path, so a wrong one doesn't end in an error here but shows up in the search
        // for the request.
        f.service.on(method, ".*", Reply::json(200, QByteArray(R"({"ok":true})")));
        // Drops what was sent while building; a start-up request to the same path would otherwise
        // make two matches and fail the row.
        f.service.clearRequests();

        const std::optional<QJsonObject> answer = await(call(ServiceReader(f.controller.get(), f.runtime)));
        QVERIFY(answer);
        QVERIFY(answer->value("ok").toBool());

        const std::optional<FakeAgentService::Request> request = onlyClientRequest(f.service, method, rawPath);
        // On failure this prints the path that was looked for.
        QVERIFY2(request, rawPath.constData());
        // The call was given no token, so the reader must have added the account's.
        QCOMPARE(request->header("authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(clientQueryIs(*request, query));
        QCOMPARE(request->body, body);
    }

    // The long lists: what each sends, and the maps of the list under its key
    // (an item that is no map is left out; a list elsewhere is not looked at).
    void listRequests_data()
    {
        QTest::addColumn<ListCall>("call");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QueryItems>("query");
        QTest::addColumn<QByteArray>("key");

        const QByteArray agentPath = "/v1/agents/" + clientAgentSegment;
        QTest::newRow("device requests: pending")
            << ListCall([](const ServiceReader &r) { return DeviceRequestClient(r).pending(); })
            << QByteArray("/v1/device-requests") << QueryItems{} << QByteArray("requests");
        QTest::newRow("schedules: routines")
            << ListCall([](const ServiceReader &r) { return ScheduleClient(r).schedules(clientAgent); })
            << agentPath + "/schedules" << QueryItems{} << QByteArray("schedules");
        // Without a run there must be no query at all, not a runId with an empty value.
        QTest::newRow("files: every tool call")
            << ListCall([](const ServiceReader &r) { return WorkspaceFileClient(r).toolCalls(clientAgent, std::nullopt); })
            << agentPath + "/tool-calls" << QueryItems{} << QByteArray("calls");
        // The same route narrowed to one run. The # in the id must be escaped in the query too, or
        // the server would see only "r".
        QTest::newRow("files: one run's tool calls")
            << ListCall([](const ServiceReader &r) {
                   return WorkspaceFileClient(r).toolCalls(clientAgent, QStringLiteral("r#1"));
               })
            << agentPath + "/tool-calls" << QueryItems{{QStringLiteral("runId"), QStringLiteral("r#1")}}
            << QByteArray("calls");
    }
    // Works like readerRequests, but the answer is a list whose key differs by row, so the reply
    // is put together here.
    void listRequests()
    {
        QFETCH(ListCall, call);
        QFETCH(QByteArray, rawPath);
        QFETCH(QueryItems, query);
        QFETCH(QByteArray, key);
        ControllerFixture f;
        f.store(f.signedIn());
        f.serveEmptyAccount();
        f.build();
        // For the key "requests" the reply holds a list "other" with one item, and "requests" with
        // x1, the number 7 and x2. A client reading the wrong key would find one object and not
        // two.
        f.service.on("GET", ".*",
                     Reply::json(200, "{\"other\": [{\"id\": \"o\"}], \"" + key
                                          + "\": [{\"id\": \"x1\"}, 7, {\"id\": \"x2\"}]}"));
        f.service.clearRequests();

        const std::optional<JsonListAnswer> answer = await(call(ServiceReader(f.controller.get(), f.runtime)));
        QVERIFY(answer && answer->hasList);
        // Two of three items: the 7 is gone.
        QCOMPARE(answer->objects.size(), 2);
        // x2 directly follows x1, so the dropped item leaves no gap.
        QCOMPARE(answer->objects.at(1).value(QLatin1StringView("id")).toString(), QStringLiteral("x2"));

        const std::optional<FakeAgentService::Request> request = onlyClientRequest(f.service, "GET", rawPath);
        QVERIFY2(request, rawPath.constData());
        QCOMPARE(request->header("authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(clientQueryIs(*request, query));
    }

    // The clients that read a typed answer give it typed, and none when the
    // account changed meanwhile (the reader's none passes through).
    void typedAnswers()
    {
        ControllerFixture f;
        f.store(f.signedIn());
        f.serveEmptyAccount();
        f.build();
        // The fake service is given the decoded path, where the id a/1 looks like two segments;
        // how it was encoded is seen only in rawPath.
        f.service.on("GET", "/v1/agents/a/1/tool-groups",
                     Reply::json(200, QByteArray(R"({"groups":[{"id":"mail","label":"Mail","status":"AVAILABLE"},)"
                                                 R"({"label":"no id"}]})")));
        f.service.on("GET", "/v1/runs/r/1/usage",
                     Reply::json(200, QByteArray(R"({"runId":"r/1","agentId":"a1","toolCalls":2,"settled":true,)"
                                                 R"("inputTokens":120})")));
        const ServiceReader reader(f.controller.get(), f.runtime);

        const std::optional<QList<ToolGroup>> groups = await(ToolGroupClient(reader).list(clientAgent));
        QVERIFY(groups);
        // The second group has no id and is left out, while the rest of the answer is still used.
        QCOMPARE(groups->size(), 1);
        QCOMPARE(groups->first().id, QStringLiteral("mail"));
        // Follows from the status AVAILABLE in the reply.
        QVERIFY(groups->first().ready());

        const std::optional<ResponseUsage> usage = await(UsageClient(reader).ofRun(QStringLiteral("r/1")));
        QVERIFY(usage);
        QCOMPARE(usage->runId, QStringLiteral("r/1"));
        QCOMPARE(usage->toolCalls, qint64(2));
        // An optional, so a reply that gives a count can be told from one that gives none.
        QCOMPARE(usage->inputTokens, std::optional<qint64>(120));
        // The reply alone wouldn't prove the encoding, since the route matches the decoded path;
        // the raw path shows the %2F.
        QCOMPARE(f.service.requestsTo("GET", "/v1/runs/r/1/usage").first().rawPath, QByteArray("/v1/runs/r%2F1/usage"));

        // A usage of the wrong shape is a failure, not an empty usage.
        f.service.on("GET", "/v1/runs/r2/usage", Reply::json(200, QByteArray(R"({"runId":7})")));
        // The runId is a number where text is expected, and the caller gets the error through the
        // task.
        QVERIFY(failureOf(UsageClient(reader).ofRun(QStringLiteral("r2"))));
    }

    // The requests made with an address and token of their own: usage for
    // the sidebar, file bytes down and up, the prompt preparation.
    void addressRequests_data()
    {
        QTest::addColumn<AddressCall>("call");
        // The reply belongs to the row because these clients read different things: JSON in some
        // rows, plain bytes in the download.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QueryItems>("query");
        QTest::addColumn<QByteArray>("body");

        // The lambdas here take their arguments by value, so the coroutine owns the runtime,
        // address and token while it waits for the answer.
        QTest::newRow("usage")
            << AddressCall([](std::shared_ptr<const AgentRuntime> runtime, QUrl origin,
                              QString token) -> QCoro::Task<void> {
                   co_await UsageClient::tokensAt(std::move(runtime), std::move(origin), std::move(token));
               })
            << Reply::json(200, QByteArray(R"({"used":1})")) << "GET" << QByteArray("/v1/usage/tokens")
            << QueryItems{} << QByteArray();
        // AddressCall has no result, so the bytes are checked inside the call, and a mismatch is
        // thrown to fail the task. The runtime is passed by reference here; the shared pointer in
        // the coroutine's frame keeps it alive until the download ends.
        QTest::newRow("download")
            << AddressCall([](std::shared_ptr<const AgentRuntime> runtime, QUrl origin,
                              QString token) -> QCoro::Task<void> {
                   const QByteArray bytes = co_await WorkspaceFileClient::download(
                       *runtime, std::move(origin), std::move(token), QStringLiteral("a 1"), QStringLiteral("x/y&z.txt"));
                   if (bytes != "bytes")
                       throw std::runtime_error("not the file's bytes");
               })
            << Reply::text(200, "bytes", "application/octet-stream") << "GET"
            << QByteArray("/v1/agents/a%201/files/download")
            << QueryItems{{QStringLiteral("path"), QStringLiteral("x/y&z.txt")}} << QByteArray();
        // The file goes out as the raw body, not wrapped in a form or JSON, and its first byte is
        // outside ASCII, so a conversion to text on the way would change it. Folder and name
        // travel in the query, the # in the name escaped. The reply names a slightly different
        // file; this row doesn't look at it.
        QTest::newRow("upload")
            << AddressCall([](std::shared_ptr<const AgentRuntime> runtime, QUrl origin,
                              QString token) -> QCoro::Task<void> {
                   co_await WorkspaceFileClient::upload(std::move(runtime), std::move(origin), std::move(token),
                                                        QStringLiteral("a1"), QStringLiteral("Bild #1.png"),
                                                        QByteArray("\x89PNG", 4));
               })
            << Reply::json(201, QByteArray("{\"path\":\"uploads/Bild 1.png\"}")) << "PUT"
            << QByteArray("/v1/agents/a1/files/upload")
            << QueryItems{{QStringLiteral("folder"), QStringLiteral("uploads")},
                          {QStringLiteral("name"), QStringLiteral("Bild #1.png")}}
            << QByteArray("\x89PNG", 4);
        // The length limit is sent as a number, and the agent comes last; as the body is compared
        // as bytes, both matter.
        QTest::newRow("prompt for an agent")
            << AddressCall([](std::shared_ptr<const AgentRuntime> runtime, QUrl origin,
                              QString token) -> QCoro::Task<void> {
                   co_await PromptClient::prepare(std::move(runtime), std::move(origin), std::move(token),
                                                  QStringLiteral("kürzer, bitte"), QStringLiteral("task"), 500,
                                                  QStringLiteral("a1"));
               })
            << Reply::json(200, QByteArray(R"({"text":"kurz"})")) << "POST" << QByteArray("/v1/prompts/prepare")
            << QueryItems{} << QByteArray(R"({"text":"kürzer, bitte","purpose":"task","maxLength":500,"agentId":"a1"})");
        // Without an agent the field is missing from the body; it is not sent as null.
        QTest::newRow("prompt of no agent")
            << AddressCall([](std::shared_ptr<const AgentRuntime> runtime, QUrl origin,
                              QString token) -> QCoro::Task<void> {
                   co_await PromptClient::prepare(std::move(runtime), std::move(origin), std::move(token),
                                                  QStringLiteral("hi"), QStringLiteral("agent"), 80, std::nullopt);
               })
            << Reply::json(200, QByteArray(R"({"text":"Hallo"})")) << "POST" << QByteArray("/v1/prompts/prepare")
            << QueryItems{} << QByteArray(R"({"text":"hi","purpose":"agent","maxLength":80})");
    }
    // Needs no stored account and no built controller: the address and token come in as arguments.
    void addressRequests()
    {
        QFETCH(AddressCall, call);
        QFETCH(Reply, reply);
        QFETCH(QString, method);
        QFETCH(QByteArray, rawPath);
        QFETCH(QueryItems, query);
        QFETCH(QByteArray, body);
        ControllerFixture f;
        f.service.on(method, ".*", reply);

        // A failure inside the call, such as the download's mismatch, comes out of its task here.
        await(call(f.runtime, f.service.url(), QStringLiteral("tok-9")));

        const std::optional<FakeAgentService::Request> request = onlyClientRequest(f.service, method, rawPath);
        QVERIFY2(request, rawPath.constData());
        // The token handed in, and not the tok-1 that the reader's requests carry.
        QCOMPARE(request->header("authorization"), QByteArray("Bearer tok-9"));
        QVERIFY(clientQueryIs(*request, query));
        // Empty for the two GET rows, where no body may be sent.
        QCOMPARE(request->body, body);
    }
};

HALVO_TEST(ServiceClientsTest)
#include "ServiceClientsTest.moc"
