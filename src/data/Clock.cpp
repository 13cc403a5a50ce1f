#include "data/Clock.h"

#include <QCoreApplication>
#include <QTimer>

namespace halvo {

QDateTime Clock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMicros() / 1000);
}

qint64 SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds duration, QObject *context)
{
    auto *wake = new detail::Wake(context);
    // Qt makes a timer of 2 s or more coarse, free to fire up to 5 % early; a
    // wait (a retry's back-off, a poll's gap) must never be shorter than asked.
    QTimer::singleShot(duration, Qt::PreciseTimer, wake, [wake] { wake->fire(); });
    co_await *wake;
}

Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

namespace detail {

Wake::Wake(QObject *context)
{
    if (context) {
        // Resume from the event loop, not from inside the owner's destructor.
        connect(context, &QObject::destroyed, this,
                [this] { QMetaObject::invokeMethod(this, &Wake::fire, Qt::QueuedConnection); });
    }
}

void Wake::fire()
{
    if (_fired)
        return;
    _fired = true;
    deleteLater();
    if (auto handle = std::exchange(_handle, {}))
        handle.resume();
}

} // namespace detail
} // namespace halvo
