#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Sleeps on the clock again each time it wakes, counting its wakes.
QCoro::Task<void> sleepAgainAndAgain(halvo::test::ManualClock &clock, int times, std::shared_ptr<int> woken)
{
    for (int i = 0; i < times; ++i) {
        co_await clock.sleep(1s);
        ++*woken;
    }
}

} // namespace

class ManualClockTest : public QObject {
    Q_OBJECT
private slots:
    // A clock that goes while coroutines still wait on it wakes them, also
    // those that sleep again on being woken (before, the list of waits grew
    // while it was walked).
    void goingWakesWhoSleepsAgain()
    {
        auto woken = std::make_shared<int>(0);
        std::shared_ptr<halvo::test::Outcome<void>> ended;
        {
            halvo::test::ManualClock clock;
            ended = halvo::test::start(sleepAgainAndAgain(clock, 3, woken));
            clock.advance(1s);
            QCOMPARE(*woken, 1);
            QCOMPARE(clock.pendingSleeps(), 1);
        }
        QCOMPARE(*woken, 3);
        QVERIFY(ended->done);
    }
};

HALVO_TEST(ManualClockTest)
#include "ManualClockTest.moc"
