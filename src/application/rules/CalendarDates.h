#pragma once
#include "domain/Agent.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace halvo {

class Workspace;

// The calendar's date rules. The planner speaks in local wall-clock texts,
// "yyyy-MM-ddTHH:mm": the first ten characters are the day, the last five the
// time of day. Every step between days counts calendar dates, never hours, so
// a change of daylight-saving time moves nothing.
namespace calendar {

enum class View { month = 0, week = 1, day = 2, alarms = 3 };

// "2025-03-04" for the 4th of March 2025.
QString dayKey(QDate date);
// "2025-03-04T07:05".
QString stamp(QDate date, QTime time);
// The Monday of the week of `date` (weeks run Monday to Sunday).
QDate mondayOf(QDate date);
// The date of a planner time text; invalid when the text holds none.
QDate parseDay(const QString &time);
// The time of day of a planner time text, "07:05".
QString timeOfDay(const QString &time);

// "Tue, March 4" / "Di., 4. März", in the app's language.
QString niceDay(QDate date);
// The seven short weekday names, Monday first, without dots ("Mo", "Di", ...).
QStringList shortWeekdays();

// The days a view shows: from `first` up to (not including) `end`.
struct DayRange {
    QDate first;
    QDate end;
    bool operator==(const DayRange &) const = default;
};
// Day: the selected day; week: its Monday to Sunday; month and alarms: the six
// whole weeks from the Monday on or before the 1st of the month.
DayRange visibleRange(View view, QDate selected);
// One step back (-1) or forward (+1): a month lands on the 1st of the month.
QDate step(View view, QDate selected, int by);
// The title of the navigation row, in the app's language.
QString viewTitle(View view, QDate selected);

// The agents that keep calendars (every type but chat), in workspace order.
QList<Agent> usableAgents(const Workspace &workspace);
// The colour of an agent (0xAARRGGBB) by its place among the usable agents,
// eight colours round; an unknown agent takes the first.
quint32 agentRgba(const QList<Agent> &usable, const QString &agentId);

} // namespace calendar
} // namespace halvo
