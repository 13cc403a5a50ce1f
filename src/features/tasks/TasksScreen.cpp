/*
 * Runs the tasks page: the filter chips, the task list, the recurring tasks and the buttons for
 * what is asked of the device. The choice lives in _filter and _routinesShown, the data in the
 * workspace, _routines and _device; the _show methods copy that state to the widgets, so a change
 * sets the state first and then calls them. Actions are coroutines started detached, and they
 * check a QPointer to the page after waiting, since the page may be gone by then. A changed task
 * comes back through the controller's changed signal, which refills the list.
 */
#include "features/tasks/TasksScreen.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/TaskOperations.h"
#include "application/WorkspaceController.h"
#include "application/clients/DeviceRequestClient.h"
#include "application/clients/ScheduleClient.h"
#include "data/device/DeviceService.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/AddCircleButton.h"
#include "design/BottomSheet.h"
#include "design/ButtonLabel.h"
#include "design/DialogOverlay.h"
#include "design/EmptyState.h"
#include "design/FirstLoad.h"
#include "design/HalvoStyle.h"
#include "design/PageFrame.h"
#include "design/PageHeading.h"
#include "design/Perform.h"
#include "design/RunAction.h"
#include "design/SidewaysStrip.h"
#include "design/TextBinding.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "domain/EnumNames.h"
#include "features/tasks/DeviceNotesList.h"
#include "features/tasks/RoutinesView.h"
#include "features/tasks/TaskForm.h"
#include "features/tasks/TaskList.h"
#include "features/tasks/TaskStatusSheet.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace halvo {

namespace {

constexpr int columnWidth = 760;
// Key of the "All" chip in _statusChips, where the other chips are filed under the int value of
// their status.
constexpr int allKey = -1;

// A device request's button: its label on one line, cut with an ellipsis at
// the end when the page is narrower than the agent's title (the style would
// clip a centred label at both edges).
class DeviceRequestButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // The inherited minimum is as wide as the whole label; 48 lets the layout make the button
    // narrower, and paintEvent then cuts the text.
    QSize minimumSizeHint() const override { return {48, QPushButton::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        option.text = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, room.width());
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

// Gives the task `taskId` the status, through the controller.
ControllerCall statusCall(QString taskId, TaskStatus status)
{
    // Both values are captured by copy because the call runs later. A coroutine lambda keeps its
    // captures in the closure and not in its frame, so the ControllerCall has to live until the
    // task has finished.
    return [taskId, status](WorkspaceController &workspace) -> QCoro::Task<void> {
        co_await TaskOperations::of(workspace).setStatus(taskId, status);
    };
}

// Sends what the device did for the request `id`; true when the service took it.
QCoro::Task<bool> answerDeviceRequest(ServiceReader reader, QString id, QString result)
{
    try {
        const std::optional<QJsonObject> answer = co_await DeviceRequestClient(reader).answer(id, result);
        // An empty answer counts as not taken, just like the exception below, so callers have one
        // kind of failure to handle.
        co_return answer.has_value();
    } catch (const AgentRuntimeException &) {
        co_return false;
    }
}

} // namespace

TasksScreen::TasksScreen(const RouteMatch &, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("tasks-screen"));
    // The widgets have to exist before the connection and the _show calls, which write to them.
    // The first fill is made by hand, because the connection hears only of later changes.
    _build();
    if (_app.workspace)
        connect(_app.workspace, &WorkspaceController::changed, this, &TasksScreen::_workspaceChanged);
    _showTasks();
    _showChips();
    _showDevice();
    _showBody();
    // The list is on screen before anything is read.
    whenFirstShown(this, [this] {
        startDetached(loadRoutines(), "loading the routines");
        startDetached(_loadDeviceRequests(), "loading the device requests");
    });
}

// --- Building -----------------------------------------------------------------

void TasksScreen::_build()
{
    PageFrame *page = PageFrame::fill(
        this, Text("Tasks", "Aufgaben"),
        branchPage(QStringLiteral("tasks"),
                   Text("A clear head. One step at a time.", "Ein klarer Kopf. Ein Schritt nach dem anderen."),
                   columnWidth));
    QVBoxLayout *layout = page->column();
    QWidget *column = layout->parentWidget();

    auto *add = new AddCircleButton([this] { startDetached(openTaskForm(this, _app), "the new-task form"); },
                                    tx("Create task", "Aufgabe erstellen"));
    add->setObjectName(QStringLiteral("tasks-add"));
    bindText(add, Text("Create task", "Aufgabe erstellen"), TextSlot::toolTip);
    bindText(add, Text("Create task", "Aufgabe erstellen"), TextSlot::accessibleName);
    page->heading()->setTrailing(add);
    layout->addWidget(_buildChips());
    layout->addWidget(_buildDeviceBox());

    _body = new QStackedWidget(column);
    _list = new TaskListView(_body);
    connect(_list, &TaskListView::ticked, this, [this](const QString &taskId, bool done) {
        // Clearing the tick gives planned, whatever came before: a task in progress that is ticked
        // and then cleared ends as planned.
        startDetached(_setStatus(taskId, done ? TaskStatus::done : TaskStatus::planned), "ticking a task");
    });
    connect(_list, &TaskListView::statusSheetRequested, this, &TasksScreen::_openStatusSheet);
    _body->addWidget(_list);
    _empty = new EmptyState({"Everything in view", "Alles im Blick"},
                            {"There are no tasks in this view yet. Create a new one or change the filter.",
                             "In dieser Ansicht gibt es noch keine Aufgaben. Lege eine neue an oder wechsle den "
                             "Filter."},
                            AvatarKind::nova, nullptr, _body);
    _empty->setObjectName(QStringLiteral("tasks-empty"));
    _body->addWidget(_empty);
    _routinesView = new RoutinesView(_body);
    connect(_routinesView, &RoutinesView::stopRequested, this,
            [this](const Routine &routine) { startDetached(_stopRoutine(routine), "ending a routine"); });
    _body->addWidget(_routinesView);
    layout->addWidget(_body, 1);
}

QWidget *TasksScreen::_buildChips()
{
    const SidewaysStrip strip = sidewaysStrip(this, QStringLiteral("tasks-chips"), QMargins(24, 0, 24, 12), 8);
    QScrollArea *scroll = strip.area;
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHBoxLayout *row = strip.row;
    const auto chip = [&](const QString &key, Text label) {
        auto *button = new QPushButton(scroll->widget());
        button->setObjectName(key);
        // A click flips a checkable button by itself, even the chip that is already chosen. Both
        // click handlers therefore call _showChips, which sets the chips from the state again.
        button->setCheckable(true);
        setButtonVariant(button, ButtonVariant::chip);
        bindText(button, label);
        bindText(button, std::move(label), TextSlot::accessibleName);
        row->addWidget(button);
        return button;
    };
    _statusChips.insert(allKey, chip(QStringLiteral("tasks-chip-all"), Text("All", "Alle")));
    connect(_statusChips[allKey], &QPushButton::clicked, this, [this] { _chooseStatus(std::nullopt); });
    for (const TaskStatus status : {TaskStatus::inProgress, TaskStatus::planned, TaskStatus::done}) {
        QPushButton *button = chip(QStringLiteral("tasks-chip-") + enumName(status),
                                   Text([status] { return taskStatusLabel(status); }));
        connect(button, &QPushButton::clicked, this, [this, status] { _chooseStatus(status); });
        _statusChips.insert(int(status), button);
    }
    _routinesChip = chip(QStringLiteral("routines-chip"), Text("Recurring", "Wiederkehrend"));
    connect(_routinesChip, &QPushButton::clicked, this, &TasksScreen::_chooseRoutines);
    row->addStretch(1);
    // Measured after the last chip is in the row, since the height comes from the finished
    // contents.
    scroll->setFixedHeight(scroll->widget()->sizeHint().height());
    return scroll;
}

QWidget *TasksScreen::_buildDeviceBox()
{
    _deviceBox = new QWidget(this);
    _deviceBox->setObjectName(QStringLiteral("device-requests"));
    auto *column = new QVBoxLayout(_deviceBox);
    column->setContentsMargins(24, 0, 24, 12);
    column->setSpacing(8);
    _reminderButton = new DeviceRequestButton(_deviceBox);
    _reminderButton->setObjectName(QStringLiteral("device-reminder"));
    setButtonVariant(_reminderButton, ButtonVariant::filled);
    connect(_reminderButton, &QPushButton::clicked, this,
            [this] { startDetached(_createReminder(), "creating a reminder on the device"); });
    column->addWidget(_reminderButton);
    _eventButton = new DeviceRequestButton(_deviceBox);
    _eventButton->setObjectName(QStringLiteral("device-event"));
    setButtonVariant(_eventButton, ButtonVariant::filled);
    connect(_eventButton, &QPushButton::clicked, this,
            [this] { startDetached(_createEvent(), "creating an event on the device"); });
    column->addWidget(_eventButton);
    _notes = new DeviceNotesList(_deviceBox);
    column->addWidget(_notes);
    return _deviceBox;
}

// --- Showing ------------------------------------------------------------------

void TasksScreen::_workspaceChanged(const WorkspaceChange &change)
{
    // Agents count too, because each row shows its agent's name.
    if (change.everything || change.tasks || change.agents)
        _showTasks();
}

void TasksScreen::_showTasks()
{
    QList<TaskListItem> items;
    // No controller and a controller without a workspace both end in an empty list, which
    // _showBody answers with the empty page unless the routines are shown.
    const std::optional<Workspace> *workspace = _app.workspace ? &_app.workspace->value() : nullptr;
    if (workspace && *workspace) {
        QHash<QString, QString> names;
        for (const Agent &agent : (*workspace)->agents())
            names.insert(agent.id(), agent.name());
        for (const AgentTask &task : (*workspace)->tasks()) {
            if (_filter && task.status != *_filter)
                continue;
            // German in both languages: the mark of a task without its agent.
            items << TaskListItem{task, names.value(task.agentId, QStringLiteral("Nicht zugewiesen"))};
        }
    }
    _list->setItems(std::move(items));
    // Has to follow setItems, because it looks at the list's items to choose between the list and
    // the empty page.
    _showBody();
}

void TasksScreen::_showChips()
{
    for (auto it = _statusChips.cbegin(); it != _statusChips.cend(); ++it) {
        // At most one of these chips is checked: with the filter on done only the key int(done)
        // matches, with no filter only allKey, and none while the routines are shown.
        const bool selected = !_routinesShown && (_filter ? int(*_filter) == it.key() : it.key() == allKey);
        it.value()->setChecked(selected);
    }
    _routinesChip->setChecked(_routinesShown);
    const qsizetype count = _routines.size();
    // The count is captured by value, so a new number shows only when the text is bound again;
    // loadRoutines calls this method after storing a new list. With three routines it reads
    // "Recurring (3)".
    const Text label([count] {
        return count == 0 ? tx("Recurring", "Wiederkehrend")
                          : tx("Recurring (%1)", "Wiederkehrend (%1)").arg(count);
    });
    bindText(_routinesChip, label);
    bindText(_routinesChip, label, TextSlot::accessibleName);
}

void TasksScreen::_showDevice()
{
    // The titles are the agent's words: shown as sent, "&" included.
    // A button shows one line: a longer title is cut.
    const QString reminder = _device.reminder ? shownCut(_device.reminder->title, 200) : QString();
    bindText(_reminderButton,
             Text([reminder] { return buttonLabel(tx("Create reminder: ", "Erinnerung anlegen: ") + reminder); }));
    _reminderButton->setVisible(_device.reminder.has_value());
    const QString event = _device.event ? shownCut(_device.event->summary, 200) : QString();
    bindText(_eventButton, Text([event] { return buttonLabel(tx("Create event: ", "Termin anlegen: ") + event); }));
    _eventButton->setVisible(_device.event.has_value());
    _notes->setNotes(_device.notes);
    _notes->setVisible(!_device.notes.isEmpty());
    // The box has margins of its own, so it is hidden when it holds nothing and leaves no gap
    // above the list.
    _deviceBox->setVisible(_device.event || _device.reminder || !_device.notes.isEmpty());
}

void TasksScreen::_showBody()
{
    if (_routinesShown)
        _body->setCurrentWidget(_routinesView);
    else
        _body->setCurrentWidget(_list->items().isEmpty() ? static_cast<QWidget *>(_empty) : _list);
}

void TasksScreen::_chooseStatus(std::optional<TaskStatus> status)
{
    // Cleared before _showTasks, which ends in _showBody and would otherwise keep the routines on
    // top.
    _routinesShown = false;
    _filter = status;
    _showTasks();
    _showChips();
}

void TasksScreen::_chooseRoutines()
{
    _routinesShown = true;
    _showChips();
    _showBody();
    startDetached(loadRoutines(), "loading the routines");
}

// --- Tasks --------------------------------------------------------------------

QCoro::Task<void> TasksScreen::_setStatus(QString taskId, TaskStatus status)
{
    // The page can be destroyed while the call runs; self turns null then, and members may be used
    // only after checking it.
    QPointer<TasksScreen> self(this);
    ControllerCall call = statusCall(taskId, status);
    // On success nothing more is done here, as the new status reaches the list through
    // _workspaceChanged.
    const bool done = co_await runAction(this, _app.workspace, std::move(call));
    // A tick that did not go through shows the task as it still is.
    if (self && !done)
        _list->refresh();
}

void TasksScreen::_openStatusSheet(const QString &taskId)
{
    if (!_app.workspace || !_app.workspace->value())
        return;
    const QList<AgentTask> &tasks = _app.workspace->value()->tasks();
    const auto found = std::find_if(tasks.cbegin(), tasks.cend(), [&](const AgentTask &t) { return t.id == taskId; });
    // The task may have gone since its row was made; no sheet opens then.
    if (found == tasks.cend())
        return;
    auto *content = new TaskStatusSheet(*found);
    // The sheet may be closed and gone before a call ends, so it is held weakly, and the done
    // handler checks it before finishing it.
    QPointer<BottomSheet> sheet = BottomSheet::open(this, content, QStringLiteral("task-status-sheet"));
    // The sheet closes once its choice went through; after a failure it stays.
    // Escape may close it while the call runs: what follows the call belongs
    // to the action, not to the sheet's connections.
    const auto run = [this, sheet](ControllerCall call, const char *work) {
        ActionReport report;
        report.done = [sheet] {
            if (sheet)
                sheet->finish(true);
        };
        startDetached(runAction(this, _app.workspace, std::move(call), std::move(report)), work);
    };
    connect(content, &TaskStatusSheet::statusChosen, this,
            [run, taskId](TaskStatus status) { run(statusCall(taskId, status), "changing a task's status"); });
    connect(content, &TaskStatusSheet::deleteChosen, this, [run, taskId] {
        ControllerCall call = [taskId](WorkspaceController &workspace) -> QCoro::Task<void> {
            co_await TaskOperations::of(workspace).remove(taskId);
        };
        run(std::move(call), "deleting a task");
    });
}

// --- Routines -----------------------------------------------------------------

QCoro::Task<void> TasksScreen::loadRoutines()
{
    QPointer<TasksScreen> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    if (!reader.signedIn() || !_app.workspace || !_app.workspace->value())
        co_return;
    // Each load takes the next number as its own. If load 1 still waits when a press on the chip
    // starts load 2, load 1 finds 1 against 2 after its wait and leaves without touching the page.
    const quint64 load = ++_routineLoads;
    // A copy, because the workspace may change during the waits below while the loop is still
    // running over the agents.
    const QList<Agent> agents = _app.workspace->value()->agents();
    QList<Routine> routines;
    for (const Agent &agent : agents) {
        // Chat agents are not asked for schedules, so they add nothing to the routines.
        if (agent.agentType() == AgentType::chat)
            continue;
        try {
            const std::optional<JsonListAnswer> answer = co_await ScheduleClient(reader).schedules(agent.id());
            if (answer)
                routines << routinesOf(*answer, agent.id(), agent.name());
        } catch (const AgentRuntimeException &) {
            // That agent's routines stay out; the others still count.
        }
        // self comes first, because _routineLoads belongs to the page and may be read only while
        // that lives. Checking inside the loop also spares the remaining agents their requests
        // once a newer load has started.
        if (!self || load != _routineLoads)
            co_return;
    }
    // Only the newest load shows: an older one may still hold a routine that
    // was ended since.
    if (!self || load != _routineLoads)
        co_return;
    // The list is stored before _showChips runs, which counts _routines for the chip's label.
    _routines = std::move(routines);
    _routinesView->setRoutines(_routines);
    _showChips();
}

QCoro::Task<void> TasksScreen::_stopRoutine(Routine routine)
{
    QPointer<TasksScreen> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    if (!reader.signedIn())
        co_return;
    Confirmation question;
    question.title = tx("End recurring task?", "Wiederkehrende Aufgabe beenden?");
    question.text = routine.promptText();
    question.action = tx("End", "Beenden");
    question.cancel = tx("Cancel", "Abbrechen");
    const bool yes = co_await confirmAction(this, std::move(question));
    // Nothing has been sent to the service up to here, so a no or a closed page needs no undoing.
    if (!self || !yes)
        co_return;
    // The routine is copied in, so the action still names the right one after a reload has
    // replaced _routines.
    UserAction action = [self, reader, routine]() -> QCoro::Task<void> {
        const std::optional<QJsonObject> answer = co_await ScheduleClient(reader).end(routine.agentId, routine.id);
        // No answer: the workspace moved to another account meanwhile, and
        // nothing is known of this one's routines.
        if (!answer || !self)
            throw ActionCancelled();
        // The list is read again instead of taking the routine out here. The new load gets a
        // higher number, so a load still under way from before the end is dropped.
        co_await self->loadRoutines();
    };
    const QString ended = tx("Task ended.", "Aufgabe beendet.");
    // No wait lies between the check of self and this line, so the page still exists when perform
    // starts.
    co_await perform(this, std::move(action), ended);
}

// --- Device requests ------------------------------------------------------------

QCoro::Task<void> TasksScreen::_loadDeviceRequests()
{
    QPointer<TasksScreen> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    if (!reader.signedIn())
        co_return;
    std::optional<JsonListAnswer> answer;
    try {
        answer = co_await DeviceRequestClient(reader).pending();
    } catch (const AgentRuntimeException &) {
        co_return; // nothing to show and nothing to say
    }
    // An answer without a list leaves the buttons and notes as they are.
    if (!self || !answer || !answer->hasList)
        co_return;
    // The reply holds only the reader and not the page, so requests can still be answered when the
    // page closes during the handling.
    DeviceAnswer reply = [reader](QString id, QString result) {
        return answerDeviceRequest(reader, std::move(id), std::move(result));
    };
    DeviceAsks asks = co_await handleDeviceRequests(std::move(answer->objects), _app.device, std::move(reply));
    if (!self)
        co_return;
    _device = std::move(asks);
    _showDevice();
}

QCoro::Task<void> TasksScreen::_createEvent()
{
    QPointer<TasksScreen> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    if (!_device.event || !reader.signedIn())
        co_return;
    // A copy, since a load that ends during the waits below may replace _device.
    const DeviceEventRequest request = *_device.event;
    // If the device reports no success, nothing is sent, and the button stays because _device is
    // unchanged.
    if (!co_await _app.device->createEvent(request.summary, request.start, request.end))
        co_return;
    QString result = tx("Event created.", "Termin angelegt.");
    // self is not checked before this: the coroutine itself holds reader, request and result, so
    // the service hears of the event even if the page has closed meanwhile.
    const bool taken = co_await answerDeviceRequest(reader, request.id, std::move(result));
    // Not taken: the button stays for another try.
    if (!self || !taken)
        co_return;
    _device.event.reset();
    _device.notes = withCreatedNote(_device.notes, DeviceNote::Kind::eventCreated);
    _showDevice();
}

QCoro::Task<void> TasksScreen::_createReminder()
{
    QPointer<TasksScreen> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    if (!_device.reminder || !reader.signedIn())
        co_return;
    const DeviceReminderRequest request = *_device.reminder;
    // The same order as in _createEvent: the device acts first, then the service is told, and only
    // then does the note replace the button. A reminder passes just its title, without times.
    if (!co_await _app.device->createReminder(request.title))
        co_return;
    QString result = tx("Reminder created.", "Erinnerung angelegt.");
    const bool taken = co_await answerDeviceRequest(reader, request.id, std::move(result));
    // Not taken: the button stays for another try.
    if (!self || !taken)
        co_return;
    _device.reminder.reset();
    _device.notes = withCreatedNote(_device.notes, DeviceNote::Kind::reminderCreated);
    _showDevice();
}

} // namespace halvo
