#include "design/OverlayCompletion.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace halvo {

namespace {

// A waiter's resumption, posted to the event loop. When the app goes away
// first (the window closed with a page pushed or a sheet open, and the loop
// has ended), the undelivered call is dropped with the app: the waiter then
// resumes there, sees its owner gone and ends, instead of never finishing.
class Resumption {
public:
    explicit Resumption(std::coroutine_handle<> handle) : _handle(handle) {}
    Resumption(const Resumption &) = delete;
    Resumption &operator=(const Resumption &) = delete;
    ~Resumption() { run(); }

    void run()
    {
        if (auto handle = std::exchange(_handle, nullptr))
            handle.resume();
    }

private:
    std::coroutine_handle<> _handle;
};

} // namespace

void OverlayCompletion::finish(const QVariant &value)
{
    if (_done)
        return;
    _done = true;
    _value = value;
    auto waiters = std::move(_waiters);
    _waiters.clear();
    QCoreApplication *app = QCoreApplication::instance();
    for (auto handle : waiters) {
        if (!app) {
            handle.resume();
            continue;
        }
        auto resumption = std::make_shared<Resumption>(handle);
        QMetaObject::invokeMethod(app, [resumption] { resumption->run(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<QVariant> awaitCompletion(std::shared_ptr<OverlayCompletion> state)
{
    co_await OverlayCompletion::Awaiter{state.get()};
    co_return state->value();
}

} // namespace halvo
