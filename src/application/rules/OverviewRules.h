#pragma once
#include "domain/Agent.h"
#include "l10n/Text.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace halvo {

// What the overview page decides, apart from its views.

enum class OverviewFilter { all, active, paused };

// "Good morning" below 11, "Good afternoon" to 17, "Good evening" from 18;
// with the profile's name after a comma unless none is set.
QString overviewGreeting(int hour, const QString &profileName);

// The grid's columns at `width`: one per 340 pixels, one to four.
int overviewColumns(int width);
inline constexpr int overviewGap = 18;

// The agents that get a card, in workspace order.
QList<Agent> overviewAgents(const QList<Agent> &agents, OverviewFilter filter, const QString &search);

// "1 open task", else the number and " open tasks" (zero too).
QString openTasksText(int count);

// The earliest enabled run of a schedules answer, in local time; none when
// there is none.
std::optional<QDateTime> nextScheduledRun(const QJsonObject &answer);

// "No scheduled runs", or the run's day (today, tomorrow or its date) and time.
// Tomorrow is the calendar day after today, whatever the hour.
QString nextRunText(const std::optional<QDateTime> &run, const QDateTime &now);

} // namespace halvo
