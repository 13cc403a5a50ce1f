/*
 * Turns one opening task into a future that several operations can await. The constructor starts
 * settle(), which fills the promise behind that future. Reading, writing and removing first await
 * _opened(), then forward to the store it yields or rethrow the opening's exception.
 */
#include "data/store/PendingSecureStore.h"

#include <QCoroFuture>
#include <QPromise>

namespace halvo {

namespace {

using StorePromise = QPromise<std::shared_ptr<SecureStore>>;

// Runs on its own once started: the task ends when the opening has, and the
// promise then holds the store or the failure.
QCoro::Task<void> settle(QCoro::Task<std::shared_ptr<SecureStore>> opening, std::shared_ptr<StorePromise> promise)
{
    try {
        std::shared_ptr<SecureStore> store = co_await opening;
        promise->addResult(std::move(store));
    } catch (...) {
        promise->setException(std::current_exception());
    }
    // Runs after success and failure alike, because waiters resume only once the future is
    // finished.
    promise->finish();
}

} // namespace

PendingSecureStore::PendingSecureStore(QCoro::Task<std::shared_ptr<SecureStore>> opening)
{
    auto promise = std::make_shared<StorePromise>();
    _store = promise->future();
    promise->start();
    // The coroutine owns both the opening and the promise, so neither depends on this object
    // afterwards.
    QCoro::Task<void> settling = settle(std::move(opening), std::move(promise));
    Q_UNUSED(settling);
}

QCoro::Task<std::shared_ptr<SecureStore>> PendingSecureStore::_opened()
{
    // The copy shares the same result and keeps the await independent of the member.
    const QFuture<std::shared_ptr<SecureStore>> store = _store;
    co_return co_await store;
}

QCoro::Task<std::optional<QString>> PendingSecureStore::read(QString key)
{
    const std::shared_ptr<SecureStore> store = co_await _opened();
    co_return co_await store->read(std::move(key));
}

QCoro::Task<void> PendingSecureStore::write(QString key, QString value)
{
    const std::shared_ptr<SecureStore> store = co_await _opened();
    co_await store->write(std::move(key), std::move(value));
}

QCoro::Task<void> PendingSecureStore::remove(QString key)
{
    const std::shared_ptr<SecureStore> store = co_await _opened();
    co_await store->remove(std::move(key));
}

} // namespace halvo
