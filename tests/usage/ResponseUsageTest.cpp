// The reply usage: the page at "/usage/<run id>" against the fake service
// (figures in both languages, missing figures, failures and "Try again",
// a sign-out while it loads, the encoded run id, the way to the tool calls)
// and the summary link under a reply.
#include "application/WorkspaceController.h"
#include "application/AccountOperations.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "features/usage/ResponseUsageScreen.h"
#include "design/UsageViews.h"
#include "l10n/Language.h"
#include "support/IconColor.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// This is the run that openUsage() opens by default. A case that opens another run has to script
// its own path on the fake service.
const QString usagePath = QStringLiteral("/v1/runs/r1/usage");

// A figure passed as nullopt is left out of the JSON altogether, not sent as null or 0, so the
// page meets a truly missing key.
QJsonObject usageAnswer(std::optional<qint64> input, std::optional<qint64> output, bool settled = true,
                        const QString &agentId = QStringLiteral("a1"))
{
    // The count has four digits so that grouping shows in the link: "1,234" in English, "1.234" in
    // German.
    QJsonObject answer{{"runId", "r1"}, {"agentId", agentId}, {"toolCalls", 1234}, {"settled", settled}};
    if (input)
        answer.insert(QStringLiteral("inputTokens"), *input);
    if (output)
        answer.insert(QStringLiteral("outputTokens"), *output);
    return answer;
}

// The colour of a button's icon, as drawn.
QColor iconColor(const QAbstractButton *button)
{
    return strongestIconColor(button->icon(), button->iconSize());
}

} // namespace

// Each case scripts the service before it opens the page, because the page sends its request by
// itself as soon as it is open.
class ResponseUsageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> s;

    // The run id is percent-encoded so that it stays one segment of the route: "run/7 b" is opened
    // as "/usage/run%2F7%20b". Left raw, its slash would split it in two.
    void openUsage(const QString &runId = QStringLiteral("r1"), Workspace::Data data = {}, int width = 600)
    {
        s->open(QStringLiteral("/usage/") + QString::fromLatin1(QUrl::toPercentEncoding(runId)),
                s->account(std::move(data)), width);
    }
    // Gives an empty string while the block does not exist, so QTRY_COMPARE can poll it during a
    // load. A figure the service left out reads "—" instead, which keeps the two apart.
    QString value(const QString &name) const
    {
        auto *block = s->find<UsageValue>(name);
        return block ? block->value() : QString();
    }

private slots:
    // Qt Test calls this before every data row too, so no row sees the requests or replies of
    // another.
    void init() { s = std::make_unique<ScreenFixture>("en"); }
    void cleanup()
    {
        // The theme is set for the whole application and outlives the fixture. Resetting it here
        // also covers a case that stops halfway while the dark theme is on.
        s.reset();
        applyTheme(halvoTheme(Brightness::light));
    }

    void showsTheFigures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<QString>("note");
        QTest::newRow("English") << "en" << usageAnswer(1200, 345)
                                 << QStringList{"1,200", "345", "1,545"}
                                 << "Input and output tokens count towards your monthly plan usage.";
        QTest::newRow("German") << "de" << usageAnswer(1200, 345)
                                << QStringList{"1.200", "345", "1.545"}
                                << "Eingabe- und Ausgabe-Tokens zählen zu deinem monatlichen Paketverbrauch.";
        // Without the output there is no total either: a dash stands there, not the 1,200 that is
        // known. In the rows above, 1200 + 345 gives 1545.
        QTest::newRow("output missing, unsettled")
            << "en" << usageAnswer(1200, {}, false) << QStringList{"1,200", "—", "—"}
            << "The token usage for this run is not complete yet. Refresh the view later.";
    }
    void showsTheFigures()
    {
        QFETCH(QString, language);
        QFETCH(QJsonObject, answer);
        QFETCH(QStringList, figures);
        QFETCH(QString, note);
        // The fixture starts in English, so the row's language has to be set before the page is
        // built with its texts and number formats.
        applyAppLocale(QLocale(language));
        s->service.on("GET", usagePath, FakeAgentService::Reply::json(200, answer));
        openUsage();
        QTRY_VERIFY(s->find(QStringLiteral("usage-details")));
        QCOMPARE((QStringList{value("usage-input"), value("usage-output"), value("usage-total")}), figures);
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("usage-settled-note"))->text(), note);
        QCOMPARE(s->find<QAbstractButton>(QStringLiteral("usage-tool-calls"))->text(),
                 language == QLatin1String("en") ? QStringLiteral("See 1,234 tool calls")
                                                 : QStringLiteral("1.234 Tool-Aufrufe ansehen"));
        // One request proves that opening the page loads once, and its header that the load
        // carries the token of the signed-in account.
        const QList<FakeAgentService::Request> requests = s->service.requestsTo("GET", usagePath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().header("authorization"), QByteArray("Bearer tok-1"));
        s->shot(QStringLiteral("usage-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    }

    void failureOffersTryAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("service error") << 500 << QByteArray(R"({"error": "Database down"})");
        // The status is fine but the run id is a number instead of a string. This has to end in
        // the same failure view as the 500.
        QTest::newRow("unreadable answer") << 200 << QByteArray(R"({"runId": 5})");
    }
    void failureOffersTryAgain()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        s->service.on("GET", usagePath, FakeAgentService::Reply::json(200, usageAnswer(10, 20)));
        // The last argument limits this reply to one request, and it is used before the lasting
        // one above. The first load therefore fails, and "Try again" gets 10 + 20 = 30.
        s->service.on("GET", usagePath, FakeAgentService::Reply::json(status, body), 1);
        openUsage();
        QTRY_VERIFY(s->find(QStringLiteral("usage-failure")));
        QVERIFY(!s->find(QStringLiteral("usage-details")));
        s->shot(QStringLiteral("usage-failure"));
        QVERIFY(s->click(QStringLiteral("usage-retry")));
        QTRY_COMPARE(value(QStringLiteral("usage-total")), QStringLiteral("30"));
        QCOMPARE(s->service.requestsTo("GET", usagePath).size(), 2);
    }

    void runIdIsOneEncodedSegment()
    {
        const QString encoded = QStringLiteral("/v1/runs/run%2F7%20b/usage");
        // The pattern also answers a wrongly encoded path, so a mistake shows up in the path
        // comparison below and not as a page that never loads.
        s->service.on("GET", QStringLiteral("/v1/runs/.*"), FakeAgentService::Reply::json(200, usageAnswer(1, 2)));
        openUsage(QStringLiteral("run/7 b"));
        QTRY_VERIFY(s->find(QStringLiteral("usage-details")));
        // The raw path is compared because in a decoded one "%2F" and a real slash would look the
        // same.
        QCOMPARE(s->service.requestsTo("GET", QStringLiteral("/v1/runs/.*")).first().rawPath, encoded.toLatin1());
    }

    // The link needs an agent that is in the workspace and is not a chat agent: "a1" is both, "c9"
    // is a chat agent, and "gone" is not in the workspace data at all.
    void toolCallsOnlyForNonChatAgents_data()
    {
        QTest::addColumn<QString>("agentId");
        QTest::addColumn<bool>("shown");
        QTest::newRow("assistant") << "a1" << true;
        QTest::newRow("chat agent") << "c9" << false;
        QTest::newRow("unknown agent") << "gone" << false;
    }
    void toolCallsOnlyForNonChatAgents()
    {
        QFETCH(QString, agentId);
        QFETCH(bool, shown);
        s->service.on("GET", usagePath, FakeAgentService::Reply::json(200, usageAnswer(1, 2, true, agentId)));
        Agent::Data chat = makeAgent(QStringLiteral("c9")).data();
        chat.agentType = AgentType::chat;
        Workspace::Data data;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1")), Agent(chat)};
        openUsage(QStringLiteral("r1"), data);
        // The details have to be there first. Otherwise the link could be missing merely because
        // the page is still loading.
        QTRY_VERIFY(s->find(QStringLiteral("usage-details")));
        QCOMPARE(s->find(QStringLiteral("usage-tool-calls")) != nullptr, shown);
        if (shown) {
            QVERIFY(s->click(QStringLiteral("usage-tool-calls")));
            QTRY_COMPARE(s->location(), QStringLiteral("/workspaces/a1?tab=executions&runId=r1"));
        }
    }

    // The icon in front of the tool calls is redrawn in the new theme's colour.
    void toolCallsIconFollowsTheTheme()
    {
        s->service.on("GET", usagePath, FakeAgentService::Reply::json(200, usageAnswer(1, 2)));
        Workspace::Data data;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
        openUsage(QStringLiteral("r1"), data);
        QTRY_VERIFY(s->find(QStringLiteral("usage-tool-calls")));
        // The same button is read before and after the change of theme, so its icon has to be
        // renewed in place.
        auto *button = s->find<QAbstractButton>(QStringLiteral("usage-tool-calls"));
        QCOMPARE(iconColor(button), halvoTheme(Brightness::light).colors.primary);
        applyTheme(halvoTheme(Brightness::dark));
        // There is no waiting here: the new icon must be set by the time applyTheme() returns.
        QCOMPARE(iconColor(button), halvoTheme(Brightness::dark).colors.primary);
        applyTheme(halvoTheme(Brightness::light));
    }

    // Holds the answer back behind a gate, signs out, and only then opens the gate. The load that
    // was under way must end in an AgentRuntimeException and not hand over a usage.
    void answerForAnotherSignInIsDropped()
    {
        auto open = std::make_shared<bool>(false);
        FakeAgentService::Reply gated;
        auto sent = std::make_shared<bool>(false);
        gated.source = [open, sent]() -> std::optional<FakeAgentService::Chunk> {
            if (*sent)
                return std::nullopt;
            // An empty chunk keeps the request waiting while the gate is closed; nullopt is what
            // ends the reply.
            if (!*open)
                return FakeAgentService::Chunk{{}, 1};
            *sent = true;
            return FakeAgentService::Chunk{QByteArray(R"({"runId": "r1", "agentId": "a1"})"), 0};
        };
        gated.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        s->service.on("GET", usagePath, gated);
        openUsage();
        ResponseUsageScreen page(QStringLiteral("r1"), s->router().context());
        page.show();
        // The inner optional has three states: empty while the load runs, false when it delivered
        // a usage, true when it threw an AgentRuntimeException.
        auto failed = std::make_shared<std::optional<bool>>();
        // Task and result are parameters, not captures, because a coroutine keeps its parameters
        // in its own frame. Captures would belong to the temporary lambda, which is gone once this
        // statement ends, while the load is still waiting.
        [](QCoro::Task<ResponseUsage> task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            try {
                co_await std::move(task);
                *out = false;
            } catch (const AgentRuntimeException &) {
                *out = true;
            }
        }(page.load(), failed);
        // One request comes from the opened page and two from the page built here: its own load
        // and the explicit load(). Waiting for all three makes sure the sign-out falls into a
        // running load.
        QTRY_COMPARE(s->service.requestsTo("GET", usagePath).size(), 3);
        s->service.on("POST", QStringLiteral("/v1/auth/revoke"), FakeAgentService::Reply::json(200, QJsonObject{}));
        // Runs to its end before the gate opens, so the answer can only arrive after the sign-out.
        await(AccountOperations::of(*s->controller).signOut());
        *open = true;
        QTRY_VERIFY(failed->has_value());
        QVERIFY(**failed);
    }

    // An empty label stands for no link at all, which is the case without a usage and for a chat
    // agent.
    void summaryUnderAReply_data()
    {
        QTest::addColumn<bool>("hasUsage");
        QTest::addColumn<bool>("showToolCalls");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::newRow("English") << true << true << "en" << "0 tool calls";
        QTest::newRow("German") << true << true << "de" << "0 Tool-Aufrufe";
        QTest::newRow("chat agent") << true << false << "en" << "";
        QTest::newRow("no usage") << false << true << "en" << "";
    }
    void summaryUnderAReply()
    {
        QFETCH(bool, hasUsage);
        QFETCH(bool, showToolCalls);
        QFETCH(QString, language);
        QFETCH(QString, label);
        applyAppLocale(QLocale(language));
        std::optional<ResponseUsage> usage;
        if (hasUsage) {
            // Only the ids are filled in, so the count stays at its default and the label says "0
            // tool calls".
            usage.emplace();
            usage->runId = QStringLiteral("run 1");
            usage->agentId = QStringLiteral("a1");
        }
        ResponseUsageSummary summary(usage, showToolCalls);
        QCOMPARE(summary.link() ? summary.link()->text() : QString(), label);
        if (summary.link()) {
            QCOMPARE(summary.link()->accessibleName(), language == QLatin1String("en")
                                                           ? QStringLiteral("Open executions of this answer")
                                                           : QStringLiteral("Ausführungen dieser Antwort öffnen"));
            // The size hint is checked, not the height, because the widget is never shown or laid
            // out.
            QVERIFY(summary.link()->sizeHint().height() >= 48);
        }
        // An unencoded "&" in the run id would start a new query parameter and cut the id short
        // after "run 1".
        QCOMPARE(executionsLocation(QStringLiteral("a1"), QStringLiteral("run 1&x")),
                 QStringLiteral("/workspaces/a1?tab=executions&runId=run%201%26x"));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
HALVO_TEST(ResponseUsageTest)
#include "ResponseUsageTest.moc"
