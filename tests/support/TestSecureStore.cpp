/*
 * Puts holding, refusing and counting in front of the in-memory store, which does the real work
 * once a call gets through.
 */
#include "support/TestSecureStore.h"

#include "data/store/StoreException.h"

#include <QCoroFuture>

#include <utility>

namespace halvo::test {

QCoro::Task<std::optional<QString>> TestSecureStore::read(QString key)
{
    ++reads;
    if (holdReads) {
        auto held = std::make_shared<QPromise<void>>();
        held->start();
        _held.push_back(held);
        co_await held->future();
    }
    // Checked after the wait, so a held read follows the value failReads has when it is released.
    if (failReads)
        throw StoreException(QStringLiteral("The test credential store refused the read."));
    co_return co_await MemorySecureStore::read(key);
}

void TestSecureStore::releaseReads()
{
    holdReads = false;
    // The list is emptied before any promise finishes, since a resumed read may start another one
    // and change _held.
    for (const auto &held : std::exchange(_held, {}))
        held->finish();
}

QCoro::Task<void> TestSecureStore::write(QString key, QString value)
{
    // Refused before counting, so writes holds only changes passed on.
    if (failWrites)
        throw StoreException(QStringLiteral("The test credential store refused the write."));
    ++writes;
    co_await MemorySecureStore::write(key, value);
}

QCoro::Task<void> TestSecureStore::remove(QString key)
{
    if (failWrites)
        throw StoreException(QStringLiteral("The test credential store refused the removal."));
    ++removals;
    co_await MemorySecureStore::remove(key);
}

} // namespace halvo::test
