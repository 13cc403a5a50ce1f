// An entry saved, changed and forgotten in an agent's knowledge beside its
// chat, through the real root view, with clicks and keys only.
#include "features/agents/AgentKnowledge.h"
#include "support/RootRoad.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

class KnowledgeRoadTest : public QObject {
    Q_OBJECT
private slots:
    void saveChangeAndForgetAnEntry()
    {
        RootRoad road;
        // The service's entries, as it keeps them.
        QList<std::pair<QString, QString>> kept{{QStringLiteral("m1"), QStringLiteral("Likes tea")}};
        int made = 1;
        const QString memories = QStringLiteral("/v1/agents/a1/memories");
        using Reply = FakeAgentService::Reply;
        road.service.on("GET", memories, [&](const FakeAgentService::Request &) {
            QJsonArray list;
            for (const auto &[id, content] : kept)
                list.append(QJsonObject{{"id", id}, {"content", content}});
            return Reply::json(200, QJsonObject{{"memories", list}});
        });
        road.service.on("POST", memories, [&](const FakeAgentService::Request &request) {
            kept.append({QStringLiteral("m%1").arg(++made), request.json()[u"content"].toString()});
            return Reply::json(200, QByteArray("{}"));
        });
        road.service.on("PATCH", memories + "/m2", [&](const FakeAgentService::Request &request) {
            kept[1].second = request.json()[u"content"].toString();
            return Reply::json(200, QByteArray("{}"));
        });
        road.service.on("DELETE", memories + "/m1", [&](const FakeAgentService::Request &) {
            kept.removeFirst();
            return Reply::json(200, QByteArray("{}"));
        });
        road.service.on("GET", "/v1/agents/a1/(journal|sleep)", Reply::json(200, QByteArray("{}")));

        Workspace::Data data;
        data.agents = {makeAgent("a1", "c1")};
        QVERIFY(road.start(std::move(data)));
        road.router().go(QStringLiteral("/chats/chat/a1"));

        const auto loads = [&] { return road.service.requestsTo("GET", memories).size(); };

        // The chat's knowledge panel.
        QTRY_VERIFY(road.find(QStringLiteral("chat-panel-memory")));
        QVERIFY(road.click(QStringLiteral("chat-panel-memory")));
        QTRY_VERIFY(road.find(QStringLiteral("agent-knowledge")));
        QTRY_COMPARE(loads(), 1);
        QTRY_VERIFY(road.find(QStringLiteral("memory-entry-m1")));

        // Saved: typed into the sheet and accepted.
        QVERIFY(road.click(QStringLiteral("add-memory")));
        QTRY_VERIFY(road.find(QStringLiteral("prepared-prompt")));
        QTest::keyClicks(road.find(QStringLiteral("prepared-prompt")), QStringLiteral("Has a cat"));
        QVERIFY(road.click(QStringLiteral("prepared-prompt-accept")));
        QTRY_COMPARE(loads(), 2);
        QTRY_VERIFY(road.find(QStringLiteral("memory-entry-m2")));
        QCOMPARE(road.bar(), QString());

        // Changed.
        QVERIFY(road.click(QStringLiteral("memory-entry-m2")));
        QTRY_VERIFY(road.find(QStringLiteral("prepared-prompt")));
        QTest::keyClick(road.find(QStringLiteral("prepared-prompt")), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(road.find(QStringLiteral("prepared-prompt")), QStringLiteral(" called Tom"));
        QVERIFY(road.click(QStringLiteral("prepared-prompt-accept")));
        QTRY_COMPARE(loads(), 3);
        QTRY_COMPARE(kept.last().second, QStringLiteral("Has a cat called Tom"));
        // Wait until the reload is on screen.
        QTRY_VERIFY(!road.find(QStringLiteral("knowledge-loading")));
        // Rows made by the reload show on the next turn of the event loop.
        QTRY_VERIFY(road.find(QStringLiteral("memory-entry-m2-text")));
        QCOMPARE(road.text(QStringLiteral("memory-entry-m2-text")), QStringLiteral("Has a cat called Tom"));
        QCOMPARE(road.bar(), QString());

        // Forgotten: gone at once, without loading again.
        QTRY_VERIFY(road.find(QStringLiteral("memory-entry-m1-forget")));
        QTRY_VERIFY(road.find(QStringLiteral("memory-entry-m1-forget"))->isEnabled());
        QVERIFY(road.click(QStringLiteral("memory-entry-m1-forget")));
        QTRY_VERIFY(!road.find(QStringLiteral("memory-entry-m1")));
        QTRY_VERIFY(road.find(QStringLiteral("memory-entry-m2")));
        QCOMPARE(loads(), 3);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(road.bar(), QString());
    }
};

HALVO_TEST(KnowledgeRoadTest)
#include "KnowledgeRoadTest.moc"
