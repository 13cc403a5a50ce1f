#pragma once
#include "application/rules/DeviceRequests.h"
#include "application/rules/Routines.h"
#include "domain/Enums.h"
#include "domain/WorkspaceChange.h"
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace halvo {

class DeviceNotesList;
class EmptyState;
class RoutinesView;
class TaskListView;

// "/tasks": the tasks of the workspace by status, ticked off, moved on and
// deleted here; new tasks for one of the agents; the agents' recurring tasks;
// and what the service asks this device to do. The task list follows the
// workspace; the routines and the device requests are read from the service
// after the first frame.
class TasksScreen : public QWidget {
    Q_OBJECT
public:
    TasksScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

    std::optional<TaskStatus> filter() const { return _filter; }
    bool routinesShown() const { return _routinesShown; }
    const QList<Routine> &routines() const { return _routines; }
    const DeviceAsks &deviceAsks() const { return _device; }
    TaskListView *list() const { return _list; }

    // Reads the recurring tasks of every agent that can have them; the
    // newest load started is the one shown.
    QCoro::Task<void> loadRoutines();

private:
    void _build();
    QWidget *_buildChips();
    QWidget *_buildDeviceBox();
    void _workspaceChanged(const WorkspaceChange &change);
    void _showTasks();
    void _showChips();
    void _showDevice();
    void _showBody();
    void _chooseStatus(std::optional<TaskStatus> status);
    void _chooseRoutines();

    QCoro::Task<void> _setStatus(QString taskId, TaskStatus status);
    void _openStatusSheet(const QString &taskId);
    QCoro::Task<void> _stopRoutine(Routine routine);
    QCoro::Task<void> _loadDeviceRequests();
    QCoro::Task<void> _createEvent();
    QCoro::Task<void> _createReminder();

    AppContext _app;
    std::optional<TaskStatus> _filter;
    bool _routinesShown = false;
    QList<Routine> _routines;
    DeviceAsks _device;
    quint64 _routineLoads = 0;

    QHash<int, QPushButton *> _statusChips; // by TaskStatus, -1 for all
    QPushButton *_routinesChip = nullptr;
    QPushButton *_reminderButton = nullptr;
    QPushButton *_eventButton = nullptr;
    QWidget *_deviceBox = nullptr;
    DeviceNotesList *_notes = nullptr;
    QStackedWidget *_body = nullptr;
    TaskListView *_list = nullptr;
    EmptyState *_empty = nullptr;
    RoutinesView *_routinesView = nullptr;
};

} // namespace halvo
