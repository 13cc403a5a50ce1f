#pragma once
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QCoroTask>

#include <chrono>
#include <coroutine>

namespace halvo {

// Everything that reads the time or waits takes a Clock, so tests can run
// timers by hand instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Microseconds since the epoch.
    virtual qint64 nowMicros() const = 0;
    QDateTime now() const;

    // Completes once the duration has passed, or soon after `context` (when
    // given) is destroyed, so a waiting coroutine never outlives its owner's
    // timers; the caller checks its QPointer after the wait as usual.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, QObject *context = nullptr) = 0;
};

// The real clock: wall time and QTimer-based waits.
class SystemClock final : public Clock {
public:
    qint64 nowMicros() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, QObject *context = nullptr) override;
};

Clock &systemClock();

namespace detail {
// One pending wake-up: resumes the waiting coroutine once, from the event loop.
class Wake : public QObject {
    Q_OBJECT
public:
    explicit Wake(QObject *context);
    void fire();
    bool fired() const { return _fired; }

    struct Awaiter {
        Wake *wake;
        bool await_ready() const noexcept { return wake->_fired; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wake->_handle = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    std::coroutine_handle<> _handle;
    bool _fired = false;
};
} // namespace detail

} // namespace halvo
