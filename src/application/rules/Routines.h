#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace halvo {

// One recurring task of an agent, as the tasks page lists it: the schedule as
// the service sent it, with the agent it belongs to.
struct Routine {
    QString id;
    QString agentId;
    QString agentName;
    QJsonValue prompt;
    QJsonValue everyMinutes;
    QJsonValue nextRunAt;

    // What the agent does on each run, as text whatever the service sent.
    QString promptText() const;
};

// The routines of one agent's schedules answer: the maps whose "id" is a text
// and that are not switched off ("enabled" false; a missing one counts as on),
// in the service's order. Anything else is skipped without a word.
QList<Routine> routinesOf(const QJsonObject &answer, const QString &agentId, const QString &agentName);

// "Assistant · Every day · next run 3/4 7:00 PM", in the current language.
QString routineLine(const Routine &routine);

} // namespace halvo
