/*
 * Keeps the entries in a hash; the coroutines await nothing themselves, a missing key reads as
 * none, and writing a key that exists replaces its value.
 */
#include "data/store/MemorySecureStore.h"

namespace halvo {

std::optional<QString> MemorySecureStore::value(const QString &key) const
{
    const auto it = _entries.constFind(key);
    if (it == _entries.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_return value(key);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    _entries.remove(key);
    co_return;
}

} // namespace halvo
