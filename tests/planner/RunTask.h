#pragma once
#include "support/AwaitTask.h"

namespace halvo::test {

// The planner tests' names for the shared helpers.
template <typename T> T runTask(QCoro::Task<T> task) { return awaitTask(std::move(task)); }
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T> task)
{
    return awaitFailure<E>(std::move(task));
}

} // namespace halvo::test
