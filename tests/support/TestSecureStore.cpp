#include "support/TestSecureStore.h"

#include "data/store/StoreException.h"

namespace halvo::test {

QCoro::Task<std::optional<QString>> TestSecureStore::read(QString key)
{
    ++reads;
    if (failReads)
        throw StoreException(QStringLiteral("The test credential store refused the read."));
    co_return co_await MemorySecureStore::read(key);
}

QCoro::Task<void> TestSecureStore::write(QString key, QString value)
{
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
