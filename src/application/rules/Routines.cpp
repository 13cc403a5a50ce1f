/*
 * Reads an agent's schedules into routines and words each one as a line. Both routinesOf functions
 * end in the same loop, which reads the needed keys of each schedule, skips the unusable ones and
 * lets promptOf and rhythmOf interpret the rest. The next run stays the service's text until
 * routineLine parses it, so a bad time costs only that part of the line and not the routine.
 */
#include "application/rules/Routines.h"

#include "l10n/Language.h"

#include <QDateTime>
#include <QStringList>

namespace halvo {

namespace {

QString promptOf(const JsonBytes &prompt)
{
    switch (prompt.type()) {
    case JsonBytes::Type::string:
        return prompt.toString();
    case JsonBytes::Type::number:
        // A whole number gets no decimals: 5.0 becomes "5".
        return QString::number(prompt.toValue().toDouble());
    case JsonBytes::Type::boolean:
        return prompt.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, a missing prompt, a list or a map give an empty text; the routine itself is kept.
    default:
        return {};
    }
}

Routine::Rhythm rhythmOf(const JsonBytes &everyMinutes)
{
    if (everyMinutes.isUndefined() || everyMinutes.isNull())
        return Routine::Rhythm::once;
    // Compared as QJsonValues compare: 1440.0 is a day too.
    const QJsonValue minutes = everyMinutes.isNumber() ? everyMinutes.toValue() : QJsonValue();
    if (minutes == QJsonValue(1440))
        return Routine::Rhythm::daily;
    if (minutes == QJsonValue(10080))
        return Routine::Rhythm::weekly;
    return Routine::Rhythm::recurring;
}

QString rhythmText(Routine::Rhythm rhythm)
{
    switch (rhythm) {
    case Routine::Rhythm::once:
        return tx("Once", "Einmal");
    case Routine::Rhythm::daily:
        return tx("Every day", "Jeden Tag");
    case Routine::Rhythm::weekly:
        return tx("Every week", "Jede Woche");
    case Routine::Rhythm::recurring:
        break;
    }
    return tx("Recurring", "Wiederkehrend");
}

} // namespace

QList<Routine> routinesOf(const JsonListAnswer &answer, const QString &agentId, const QString &agentName)
{
    QList<Routine> routines;
    routines.reserve(answer.objects.size());
    for (const JsonBytes &schedule : answer.objects) {
        // Declared inside the loop so that no value of one schedule can carry over into the next.
        JsonBytes id, enabled, prompt, everyMinutes, nextRunAt;
        schedule.read({{QLatin1StringView("id"), &id},
                       {QLatin1StringView("enabled"), &enabled},
                       {QLatin1StringView("prompt"), &prompt},
                       {QLatin1StringView("everyMinutes"), &everyMinutes},
                       {QLatin1StringView("nextRunAt"), &nextRunAt}});
        // The type is checked first, so only a real false switches a schedule off; 0 or the text
        // "false" leaves it on.
        const bool switchedOff = enabled.type() == JsonBytes::Type::boolean && !enabled.toBool();
        if (!id.isString() || switchedOff)
            continue;
        Routine routine;
        routine.id = id.toString();
        routine.agentId = agentId;
        routine.agentName = agentName;
        routine.prompt = promptOf(prompt);
        // Kept apart because `prompt` alone no longer tells the number 5 from the text "5".
        routine.promptIsText = prompt.isString();
        routine.rhythm = rhythmOf(everyMinutes);
        // Left unset for anything but a text; whether that text is a time is not checked here.
        if (nextRunAt.isString())
            routine.nextRunAt = nextRunAt.toString();
        routines << std::move(routine);
    }
    return routines;
}

QList<Routine> routinesOf(const QJsonObject &answer, const QString &agentId, const QString &agentName)
{
    // Brings the whole object into the list form, so both kinds of answer follow the same rules.
    return routinesOf(JsonListAnswer::fromObject(answer, QLatin1StringView("schedules")), agentId, agentName);
}

QString routineLine(const Routine &routine)
{
    QStringList parts{routine.agentName, rhythmText(routine.rhythm)};
    if (routine.nextRunAt) {
        const QDateTime next = QDateTime::fromString(*routine.nextRunAt, Qt::ISODateWithMs);
        // A time that cannot be parsed is left out, and the line ends after the rhythm.
        if (next.isValid())
            parts << tx("next run ", "nächster Lauf ")
                         + dateFormat(isEnglish() ? QStringLiteral("M/d h:mm a") : QStringLiteral("dd.MM. HH:mm"))
                               .format(next.toLocalTime());
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace halvo
