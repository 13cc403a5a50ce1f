/*
 * Checks that a task started without anyone awaiting it still has its failure reported, with the
 * name it was started under, and that success is not reported. A handler set before each test
 * collects the reports, and the previous handler is put back after it. One task fails before its
 * first wait and another after a sleep on a manual clock, which covers both moments.
 */
#include "application/Detached.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <stdexcept>

using namespace halvo;
using namespace std::chrono_literals;

namespace {

struct Reported {
    QStringList works;
    QStringList messages;
};

QCoro::Task<int> afterAWait(test::ManualClock &clock, bool fail)
{
    co_await clock.sleep(1s);
    if (fail)
        throw std::runtime_error("lost on the way");
    co_return 1;
}

QCoro::Task<void> failingAtOnce()
{
    throw std::runtime_error("failed before any wait");
    // Never reached, but it makes the function a coroutine, so the exception ends up in the task
    // and not at the caller.
    co_return;
}

} // namespace

class DetachedTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        _reported = std::make_shared<Reported>();
        // The handler holds its own share of the record, so a late report still has somewhere to
        // go.
        _previous = setDetachedFailureHandler([reported = _reported](const char *work, std::exception_ptr failure) {
            reported->works << QString::fromUtf8(work);
            try {
                // An exception_ptr can't be read directly; throwing it again gives access to the
                // message.
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                reported->messages << QString::fromUtf8(e.what());
            }
        });
    }
    void cleanup() { setDetachedFailureHandler(_previous); }

    // A task nobody awaits still has its failure seen, whenever it fails.
    void failureOfAnUnawaitedTaskIsReported()
    {
        test::ManualClock clock;
        startDetached(afterAWait(clock, true), "the late work");
        startDetached(failingAtOnce(), "the quick work");
        // Started second but reported first: the other task is still asleep.
        QCOMPARE(_reported->works, QStringList{"the quick work"});
        clock.advance(1s);
        QCOMPARE(_reported->works, (QStringList{"the quick work", "the late work"}));
        QCOMPARE(_reported->messages, (QStringList{"failed before any wait", "lost on the way"}));
    }

    void successIsNotReported()
    {
        test::ManualClock clock;
        startDetached(afterAWait(clock, false), "the work");
        clock.advance(1s);
        QVERIFY(_reported->works.isEmpty());
    }

private:
    std::shared_ptr<Reported> _reported;
    DetachedFailureHandler _previous;
};

HALVO_TEST(DetachedTest)
#include "DetachedTest.moc"
