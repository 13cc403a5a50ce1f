#pragma once
#include "application/ControllerFrame.h"

namespace halvo::test {

// Opens the controller's frame to the tests that check it directly.
struct FrameAccess {
    template <typename T>
    static QCoro::Task<T> serial(WorkspaceController &controller, std::function<QCoro::Task<T>()> action)
    {
        return ControllerFrame::of(controller)._serial<T>(std::move(action));
    }
    static QCoro::Task<void> change(WorkspaceController &controller, std::function<Workspace(const Workspace &)> edit)
    {
        return ControllerFrame::of(controller)._change(std::move(edit));
    }
    static QCoro::Task<void> store(WorkspaceController &controller, Workspace workspace)
    {
        return ControllerFrame::of(controller)._store(std::move(workspace));
    }
    static QString id(WorkspaceController &controller) { return ControllerFrame::of(controller)._id(); }
    // The replies whose stream is open, by reply id.
    static QSet<QString> &liveReplies(WorkspaceController &controller)
    {
        return ControllerFrame::of(controller)._liveReplies;
    }
};

} // namespace halvo::test
