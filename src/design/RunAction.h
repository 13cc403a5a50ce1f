#pragma once
#include "design/Perform.h"

#include <QPointer>

#include <memory>

namespace halvo {

class WorkspaceController;

// One call of the workspace's controller, made by a page's action.
using ControllerCall = std::function<QCoro::Task<void>(WorkspaceController &)>;

// How an action reports itself besides its failures.
struct ActionReport {
    // Shown when the action completed; nothing when none.
    std::optional<QString> success;
    // The text of a failure without a service message; the common one when empty.
    std::function<QString()> failureText;
    // Runs when the call completed while the page is still there (closing the
    // sheet that started it, say). The action holds it for as long as it
    // waits, so whatever started the action may go meanwhile: a handler
    // connected to a sheet's signal hands its follow-up over here instead of
    // awaiting the action itself, whose closure dies with the sheet.
    std::function<void()> done;
};

// Runs a page's action on the controller through perform(): a failure shows
// in the message bar, the success text (when one is given) too. A controller
// or page that is gone, before the call or by its end, makes the action a
// quiet no-op: no bar, no success, and false, so that the caller touches
// nothing more. True only when the call completed and both are still there.
// (g++ 12: build `call` into a named local before the co_await.)
QCoro::Task<bool> runAction(QWidget *page, QPointer<WorkspaceController> controller, ControllerCall call,
                            ActionReport report = {});

// runAction() for a call that gives a value: the value, or none when the
// action failed or was a no-op.
template <typename T>
QCoro::Task<std::optional<T>> runActionFor(QWidget *page, QPointer<WorkspaceController> controller,
                                           std::function<QCoro::Task<T>(WorkspaceController &)> call,
                                           ActionReport report = {})
{
    auto value = std::make_shared<std::optional<T>>();
    ControllerCall keep = [call = std::move(call), value](WorkspaceController &workspace) -> QCoro::Task<void> {
        *value = co_await call(workspace);
    };
    const bool done = co_await runAction(page, std::move(controller), std::move(keep), std::move(report));
    co_return done ? *value : std::nullopt;
}

} // namespace halvo
