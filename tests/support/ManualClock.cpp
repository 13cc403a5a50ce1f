#include "support/ManualClock.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace halvo::test {

ManualClock::ManualClock(qint64 startMicros) : _now(startMicros) {}

ManualClock::~ManualClock()
{
    // Let waiting coroutines finish instead of leaking their frames. A woken
    // one may sleep again and so add to the list: wake the list taken out,
    // then what was added meanwhile, for a few rounds.
    for (int round = 0; round < 8 && !_pending.empty(); ++round) {
        const std::vector<Pending> waking = std::exchange(_pending, {});
        for (const Pending &p : waking)
            if (p.wake)
                p.wake->fire();
    }
}

QCoro::Task<void> ManualClock::sleep(std::chrono::milliseconds duration, QObject *context)
{
    _requested.push_back(duration);
    auto *wake = new detail::Wake(context);
    _pending.push_back({_now + qint64(duration.count()) * 1000, _counter++, wake});
    co_await *wake;
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = _now + qint64(by.count()) * 1000;
    for (;;) {
        QCoreApplication::processEvents();
        auto due = std::min_element(_pending.begin(), _pending.end(), [](const Pending &a, const Pending &b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (due == _pending.end() || due->deadline > target)
            break;
        Pending next = *due;
        _pending.erase(due);
        _now = std::max(_now, next.deadline);
        if (next.wake)
            next.wake->fire();
    }
    _now = target;
    QCoreApplication::processEvents();
}

int ManualClock::pendingSleeps() const
{
    return int(std::count_if(_pending.begin(), _pending.end(), [](const Pending &p) { return p.wake && !p.wake->fired(); }));
}

} // namespace halvo::test
