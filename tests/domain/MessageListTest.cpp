// The shared, indexed message list against a plain list: after any mix of
// edits both must hold the same messages in the same order, and the index must
// answer as a search of the plain list would.
#include "domain/MessageList.h"
#include "support/TestRegistry.h"

#include <QRandomGenerator>
#include <QTest>

using namespace halvo;

namespace {

// Only pending can be set here; failed keeps its default, so failed messages enter these tests
// through markFailed alone.
Message message(const QString &id, const QString &agentId, const QString &text = QString(), bool pending = false)
{
    Message::Data d;
    d.id = id;
    d.agentId = agentId;
    d.text = text;
    d.pending = pending;
    return Message(d);
}

// Keeps order and duplicates, so comparing two of these lists checks the sequence as well as the
// content.
QStringList idsOf(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &m : messages)
        ids << m.id();
    return ids;
}

// QCOMPARE and QVERIFY return from this helper only, not from the test that called it. Callers
// that loop therefore ask QTest::currentTestFailed afterwards, or they would go on with lists that
// already differ.
void compare(const MessageList &list, const QList<Message> &model, const QStringList &agents, const QStringList &ids)
{
    QCOMPARE(list.size(), model.size());
    QCOMPARE(idsOf(list.toList()), idsOf(model));
    // The size check above keeps list.at(i) in range. Comparing records as well as ids catches an
    // old version of a message left under the right id.
    for (qsizetype i = 0; i < model.size(); ++i)
        QVERIFY(list.at(i).isSameRecord(model[i]));
    // With duplicate ids the first message in list order has to answer, and an id that nobody
    // holds has to give null. Once the null check has passed, a found message means that first can
    // be dereferenced.
    for (const QString &id : ids) {
        const auto first = std::find_if(model.cbegin(), model.cend(), [&](const Message &m) { return m.id() == id; });
        const Message *found = list.find(id);
        QCOMPARE(found != nullptr, first != model.cend());
        if (found)
            QVERIFY2(found->isSameRecord(*first), qPrintable(id));
    }
    // ofAgent must give the agent's messages in list order. A reply counts as open while it is
    // pending and not failed, so one failed reply beside an open one still gives true.
    for (const QString &agent : agents) {
        QList<Message> own;
        for (const Message &m : model)
            if (m.agentId() == agent)
                own << m;
        QCOMPARE(idsOf(list.ofAgent(agent)), idsOf(own));
        const bool open = std::any_of(own.cbegin(), own.cend(), [](const Message &m) { return m.pending() && !m.failed(); });
        QCOMPARE(list.hasOpenReply(agent), open);
    }
}

} // namespace

class MessageListTest : public QObject {
    Q_OBJECT

private slots:
    // The seeds are fixed numbers, so a failing row can be run again with the same seed.
    void followsPlainListThroughEdits_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("empty") << 0 << 1u;
        QTest::newRow("one chunk") << 10 << 2u;
        QTest::newRow("many chunks") << 700 << 3u;
    }

    void followsPlainListThroughEdits()
    {
        QFETCH(int, start);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QStringList agents{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QStringList ids;
        int next = 0;
        // Makes a message with a new id, or with the given one. An id stays in ids even after its
        // message is removed or replaced, so later samples also ask for ids that should no longer
        // be found. About one message in eight is pending.
        const auto fresh = [&](const QString &id = QString()) {
            const QString made = id.isEmpty() ? QStringLiteral("m%1").arg(next++) : id;
            if (!ids.contains(made))
                ids << made;
            return message(made, agents[random.bounded(int(agents.size()))], QString::number(random.generate()),
                           random.bounded(8) == 0);
        };

        QList<Message> model;
        for (int i = 0; i < start; ++i)
            model << fresh();
        MessageList list(model);
        compare(list, model, agents, ids.mid(0, 50));

        for (int step = 0; step < 400; ++step) {
            // Both copies are taken before the edit and compared after it, which shows whether an
            // edit to the list leaks into a copy that may share its storage.
            const MessageList before = list;
            const QList<Message> beforeModel = model;
            const int kind = random.bounded(6);
            // An empty model always gets an append, so the branches below can pick an index from
            // it; random.bounded needs a range above zero.
            if (kind == 0 || model.isEmpty()) {
                const Message m = fresh();
                list.append(m);
                model.append(m);
            } else if (kind == 1) {
                // Sometimes an id that is already there: the first one keeps answering.
                const Message m = random.bounded(4) == 0 ? fresh(ids[random.bounded(int(ids.size()))]) : fresh();
                list.prepend(m);
                model.prepend(m);
            } else if (kind == 2 || kind == 3) {
                // The chosen message may not be the one that gets replaced, since replace works by
                // id and the first holder counts. With ids m7, m3, m7 and at = 2, first is 0, and
                // the model must change there too.
                const qsizetype at = random.bounded(int(model.size()));
                const QString id = model[at].id();
                const qsizetype first = std::find_if(model.cbegin(), model.cend(),
                                                     [&](const Message &m) { return m.id() == id; })
                    - model.cbegin();
                // A token keeps the id; a committed reply takes the service's, and may move to another agent.
                const Message m = kind == 3                ? fresh()
                    : random.bounded(3) == 0 ? model[first].markFailed(QStringLiteral("lost"))
                                             : model[first].stream(QStringLiteral("more"));
                QVERIFY(list.replace(id, m));
                model[first] = m;
            } else if (kind == 4) {
                // The decisions are drawn beforehand so that list and model drop the same
                // messages. The predicate ignores its argument and counts its calls, so it depends
                // on removeIf asking once per message, in list order.
                const QString agent = agents[random.bounded(int(agents.size()))];
                QList<bool> drop;
                QList<Message> kept;
                for (const Message &m : std::as_const(model)) {
                    drop << (m.agentId() == agent && random.bounded(3) == 0);
                    if (!drop.last())
                        kept << m;
                }
                qsizetype visited = 0;
                QCOMPARE(list.removeIf([&](const Message &) { return drop[visited++]; }), model.size() - kept.size());
                model = kept;
            } else {
                // Replacing an unknown id must return false and change nothing. The fresh message
                // goes nowhere, but its id joins ids and is later looked up as one the list never
                // held.
                QVERIFY(!list.replace(QStringLiteral("absent"), fresh()));
            }
            QStringList sample;
            for (int i = 0; i < 25 && !ids.isEmpty(); ++i)
                sample << ids[random.bounded(int(ids.size()))];
            sample << QStringLiteral("absent");
            compare(list, model, agents, sample);
            // The copy taken before the edit is untouched by it.
            compare(before, beforeModel, agents, sample);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A list long enough for several groups of chunks, grown at both ends past
    // a group's boundary and edited in every group.
    void growsAcrossGroupsAtBothEnds()
    {
        const QStringList agents{QStringLiteral("a"), QStringLiteral("b")};
        QList<Message> model;
        // 4093 messages, three short of 64 * 64. Each round below adds one at either end, so the
        // total passes 4096 in the second round.
        for (int i = 0; i < 64 * 64 - 3; ++i)
            model << message(QStringLiteral("m%1").arg(i), agents[i % 2]);
        MessageList list(model);
        const QStringList fixed{QStringLiteral("m0"), QStringLiteral("m4000"), QStringLiteral("absent")};
        const MessageList start = list;
        const QList<Message> startModel = model;
        for (int i = 0; i < 70; ++i) {
            const Message back = message(QStringLiteral("back%1").arg(i), agents[i % 2]);
            const Message front = message(QStringLiteral("front%1").arg(i), agents[(i + 1) % 2]);
            list.append(back);
            model.append(back);
            list.prepend(front);
            model.prepend(front);
            // front0 is the first message prepended and moves one place inwards with each round,
            // so its position in the index has to follow.
            compare(list, model, agents, fixed + QStringList{back.id(), front.id(), QStringLiteral("front0")});
            if (QTest::currentTestFailed())
                return;
        }
        compare(start, startModel, agents, fixed);
        QStringList sample = fixed;
        // After 70 rounds the list holds 4233 messages, and these ids sit at positions 0, 66,
        // 2070, 4168 and 4232: both ends, the middle and places near the ends.
        for (const QString &id : {QStringLiteral("front69"), QStringLiteral("front3"), QStringLiteral("m2000"),
                                  QStringLiteral("back5"), QStringLiteral("back69")}) {
            const MessageList before = list;
            const qsizetype at = std::find_if(model.cbegin(), model.cend(), [&](const Message &m) { return m.id() == id; })
                - model.cbegin();
            // Both the id and the agent change, so the lookup by id and the lists by agent must be
            // updated together.
            const Message moved = message(id + QStringLiteral("-moved"), QStringLiteral("c"));
            QVERIFY(list.replace(id, moved));
            model[at] = moved;
            sample << moved.id();
            compare(list, model, agents + QStringList{QStringLiteral("c")}, sample);
            QVERIFY(before.find(id));
        }
    }

    // A message that takes over an id another message holds answers for it
    // when it comes first, wherever the other one is.
    void replacementTakesAnIdHeldElsewhere_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("replaced");
        QTest::addColumn<int>("idFrom");
        QTest::newRow("held in a later chunk") << 200 << 12 << 84;
        QTest::newRow("held later in the same chunk") << 200 << 3 << 5;
        QTest::newRow("held in an earlier chunk") << 200 << 84 << 12;
        QTest::newRow("held in a later group") << 64 * 64 + 100 << 10 << 64 * 64 + 50;
    }
    // Two messages hold the taken id after the replacement, and the lower position answers.
    // Replacing 12 with the id of 84 makes the new message answer; replacing 84 with the id of 12
    // leaves the untouched message at 12 answering. The old id must no longer be found.
    void replacementTakesAnIdHeldElsewhere()
    {
        QFETCH(int, size);
        QFETCH(int, replaced);
        QFETCH(int, idFrom);
        const QStringList agents{QStringLiteral("a"), QStringLiteral("b")};
        QList<Message> model;
        for (int i = 0; i < size; ++i)
            model << message(QStringLiteral("m%1").arg(i), agents[i % 2]);
        MessageList list(model);
        const QString old = QStringLiteral("m%1").arg(replaced);
        const QString taken = QStringLiteral("m%1").arg(idFrom);
        const Message m = message(taken, QStringLiteral("b"), QStringLiteral("committed"));
        QVERIFY(list.replace(old, m));
        model[replaced] = m;
        compare(list, model, agents, {old, taken});
        QVERIFY(list.find(taken)->isSameRecord(model[qMin(replaced, idFrom)]));
    }

    // Writing through the iterators changes ids and agents without going through replace. find
    // must be right straight afterwards, while the agent's list is asked for only after
    // ensureIndexed. The copy taken before the loop has to keep its old ids.
    void editsInPlaceAndIndexesAgain()
    {
        MessageList list{message(QStringLiteral("x"), QStringLiteral("a")), message(QStringLiteral("y"), QStringLiteral("b"))};
        const MessageList kept = list;
        for (Message &m : list)
            m = message(m.id() + QStringLiteral("2"), QStringLiteral("c"));
        QVERIFY(list.find(QStringLiteral("x2")));
        QVERIFY(!list.find(QStringLiteral("x")));
        list.ensureIndexed();
        QCOMPARE(idsOf(list.ofAgent(QStringLiteral("c"))), (QStringList{QStringLiteral("x2"), QStringLiteral("y2")}));
        QCOMPARE(idsOf(kept.toList()), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        QVERIFY(kept.find(QStringLiteral("y")));
    }
};

HALVO_TEST(MessageListTest)
#include "MessageListTest.moc"
