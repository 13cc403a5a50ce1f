#pragma once
#include "application/Errors.h"

#include <QCoroTask>
#include <QObject>
#include <coroutine>
#include <deque>
#include <functional>

namespace halvo {

// Runs asynchronous actions one after another, first in, first out. An action
// starts when the one queued before it has ended, whether that one succeeded or
// failed. Once closed, actions whose turn comes fail with "Workspace closed."
// instead of running; actions already running finish.
class SerialQueue {
public:
    SerialQueue() = default;
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;
    ~SerialQueue();

    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> action)
    {
        co_await Turn{this};
        Release release{this};
        if (_closed)
            throw StateError(closedMessage());
        co_return co_await action();
    }

    void close() { _closed = true; }
    void reopen() { _closed = false; }
    bool isClosed() const { return _closed; }
    bool isIdle() const { return !_busy && _waiting.empty(); }

    static QString closedMessage();

private:
    struct Turn {
        SerialQueue *queue;
        bool await_ready() noexcept
        {
            if (queue->_busy)
                return false;
            queue->_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { queue->_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    struct Release {
        SerialQueue *queue;
        ~Release() { queue->next(); }
    };
    void next();

    bool _busy = false;
    bool _closed = false;
    std::deque<std::coroutine_handle<>> _waiting;
    QObject _context;
};

} // namespace halvo
