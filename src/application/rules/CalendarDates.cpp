/*
 * Turns dates into planner texts and back, and works out which days a calendar view covers, how it
 * moves and what its title says. Views are handled in switches where month and alarms share the
 * code after the switch. The keys from dayKey also serve for looking up events by day, so their
 * form must stay the same as the day part of a planner text.
 */
#include "application/rules/CalendarDates.h"

#include "domain/Workspace.h"
#include "l10n/Language.h"

#include <array>

namespace halvo::calendar {

namespace {

QString two(int value)
{
    // Pads to two digits, 7 to "07", which keeps every part of a key at its fixed position for
    // parseDay and timeOfDay.
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// Formats a date; noon keeps clear of any zone transition around midnight.
QString formatDay(QDate date, const QString &pattern)
{
    return dateFormat(pattern).format(QDateTime(date, QTime(12, 0)));
}

constexpr std::array<quint32, 8> palette{0xFF7A68B8, 0xFF4F9A76, 0xFFD98A4E, 0xFF4F86C0,
                                         0xFFC4627F, 0xFFC9A227, 0xFF2F9C93, 0xFF6866C9};

} // namespace

QString dayKey(QDate date)
{
    return QString::number(date.year()) + QLatin1Char('-') + two(date.month()) + QLatin1Char('-') + two(date.day());
}

QString stamp(QDate date, QTime time)
{
    return dayKey(date) + QLatin1Char('T') + two(time.hour()) + QLatin1Char(':') + two(time.minute());
}

QDate mondayOf(QDate date)
{
    // Qt numbers the days from Monday 1 to Sunday 7. Sunday, 9 March 2025 gives 1 - 7 = -6 and so
    // Monday, 3 March.
    return date.addDays(1 - date.dayOfWeek());
}

QDate parseDay(const QString &time)
{
    bool yearOk = false, monthOk = false, dayOk = false;
    // Parts are read by position and the separators are not checked. A text that is too short
    // leaves an empty part, whose conversion fails.
    const int year = QStringView(time).mid(0, 4).toInt(&yearOk);
    const int month = QStringView(time).mid(5, 2).toInt(&monthOk);
    const int day = QStringView(time).mid(8, 2).toInt(&dayOk);
    if (!yearOk || !monthOk || !dayOk)
        return {};
    // Numbers that form no real day, such as 30 February, give an invalid date as well.
    return QDate(year, month, day);
}

QString timeOfDay(const QString &time)
{
    // Position 11 is just after the "T"; a text with only a day gives an empty result.
    return time.mid(11, 5);
}

QString niceDay(QDate date)
{
    return formatDay(date, isEnglish() ? QStringLiteral("E, MMMM d") : QStringLiteral("E, d. MMMM"));
}

QStringList shortWeekdays()
{
    QStringList names;
    for (int day = 1; day <= 7; ++day)   // the 1st of January 2024 was a Monday
        names << formatDay(QDate(2024, 1, day), QStringLiteral("E")).remove(QLatin1Char('.'));
    return names;
}

DayRange visibleRange(View view, QDate selected)
{
    switch (view) {
    case View::day:
        return {selected, selected.addDays(1)};
    case View::week: {
        const QDate monday = mondayOf(selected);
        return {monday, monday.addDays(7)};
    }
    case View::month:
    case View::alarms:
        break;
    }
    // March 2025 starts on a Saturday, so the range runs from 24 February up to 7 April. Five
    // weeks would not always do: 31 days starting on a Sunday need 6 + 31 = 37 cells.
    const QDate first = mondayOf(QDate(selected.year(), selected.month(), 1));
    return {first, first.addDays(42)};
}

QDate step(View view, QDate selected, int by)
{
    switch (view) {
    case View::week:
        return selected.addDays(7 * by);
    case View::day:
        return selected.addDays(by);
    case View::month:
    case View::alarms:
        break;
    }
    // Counting from the 1st avoids short months: 31 January plus one month is 1 February, not the
    // end of February.
    const QDate first(selected.year(), selected.month(), 1);
    return first.addMonths(by);
}

QString viewTitle(View view, QDate selected)
{
    switch (view) {
    case View::week: {
        const QString pattern = isEnglish() ? QStringLiteral("MMMM d") : QStringLiteral("d. MMMM");
        const QDate monday = mondayOf(selected);
        // The title names the Sunday itself, hence 6 days and not the 7 of the range's exclusive
        // end.
        return formatDay(monday, pattern) + QStringLiteral(" – ") + formatDay(monday.addDays(6), pattern);
    }
    case View::day:
        return niceDay(selected);
    case View::month:
    case View::alarms:
        break;
    }
    return formatDay(selected, QStringLiteral("MMMM y"));
}

QList<Agent> usableAgents(const Workspace &workspace)
{
    QList<Agent> usable;
    for (const Agent &agent : workspace.agents())
        if (agent.agentType() != AgentType::chat)
            usable << agent;
    return usable;
}

quint32 agentRgba(const QList<Agent> &usable, const QString &agentId)
{
    // The ninth agent (index 8) gets the first colour again. As the place decides, removing or
    // moving an agent can change the colours of those after it.
    for (qsizetype i = 0; i < usable.size(); ++i)
        if (usable[i].id() == agentId)
            return palette[size_t(i % qsizetype(palette.size()))];
    return palette[0];
}

} // namespace halvo::calendar
