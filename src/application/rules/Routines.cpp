#include "application/rules/Routines.h"

#include "l10n/Language.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringList>

namespace halvo {

QString Routine::promptText() const
{
    if (prompt.isString())
        return prompt.toString();
    if (prompt.isDouble())
        return QString::number(prompt.toDouble());
    if (prompt.isBool())
        return prompt.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QList<Routine> routinesOf(const QJsonObject &answer, const QString &agentId, const QString &agentName)
{
    QList<Routine> routines;
    const QJsonValue list = answer.value(u"schedules");
    if (!list.isArray())
        return routines;
    for (const QJsonValue &item : list.toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject schedule = item.toObject();
        const QJsonValue id = schedule.value(u"id");
        if (!id.isString() || schedule.value(u"enabled") == QJsonValue(false))
            continue;
        routines << Routine{id.toString(),
                            agentId,
                            agentName,
                            schedule.value(u"prompt"),
                            schedule.value(u"everyMinutes"),
                            schedule.value(u"nextRunAt")};
    }
    return routines;
}

namespace {

QString rhythm(const QJsonValue &everyMinutes)
{
    if (everyMinutes.isUndefined() || everyMinutes.isNull())
        return tx("Once", "Einmal");
    if (everyMinutes == QJsonValue(1440))
        return tx("Every day", "Jeden Tag");
    if (everyMinutes == QJsonValue(10080))
        return tx("Every week", "Jede Woche");
    return tx("Recurring", "Wiederkehrend");
}

} // namespace

QString routineLine(const Routine &routine)
{
    QStringList parts{routine.agentName, rhythm(routine.everyMinutes)};
    if (routine.nextRunAt.isString()) {
        const QDateTime next = QDateTime::fromString(routine.nextRunAt.toString(), Qt::ISODateWithMs);
        if (next.isValid())
            parts << tx("next run ", "nächster Lauf ")
                         + dateFormat(isEnglish() ? QStringLiteral("M/d h:mm a") : QStringLiteral("dd.MM. HH:mm"))
                               .format(next.toLocalTime());
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace halvo
