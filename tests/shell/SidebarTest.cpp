/*
 * Tests the desktop sidebar on its own, without shell or router, against a fake service that
 * answers the request for token usage. A SidebarFixture scripts the answer, fills in two entries
 * and shows the sidebar; handing it a workspace with address and token then starts the loading.
 * The tests read the result from child widgets found by object name, and count the requests the
 * service received. Answers come asynchronously, so a test waits for the card, its text or the
 * request count before it checks further.
 */
#include "data/runtime/AgentRuntime.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "desktop/DesktopSidebar.h"
#include "desktop/NavTile.h"
#include "l10n/Language.h"
#include "support/ControllerFixture.h"
#include "support/EnglishTest.h"
#include "support/FakeAgentService.h"
#include "support/IconColor.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QToolButton>

using namespace halvo;
using namespace halvo::test;

namespace {

// The colour of the most opaque pixel of the sidebar toggle's icon.
QColor toggleIconColor(const DesktopSidebar &sidebar)
{
    auto *toggle = sidebar.findChild<QToolButton *>(QStringLiteral("sidebar-toggle"));
    // An invalid colour equals none of the theme's, so a missing toggle makes the comparison fail
    // instead of crashing the test.
    if (!toggle)
        return {};
    return strongestIconColor(toggle->icon(), QSize(20, 20));
}

using Reply = FakeAgentService::Reply;

// A sidebar talking to the fake service, with one answer for the usage.
struct SidebarFixture {
    // The answer is registered before any workspace is set, because setting one may send the
    // request. The first entry carries a badge of 2 and the second 0, which the badge test relies
    // on.
    explicit SidebarFixture(const QByteArray &usage, int status = 200)
    {
        service.on("GET", "/v1/usage/tokens", Reply::json(status, usage));
        sidebar.setItems({{QStringLiteral("chat_bubble_outline"), QStringLiteral("Chat"), 2, QStringLiteral("chats")},
                          {QStringLiteral("person_outline"), QStringLiteral("Account"), 0, QStringLiteral("profile")}});
        // The usage loads once the sidebar is on screen.
        sidebar.show();
    }
    // Points the sidebar at the fake service. A different token stands for another account,
    // although address and e-mail stay the same.
    Workspace workspace(const QString &token = QStringLiteral("tok-1")) const
    {
        Workspace::Data data;
        data.agentServiceUrl = service.origin();
        data.apiToken = token;
        data.accountEmail = QStringLiteral("ada@example.com");
        return Workspace(data);
    }
    int requests() const { return int(service.requestsTo("GET", "/v1/usage/tokens").size()); }
    QWidget *usage() const { return sidebar.findChild<QWidget *>(QStringLiteral("sidebar-usage")); }
    QString usageLine() const
    {
        auto *line = sidebar.findChild<ThemedLabel *>(QStringLiteral("sidebar-usage-text"));
        return line ? line->text() : QString();
    }

    // Declared before the sidebar so that it is destroyed after it: members go in reverse order,
    // and a sidebar with a request still open must not outlive its service.
    FakeAgentService service;
    DesktopSidebar sidebar{std::make_shared<const AgentRuntime>()};
};

} // namespace

class SidebarTest : public EnglishTest {
    Q_OBJECT

private slots:
    // What the usage card and the collapsed bar's tooltip say for an answer.
    void usageReading_data()
    {
        // The percentage is clamped and rounded for display: 137.4 becomes 100, and 12.5 becomes
        // 13, where rounding halves to even would give 12. The expected pace is clamped too, 140
        // to 100, and appears only in the tooltip. Without a limit the percentage of 55 is
        // ignored.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tooltip"); // empty: no usage in the collapsed form
        QTest::newRow("over the limit is clamped")
            << QByteArray(R"({"limit":1000000,"percentage":137.4})") << "100 % used" << "100 % used";
        QTest::newRow("halves round up") << QByteArray(R"({"limit":1000000,"percentage":12.5})") << "13 % used"
                                         << "13 % used";
        QTest::newRow("with the even pace")
            << QByteArray(R"({"limit":1000000,"percentage":12.5,"expectedPercentage":40})") << "13 % used"
            << "13 % used, normal until today 40 %";
        QTest::newRow("pace beyond the period is clamped")
            << QByteArray(R"({"limit":1000000,"percentage":3,"expectedPercentage":140})") << "3 % used"
            << "3 % used, normal until today 100 %";
        QTest::newRow("no percentage") << QByteArray(R"({"limit":1000000})") << "0 % used" << "0 % used";
        QTest::newRow("no limit") << QByteArray(R"({"percentage":55})") << "No fixed limit" << "";
    }
    void usageReading()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, line);
        QFETCH(QString, tooltip);
        SidebarFixture f(answer);
        f.sidebar.setWorkspace(f.workspace());
        QTRY_VERIFY(f.usage());
        QCOMPARE(f.usageLine(), line);

        f.sidebar.setCollapsed(true);
        // An empty tooltip in the row means that the collapsed bar has no usage widget at all, not
        // one without a tooltip.
        if (tooltip.isEmpty()) {
            QVERIFY(!f.usage());
        } else {
            QVERIFY(f.usage());
            QCOMPARE(f.usage()->toolTip(), tooltip);
        }
    }

    // One request per service address and token; a failure shows nothing.
    void usageLoadedOncePerAccount()
    {
        SidebarFixture f(QByteArray(R"({"limit":100,"percentage":10})"));
        f.sidebar.setWorkspace(f.workspace());
        // Set again while the first answer may still be on its way, and once more below after it
        // has arrived: neither may send another request.
        f.sidebar.setWorkspace(f.workspace());
        QTRY_VERIFY(f.usage());
        f.sidebar.setWorkspace(f.workspace());
        QCoreApplication::processEvents();
        QCOMPARE(f.requests(), 1);

        // The new answer says 60 instead of 10, so the text shows which account's usage is on
        // display.
        f.service.on("GET", "/v1/usage/tokens", Reply::json(200, QByteArray(R"({"limit":100,"percentage":60})")));
        f.sidebar.setWorkspace(f.workspace(QStringLiteral("tok-2")));
        QTRY_COMPARE(f.usageLine(), QStringLiteral("60 % used"));
        QCOMPARE(f.requests(), 2);
        QCOMPARE(f.service.requestsTo("GET", "/v1/usage/tokens").last().header("authorization"),
                 QByteArray("Bearer tok-2"));
    }

    // The answer for the account before, arriving after the next account's,
    // changes nothing.
    void aLateAnswerForTheAccountBeforeIsDropped()
    {
        SidebarFixture f(QByteArray("{}"));
        auto open = std::make_shared<bool>(false);
        // The answer is held back until the flag behind the shared pointer turns true, so the test
        // decides when it arrives.
        f.service.on("GET", "/v1/usage/tokens", Reply::heldJson(200, R"({"limit":100,"percentage":10})", open));
        f.sidebar.setWorkspace(f.workspace());
        // The first request must have reached the service before the answer is replaced, or it
        // would be given the 60 meant for the second.
        QTRY_COMPARE(f.requests(), 1);
        f.service.on("GET", "/v1/usage/tokens", Reply::json(200, QByteArray(R"({"limit":100,"percentage":60})")));
        f.sidebar.setWorkspace(f.workspace(QStringLiteral("tok-2")));
        QTRY_COMPARE(f.usageLine(), QStringLiteral("60 % used"));
        *open = true;
        // Waits for both answers to be delivered. Without this the last comparison could pass
        // simply because the late answer had not come yet.
        QVERIFY(delivered(f.service, "GET", "/v1/usage/tokens", 2));
        QCOMPARE(f.usageLine(), QStringLiteral("60 % used"));
    }

    void failedOrImpossibleLoadShowsNoCard_data()
    {
        // With an empty token the sidebar must not ask at all, hence 0 requests; the service error
        // is asked for once and not repeated.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("requests");
        QTest::newRow("service error") << 500 << "tok-1" << 1;
        QTest::newRow("empty token") << 200 << "" << 0;
    }
    void failedOrImpossibleLoadShowsNoCard()
    {
        QFETCH(int, status);
        QFETCH(QString, token);
        QFETCH(int, requests);
        SidebarFixture f(QByteArray(R"({"limit":100,"percentage":10})"), status);
        f.sidebar.setWorkspace(f.workspace(token));
        QTRY_COMPARE(f.requests(), requests);
        QCoreApplication::processEvents();
        QVERIFY(!f.usage());
        QVERIFY(!f.sidebar.usedPercent());
    }

    void badgesAndTooltips()
    {
        SidebarFixture f(QByteArray("{}"));
        // The list is taken once and used again after the collapse, so the same tile objects have
        // to serve both forms.
        const QList<NavTile *> tiles = f.sidebar.tiles();
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles[0]->badge(), 2);
        QCOMPARE(tiles[1]->badge(), 0);
        QVERIFY(tiles[0]->toolTip().isEmpty());
        f.sidebar.setCollapsed(true);
        QCOMPARE(tiles[0]->toolTip(), QStringLiteral("Chat"));
        QVERIFY(!tiles[0]->labelShown());
        // A badge survives the change of form.
        QCOMPARE(tiles[0]->badge(), 2);
    }

    void headerFollowsTheTheme()
    {
        // The theme applies beyond this sidebar, so the test sets the one it starts from and
        // returns to light at its end.
        applyTheme(halvoTheme(Brightness::light));
        SidebarFixture f(QByteArray("{}"));
        const QColor light = toggleIconColor(f.sidebar);
        QCOMPARE(light, halvoTheme(Brightness::light).colors.onSurfaceVariant);

        // The shell hands the state over again after every workspace change,
        // the change of appearance among them.
        applyTheme(halvoTheme(Brightness::dark));
        // The sidebar is already open, so this call changes nothing in its form. It must still
        // colour the icon anew, and returning early for an unchanged value would leave the light
        // theme's colour in place.
        f.sidebar.setCollapsed(false);
        QCOMPARE(toggleIconColor(f.sidebar), halvoTheme(Brightness::dark).colors.onSurfaceVariant);
        applyTheme(halvoTheme(Brightness::light));
    }
};

HALVO_TEST(SidebarTest)
#include "SidebarTest.moc"
