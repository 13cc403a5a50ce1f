/*
 * Checks that operations issued while the real store is still being opened wait for it, and that
 * failures reach the caller. Each test passes an Opening's task to a PendingSecureStore and emits
 * answered() when it wants the opening to end. The TestSecureStore behind it counts what arrives;
 * a null one makes the opening end in a StoreException. The signal is not remembered, so the
 * opening has to be awaiting it before the test emits it.
 */
#include "data/store/PendingSecureStore.h"
#include "data/store/StoreException.h"
#include "support/AwaitTask.h"
#include "support/TestRegistry.h"
#include "support/TestSecureStore.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Stands for the system's answer to "is there a credential store?": the
// opening ends only when the test lets it.
class Opening : public QObject {
    Q_OBJECT
public:
    QCoro::Task<std::shared_ptr<SecureStore>> open(std::shared_ptr<SecureStore> store)
    {
        // A QCoro task starts running when it is called, so this wait is in place as soon as
        // open() returns.
        co_await qCoro(this, &Opening::answered);
        if (!store)
            throw StoreException(QStringLiteral("No credential store answered."));
        co_return store;
    }

signals:
    void answered();
};

enum class Operation { read, write, remove };

// Lets one data-driven test cover the three operations. A failure leaves through the returned
// task, and the store is held by reference, so it must outlive that task.
QCoro::Task<void> perform(SecureStore &store, Operation operation)
{
    switch (operation) {
    case Operation::read:
        co_await store.read(QStringLiteral("token"));
        break;
    case Operation::write:
        co_await store.write(QStringLiteral("token"), QStringLiteral("t-1"));
        break;
    case Operation::remove:
        co_await store.remove(QStringLiteral("token"));
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class PendingSecureStoreTest : public QObject {
    Q_OBJECT
private slots:
    void operationsWaitForTheStoreAndThenGoToIt()
    {
        Opening opening;
        auto backing = std::make_shared<TestSecureStore>();
        PendingSecureStore store(opening.open(backing));

        bool written = false;
        bool read = false;
        std::optional<QString> value;
        // The references are parameters, not captures: parameters are kept in the coroutine's
        // frame, while the lambda's captures would die with the temporary at the end of this
        // statement. The dropped task runs on by itself.
        [](PendingSecureStore &s, bool &done) -> QCoro::Task<void> {
            co_await s.write(QStringLiteral("token"), QStringLiteral("t-1"));
            done = true;
        }(store, written);
        [](PendingSecureStore &s, bool &done, std::optional<QString> &out) -> QCoro::Task<void> {
            out = co_await s.read(QStringLiteral("token"));
            done = true;
        }(store, read, value);

        // Nothing reaches the store before it has answered.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(!written);
        QVERIFY(!read);
        QCOMPARE(backing->writes + backing->reads, 0);

        emit opening.answered();
        QTRY_VERIFY(written && read);
        // The read finds "t-1" only because the write issued before it also reached the store
        // before it.
        QCOMPARE(value, std::optional<QString>(QStringLiteral("t-1")));

        // Once there, the store is used straight away.
        awaitTask(store.remove(QStringLiteral("token")));
        QCOMPARE(backing->removals, 1);
        QCOMPARE(awaitTask(store.read(QStringLiteral("token"))), std::optional<QString>());
    }

    void aFailedOpeningFailsEveryOperation_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("read") << Operation::read;
        QTest::newRow("write") << Operation::write;
        QTest::newRow("remove") << Operation::remove;
    }

    void aFailedOpeningFailsEveryOperation()
    {
        QFETCH(Operation, operation);
        Opening opening;
        PendingSecureStore store(opening.open(nullptr));
        // One operation waits for the answer, one comes after it.
        QCoro::Task<void> waiting = perform(store, operation);
        // The first operation has already run up to its wait here, so the answer fails it while it
        // is pending.
        emit opening.answered();
        const auto waited = awaitFailure<StoreException>(std::move(waiting));
        const auto later = awaitFailure<StoreException>(perform(store, operation));
        QVERIFY(waited && later);
        QCOMPARE(waited->message(), QStringLiteral("No credential store answered."));
        QCOMPARE(later->message(), QStringLiteral("No credential store answered."));
    }

    void aFailingStoreFailsAsItself()
    {
        Opening opening;
        auto backing = std::make_shared<TestSecureStore>();
        backing->failReads = true;
        PendingSecureStore store(opening.open(backing));
        emit opening.answered();
        QVERIFY_THROWS_EXCEPTION(StoreException, awaitTask(store.read(QStringLiteral("token"))));
        // The count of 1 shows that the exception came from the store behind, and that the failed
        // read was not repeated.
        QCOMPARE(backing->reads, 1);
    }
};

HALVO_TEST(PendingSecureStoreTest)
#include "PendingSecureStoreTest.moc"
