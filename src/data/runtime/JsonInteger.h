#pragma once
#include <QJsonValue>

#include <cmath>
#include <optional>

namespace halvo {

// A JSON number that is a whole number in the range of int; none for anything else.
inline std::optional<int> jsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -2147483648.0 || number > 2147483647.0)
        return std::nullopt;
    return int(number);
}

} // namespace halvo
