#include "design/OverlayCompletion.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace halvo {

void OverlayCompletion::finish(const QVariant &value)
{
    if (_done)
        return;
    _done = true;
    _value = value;
    auto waiters = std::move(_waiters);
    _waiters.clear();
    for (auto handle : waiters)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<QVariant> awaitCompletion(std::shared_ptr<OverlayCompletion> state)
{
    co_await OverlayCompletion::Awaiter{state.get()};
    co_return state->value();
}

} // namespace halvo
