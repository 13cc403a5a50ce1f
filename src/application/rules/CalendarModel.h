#pragma once
#include "application/rules/CalendarDates.h"
#include "data/planner/PlannerAlarm.h"
#include "data/planner/PlannerEvent.h"
#include "data/planner/PlannerRepository.h"
#include "domain/Agent.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace halvo {

class AgentRuntime;
class Workspace;
class WorkspaceController;

// The planner for the workspace's service address and token.
using PlannerFor = std::function<std::shared_ptr<const PlannerRepository>(const Workspace &)>;
// The service's planner through `service`, made afresh for every call: once
// the requests that use it are over, nothing keeps the address and token.
PlannerFor servicePlanner(std::shared_ptr<const AgentRuntime> service);

// What the calendar page shows: the usable agents, the filter, the view and
// selected day, and the events and alarms of the last load. Nothing of it is
// kept: every load asks every usable agent again, up to eight at once. Loads may
// overlap; only the one started last is applied, even when an older one
// finishes after it.
class CalendarModel : public QObject {
    Q_OBJECT
public:
    CalendarModel(QPointer<WorkspaceController> workspace, QDate today, PlannerFor planner, QObject *parent = nullptr);

    const QList<Agent> &usable() const { return _usable; }
    // Reads the usable agents of the current workspace again.
    void refreshUsable();

    const std::optional<QString> &filter() const { return _filter; }
    void setFilter(std::optional<QString> agentId);
    calendar::View view() const { return _view; }
    void setView(calendar::View view);
    QDate selected() const { return _selected; }
    void setSelected(QDate day);

    // The loaded events sorted by start, and alarms sorted by time.
    const QList<PlannerEvent> &events() const { return _events; }
    const QList<PlannerAlarm> &alarms() const { return _alarms; }
    bool loading() const { return _loading; }
    // The last visible load missed some agent's calendar.
    bool failed() const { return _failed; }
    int generation() const { return _generation; }

    // True when the filter lets the agent's entries through.
    bool shown(const QString &agentId) const;
    // The shown events of a day, in start order.
    QList<PlannerEvent> on(QDate day) const;
    // The agent's colour, 0xAARRGGBB.
    quint32 rgbaOf(const QString &agentId) const { return calendar::agentRgba(_usable, agentId); }
    // The agent's name, empty for one that is not usable.
    QString nameOf(const QString &agentId) const;

    // Loads the visible range of every usable agent; a quiet load shows no
    // progress and no error. Completes when it was applied or dropped.
    QCoro::Task<void> load(bool quiet = false);
    std::shared_ptr<const PlannerRepository> planner() const;

signals:
    // Something shown changed: a load began or was applied, the view, the day
    // or the filter changed.
    void changed();

private:
    struct AgentLoad {
        QList<PlannerEvent> events;
        QList<PlannerAlarm> alarms;
        bool ok = false;
    };
    // How many agents one load asks at the same time.
    static constexpr qsizetype agentsAtOnce = 8;
    // Asks one agent and puts what it brought in its place of `loads`.
    static QCoro::Task<void> _loadAgent(std::shared_ptr<const PlannerRepository> planner, QString agentId,
                                        QString from, QString to, std::shared_ptr<std::vector<AgentLoad>> loads,
                                        qsizetype index);
    void _index();

    QPointer<WorkspaceController> _workspace;
    PlannerFor _planner;
    QList<Agent> _usable;
    std::optional<QString> _filter;
    calendar::View _view = calendar::View::month;
    QDate _selected;
    QList<PlannerEvent> _events;
    QList<PlannerAlarm> _alarms;
    // Positions in _events by day key, so a month's cells look up their day at once.
    QHash<QString, QList<qsizetype>> _byDay;
    bool _loading = false;
    bool _failed = false;
    int _generation = 0;
};

} // namespace halvo
