#include "design/UsagePace.h"

#include <QJsonValue>

#include <algorithm>

namespace halvo {
namespace {

std::optional<double> number(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

} // namespace

std::optional<UsagePace> UsagePace::from(const std::optional<QJsonObject> &usage)
{
    if (!usage)
        return std::nullopt;
    const std::optional<double> limit = number(*usage, "limit");
    if (!limit)
        return std::nullopt;
    UsagePace pace;
    double used;
    if (const auto percentage = number(*usage, "percentage"))
        used = *percentage;
    else if (*limit > 0)
        used = number(*usage, "used").value_or(0) / *limit * 100;
    else
        used = 100; // a volume of nothing is used up
    pace.usedPercent = std::clamp(used, 0.0, 100.0);
    if (const auto expected = number(*usage, "expectedPercentage"))
        pace.expectedPercent = std::clamp(*expected, 0.0, 100.0);
    return pace;
}

} // namespace halvo
