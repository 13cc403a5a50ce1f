#pragma once
#include "data/runtime/JsonListAnswer.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace halvo {

// One recurring task of an agent, as the tasks page lists it: what the
// schedule the service sent says, with the agent it belongs to.
struct Routine {
    // How often it runs, by "everyMinutes": missing or null is once, 1440 a
    // day, 10080 a week, anything else recurring.
    enum class Rhythm { once, daily, weekly, recurring };

    QString id;
    QString agentId;
    QString agentName;
    // What the agent does on each run, as text whatever the service sent (a
    // number or true/false too; empty for anything else).
    QString prompt;
    // The service sent the prompt as a text.
    bool promptIsText = false;
    Rhythm rhythm = Rhythm::once;
    // "nextRunAt" when it is a text.
    std::optional<QString> nextRunAt;

    QString promptText() const { return prompt; }
};

// The routines of one agent's schedules answer: the maps whose "id" is a text
// and that are not switched off ("enabled" false; a missing one counts as on),
// in the service's order. Anything else is skipped without a word.
QList<Routine> routinesOf(const JsonListAnswer &answer, const QString &agentId, const QString &agentName);
// The same for an answer already read whole.
QList<Routine> routinesOf(const QJsonObject &answer, const QString &agentId, const QString &agentName);

// "Assistant · Every day · next run 3/4 7:00 PM", in the current language.
QString routineLine(const Routine &routine);

} // namespace halvo
