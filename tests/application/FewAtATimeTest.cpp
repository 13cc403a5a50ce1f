// Asking for many things a few at a time: how many run at once, that each is
// asked once, and that stopping or a failure leaves nothing running after it.
#include "application/FewAtATime.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>
#include <stdexcept>

using namespace halvo;
using namespace std::chrono_literals;

namespace {

// What the asks did, on the test's clock.
struct Asks {
    test::ManualClock clock;
    QList<qsizetype> started;
    QList<qsizetype> finished;
    int running = 0;
    int most = 0;
    bool stopped = false;
    qsizetype failing = -1;
    bool done = false;
    QString failure;
};

// Ask `index` takes (index % 3 + 1) seconds, so later ones may end first; the
// failing one fails after a second, before any other ends.
QCoro::Task<void> askOne(std::shared_ptr<Asks> asks, qsizetype index)
{
    asks->started << index;
    asks->most = qMax(asks->most, ++asks->running);
    QCoro::Task<void> sleeping = asks->clock.sleep(index == asks->failing ? 1s : std::chrono::seconds(index % 3 + 1));
    co_await std::move(sleeping);
    --asks->running;
    asks->finished << index;
    if (index == asks->failing)
        throw std::runtime_error("no answer");
}

QCoro::Task<void> askAll(std::shared_ptr<Asks> asks, qsizetype count)
{
    try {
        QCoro::Task<void> asking = askFewAtATime(
            count, 8, [asks] { return !asks->stopped; }, [asks](qsizetype index) { return askOne(asks, index); });
        co_await std::move(asking);
    } catch (const std::runtime_error &error) {
        asks->failure = QString::fromUtf8(error.what());
    }
    asks->done = true;
}

QList<qsizetype> upTo(qsizetype count)
{
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < count; ++i)
        indexes << i;
    return indexes;
}

} // namespace

class FewAtATimeTest : public QObject {
    Q_OBJECT

private slots:
    // Every index is asked once, in order, never more than eight at a time.
    void asksEachOnceAFewAtATime_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("most");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("fewer than at once") << 3 << 3;
        QTest::newRow("many") << 50 << 8;
    }
    void asksEachOnceAFewAtATime()
    {
        QFETCH(int, count);
        QFETCH(int, most);
        auto asks = std::make_shared<Asks>();
        askAll(asks, count);
        for (int second = 0; second < 3 * count && !asks->done; ++second)
            asks->clock.advance(1s);
        QVERIFY(asks->done);
        QCOMPARE(asks->started, upTo(count));
        QCOMPARE(asks->finished.size(), count);
        QCOMPARE(asks->most, most);
        QVERIFY(asks->failure.isEmpty());
    }

    // Stopped, it starts nothing more, and completes only once the asks that
    // were running are over.
    void stoppingWaitsForWhatRuns()
    {
        auto asks = std::make_shared<Asks>();
        askAll(asks, 50);
        QCOMPARE(asks->running, 8);
        asks->stopped = true;
        asks->clock.advance(2s);
        QVERIFY(!asks->done);
        asks->clock.advance(1s);
        QVERIFY(asks->done);
        QCOMPARE(asks->started, upTo(8));
        QCOMPARE(asks->running, 0);
    }

    // A failure stops the asking too, and comes out once the others are over.
    void aFailureComesOutAfterTheOthers()
    {
        auto asks = std::make_shared<Asks>();
        asks->failing = 0;
        askAll(asks, 50);
        asks->clock.advance(1s);
        QVERIFY(!asks->done);
        asks->clock.advance(2s);
        QVERIFY(asks->done);
        QCOMPARE(asks->failure, QStringLiteral("no answer"));
        QCOMPARE(asks->started, upTo(8));
        QCOMPARE(asks->running, 0);
    }
};

HALVO_TEST(FewAtATimeTest)
#include "FewAtATimeTest.moc"
