#pragma once
#include "domain/Workspace.h"

#include <QString>
#include <optional>

namespace halvo {

// The paths a signed-out user may see.
bool isAccountPage(const QString &path);

// The global redirect: where a location should go instead, or none to stay.
// Runs before every navigation and again whenever the workspace or the
// connection state changes. Nothing happens while no workspace is loaded.
std::optional<QString> appRedirect(const QString &location, const std::optional<Workspace> &workspace,
                                   bool sessionExpired);

} // namespace halvo
