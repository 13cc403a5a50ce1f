#pragma once
#include "design/PageFrame.h"

namespace halvo {

// What every page about one agent shows when the workspace does not hold
// that agent (deleted elsewhere, a wrong id in a link): a top bar without a
// title over "Agent not found" and `hint`, which says where to open an agent
// from. The state's key is "agent-not-found"; the page takes its own.
PageFrame *makeAgentNotFoundPage(Text hint, PageOptions options = {}, QWidget *parent = nullptr);

} // namespace halvo
