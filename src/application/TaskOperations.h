#pragma once
#include "application/ControllerArea.h"
#include "domain/AgentTask.h"
#include "domain/Enums.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace halvo {

// The agents' tasks and routines: added, moved on, deleted and run again.
// Each operation is queued behind every other change of the workspace, tells
// the service first when the workspace has one, and then stores the tasks.
class TaskOperations : public ControllerArea {
    Q_OBJECT
public:
    explicit TaskOperations(WorkspaceController &controller);
    static TaskOperations &of(WorkspaceController &controller) { return ControllerArea::of<TaskOperations>(controller); }

    QCoro::Task<void> add(QString title, QString agentId, QString due);
    QCoro::Task<void> setStatus(QString taskId, TaskStatus status);
    QCoro::Task<void> remove(QString taskId);
    QCoro::Task<void> replay(QString taskId);
    // Runs one of the agent's routines now; nothing is stored.
    QCoro::Task<void> replayRoutine(QString agentId, QString scheduleId);

    // A task as the service sends it; none without a text id and title.
    static std::optional<AgentTask> fromService(const QJsonObject &object);

private:
    QCoro::Task<void> _add(QString title, QString agentId, QString due);
    QCoro::Task<void> _setStatus(QString taskId, TaskStatus status);
    QCoro::Task<void> _storeStatus(QString taskId, TaskStatus status);
    // Saves and publishes the current workspace with its tasks changed by `edit`.
    QCoro::Task<void> _storeTasks(std::function<void(QList<AgentTask> &)> edit);
    QCoro::Task<void> _remove(QString taskId);
    QCoro::Task<void> _replay(QString taskId);
    QCoro::Task<void> _replayRoutine(QString agentId, QString scheduleId);
};

} // namespace halvo
