#pragma once
#include <QCoroTask>
#include <QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace halvo::test {

// How long a test waits for a task or a state before it calls it stuck. The
// wait ends as soon as the state holds, so a passing test never pays for it;
// a sanitised build on a loaded machine takes several seconds for what a quiet
// one does in milliseconds, and a shorter wait failed such runs.
inline constexpr int taskWaitMs = 30'000;

// Runs the task to its end, turning the event loop meanwhile, and gives its
// value or rethrows what it threw (QCoro::waitFor alone never returns when the
// task throws). A task still running after `limit` fails the wait with a
// std::runtime_error; it goes on by itself and its end is dropped.
template <typename T> T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::milliseconds(taskWaitMs))
{
    struct Ending {
        bool done = false;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr failure;
    };
    // Shared with the runner, which outlives this call when the wait gives up.
    auto ending = std::make_shared<Ending>();
    [](QCoro::Task<T> inner, std::shared_ptr<Ending> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(inner);
            else
                out->value = co_await std::move(inner);
        } catch (...) {
            out->failure = std::current_exception();
        }
        out->done = true;
    }(std::move(task), ending);
    if (!QTest::qWaitFor([&] { return ending->done; }, int(limit.count())))
        throw std::runtime_error("The task did not finish in time.");
    if (ending->failure)
        std::rethrow_exception(ending->failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*ending->value);
}

// The exception of type E that the task ended with; none when it succeeded.
// Any other failure goes on to the caller.
template <typename E, typename T> std::optional<E> awaitFailure(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const E &failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace halvo::test
