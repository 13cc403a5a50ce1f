/*
 * Turns a usage map into a reading of how much of a volume is gone compared with an even pace, and
 * words that reading for the user. from() does the arithmetic once and keeps the results in three
 * fields; warn() and summary() then only compare those fields, without going back to the map or
 * the clock. A figure that is missing or not a JSON number counts as not given.
 */
#include "design/UsagePace.h"

#include "l10n/Language.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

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

std::optional<QDateTime> UsagePace::time(const QJsonValue &value)
{
    const QString text = value.toVariant().toString();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

qint64 roundHalfAway(double value) { return std::llround(value); }

std::optional<UsagePace> UsagePace::from(const std::optional<QJsonObject> &usage, const Clock &clock)
{
    if (!usage)
        return std::nullopt;
    const std::optional<double> limit = number(*usage, "limit");
    if (!limit)
        return std::nullopt;
    UsagePace pace;
    double used;
    // A given percentage wins over the two amounts. Without it, 30 used of a limit of 120 makes
    // 25, and a missing used amount counts as 0.
    if (const auto percentage = number(*usage, "percentage"))
        used = *percentage;
    else if (*limit > 0)
        used = number(*usage, "used").value_or(0) / *limit * 100;
    else
        used = 100; // a volume of nothing is used up
    pace.usedPercent = std::clamp(used, 0.0, 100.0);
    if (const auto expected = number(*usage, "expectedPercentage"))
        pace.expectedPercent = std::clamp(*expected, 0.0, 100.0);
    const std::optional<QDateTime> start = time(usage->value(u"periodStart"));
    // Example: 50 used against 30 expected, ten days after the start. 50 is above 32, the factor
    // is 100 / 50 = 2, so the volume runs out twenty days after the start.
    if (pace.expectedPercent && start && pace.usedPercent < 100 && pace.usedPercent > *pace.expectedPercent + 2) {
        // The average rate of the period so far, carried on until the volume is gone.
        const qint64 elapsedMs = (clock.nowMicros() - start->toMSecsSinceEpoch() * 1000) / 1000;
        const double factor = 100 / std::clamp(pace.usedPercent, 0.01, 100.0);
        pace.exhaustAt = start->addMSecs(std::llround(double(elapsedMs) * factor));
    }
    return pace;
}

bool UsagePace::warn() const
{
    if (usedPercent >= 100)
        return false;
    // With no even pace to compare with, 70 is enough to warn; with one, 75 used against 74
    // expected stays quiet.
    return usedPercent >= 90 || exhaustAt || (!expectedPercent && usedPercent >= 70);
}

QString UsagePace::summary() const
{
    if (usedPercent >= 100)
        return tx("Your monthly volume is used up.", "Dein Monatsvolumen ist aufgebraucht.");
    if (!expectedPercent)
        return {};
    // Tested before the pace is compared, because exhaustAt can already be set this early: 10 used
    // against 2 expected still reads as just begun.
    if (*expectedPercent < 3)
        return tx("The month has only just begun.", "Der Monat hat gerade erst begonnen.");
    if (usedPercent <= *expectedPercent + 2)
        return tx("On track: you are below the even pace.", "Im Plan: Du liegst unter dem gleichmäßigen Tempo.");
    if (exhaustAt)
        return tx("At this pace your volume lasts until about %1.", "Bei diesem Tempo reicht dein Volumen bis etwa zum %1.")
            .arg(day(*exhaustAt));
    // Ahead of the pace, but without a readable period start there is no date to name.
    return {};
}

QString UsagePace::day(const QDateTime &time)
{
    // Converted first, since the local day can differ: 23:30 UTC on March 20 is March 21 one hour
    // further east.
    return dateFormat(isEnglish() ? QStringLiteral("MMMM d") : QStringLiteral("d. MMMM")).format(time.toLocalTime());
}

} // namespace halvo
