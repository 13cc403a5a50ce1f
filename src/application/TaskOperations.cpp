/*
 * Runs task changes one at a time through _serial, each public method checking or packing its
 * arguments and a private step doing the work. A step reads _current, sends the change when the
 * workspace has a service address, and then edits the task list through _storeTasks. A request
 * that throws ends the step before the store, so the local list does not run ahead of the service.
 * Replays need a service and throw signInFirst without one.
 */
#include "application/TaskOperations.h"

#include "application/Errors.h"
#include "application/WorkspaceQueries.h"
#include "domain/EnumNames.h"
#include "domain/JsonWriter.h"
#include "l10n/Language.h"

namespace halvo {

TaskOperations::TaskOperations(WorkspaceController &controller) : ControllerArea(controller) {}

std::optional<AgentTask> TaskOperations::fromService(const QJsonObject &object)
{
    // Only these two fields are required: an id sent as the number 7 gives none, because it is not
    // text.
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue title = object.value(QStringLiteral("title"));
    if (!id.isString() || !title.isString())
        return std::nullopt;
    AgentTask task;
    task.id = id.toString();
    task.title = title.toString();
    const QJsonValue agentId = object.value(QStringLiteral("agentId"));
    task.agentId = agentId.isString() ? agentId.toString() : QString();
    const QJsonValue due = object.value(QStringLiteral("due"));
    task.due = due.isString() ? due.toString() : tx("Today", "Heute");
    // A missing or unknown status does not cost the task; it counts as planned.
    task.status = enumFromName<TaskStatus>(object.value(QStringLiteral("status")).toString()).value_or(TaskStatus::planned);
    return task;
}

QCoro::Task<void> TaskOperations::add(QString title, QString agentId, QString due)
{
    const QString trimmed = title.trimmed();
    // The length is measured after trimming, so " a " counts as 1 and is refused. QString counts
    // UTF-16 units, so an emoji can count as 2. The check runs before anything is queued.
    if (trimmed.size() < 2 || trimmed.size() > 300)
        throw ArgumentError(
            tx("Enter a task title with 2 to 300 characters.", "Aufgabentitel mit 2 bis 300 Zeichen eingeben."));
    QString dueLabel = due.trimmed();
    if (dueLabel.isEmpty())
        dueLabel = tx("Today", "Heute");
    std::function<QCoro::Task<void>()> action
        = [this, trimmed, agentId, dueLabel] { return _add(trimmed, agentId, dueLabel); };
    co_await _serial<void>(std::move(action));
}

QCoro::Task<void> TaskOperations::_add(QString title, QString agentId, QString due)
{
    // Read inside the queued step, so changes queued earlier are already in it.
    const Workspace workspace = _current();
    AgentTask task;
    if (workspace.agentServiceUrl()) {
        JsonWriter writer;
        writer.beginObject().field(u"agentId", agentId).field(u"title", title).field(u"due", due).endObject();
        auto sent = _sendChange(workspace, QStringLiteral("POST"), QStringLiteral("/v1/tasks"), {}, writer.take());
        const QJsonObject answer = co_await std::move(sent);
        const auto created = fromService(answer);
        // Without a readable id and title there is nothing to store the task under, so the step
        // ends here.
        if (!created)
            throw AgentRuntimeException();
        task = *created;
    } else {
        // Without a service the id is made on this device.
        task = AgentTask { _id(), agentId, title, due, TaskStatus::planned };
    }
    std::function<void(QList<AgentTask> &)> edit = [task](QList<AgentTask> &tasks) { tasks.append(task); };
    co_await _storeTasks(std::move(edit));
}

QCoro::Task<void> TaskOperations::setStatus(QString taskId, TaskStatus status)
{
    return _serial<void>([this, taskId, status] { return _setStatus(taskId, status); });
}

QCoro::Task<void> TaskOperations::_setStatus(QString taskId, TaskStatus status)
{
    const Workspace workspace = _current();
    if (workspace.agentServiceUrl()) {
        JsonWriter writer;
        writer.beginObject().field(u"status", enumName(status)).endObject();
        auto sent = _sendChange(workspace, QStringLiteral("PATCH"), QStringLiteral("/v1/tasks/{}"), {taskId},
                                writer.take());
        // The answer is not read; the status asked for is the one stored.
        co_await std::move(sent);
    }
    co_await _storeStatus(taskId, status);
}

// Shared by _setStatus and _replay. An id not in the list changes no task, yet the workspace is
// stored all the same.
QCoro::Task<void> TaskOperations::_storeStatus(QString taskId, TaskStatus status)
{
    std::function<void(QList<AgentTask> &)> edit = [taskId, status](QList<AgentTask> &tasks) {
        for (AgentTask &task : tasks) {
            if (task.id == taskId)
                task.status = status;
        }
    };
    co_await _storeTasks(std::move(edit));
}

QCoro::Task<void> TaskOperations::_storeTasks(std::function<void(QList<AgentTask> &)> edit)
{
    // Taken afresh rather than passed in, because the callers have usually awaited a request since
    // their own snapshot. The edit works on a copy of the list, so the current workspace stays
    // untouched until _store.
    const Workspace current = _current();
    QList<AgentTask> tasks = current.tasks();
    edit(tasks);
    Workspace next = withTasks(current, std::move(tasks));
    co_await _store(std::move(next));
}

QCoro::Task<void> TaskOperations::remove(QString taskId)
{
    return _serial<void>([this, taskId] { return _remove(taskId); });
}

QCoro::Task<void> TaskOperations::_remove(QString taskId)
{
    const Workspace workspace = _current();
    if (workspace.agentServiceUrl()) {
        auto sent = _sendChange(workspace, QStringLiteral("DELETE"), QStringLiteral("/v1/tasks/{}"), {taskId});
        co_await std::move(sent);
    }
    std::function<void(QList<AgentTask> &)> edit = [taskId](QList<AgentTask> &tasks) {
        // An id that is already gone removes nothing and is no error here.
        tasks.removeIf([&](const AgentTask &task) { return task.id == taskId; });
    };
    co_await _storeTasks(std::move(edit));
}

QCoro::Task<void> TaskOperations::replay(QString taskId)
{
    return _serial<void>([this, taskId] { return _replay(taskId); });
}

QCoro::Task<void> TaskOperations::_replay(QString taskId)
{
    const Workspace workspace = _current();
    if (!workspace.agentServiceUrl())
        throw signInFirst();
    auto sent = _sendChange(workspace, QStringLiteral("POST"), QStringLiteral("/v1/tasks/{}/replay"), {taskId});
    co_await std::move(sent);
    // Set on this device once the request has succeeded, without reading a status from the answer.
    co_await _storeStatus(taskId, TaskStatus::inProgress);
}

QCoro::Task<void> TaskOperations::replayRoutine(QString agentId, QString scheduleId)
{
    return _serial<void>([this, agentId, scheduleId] { return _replayRoutine(agentId, scheduleId); });
}

QCoro::Task<void> TaskOperations::_replayRoutine(QString agentId, QString scheduleId)
{
    // Both ids fill the path in the order given, agent first and schedule second.
    const Workspace workspace = _current();
    if (!workspace.agentServiceUrl())
        throw signInFirst();
    // Nothing is stored afterwards, so a controller gone meanwhile is no failure here.
    auto sent = _serviceJson(
        workspace, QStringLiteral("POST"), QStringLiteral("/v1/agents/{}/schedules/{}/replay"), {agentId, scheduleId});
    co_await std::move(sent);
}

} // namespace halvo
