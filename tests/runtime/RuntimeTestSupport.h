#pragma once
#include "support/TestTimeouts.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentRuntimeException.h"

#include <QEventLoop>
#include <QTimer>
#include <QCoroTask>

#include <chrono>
#include <optional>

namespace halvo::test {

// What a task ended with: its value, the service client's failure, or any
// other exception (which the service client must never let out).
template <typename T> struct RuntimeOutcome {
    std::optional<T> value;
    std::optional<AgentRuntimeException> failure;
    std::optional<QString> otherException;
    bool finished = false;
};

namespace detail {
template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, RuntimeOutcome<T> *out, QEventLoop *loop)
{
    try {
        out->value = co_await task;
    } catch (const AgentRuntimeException &failure) {
        out->failure = failure;
    } catch (const std::exception &other) {
        out->otherException = QString::fromUtf8(other.what());
    } catch (...) {
        out->otherException = QStringLiteral("unknown exception");
    }
    out->finished = true;
    loop->quit();
}
} // namespace detail

// Runs the task to its end on a local event loop (tests only), or gives up
// after `limit` with `finished` false.
template <typename T> RuntimeOutcome<T> finish(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    auto out = std::make_unique<RuntimeOutcome<T>>();
    QEventLoop loop;
    auto runner = detail::capture(std::move(task), out.get(), &loop);
    if (!out->finished) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    RuntimeOutcome<T> result = *out;
    if (!result.finished)
        (void)out.release(); // the task may still write to it later
    return result;
}

// "empty", or the fields a failure carries ("status=429 message=… run=… last=… retry=…").
QString describe(const AgentRuntimeException &failure);

// What an outcome was, in the same words: "ok", "unfinished", "other: …" or the failure.
template <typename T> QString describe(const RuntimeOutcome<T> &outcome)
{
    if (!outcome.finished)
        return QStringLiteral("unfinished");
    if (outcome.otherException)
        return QStringLiteral("other: ") + *outcome.otherException;
    if (outcome.failure)
        return describe(*outcome.failure);
    return QStringLiteral("ok");
}

// Short time-outs for the phase under test; long ones elsewhere so nothing else fires.
inline AgentRuntimeTimeouts relaxedTimeouts()
{
    using namespace std::chrono_literals;
    return uniformTimeouts(5s);
}

} // namespace halvo::test
