#pragma once
#include <QJsonObject>

#include <optional>

namespace halvo {

// A usage reading of the period's token volume: how much is used, and how much
// an even pace through the period would have used by now.
struct UsagePace {
    // 0..100.
    double usedPercent = 0;
    // 0..100, or none when the service does not tell.
    std::optional<double> expectedPercent;

    // None when there is no map or it names no limit (no fixed volume).
    static std::optional<UsagePace> from(const std::optional<QJsonObject> &usage);
};

} // namespace halvo
