/*
 * Checks that a SerialQueue runs actions one after another in the order given, and what becomes of
 * those still waiting when an action fails or the queue is closed or destroyed. Each test queues
 * coroutines, wraps the returned tasks with start, and reads the results from the Outcome objects.
 * Where timing matters, the first action sleeps on a manual clock, so the second is surely waiting
 * until the test advances it.
 */
#include "application/SerialQueue.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QCoroTask>

using namespace halvo;
using namespace std::chrono_literals;

namespace {

// Starts a task and records how it settled.
template <typename T> struct Outcome {
    // Set on success and on failure alike; `value` and `error` are final once it is true.
    bool done = false;
    std::optional<T> value;
    QString error;
};

// The lambda captures nothing and takes both as parameters, because parameters live in the
// coroutine's frame while captures would go with the temporary lambda. The frame thus keeps the
// task and the outcome alive until the end.
template <typename T> void start(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    [](QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<void> {
        try {
            out->value = co_await std::move(task);
        } catch (const AppError &e) {
            out->error = e.message();
        } catch (const std::exception &e) {
            out->error = QString::fromUtf8(e.what());
        }
        out->done = true;
    }(std::move(task), out);
}

} // namespace

class SerialQueueTest : public QObject {
    Q_OBJECT
private slots:
    void runsInOrderOneAtATime()
    {
        test::ManualClock clock;
        SerialQueue queue;
        QStringList log;
        auto a = std::make_shared<Outcome<int>>();
        auto b = std::make_shared<Outcome<int>>();
        start<int>(queue.run<int>([&]() -> QCoro::Task<int> {
                       log << "a start";
                       co_await clock.sleep(100ms);
                       log << "a end";
                       co_return 1;
                   }),
                   a);
        start<int>(queue.run<int>([&]() -> QCoro::Task<int> {
                       log << "b start";
                       co_return 2;
                   }),
                   b);
        // Gives the second action a chance to start too early; the log then shows that it didn't.
        QCoreApplication::processEvents();
        QCOMPARE(log, QStringList{"a start"});
        clock.advance(100ms);
        QTRY_VERIFY(b->done);
        // "b start" comes after "a end", not just after "a start": the queue waits for the whole
        // coroutine, its sleep included.
        QCOMPARE(log, (QStringList{"a start", "a end", "b start"}));
        QCOMPARE(a->value, 1);
        QCOMPARE(b->value, 2);
        QVERIFY(queue.isIdle());
    }

    void failureNeverBlocksTheNext()
    {
        SerialQueue queue;
        auto a = std::make_shared<Outcome<int>>();
        auto b = std::make_shared<Outcome<int>>();
        start<int>(queue.run<int>([]() -> QCoro::Task<int> {
                       throw ArgumentError(QStringLiteral("bad"));
                       // Unreachable, but needed to make the lambda a coroutine that fails through
                       // its task.
                       co_return 0;
                   }),
                   a);
        start<int>(queue.run<int>([]() -> QCoro::Task<int> { co_return 7; }), b);
        QTRY_VERIFY(a->done && b->done);
        QCOMPARE(a->error, QStringLiteral("bad"));
        // The failure reaches the caller of the first action, and the second still gives its own
        // result.
        QVERIFY(!a->value);
        QCOMPARE(b->value, 7);
    }

    void closedQueueRefusesWaitingActions()
    {
        test::ManualClock clock;
        SerialQueue queue;
        bool secondRan = false;
        auto a = std::make_shared<Outcome<int>>();
        auto b = std::make_shared<Outcome<int>>();
        start<int>(queue.run<int>([&]() -> QCoro::Task<int> {
                       co_await clock.sleep(10ms);
                       co_return 1;
                   }),
                   a);
        start<int>(queue.run<int>([&]() -> QCoro::Task<int> {
                       secondRan = true;
                       co_return 2;
                   }),
                   b);
        // At this moment the first action is asleep and the second is waiting behind it.
        queue.close();
        clock.advance(10ms);
        QTRY_VERIFY(b->done);
        // The running action finishes; the waiting one never runs.
        QCOMPARE(a->value, 1);
        QVERIFY(!secondRan);
        // The waiting caller gets an error, so it isn't left hanging on a task that never ends.
        QCOMPARE(b->error, SerialQueue::closedMessage());
        QVERIFY(queue.isIdle());
    }

    void actionMayOutliveTheQueue()
    {
        // The owner goes away while a request is in flight; the request ends
        // later and must not touch the queue that is gone.
        test::ManualClock clock;
        // Held by pointer so that the test can destroy it in the middle of an action.
        auto queue = std::make_unique<SerialQueue>();
        auto a = std::make_shared<Outcome<int>>();
        auto b = std::make_shared<Outcome<int>>();
        bool secondRan = false;
        start<int>(queue->run<int>([&]() -> QCoro::Task<int> {
                       co_await clock.sleep(10ms);
                       co_return 1;
                   }),
                   a);
        start<int>(queue->run<int>([&]() -> QCoro::Task<int> {
                       secondRan = true;
                       co_return 2;
                   }),
                   b);
        queue.reset();
        clock.advance(10ms);
        QTRY_VERIFY(a->done && b->done);
        QCOMPARE(a->value, 1);
        QVERIFY(!secondRan);
        // Destroying the queue gives the waiting caller the same error as closing it.
        QCOMPARE(b->error, SerialQueue::closedMessage());
    }

    // These actions end without waiting. If each one started the next from inside its own
    // completion, the calls would pile up 5000 deep and could exhaust the stack.
    void longRunsDoNotNest()
    {
        SerialQueue queue;
        auto last = std::make_shared<Outcome<int>>();
        int count = 0;
        for (int i = 0; i < 5000; ++i) {
            // The test keeps just the last outcome, for the action with i = 4999; as the order is
            // fixed, its end means the others are over.
            auto out = i == 4999 ? last : std::make_shared<Outcome<int>>();
            // `i` is copied because the loop moves on before a queued action may run; `count` is
            // shared on purpose.
            start<int>(queue.run<int>([&count, i]() -> QCoro::Task<int> {
                           ++count;
                           co_return i;
                       }),
                       out);
        }
        QTRY_VERIFY(last->done);
        QCOMPARE(count, 5000);
        QCOMPARE(last->value, 4999);
    }
};

HALVO_TEST(SerialQueueTest)
#include "SerialQueueTest.moc"
