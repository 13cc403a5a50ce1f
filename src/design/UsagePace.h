#pragma once
#include "data/Clock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace halvo {

// A usage reading of the period's token volume: how much is used, how much an
// even pace through the period would have used by now, and, when usage runs
// ahead of that pace, when the volume runs out.
struct UsagePace {
    // 0..100.
    double usedPercent = 0;
    // 0..100, or none when the service does not tell.
    std::optional<double> expectedPercent;
    // Where the volume runs out at the period's average rate so far; only
    // while usage runs more than two points ahead of the even pace.
    std::optional<QDateTime> exhaustAt;

    // None when there is no map or it names no limit (no fixed volume). The
    // projection reads the time from `clock`.
    static std::optional<UsagePace> from(const std::optional<QJsonObject> &usage, const Clock &clock = systemClock());

    // Nearly used up, or on the way to running out before the period ends. A
    // volume that is used up already no longer warns.
    bool warn() const;
    // One sentence on the pace in the current language; may be empty.
    QString summary() const;

    // The day of `time` in local time, "March 21" / "21. März".
    static QString day(const QDateTime &time);
    // A time of a usage map, an ISO-8601 date and time; none when it is
    // missing or not one.
    static std::optional<QDateTime> time(const QJsonValue &value);
};

// A figure shown as a whole number: the nearest one, halves away from zero
// (0.5 is 1, -0.5 is -1).
qint64 roundHalfAway(double value);

} // namespace halvo
