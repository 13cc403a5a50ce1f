#include "DemoOnClock.h"

#include "application/rules/KnowledgeData.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// The demo service on a fixed clock, spoken to over HTTP with the demo account.
struct KnowledgeDemo : DemoOnClock {
    QString token = demoToken();
    QString mia = agentId(token, QStringLiteral("Mia"));

    // The status and the JSON answer of one request.
    std::pair<int, QJsonObject> call(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        const HttpAnswer answer = send(method, path, body, token);
        return {answer.status, answer.json()};
    }
    QString agentPath(const QString &suffix) const { return QStringLiteral("/v1/agents/") + mia + suffix; }
    QStringList memories()
    {
        QStringList contents;
        const std::optional<QList<MemoryEntry>> entries =
            readMemoryEntries(call("GET", agentPath("/memories")).second.value(u"memories"));
        for (const MemoryEntry &entry : entries.value_or(QList<MemoryEntry>()))
            contents << entry.content;
        return contents;
    }
};

} // namespace

// What the demo keeps of an agent's knowledge and of what all agents share,
// read as the knowledge views read it.
class DemoKnowledgeTest : public EnglishTest {
    Q_OBJECT
private slots:
    void memoriesJournalAndNights()
    {
        KnowledgeDemo demo;
        QVERIFY(!demo.mia.isEmpty());
        const auto entries = readMemoryEntries(demo.call("GET", demo.agentPath("/memories")).second.value(u"memories"));
        QVERIFY(entries && entries->size() == 2);
        QVERIFY(!(*entries)[0].timeLimited);
        QVERIFY((*entries)[1].timeLimited);
        QCOMPARE(readJournal(demo.call("GET", demo.agentPath("/journal")).second).size(), 4);

        // The newest night can be undone: what it remembered and the journal day
        // it wrote go, the condensed week, month and year stay, and the night before shows.
        std::optional<Night> night = readLastNight(demo.call("GET", demo.agentPath("/sleep")).second);
        QVERIFY(night && night->canUndo);
        QCOMPARE(night->date, QStringLiteral("2027-01-16"));
        QCOMPARE(demo.call("POST", demo.agentPath("/sleep/undo")).first, 200);
        QCOMPARE(demo.memories(), QStringList{"Sam is a colleague from the design team."});
        QStringList tiers;
        for (const JournalEntry &entry : readJournal(demo.call("GET", demo.agentPath("/journal")).second))
            tiers << entry.tier;
        QCOMPARE(tiers, (QStringList{"week", "month", "year"}));
        night = readLastNight(demo.call("GET", demo.agentPath("/sleep")).second);
        QVERIFY(night && !night->canUndo);
        QCOMPARE(night->date, QStringLiteral("2027-01-15"));
        QCOMPARE(demo.call("POST", demo.agentPath("/sleep/undo")).first, 409);

        // Added, changed, forgotten.
        QCOMPARE(demo.call("POST", demo.agentPath("/memories"), {{"content", " Has a cat "}}).first, 200);
        QCOMPARE(demo.call("POST", demo.agentPath("/memories"), {{"content", "  "}}).first, 400);
        const std::optional<QList<MemoryEntry>> added =
            readMemoryEntries(demo.call("GET", demo.agentPath("/memories")).second.value(u"memories"));
        QVERIFY(added && !added->isEmpty());
        const QString id = added->last().id;
        QCOMPARE(demo.call("PATCH", demo.agentPath("/memories/") + id, {{"content", "Has two cats"}}).first, 200);
        QCOMPARE(demo.memories(), (QStringList{"Sam is a colleague from the design team.", "Has two cats"}));
        QCOMPARE(demo.call("DELETE", demo.agentPath("/memories/") + id).first, 200);
        QCOMPARE(demo.call("DELETE", demo.agentPath("/memories/") + id).first, 404);

        // Clearing forgets the entries, the note and what was learned, and answers with the agent.
        const auto [status, agent] = demo.call("DELETE", demo.agentPath("/memories"));
        QCOMPARE(status, 200);
        QCOMPARE(agent.value(u"id").toString(), demo.mia);
        QCOMPARE(agent.value(u"memory").toString(), QString());
        QCOMPARE(agent.value(u"dreamMemory").toString(), QString());
        QCOMPARE(demo.memories(), QStringList());

        // Another agent's knowledge is its own; an unknown agent has none.
        QCOMPARE(demo.call("GET", QStringLiteral("/v1/agents/agent-999/journal")).first, 404);
    }

    void sharedKnowledge()
    {
        KnowledgeDemo demo;
        const auto shared = [&] {
            return *readSharedEntries(demo.call("GET", QStringLiteral("/v1/shared-memories")).second.value(u"memories"));
        };
        QList<SharedEntry> entries = shared();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(sharedOrigin(entries[1]), QStringLiteral("Suggested by Mia"));
        QVERIFY(entries[2].proposed);
        const QString proposal = QStringLiteral("/v1/shared-memories/") + entries[2].id;
        QCOMPARE(demo.call("PATCH", proposal, {{"content", "Drinks green tea"}}).first, 200);
        QVERIFY(shared()[2].proposed);
        QCOMPARE(demo.call("PATCH", proposal, {{"status", "active"}}).first, 200);
        entries = shared();
        QVERIFY(!entries[2].proposed);
        QCOMPARE(entries[2].content, QStringLiteral("Drinks green tea"));
        QCOMPARE(demo.call("POST", QStringLiteral("/v1/shared-memories"), {{"content", "Has a cat"}}).first, 200);
        QCOMPARE(demo.call("DELETE", QStringLiteral("/v1/shared-memories/") + entries[0].id).first, 200);
        entries = shared();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.last().content, QStringLiteral("Has a cat"));
        QCOMPARE(sharedOrigin(entries.last()), QStringLiteral("From you"));
    }
};

HALVO_TEST(DemoKnowledgeTest)
#include "DemoKnowledgeTest.moc"
