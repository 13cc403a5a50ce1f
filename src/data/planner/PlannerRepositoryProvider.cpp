/*
 * Hands out one shared planner repository per address and token pair, creating it on the first
 * request and finding it again afterwards.
 */
#include "data/planner/PlannerRepositoryProvider.h"

#include "data/planner/ServerPlannerRepository.h"

#include <map>
#include <utility>

namespace halvo {

std::shared_ptr<const PlannerRepository> plannerRepositoryProvider(
    const std::optional<QString> &serviceAddress, const std::optional<QString> &token)
{
    using Key = std::pair<std::optional<QString>, std::optional<QString>>;
    // The map's own reference keeps each repository alive after its callers let go.
    static std::map<Key, std::shared_ptr<const PlannerRepository>> repositories;
    Key key { serviceAddress, token };
    auto it = repositories.find(key);
    if (it == repositories.end())
        it = repositories.emplace(key, std::make_shared<const ServerPlannerRepository>(serviceAddress, token)).first;
    return it->second;
}

} // namespace halvo
