#include "design/RunAction.h"

#include "application/WorkspaceController.h"
#include "design/MessageBar.h"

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
    const bool done = co_await performWithFailureText(view, std::move(action), std::nullopt,
                                                      std::move(report.failureText));
    if (!done || !view || !controller)
        co_return false;
    if (report.success && view->isVisible())
        showMessageBar(view, *report.success);
    co_return true;
}

} // namespace halvo
