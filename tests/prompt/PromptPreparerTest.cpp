/*
 * Checks the callable that makePromptPreparer builds: the request it sends, how it judges the
 * answer, and what happens when no usable connection exists. Each case starts its own fake
 * service, passes the preparer a lambda that returns a workspace, and makes one call through
 * run(). That helper folds the returned text or the thrown AgentRuntimeException into an Outcome,
 * so success and failure are compared in the same way. The request itself is read back from what
 * the fake service recorded.
 */
#include "data/runtime/AgentRuntimeException.h"
#include "design/PromptPreparer.h"
#include "l10n/Language.h"
#include "support/AwaitTask.h"
#include "support/EnglishTest.h"
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include "PromptTestSupport.h"

#include <QCoroTask>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// The preparer's outcome: the text it returned, or the failure's message
// ("" for a failure without one).
struct Outcome {
    // After run() exactly one of the two fields is set.
    std::optional<QString> text;
    std::optional<QString> failure;
};

// Waits for the task to end, so a test can compare the result on the next line. Only
// AgentRuntimeException becomes an Outcome; another exception type passes through to the caller.
Outcome run(const PromptPreparer &preparer, QString text, int maxLength, std::optional<QString> agentId = {})
{
    try {
        return {awaitTask(preparer(std::move(text), QStringLiteral("message"), maxLength, std::move(agentId))),
                std::nullopt};
    } catch (const AgentRuntimeException &error) {
        // An absent message becomes "", which keeps "failed without a message" apart from nullopt,
        // "did not fail".
        return {std::nullopt, error.message().value_or(QString())};
    }
}

// Built without an address, so one client can serve cases that each start their own fake service.
const auto promptClient = std::make_shared<const AgentRuntime>();

} // namespace

class PromptPreparerTest : public EnglishTest {
    Q_OBJECT
private slots:
    void sendsTheDraftAsItIs_data()
    {
        QTest::addColumn<std::optional<QString>>("agentId");
        QTest::addColumn<QByteArray>("body");
        // The body is compared byte for byte, so the key order and the spaces around the draft are
        // part of the expectation.
        QTest::newRow("with agent") << std::optional<QString>(QStringLiteral("agent-7"))
                                    << QByteArray(R"({"text":"  write a mail ","purpose":"message","maxLength":1500,"agentId":"agent-7"})");
        // A missing id must not turn into "agentId":null.
        QTest::newRow("without agent: no key at all")
            << std::optional<QString>() << QByteArray(R"({"text":"  write a mail ","purpose":"message","maxLength":1500})");
    }
    void sendsTheDraftAsItIs()
    {
        QFETCH(std::optional<QString>, agentId);
        QFETCH(QByteArray, body);
        FakeAgentService service;
        service.on(QStringLiteral("POST"), QStringLiteral("/v1/prompts/prepare"),
                   suggestionReply(QStringLiteral("  Write a short mail. \n")));
        // A stored address with a path still reaches the service's root.
        const Workspace workspace = signedInWorkspace(service.origin() + QStringLiteral("/some/path"),
                                                      QStringLiteral("secret-token"));
        // The lambda holds its own copy of the workspace, so the preparer does not refer to the
        // test's local.
        const Outcome outcome = run(makePromptPreparer([workspace] { return workspace; }, promptClient),
                                    QStringLiteral("  write a mail "), 1500, agentId);

        // The answer comes back untrimmed, with its outer spaces and the newline.
        QCOMPARE(outcome.text, std::optional<QString>(QStringLiteral("  Write a short mail. \n")));
        const auto requests = service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/prompts/prepare"));
        // A failing QCOMPARE returns from the slot, so requests[0] is reached only when that
        // element exists.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].body, body);
        QCOMPARE(requests[0].header("authorization"), QByteArray("Bearer secret-token"));
        // This slot sets no locale and relies on the one that is in place when it starts.
        QCOMPARE(requests[0].header("accept-language"), QByteArray("en"));
    }

    void judgesTheAnswer_data()
    {
        QTest::addColumn<FakeAgentService::Reply>("reply");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("failure");

        // The one message for a 200 answer whose text cannot be used, whatever the reason.
        const auto unusable = std::optional<QString>(QStringLiteral("The suggestion could not be applied. Please try again."));
        const auto none = std::optional<QString>();
        const QString ten = QStringLiteral("0123456789");
        // The limit is inclusive: 10 units pass with a maxLength of 10.
        QTest::newRow("exactly the limit") << suggestionReply(ten) << 10 << std::optional(ten) << none;
        // 11 units against 10: a longer text is refused as a whole, not cut to fit.
        QTest::newRow("one over the limit") << suggestionReply(ten + QLatin1Char('!')) << 10 << none << unusable;
        // The limit counts what the field counts: UTF-16 units, spaces included.
        QTest::newRow("surrogate pair counts twice, fits")
            << suggestionReply(QStringLiteral("ab\U0001F600")) << 4 << std::optional(QStringLiteral("ab\U0001F600")) << none;
        // Two letters and one surrogate pair make 2 + 2 = 4 units, one more than 3. Counting code
        // points would give 3 and let it pass.
        QTest::newRow("surrogate pair counts twice, too long")
            << suggestionReply(QStringLiteral("ab\U0001F600")) << 3 << none << unusable;
        // One space and ten digits make 11 units. Trimming before counting would give 10 and
        // accept the text.
        QTest::newRow("spaces around count") << suggestionReply(QStringLiteral(" 0123456789")) << 10 << none << unusable;
        // Three characters are well below the limit, so it is the blankness that refuses this one.
        QTest::newRow("blank text") << suggestionReply(QStringLiteral(" \n ")) << 10 << none << unusable;
        QTest::newRow("no text") << FakeAgentService::Reply::json(200, QJsonObject{{"draft", "x"}}) << 10 << none << unusable;
        // A number is not converted to "42"; it counts as no text.
        QTest::newRow("text not a string") << FakeAgentService::Reply::json(200, QByteArray(R"({"text":42})")) << 10
                                           << none << unusable;
        // The reply carries two texts, and the English "error" is the one that has to reach the
        // caller.
        QTest::newRow("service text passes through")
            << FakeAgentService::Reply::json(
                   503, QByteArray(R"({"error":"The AI model is not reachable right now. Please try again.",)"
                                   R"("errorSource":"Das KI-Modell ist gerade nicht erreichbar. Bitte erneut versuchen."})"))
            << 10 << none << std::optional<QString>(QStringLiteral("The AI model is not reachable right now. Please try again."));
        // The raw error text must not surface. The exception carries no message, which run()
        // reports as "".
        QTest::newRow("service failure without a known text carries none")
            << FakeAgentService::Reply::json(500, QByteArray(R"({"error":"stack trace at line 12"})")) << 10 << none
            << std::optional<QString>(QString());
    }
    // Each row sets either text or failure and leaves the other empty, so the two comparisons
    // together also rule out the wrong kind of ending.
    void judgesTheAnswer()
    {
        QFETCH(FakeAgentService::Reply, reply);
        QFETCH(int, maxLength);
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, failure);
        FakeAgentService service;
        service.on(QStringLiteral("POST"), QStringLiteral("/v1/prompts/prepare"), reply);
        const Workspace workspace = signedInWorkspace(service.origin(), QStringLiteral("token"));
        const Outcome outcome =
            run(makePromptPreparer([workspace] { return workspace; }, promptClient), QStringLiteral("draft"), maxLength);
        QCOMPARE(outcome.text, text);
        QCOMPARE(outcome.failure, failure);
    }

    // Each row takes away one part of the connection and keeps the rest, so every condition is
    // tested alone.
    void withoutConnectionNothingIsSent_data()
    {
        QTest::addColumn<bool>("workspaceLoaded");
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString en = QStringLiteral("Connect to your Halvo server to refine the prompt.");
        const QString de = QStringLiteral("Verbinde dich mit deinem Halvo-Server, um den Prompt aufzubereiten.");
        const auto token = std::optional<QString>(QStringLiteral("token"));
        QTest::newRow("no token") << true << true << std::optional<QString>() << "en" << en;
        // The optional is set but holds an empty string, which has to count like no token.
        QTest::newRow("empty token") << true << true << std::optional<QString>(QString()) << "de" << de;
        QTest::newRow("no address") << true << false << token << "en" << en;
        // Address and token are both there; it is the getter that returns nothing.
        QTest::newRow("workspace not loaded") << false << true << token << "de" << de;
    }
    void withoutConnectionNothingIsSent()
    {
        QFETCH(bool, workspaceLoaded);
        QFETCH(bool, withAddress);
        QFETCH(std::optional<QString>, token);
        QFETCH(QString, language);
        QFETCH(QString, message);
        // Set before the call, because the message is expected in the row's language.
        applyAppLocale(QLocale(language));
        FakeAgentService service;
        // The route would answer with a usable text, so a request sent by mistake would show up as
        // a success and in the request list.
        service.on(QStringLiteral("POST"), QStringLiteral("/v1/prompts/prepare"), suggestionReply(QStringLiteral("x")));
        const Workspace workspace =
            signedInWorkspace(withAddress ? std::optional(service.origin()) : std::nullopt, token);
        // The return type is spelled out because the preparer's getter may also yield no workspace
        // at all.
        const Outcome outcome = run(makePromptPreparer([=]() -> std::optional<Workspace> {
                                        return workspaceLoaded ? std::optional(workspace) : std::nullopt;
                                    }, promptClient),
                                    QStringLiteral("draft"), 100);
        QCOMPARE(outcome.failure, std::optional(message));
        QVERIFY(service.requests().isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
HALVO_TEST(PromptPreparerTest)
#include "PromptPreparerTest.moc"
