#pragma once
// Work that is started and not awaited: its failure is reported instead of
// being dropped with the task.
#include <QCoroTask>

#include <exception>
#include <functional>

namespace halvo {

// Receives the failure of a task that nobody awaits, with the name of the
// work it did (a fixed text of the caller, never data).
using DetachedFailureHandler = std::function<void(const char *work, std::exception_ptr failure)>;

// Replaces the handler and gives back the one before (tests put it back).
// The default one warns in debug builds with the work's name and the kind of
// failure, never its message, which may quote what the service sent; release
// builds stay silent, as the app keeps no log.
DetachedFailureHandler setDetachedFailureHandler(DetachedFailureHandler handler);
void reportDetachedFailure(const char *work, std::exception_ptr failure);

namespace detail {
template <typename T> QCoro::Task<void> watchDetached(QCoro::Task<T> task, const char *work)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportDetachedFailure(work, std::current_exception());
    }
}
} // namespace detail

// Lets a started task run on by itself; a failure goes to the handler.
template <typename T> void startDetached(QCoro::Task<T> task, const char *work)
{
    detail::watchDetached(std::move(task), work);
}

} // namespace halvo
