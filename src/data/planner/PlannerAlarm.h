#pragma once
#include <QJsonValue>
#include <QString>

#include <optional>

namespace halvo {

// An alarm or a reminder of one agent, as the service keeps it.
struct PlannerAlarm {
    QString agentId; // empty as read from the service; set by forAgent
    QString id;
    QString kind; // "reminder" or "alarm"
    QString title;
    QString at; // date-time text, "2025-03-01T09:30" or longer
    std::optional<QString> repeat; // a repeat key; none rings once

    // None unless the value is an object with text "id", "title" and "at",
    // and "at" holds at least a date and a time.
    static std::optional<PlannerAlarm> parse(const QJsonValue &value);

    PlannerAlarm forAgent(const QString &agent) const;

    bool operator==(const PlannerAlarm &) const = default;
};

} // namespace halvo
