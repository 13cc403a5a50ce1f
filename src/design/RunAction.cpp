#include "design/RunAction.h"

#include "application/WorkspaceController.h"

namespace halvo {

QCoro::Task<bool> runAction(QWidget *page, QPointer<WorkspaceController> controller, ControllerCall call,
                            ActionReport report)
{
    QPointer<QWidget> view(page);
    if (!view || !controller || !call)
        co_return false;
    UserAction action = [controller, call = std::move(call)]() -> QCoro::Task<void> {
        if (!controller)
            throw ActionCancelled();
        std::exception_ptr failure;
        try {
            co_await call(*controller);
        } catch (...) {
            failure = std::current_exception();
        }
        // What went wrong with a controller that is gone is no one's business.
        if (!controller)
            throw ActionCancelled();
        if (failure)
            std::rethrow_exception(failure);
    };
    // A controller gone by the call's end cancels the action above, so only
    // the page is left to ask after.
    const std::function<void()> then = std::move(report.done);
    const bool done = co_await performWithFailureText(view, std::move(action), std::move(report.success),
                                                      std::move(report.failureText));
    if (done && view && then)
        then();
    co_return done && view;
}

} // namespace halvo
