// The overview page: the filter strip from six agents on, and the cards'
// tasks and next runs.
#include "application/WorkspaceController.h"
#include "application/AgentOperations.h"
#include "design/DesignTestSupport.h"
#include "design/ThemedLabel.h"
#include "desktop/OverviewScreen.h"
#include "l10n/Language.h"
#include "support/ManualClock.h"
#include "support/ScreenFixture.h"
#include "support/Shots.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// Fills in only the fields these tests look at. The conversation id is derived from the agent id,
// so "a1" gets "c-a1" and distinct agents never share a conversation.
Agent agent(const QString &id, const QString &name, const QString &role, AgentStatus status,
            AgentType type = AgentType::assistant)
{
    Agent::Data data;
    data.id = id;
    data.name = name;
    data.role = role;
    data.status = status;
    data.agentType = type;
    data.conversationId = QStringLiteral("c-") + id;
    return Agent(std::move(data));
}

// Makes agents a1, a2 and so on, with the paused ones first: team(6, 2) pauses a1 and a2 and
// leaves a3 to a6 active. Only a1 has a role, which gives the search exactly one agent to find by
// it.
QList<Agent> team(int count, int paused)
{
    QList<Agent> agents;
    for (int i = 0; i < count; ++i)
        agents << agent(QStringLiteral("a%1").arg(i + 1), QStringLiteral("Agent %1").arg(i + 1),
                        i == 0 ? QStringLiteral("Mail helper") : QString(),
                        i < paused ? AgentStatus::paused : AgentStatus::active);
    return agents;
}

} // namespace

// Each test registers its schedule answers first, then opens a signed-in ScreenFixture and only
// then creates the page, so the answers are in place before the page can ask. The page is declared
// after the fixture and is therefore destroyed before it.
class OverviewTest : public QObject {
    Q_OBJECT

private slots:
    void filterStripFromSixAgents()
    {
        applyTheme(halvoTheme(Brightness::light)); // the app's style sheet draws the chips
        ScreenFixture s("en");
        // The path is a pattern, so this one empty answer serves all six agents.
        s.service.on("GET", QStringLiteral("/v1/agents/.*/schedules"),
                     Reply::json(200, QJsonObject{{"schedules", QJsonArray()}}));
        Workspace::Data data;
        data.agents = team(6, 2);
        s.open(QStringLiteral("/chats"), s.account(data), 1280);
        OverviewScreen page(appContext(s));
        page.resize(1280, 900);
        page.show();
        // Looks the chip up by object name on every call, so no pointer is kept across the filter
        // changes below.
        const auto chip = [&page](const char *id) {
            return page.findChild<QPushButton *>(QStringLiteral("overview-filter-") + QLatin1String(id));
        };
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("overview-filter"))->isVisibleTo(&page));
        QCOMPARE(chip("all")->text(), QStringLiteral("All 6"));
        QCOMPARE(chip("active")->text(), QStringLiteral("Active 4"));
        QCOMPARE(chip("paused")->text(), QStringLiteral("Paused 2"));
        QCOMPARE(page.grid()->cardCount(), 6);
        // The column count follows from the layout, which may need a few turns of the event loop,
        // so this check retries. The card count above does not depend on the layout.
        QTRY_COMPARE(page.grid()->columns(), 3);
        QTest::mouseClick(chip("paused"), Qt::LeftButton);
        QCOMPARE(page.grid()->cardCount(), 2);
        // The chosen chip is filled with the accent colour and written in white; the others stay plain.
        const QImage chosen = chip("paused")->grab().toImage();
        // Samples a point five pixels from the left edge at half height, to hit the chip's fill
        // rather than its text.
        HALVO_COMPARE_COLOR(chosen.pixelColor(5, chosen.height() / 2), themeColor(ColorRole::primary));
        // Counts the pure white pixels along the middle row. Smoothed glyph edges are blends of
        // white and the fill, so the test asks for at least one exact match and no particular
        // number.
        int white = 0;
        for (int x = 0; x < chosen.width(); ++x)
            white += chosen.pixelColor(x, chosen.height() / 2) == QColor(Qt::white) ? 1 : 0;
        QVERIFY(white > 0);
        const QImage plain = chip("all")->grab().toImage();
        HALVO_COMPARE_COLOR(plain.pixelColor(5, plain.height() / 2), themeColor(ColorRole::surfaceContainerLow));
        // The search narrows the paused filter further. Blanks around the text and letter case
        // must not matter: "  MAIL " still finds the role "Mail helper" of a1, which is one of the
        // two paused agents.
        page.findChild<QLineEdit *>(QStringLiteral("overview-search"))->setText(QStringLiteral("  MAIL "));
        QCOMPARE(page.grid()->cardCount(), 1);
        page.findChild<QLineEdit *>(QStringLiteral("overview-search"))->clear();
        // Five agents hide the strip, but the filter stays in force.
        s.service.on("DELETE", QStringLiteral("/v1/agents/a6"), Reply::json(200, QJsonObject{{"ok", true}}));
        // a6 is active, so deleting it leaves both paused agents in the team. The two cards
        // expected below show that the filter still applies, since without it there would be five.
        await(AgentOperations::of(*s.controller).deleteAgent(QStringLiteral("a6")));
        QTRY_VERIFY(!page.findChild<QWidget *>(QStringLiteral("overview-filter"))->isVisibleTo(&page));
        QCOMPARE(page.grid()->cardCount(), 2);
        // The notice for an empty team must stay hidden, because agents still exist.
        QCOMPARE(page.findChild<QWidget *>(QStringLiteral("overview-no-agents"))->isVisibleTo(&page), false);
        saveShots(&page, QStringLiteral("overview"));
    }

    // A team of any size costs a screenful of cards: the cards stand in the
    // page's column up to a height and scroll by themselves beyond it, and
    // the counts still speak of the whole team.
    void aLargeTeamMakesOnlyTheCardsInView()
    {
        ScreenFixture s("en");
        s.service.on("GET", QStringLiteral("/v1/agents/[^/]+/schedules"),
                     Reply::json(200, QJsonObject{{"schedules", QJsonArray()}}));
        Workspace::Data data;
        data.agents = team(600, 0);
        s.open(QStringLiteral("/chats"), s.account(data), 1280);
        OverviewScreen page(appContext(s));
        page.resize(1280, 900);
        page.show();
        // cardCount() speaks of the whole team, while cards() further down holds just the widgets
        // that exist at the moment.
        QCOMPARE(page.grid()->cardCount(), 600);
        QTRY_COMPARE(page.grid()->columns(), 3);
        QTRY_VERIFY(!page.grid()->cards().isEmpty());
        // A loose upper bound: at three columns it allows fewer than 20 rows of widgets, against
        // the 200 rows that 600 agents fill.
        QVERIFY(page.grid()->cards().size() < 60);
        QCOMPARE(page.grid()->cards().first()->objectName(), QStringLiteral("overview-card-a1"));
        QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("overview-filter-all"))->text(), QStringLiteral("All 600"));

        // Rows count from zero, so with three columns the last one is row 199, holding a598 to
        // a600.
        page.grid()->scrollToRow(page.grid()->rowCount() - 1);
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("overview-card-a600")));
        // Checks that cards which have left the view are given up again, not merely that new ones
        // are added. The removal may come later than the scroll, hence the retry.
        QTRY_VERIFY(!page.findChild<QWidget *>(QStringLiteral("overview-card-a1")));
    }

    void cardsShowTasksAndNextRuns()
    {
        ScreenFixture s("en");
        // The run lies one minute after the fixture's own clock, which makes the expected "today"
        // independent of the real date. Only a1 gets an answer here.
        s.service.on("GET", QStringLiteral("/v1/agents/a1/schedules"), Reply::json(200, QJsonObject{{"schedules",
            QJsonArray{QJsonObject{{"nextRunAt", s.clock.now().addSecs(60).toString(Qt::ISODate)}}}}}));
        Workspace::Data data;
        data.agents = {agent("a1", "Mia", "", AgentStatus::active),
                       agent("a2", "Chatty", "Talks", AgentStatus::paused, AgentType::chat)};
        AgentTask open;
        open.id = QStringLiteral("t1");
        open.agentId = QStringLiteral("a1");
        open.status = TaskStatus::inProgress;
        // The copy keeps the agent and changes only id and status, so a1 has two tasks of which
        // one counts as open.
        AgentTask done = open;
        done.id = QStringLiteral("t2");
        done.status = TaskStatus::done;
        data.tasks = {open, done};
        s.open(QStringLiteral("/chats"), s.account(data), 1280);
        OverviewScreen page(appContext(s));
        page.resize(700, 900);
        page.show();
        // Gives an empty text while the card does not exist, so the retrying check below can poll
        // until it appears. Once there is a card, the label must exist too.
        const auto cardText = [&page](const char *agentId, const char *key) {
            auto *card = page.findChild<QWidget *>(QStringLiteral("overview-card-") + QLatin1String(agentId));
            return card ? card->findChild<ThemedLabel *>(QLatin1String(key))->text() : QString();
        };
        // Compares only the beginning, which leaves the time of day out of the test.
        QTRY_VERIFY(cardText("a1", "overview-next-run").startsWith(QStringLiteral("Next run: today, ")));
        QCOMPARE(cardText("a1", "overview-open-tasks"), QStringLiteral("1 open task"));
        QCOMPARE(cardText("a2", "overview-open-tasks"), QStringLiteral("0 open tasks"));
        QCOMPARE(cardText("a2", "overview-next-run"), QStringLiteral("No scheduled runs"));
        // For a2, a paused chat agent, the page says there are no runs without asking the service
        // at all.
        QCOMPARE(s.service.requestsTo("GET", QStringLiteral("/v1/agents/a2/schedules")).size(), 0);
        // The tiles add up over the team: t1 is running, t2 is done, and of the two agents only a1
        // is active.
        QCOMPARE(page.findChild<ThemedLabel *>(QStringLiteral("overview-tile-running-value"))->text(), QStringLiteral("1"));
        QCOMPARE(page.findChild<ThemedLabel *>(QStringLiteral("overview-tile-done-value"))->text(), QStringLiteral("1"));
        QCOMPARE(page.findChild<ThemedLabel *>(QStringLiteral("overview-tile-active-value"))->text(), QStringLiteral("1"));
        saveShots(&page, QStringLiteral("overview-narrow"));
    }
};

HALVO_TEST(OverviewTest)
#include "OverviewTest.moc"
