#pragma once
#include <QJsonValue>
#include <QString>

#include <optional>

namespace halvo {

// A calendar event of one agent, as the service keeps it.
struct PlannerEvent {
    QString agentId; // empty as read from the service; set by forAgent
    QString id;
    QString summary;
    QString start; // date-time texts, "2025-03-01T09:30" or longer
    QString end;
    std::optional<QString> repeat; // a repeat key; none happens once
    QString notes;

    // None unless the value is an object with text "id", "summary", "start"
    // and "end", and both times hold at least a date and a time.
    static std::optional<PlannerEvent> parse(const QJsonValue &value);

    PlannerEvent forAgent(const QString &agent) const;

    // The event's day as "yyyy-MM-dd"; the calendar groups by this text.
    QString day() const { return start.left(10); }

    bool operator==(const PlannerEvent &) const = default;
};

} // namespace halvo
