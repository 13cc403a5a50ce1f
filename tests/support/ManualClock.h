#pragma once
#include "data/Clock.h"

#include <QPointer>
#include <vector>

namespace halvo::test {

// A clock that only moves when the test says so. Waits complete when advance()
// passes their deadline, in deadline order.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMicros = 1'700'000'000'000'000);
    ~ManualClock() override;

    qint64 nowMicros() const override { return _now; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, QObject *context = nullptr) override;

    // Moves time forward, waking every wait that falls due on the way, and lets
    // the woken coroutines run.
    void advance(std::chrono::milliseconds by);
    // Number of waits not yet due.
    int pendingSleeps() const;
    // The durations that were asked for, in order (for checking back-off schedules).
    const std::vector<std::chrono::milliseconds> &requestedSleeps() const { return _requested; }

private:
    struct Pending {
        qint64 deadline;
        quint64 order;
        QPointer<detail::Wake> wake;
    };
    qint64 _now;
    quint64 _counter = 0;
    std::vector<Pending> _pending;
    std::vector<std::chrono::milliseconds> _requested;
};

} // namespace halvo::test
