#pragma once
#include "data/planner/PlannerRepository.h"

#include <QString>

#include <memory>
#include <optional>

namespace halvo {

// The planner for one service address and token. The same pair always gives
// the same repository, kept for the rest of the program, so a new sign-in
// (another token) gives a new one while running requests keep theirs.
std::shared_ptr<const PlannerRepository> plannerRepositoryProvider(
    const std::optional<QString> &serviceAddress, const std::optional<QString> &token);

} // namespace halvo
