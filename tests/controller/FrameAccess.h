#pragma once
#include "application/WorkspaceController.h"

namespace halvo::test {

// Opens the controller's frame to the tests that check it directly.
class FrameAccess : public WorkspaceController {
public:
    using WorkspaceController::_change;
    using WorkspaceController::_id;
    using WorkspaceController::_liveReplies;
    using WorkspaceController::_serial;
    using WorkspaceController::WorkspaceController;
};

} // namespace halvo::test
