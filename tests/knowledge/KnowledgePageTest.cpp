/*
 * Drives the "/knowledge" page and the agent profile's knowledge page against a scripted service
 * and checks what ends up on screen. A route is registered before the step that requests it, then
 * a workspace built in memory is opened, and QTRY checks wait for loads that finish on later turns
 * of the event loop. Agents come from named(), and chips() reads back the names shown. Later
 * changes go through AgentOperations on the scene's controller instead of the widgets, so they
 * show that an open page follows its workspace.
 */
#include "design/LazyRows.h"
#include "design/ThemedLabel.h"
#include "application/AgentOperations.h"
#include "knowledge/KnowledgeScene.h"
#include "support/TestRegistry.h"

#include <QPointer>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

Agent named(const QString &id, const QString &name, bool memoryEnabled)
{
    // The second id is derived from the first, "a1" giving "c-a1", so agents with distinct ids
    // differ in both. The fields are then set on this local copy, which is moved into the new
    // agent.
    Agent::Data data = makeAgent(id, QStringLiteral("c-") + id).data();
    data.name = name;
    data.memoryEnabled = memoryEnabled;
    return Agent(std::move(data));
}

// Gives accessible names in the order findChildren() yields them, which the exact list comparisons
// below rely on. isVisibleTo() drops hidden chips but not chips that are merely clipped by a
// scroll area.
QStringList chips(const ScreenFixture &s)
{
    QStringList names;
    for (auto *chip : s.window().findChildren<QAbstractButton *>())
        if (chip->objectName().startsWith(QLatin1String("knowledge-agent-")) && chip->isVisibleTo(&s.window()))
            names << chip->accessibleName();
    return names;
}

} // namespace

// "/knowledge": which agents use memory, and the shared knowledge below.
class KnowledgePageTest : public QObject {
    Q_OBJECT
private slots:
    void agentsThatUseMemory()
    {
        ScreenFixture s("en");
        s.service.on("GET", "/v1/shared-memories",
                     Reply::json(200, QByteArray(R"({"memories": [{"id": "s1", "content": "Likes tea", "status": "active"}]})")));
        // Both the renaming and the switching off below are answered by this one route.
        s.service.on("PATCH", "/v1/agents/[^/]+", echoChangedAgent);
        Workspace::Data data;
        // Ben, with memory off, stands between the other two, so the expected list of Ada and Cleo
        // checks the filter and the order at once.
        data.agents = {named("a1", "Ada", true), named("a2", "Ben", false), named("a3", "Cleo", true)};
        s.open(QStringLiteral("/knowledge"), s.account(std::move(data)), 1280);
        QTRY_VERIFY(s.find(QStringLiteral("shared-memory-s1")));
        QCOMPARE(labelText(s, QStringLiteral("page-heading-title")), QStringLiteral("Knowledge"));
        QCOMPARE(labelText(s, QStringLiteral("knowledge-available")), QStringLiteral("Available for"));
        QCOMPARE(chips(s), (QStringList{"Ada", "Cleo"}));
        QCOMPARE(s.find(QStringLiteral("knowledge-agent-a3"))->toolTip(), QStringLiteral("Cleo's knowledge"));
        // The shared knowledge is part of the page: no title and no close button of its own.
        QVERIFY(!s.find(QStringLiteral("shared-memory-title")));
        QVERIFY(!s.find(QStringLiteral("close-shared-memory")));
        s.shot(QStringLiteral("knowledge-page"));

        // A new name reaches the chip already made.
        const QPointer<QWidget> ada = s.find(QStringLiteral("knowledge-agent-a1"));
        Agent::Changes renamed;
        renamed.name = QStringLiteral("Ada Lovelace");
        // The agent is read from the controller, which holds the current workspace; the local data
        // was moved away when the page was opened.
        await(AgentOperations::of(*s.controller).updateAgent(s.controller->value()->agent(QStringLiteral("a1"))->copyWith(renamed)));
        QTRY_COMPARE(chips(s), (QStringList{"Ada Lovelace", "Cleo"}));
        // Tells an update in place from a rebuild: the QPointer turns null if the first chip is
        // deleted, and a chip made beside it would have another address.
        QCOMPARE(s.find(QStringLiteral("knowledge-agent-a1")), ada.data());
        QCOMPARE(ada->toolTip(), QStringLiteral("Ada Lovelace's knowledge"));

        // Switching memory off takes the chip away; with none left the page says so.
        for (const char *id : {"a1", "a3"}) {
            Agent::Changes off;
            off.memoryEnabled = false;
            // Each round starts from the agent as the controller holds it now, so a1 is switched
            // off under its new name.
            await(AgentOperations::of(*s.controller).updateAgent(s.controller->value()->agent(QString::fromLatin1(id))->copyWith(off)));
        }
        QTRY_COMPARE(chips(s), QStringList());
        // Three agents still exist here, Ben's memory having been off from the start, so the text
        // differs from the one withoutAgents() expects.
        QCOMPARE(labelText(s, QStringLiteral("knowledge-no-agents")),
                 QStringLiteral("No agent is using stored knowledge right now."));
        QVERIFY(!s.find(QStringLiteral("knowledge-available")));
    }

    // Thousands of agents cost a screenful of chips in an area of a few
    // lines that scrolls by itself; the last one is reached by scrolling and
    // leads to its chat. A name of any length is cut to what a chip shows.
    void thousandsOfAgentsMakeOnlyTheChipsInView()
    {
        ScreenFixture s("en");
        s.service.on("GET", "/v1/shared-memories", Reply::json(200, QByteArray(R"({"memories": []})")));
        Workspace::Data data;
        // Agent 1 gets the name of 100,000 letters. So near the start, its chip is among those
        // made on opening and can be checked without scrolling.
        for (int i = 0; i < 5000; ++i)
            data.agents << named(QStringLiteral("a%1").arg(i), i == 1 ? QString(100000, u'n') : QStringLiteral("Agent %1").arg(i),
                                 true);
        s.open(QStringLiteral("/knowledge"), s.account(std::move(data)), 1280);
        QTRY_VERIFY(s.find(QStringLiteral("knowledge-agent-a1")));
        auto *chipsArea = s.find<LazyRows>(QStringLiteral("knowledge-agents"));
        // Cells stand for agents, so the area knows all 5000 although only a few have a widget.
        QCOMPARE(chipsArea->cellCount(), 5000);
        QVERIFY(chipsArea->height() < 300);
        const int made = int(chips(s).size());
        // The lower bound shows that chips were really made, the upper one that they are far fewer
        // than the agents.
        QVERIFY(made > 10 && made < 100);
        QVERIFY(s.find(QStringLiteral("knowledge-agent-a1"))->width() <= chipsArea->rowWidth());
        // 299 letters and the ellipsis make 300 characters. The list is searched for a whole
        // element, so a name cut one letter earlier or later would fail.
        QVERIFY(chips(s).contains(QString(299, u'n') + QStringLiteral("…")));

        // Scrolling goes by row, not by agent, so the last index comes from rowCount() and not
        // from the 5000 cells.
        chipsArea->scrollToRow(chipsArea->rowCount() - 1);
        QWidget *last = s.find(QStringLiteral("knowledge-agent-a4999"));
        QVERIFY(last && last->isVisibleTo(&s.window()));
        // The first chip has to be gone by now: scrolling replaces chips and does not pile them
        // up.
        QVERIFY(!s.find(QStringLiteral("knowledge-agent-a0")));
        QVERIFY(int(chips(s).size()) < 100);
        QVERIFY(s.tap(QStringLiteral("knowledge-agent-a4999")));
        QTRY_COMPARE(s.location(), QStringLiteral("/chats/chat/a4999"));
    }

    void aChipLeadsToTheChat()
    {
        ScreenFixture s("de");
        s.service.on("GET", "/v1/shared-memories", Reply::json(200, QByteArray(R"({"memories": []})")));
        Workspace::Data data;
        data.agents = {named("a1", "Ada", true)};
        s.open(QStringLiteral("/knowledge"), s.account(std::move(data)), 1280);
        QTRY_VERIFY(s.find(QStringLiteral("knowledge-agent-a1")));
        // The German possessive takes a plain s without an apostrophe, so the wording has to come
        // from the language and not from a shared pattern.
        QCOMPARE(s.find(QStringLiteral("knowledge-agent-a1"))->toolTip(), QStringLiteral("Adas Wissen"));
        QVERIFY(s.tap(QStringLiteral("knowledge-agent-a1")));
        QTRY_COMPARE(s.location(), QStringLiteral("/chats/chat/a1"));
    }

    // The agent profile's knowledge page names the agent in its top bar, and
    // follows a new name; the view below goes without a title of its own.
    // Once the agent is deleted the page no longer names it.
    void theProfilesPageNamesTheAgentOnce_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("renamedTitle");
        QTest::addColumn<QString>("deletedTitle");
        QTest::newRow("en") << QByteArray("en") << QStringLiteral("Ada's knowledge") << QStringLiteral("Bea's knowledge")
                            << QStringLiteral("Knowledge");
        QTest::newRow("de") << QByteArray("de") << QStringLiteral("Adas Wissen") << QStringLiteral("Beas Wissen")
                            << QStringLiteral("Wissen");
    }
    void theProfilesPageNamesTheAgentOnce()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, title);
        KnowledgeScene k(language.constData());
        k.s.open(QStringLiteral("/chats/agent/a1"), k.account(), 1280);
        QVERIFY(k.s.tap(QStringLiteral("profile-knowledge")));
        QTRY_VERIFY(k.s.find(QStringLiteral("memory-enabled")));
        QCOMPARE(labelText(k.s, QStringLiteral("profile-knowledge-title")), title);
        QVERIFY(!k.s.find(QStringLiteral("knowledge-title")));

        QFETCH(QString, renamedTitle);
        Agent::Changes changes;
        changes.name = QStringLiteral("Bea");
        await(AgentOperations::of(*k.s.controller).updateAgent(k.s.controller->value()->agent(QStringLiteral("a1"))->copyWith(changes)));
        // Compared without a retry, so the title must already carry the new name when await()
        // returns.
        QCOMPARE(labelText(k.s, QStringLiteral("profile-knowledge-title")), renamedTitle);

        QFETCH(QString, deletedTitle);
        // The scene itself answers only GET and PATCH, so the deletion needs a route of its own
        // before it is asked for.
        k.s.service.on("DELETE", QStringLiteral("/v1/agents/a1"), Reply::json(200, QJsonObject{{"ok", true}}));
        await(AgentOperations::of(*k.s.controller).deleteAgent(QStringLiteral("a1")));
        QTRY_VERIFY(k.s.find(QStringLiteral("knowledge-agent-missing"))->isVisibleTo(&k.s.window()));
        QCOMPARE(labelText(k.s, QStringLiteral("profile-knowledge-title")), deletedTitle);
    }

    void withoutAgents()
    {
        ScreenFixture s("en");
        s.service.on("GET", "/v1/shared-memories", Reply::json(200, QByteArray(R"({"memories": []})")));
        Workspace::Data data;
        data.agents = {named("a1", "Ada", true)};
        Workspace workspace = s.account(std::move(data));
        // The agents are cleared on a copy of the finished account, so the other fields stay as
        // account() set them.
        Workspace::Data empty = workspace.data();
        empty.agents.clear();
        s.open(QStringLiteral("/knowledge"), Workspace(std::move(empty)), 1280);
        QTRY_COMPARE(labelText(s, QStringLiteral("knowledge-no-agents")), QStringLiteral("You don't have any agents yet."));
        // The shared knowledge is still there.
        QTRY_VERIFY(s.find(QStringLiteral("shared-empty")));
        QVERIFY(s.find(QStringLiteral("shared-add"))->isEnabled());
    }
};

HALVO_TEST(KnowledgePageTest)
#include "KnowledgePageTest.moc"
