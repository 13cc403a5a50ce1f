/*
 * Hands failures of tasks nobody awaits to one handler shared by the whole process, which starts
 * as a debug warning and can be swapped at run time.
 */
#include "application/Detached.h"

#include <QtGlobal>

#include <typeinfo>
#include <utility>

namespace halvo {

namespace {

void warnInDebugBuilds([[maybe_unused]] const char *work, [[maybe_unused]] std::exception_ptr failure)
{
#ifndef NDEBUG
    // Stays as it is when the thrown value is no std::exception, such as an int.
    const char *kind = "not an exception class";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        kind = typeid(e).name();
    } catch (...) {
    }
    qWarning("Halvo: %s failed unawaited (%s)", work, kind);
#endif
}

DetachedFailureHandler &handler()
{
    static DetachedFailureHandler current = warnInDebugBuilds;
    return current;
}

} // namespace

DetachedFailureHandler setDetachedFailureHandler(DetachedFailureHandler next)
{
    // An empty function brings back the default, so a report always finds something to call.
    return std::exchange(handler(), next ? std::move(next) : DetachedFailureHandler(warnInDebugBuilds));
}

void reportDetachedFailure(const char *work, std::exception_ptr failure)
{
    // A copy: the handler may replace itself.
    const DetachedFailureHandler report = handler();
    report(work, std::move(failure));
}

} // namespace halvo
