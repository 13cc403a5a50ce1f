#pragma once
#include "application/Errors.h"

#include <QCoroTask>
#include <QPointer>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace halvo {

// Runs asynchronous actions one after another, first in, first out. An action
// starts when the one queued before it has ended, whether that one succeeded or
// failed. Once closed, actions whose turn comes fail with "Workspace closed."
// instead of running; actions already running finish. A queue destroyed with
// actions waiting closes: they fail the same way when their turn comes.
class SerialQueue {
public:
    SerialQueue() : _state(std::make_shared<State>()) {}
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;
    ~SerialQueue();

    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> action)
    {
        // The action may outlive the queue (its owner went away while a request
        // was in flight); it keeps the queue's state alive until it ends.
        const std::shared_ptr<State> state = _state;
        co_await Turn{state.get()};
        Release release{state};
        if (state->closed)
            throwClosed();
        co_return co_await action();
    }

    void close() { _state->closed = true; }
    void reopen() { _state->closed = false; }
    bool isClosed() const { return _state->closed; }
    bool isIdle() const { return !_state->busy && _state->waiting.empty(); }

    static QString closedMessage();
    // Fails as an action fails whose turn comes after the queue closed.
    [[noreturn]] static void throwClosed() { throw StateError(closedMessage()); }

private:
    struct State : std::enable_shared_from_this<State> {
        bool busy = false;
        bool closed = false;
        std::deque<std::coroutine_handle<>> waiting;
        void next();
    };
    struct Turn {
        State *state;
        bool await_ready() noexcept
        {
            if (state->busy)
                return false;
            state->busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    struct Release {
        std::shared_ptr<State> state;
        ~Release() { state->next(); }
    };

    std::shared_ptr<State> _state;
};

// Ends an operation whose owner went away while it waited, the way the closed
// queue ends the operations that had not started.
template <typename T> void throwIfGone(const QPointer<T> &owner)
{
    if (!owner)
        SerialQueue::throwClosed();
}

} // namespace halvo
