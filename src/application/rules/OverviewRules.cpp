/*
 * Holds the overview page's decisions as functions without state: the greeting, the number of
 * columns, which agents get a card, and the texts for tasks and the next run. nextScheduledRun
 * picks a time from the service's answer, and nextRunText words it, taking "none" as a case of its
 * own.
 */
#include "application/rules/OverviewRules.h"

#include "domain/Workspace.h"
#include "l10n/Language.h"

#include <QJsonArray>
#include <algorithm>

namespace halvo {

QString overviewGreeting(int hour, const QString &profileName)
{
    // The bounds belong to the later greeting: 11 is already afternoon and 18 evening. The hours
    // after midnight count as morning.
    QString greeting = hour < 11   ? tx("Good morning", "Guten Morgen")
                       : hour < 18 ? tx("Good afternoon", "Guten Tag")
                                   : tx("Good evening", "Guten Abend");
    const QString name = profileName.trimmed();
    if (!name.isEmpty() && isProfileNameSet(profileName))
        greeting += QStringLiteral(", ") + name;
    return greeting;
}

int overviewColumns(int width)
{
    // Whole-number division: 1000 / 340 gives 2. A width below 340 gives 0, which is raised to 1,
    // and from 1360 on it stays at 4.
    return std::clamp(width / 340, 1, 4);
}

QList<Agent> overviewAgents(const QList<Agent> &agents, OverviewFilter filter, const QString &search)
{
    const QString needle = search.trimmed().toLower();
    QList<Agent> shown;
    for (const Agent &agent : agents) {
        const bool paused = agent.status() == AgentStatus::paused;
        // Active means not paused, so an agent with any other status shows under that filter.
        if ((filter == OverviewFilter::active && paused) || (filter == OverviewFilter::paused && !paused))
            continue;
        // Name and role are searched as one text with a space between, so a search may run from
        // the end of the name into the role. Case is ignored, and a blank search keeps all agents.
        if (!needle.isEmpty() && !(agent.name() + QLatin1Char(' ') + agent.role()).toLower().contains(needle))
            continue;
        shown << agent;
    }
    return shown;
}

QString openTasksText(int count)
{
    if (count == 1)
        return tx("1 open task", "1 offene Aufgabe");
    return QString::number(count) + tx(" open tasks", " offene Aufgaben");
}

std::optional<QDateTime> nextScheduledRun(const QJsonObject &answer)
{
    QList<QDateTime> runs;
    for (const QJsonValue &item : answer.value(u"schedules").toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject schedule = item.toObject();
        // Only a real false drops a schedule; a missing "enabled" counts as on.
        if (schedule.value(u"enabled") == QJsonValue(false))
            continue;
        const QJsonValue value = schedule.value(u"nextRunAt");
        // A missing or null time becomes an empty text here, which then fails the isValid check
        // and is skipped.
        const QString text = value.isString() ? value.toString() : value.toVariant().toString();
        const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (when.isValid())
            runs << when.toLocalTime();
    }
    // min_element on an empty list would return the end, which must not be dereferenced.
    if (runs.isEmpty())
        return std::nullopt;
    return *std::min_element(runs.cbegin(), runs.cend());
}

QString nextRunText(const std::optional<QDateTime> &run, const QDateTime &now)
{
    if (!run)
        return tx("No scheduled runs", "Keine geplanten Läufe");
    // Both times are made local before their dates are compared, so a run sent in UTC falls on the
    // user's own calendar day.
    const QDateTime local = run->toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QString time = timeLabel(local);
    if (local.date() == today)
        return tx("Next run: today, ", "Nächster Lauf: heute, ") + time;
    if (local.date() == today.addDays(1))
        return tx("Next run: tomorrow, ", "Nächster Lauf: morgen, ") + time;
    const QString date = dateFormat(isEnglish() ? QStringLiteral("MMM d") : QStringLiteral("d. MMM")).format(local);
    return tx("Next run: ", "Nächster Lauf: ") + date + QStringLiteral(", ") + time;
}

} // namespace halvo
