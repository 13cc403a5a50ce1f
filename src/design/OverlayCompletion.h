#pragma once
#include <QVariant>
#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <vector>

namespace halvo {

// The result of an overlay, shared between the overlay and whoever awaits it.
// It outlives the overlay, so a window that closes under an open sheet still
// completes the waiting task (with an empty result) instead of stranding it.
// Waiters resume from the event loop, never inside the click that closed the
// overlay.
class OverlayCompletion {
public:
    bool isDone() const { return _done; }
    const QVariant &value() const { return _value; }

    // Only the first call counts.
    void finish(const QVariant &value);

    // Holds a plain pointer: the awaiting coroutine keeps the state alive, and
    // a temporary with a destructor inside a co_await is not safe with g++ 12.
    struct Awaiter {
        OverlayCompletion *state;
        bool await_ready() const noexcept { return state->_done; }
        void await_suspend(std::coroutine_handle<> handle) { state->_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

private:
    bool _done = false;
    QVariant _value;
    std::vector<std::coroutine_handle<>> _waiters;
};

// Completes with the overlay's result.
QCoro::Task<QVariant> awaitCompletion(std::shared_ptr<OverlayCompletion> state);

} // namespace halvo
