#pragma once
#include "data/planner/PlannerAlarm.h"
#include "data/planner/PlannerEvent.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace halvo {

// An agent's calendar events and alarms on the service. Every operation fails
// with an AgentRuntimeException. The repository must outlive its running
// operations: whoever starts one keeps the repository until it ends.
class PlannerRepository {
public:
    virtual ~PlannerRepository() = default;

    // The agent's alarms and reminders, in the service's order.
    virtual QCoro::Task<QList<PlannerAlarm>> alarms(QString agentId) const = 0;
    // The agent's events between two date-time texts.
    virtual QCoro::Task<QList<PlannerEvent>> events(QString agentId, QString from, QString to) const = 0;
    virtual QCoro::Task<void> setAlarm(
        QString agentId, QString at, QString title, QString kind, std::optional<QString> repeat) const = 0;
    virtual QCoro::Task<void> addEvent(QString agentId, QString summary, QString start, QString end,
        std::optional<QString> repeat, std::optional<int> remindMinutes) const = 0;
    virtual QCoro::Task<void> cancelAlarm(QString agentId, QString alarmId) const = 0;
    virtual QCoro::Task<void> deleteEvent(QString agentId, QString eventId) const = 0;
};

} // namespace halvo
