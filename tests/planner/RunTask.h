#pragma once
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace halvo::test {

// Runs a task to its end on a nested event loop and hands back its result, or
// rethrows what it threw. (QCoro::waitFor alone never returns when the task
// throws.)
template <typename T> T runTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<void> inner, std::exception_ptr &out) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                out = std::current_exception();
            }
        }(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor(
            [](QCoro::Task<T> inner, std::optional<T> &out, std::exception_ptr &failure) -> QCoro::Task<void> {
                try {
                    out = co_await std::move(inner);
                } catch (...) {
                    failure = std::current_exception();
                }
            }(std::move(task), result, error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// The exception of type E that the task ended with; none when it succeeded.
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const E &failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace halvo::test
