#pragma once
#include "data/planner/PlannerRepository.h"
#include "data/runtime/AgentRuntime.h"

#include <QUrl>

namespace halvo {

// The planner on the agent service, reached with one service address and
// token through the given service client. Holds nothing that changes, so any
// number of requests may run at once.
class ServerPlannerRepository final : public PlannerRepository {
public:
    ServerPlannerRepository(
        std::optional<QString> serviceAddress, std::optional<QString> token, AgentRuntime runtime);

    const std::optional<QString> &serviceAddress() const { return _serviceAddress; }
    const std::optional<QString> &token() const { return _token; }

    QCoro::Task<QList<PlannerAlarm>> alarms(QString agentId) const override;
    QCoro::Task<QList<PlannerEvent>> events(QString agentId, QString from, QString to) const override;
    QCoro::Task<void> setAlarm(
        QString agentId, QString at, QString title, QString kind, std::optional<QString> repeat) const override;
    QCoro::Task<void> addEvent(QString agentId, QString summary, QString start, QString end,
        std::optional<QString> repeat, std::optional<int> remindMinutes) const override;
    QCoro::Task<void> cancelAlarm(QString agentId, QString alarmId) const override;
    QCoro::Task<void> deleteEvent(QString agentId, QString eventId) const override;

private:
    // "/v1/agents/<agent>/" followed by `rest` (whose "{}" takes `itemId`) on
    // the service address. Throws the empty failure, before any request, when
    // the address or the token is missing.
    QUrl _url(const QString &agentId, QStringView rest, const std::optional<QString> &itemId = {},
        const QList<std::pair<QString, QString>> &query = {}) const;

    std::optional<QString> _serviceAddress;
    std::optional<QString> _token;
    AgentRuntime _runtime;
};

} // namespace halvo
