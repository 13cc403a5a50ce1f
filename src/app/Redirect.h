#pragma once
#include "domain/Workspace.h"
#include "domain/WorkspaceChange.h"

#include <QString>
#include <optional>

namespace halvo {

// The paths a signed-out user may see.
bool isAccountPage(const QString &path);

// The pages of the first set-up: the first agent and its avatar.
bool isSetupPage(const QString &path);

// The global redirect: where a location should go instead, or none to stay.
// Runs before every navigation and again whenever the connection state or a
// part of the workspace that it reads changes. Nothing happens while no
// workspace is loaded.
std::optional<QString> appRedirect(const QString &location, const std::optional<Workspace> &workspace,
                                   bool sessionExpired);

// Whether a published change may move the redirect: the account (sign-in,
// guest, welcome and onboarding flags) or the agents (a workspace page needs
// its agent). Messages, tasks, approvals and settings never do.
bool changeConcernsRedirect(const WorkspaceChange &change);

} // namespace halvo
