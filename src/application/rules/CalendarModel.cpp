/*
 * Gathers the events and alarms of several agents into sorted lists for the calendar page. Each
 * load takes a new generation number, fills one slot per agent and, once all have ended, merges
 * the slots, sorts them and indexes the events by day. After waiting, it goes on only if the model
 * still exists and its number is still the newest. The setters just store a value and signal, so a
 * new view or day needs a load afterwards to bring its events.
 */
#include "application/rules/CalendarModel.h"

#include "application/FewAtATime.h"
#include "application/WorkspaceController.h"
#include "data/planner/ServerPlannerRepository.h"

#include <algorithm>
#include <vector>

namespace halvo {

PlannerFor servicePlanner(std::shared_ptr<const AgentRuntime> service)
{
    // The returned function shares ownership of the service, so the service lives at least as long
    // as the function. Without a service it yields no planner, which load counts as a failure.
    return [service = std::move(service)](const Workspace &workspace) -> std::shared_ptr<const PlannerRepository> {
        if (!service)
            return nullptr;
        return std::make_shared<const ServerPlannerRepository>(workspace.agentServiceUrl(), workspace.apiToken(),
                                                               *service);
    };
}

CalendarModel::CalendarModel(QPointer<WorkspaceController> workspace, QDate today, PlannerFor planner,
                             QObject *parent)
    : QObject(parent), _workspace(std::move(workspace)), _planner(std::move(planner)), _selected(today)
{
    // Fills the agents right away, so names and colours can be looked up before the first load.
    refreshUsable();
}

void CalendarModel::refreshUsable()
{
    // The pointer turns null when the controller is destroyed, and the controller may also have no
    // workspace yet; both leave no agents.
    if (_workspace && _workspace->value())
        _usable = calendar::usableAgents(*_workspace->value());
    else
        _usable.clear();
}

void CalendarModel::setFilter(std::optional<QString> agentId)
{
    if (agentId == _filter)
        return;
    _filter = std::move(agentId);
    emit changed();
}

void CalendarModel::setView(calendar::View view)
{
    if (view == _view)
        return;
    _view = view;
    emit changed();
}

void CalendarModel::setSelected(QDate day)
{
    if (day == _selected)
        return;
    _selected = day;
    emit changed();
}

bool CalendarModel::shown(const QString &agentId) const
{
    return !_filter || *_filter == agentId;
}

QList<PlannerEvent> CalendarModel::on(QDate day) const
{
    QList<PlannerEvent> found;
    // A day without events yields an empty list. The positions were added in the order of the
    // sorted events, so the result needs no sorting.
    for (qsizetype index : _byDay.value(calendar::dayKey(day)))
        if (shown(_events[index].agentId))
            found << _events[index];
    return found;
}

QString CalendarModel::nameOf(const QString &agentId) const
{
    for (const Agent &agent : _usable)
        if (agent.id() == agentId)
            return agent.name();
    return {};
}

std::shared_ptr<const PlannerRepository> CalendarModel::planner() const
{
    if (!_workspace || !_workspace->value())
        return nullptr;
    return _planner(*_workspace->value());
}

QCoro::Task<void> CalendarModel::_loadAgent(std::shared_ptr<const PlannerRepository> planner, QString agentId,
                                            QString from, QString to, std::shared_ptr<std::vector<AgentLoad>> loads,
                                            qsizetype index)
{
    // Static and given everything by value, so it can finish even after the model is gone. The
    // flag stays false until both answers have arrived.
    AgentLoad load;
    try {
        QCoro::Task<QList<PlannerEvent>> reading = planner->events(agentId, from, to);
        const QList<PlannerEvent> events = co_await std::move(reading);
        QCoro::Task<QList<PlannerAlarm>> alarmsReading = planner->alarms(agentId);
        const QList<PlannerAlarm> alarms = co_await std::move(alarmsReading);
        // Entries are copied only after both requests succeeded, so an agent whose alarms fail
        // does not show its events alone.
        for (const PlannerEvent &event : events)
            load.events << event.forAgent(agentId);
        for (const PlannerAlarm &alarm : alarms)
            load.alarms << alarm.forAgent(agentId);
        load.ok = true;
    } catch (...) {
        // The agent adds nothing; the load counts as partly failed.
    }
    (*loads)[size_t(index)] = std::move(load);
}

QCoro::Task<void> CalendarModel::load(bool quiet)
{
    // The model can be destroyed while the requests run, and this pointer is how the coroutine
    // notices.
    QPointer<CalendarModel> self(this);
    refreshUsable();
    if (_usable.isEmpty())
        co_return;
    // From here on, every load started earlier is out of date and will drop its results.
    const int generation = ++_generation;
    if (!quiet) {
        _loading = true;
        _failed = false;
        emit changed();
    }
    // The range's end is exclusive and becomes midnight of the day after the last one shown: for
    // March 2025 in the month view, "2025-02-24T00:00" to "2025-04-07T00:00".
    const calendar::DayRange range = calendar::visibleRange(_view, _selected);
    const QString from = calendar::stamp(range.first, QTime(0, 0));
    const QString to = calendar::stamp(range.end, QTime(0, 0));
    const std::shared_ptr<const PlannerRepository> planner = this->planner();

    // A usual number of agents is asked all at once, and thousands of them a
    // few at a time, so that one turn of the event loop never starts
    // thousands of requests. A newer load stops the asking of this one.
    QStringList agents;
    for (const Agent &agent : std::as_const(_usable))
        agents << agent.id();
    // Each request writes only to its own slot, so the order in which they finish does not matter.
    // Shared ownership keeps the slots alive for them.
    auto loads = std::make_shared<std::vector<AgentLoad>>(size_t(agents.size()));
    bool partly = !planner;
    if (planner) {
        QCoro::Task<void> asking = askFewAtATime(
            agents.size(), agentsAtOnce, [self, generation] { return self && self->_generation == generation; },
            [planner, agents, from, to, loads](qsizetype index) {
                return _loadAgent(planner, agents[index], from, to, loads, index);
            });
        co_await std::move(asking);
    }
    // The pointer must be tested first, since reading the member of a destroyed model would be
    // invalid.
    if (!self || generation != _generation)
        co_return;
    QList<PlannerEvent> events;
    QList<PlannerAlarm> alarms;
    for (AgentLoad &load : *loads) {
        partly = partly || !load.ok;
        events << std::move(load.events);
        alarms << std::move(load.alarms);
    }
    if (!self || generation != _generation)
        co_return;
    // A stable sort keeps entries with the same start in agent order, so they do not swap places
    // between loads.
    std::stable_sort(events.begin(), events.end(),
                     [](const PlannerEvent &a, const PlannerEvent &b) { return a.start < b.start; });
    std::stable_sort(alarms.begin(), alarms.end(),
                     [](const PlannerAlarm &a, const PlannerAlarm &b) { return a.at < b.at; });
    _events = std::move(events);
    _alarms = std::move(alarms);
    // Must follow the assignment above, because the index holds positions in the new list and old
    // ones would point to wrong events.
    _index();
    _loading = false;
    // A quiet load also clears an earlier error, even when it missed an agent itself.
    _failed = partly && !quiet;
    emit changed();
}

void CalendarModel::_index()
{
    _byDay.clear();
    // The key must have the form dayKey gives, or on() will not find the event.
    for (qsizetype i = 0; i < _events.size(); ++i)
        _byDay[_events[i].day()] << i;
}

} // namespace halvo
