/*
 * Builds the form for a new task and opens it in a bottom sheet. Title edits, agent choices and
 * busy changes end in _refresh(), which sets the controls from the current state, and canSave() is
 * the one rule behind both the save button and save(). save() adds the task through the workspace
 * controller: success emits saved(), which finishes the sheet, and failure unlocks the fields with
 * their text kept for another try.
 */
#include "features/tasks/TaskForm.h"

#include "application/TaskOperations.h"
#include "application/WorkspaceController.h"
#include "design/BottomSheet.h"
#include "design/BusyButton.h"
#include "design/PromptPrepareButton.h"
#include "design/RunAction.h"
#include "design/TextBinding.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace halvo {

namespace {

ThemedLabel *fieldLabel(Text text, QWidget *parent)
{
    auto *label = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), parent);
    bindText(label, std::move(text));
    return label;
}

} // namespace

// The context is taken by value because a coroutine can run on after the caller's object is gone.
// It ends only when the sheet has a result.
QCoro::Task<void> openTaskForm(QWidget *context, AppContext app)
{
    auto *form = new TaskForm(app);
    BottomSheet *sheet = BottomSheet::open(context, form, QStringLiteral("task-form-sheet"));
    QObject::connect(form, &TaskForm::saved, sheet, [sheet] { sheet->finish(true); });
    form->titleField()->setFocus();
    co_await sheet->result();
}

TaskForm::TaskForm(const AppContext &app, QWidget *parent) : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("task-form"));
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(0);

    auto *heading = new ThemedLabel({}, type.headlineSmall, this);
    heading->setObjectName(QStringLiteral("task-form-title"));
    bindText(heading, Text("New task", "Neue Aufgabe"));
    column->addWidget(heading);
    column->addSpacing(16);

    const Text titleLabel("What's up?", "Was steht an?");
    column->addWidget(fieldLabel(titleLabel, this));
    column->addSpacing(4);
    _title = new QLineEdit(this);
    _title->setObjectName(QStringLiteral("task-title"));
    bindText(_title, titleLabel, TextSlot::accessibleName);
    limitLength(_title, titleLimit);
    column->addWidget(_title);
    connect(_title, &QLineEdit::textChanged, this, [this] { _refresh(); });

    auto *below = new QHBoxLayout;
    below->setContentsMargins(0, 4, 0, 0);
    // Holds a place left of the counter, which _placePrepareButton() fills anew when the agent
    // changes.
    _prepareSlot = new QHBoxLayout;
    _prepareSlot->setContentsMargins(0, 0, 0, 0);
    below->addLayout(_prepareSlot);
    below->addStretch(1);
    _counter = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    _counter->setObjectName(QStringLiteral("task-title-counter"));
    _counter->setSingleLine(true);
    below->addWidget(_counter, 0, Qt::AlignTop);
    column->addLayout(below);
    column->addSpacing(12);

    const Text agentLabel(QStringLiteral("Agent"));
    column->addWidget(fieldLabel(agentLabel, this));
    column->addSpacing(4);
    _agents = new QComboBox(this);
    _agents->setObjectName(QStringLiteral("task-agent"));
    bindText(_agents, agentLabel, TextSlot::accessibleName);
    // The id travels as the item's data, so two agents of the same name stay apart. Without a
    // loaded workspace the box stays empty and disabled, the hint below it shows, and nothing can
    // be saved.
    if (_app.workspace && _app.workspace->value())
        for (const Agent &agent : _app.workspace->value()->agents())
            _agents->addItem(agent.name(), agent.id());
    _agents->setEnabled(_agents->count() > 0);
    column->addWidget(_agents);
    // Connected only after the box is filled: the first item added moves the index from -1 to 0,
    // and the handler would then reach _when and _saveButton before they are made.
    connect(_agents, &QComboBox::currentIndexChanged, this, [this] {
        _placePrepareButton();
        _refresh();
    });
    _noAgent = fieldLabel(Text("Create an agent first: every task belongs to one.",
                               "Lege zuerst einen Agenten an: Jede Aufgabe gehört zu einem."),
                          this);
    _noAgent->setObjectName(QStringLiteral("task-no-agent"));
    _noAgent->setContentsMargins(0, 4, 0, 0);
    _noAgent->setVisible(_agents->count() == 0);
    column->addWidget(_noAgent);
    column->addSpacing(12);

    const Text whenLabel("When?", "Wann?");
    column->addWidget(fieldLabel(whenLabel, this));
    column->addSpacing(4);
    // The suggestion is ordinary field content, formed once in the language of the moment; a later
    // change of language leaves it as it is.
    _when = new QLineEdit(tx("Today", "Heute"), this);
    _when->setObjectName(QStringLiteral("task-when"));
    bindText(_when, whenLabel, TextSlot::accessibleName);
    limitLength(_when, whenLimit);
    column->addWidget(_when);
    column->addSpacing(20);

    _saveButton = new BusyButton(QString(), Text("Save task", "Aufgabe speichern"),
                                 Text("Saving …", "Wird gespeichert …"), this);
    _saveButton->setObjectName(QStringLiteral("task-save"));
    _saveButton->setIconSize({0, 0});
    column->addWidget(_saveButton);
    // The task runs on by itself; the click has nothing to wait for.
    connect(_saveButton, &QPushButton::clicked, this, [this] { save(); });

    // Both calls come last because _refresh() touches controls made all through this constructor.
    _placePrepareButton();
    _refresh();
}

// Without a current item the data is an invalid QVariant, which gives an empty string; canSave()
// refuses that.
QString TaskForm::_agentId() const
{
    return _agents->currentData().toString();
}

bool TaskForm::canSave() const
{
    // Trimming serves the test only: a title of spaces is refused, but save() passes the text on
    // as typed.
    return !_saving && !_preparing && !_agentId().isEmpty() && !_title->text().trimmed().isEmpty();
}

void TaskForm::_placePrepareButton()
{
    // The refinement is asked for the chosen agent, so a new choice gets a
    // button of its own; a refinement that runs keeps the one it started with.
    if (_preparing)
        return;
    delete _prepare;
    const QString agentId = _agentId();
    // With no agent chosen the button gets no id at all instead of an empty one. Its busy callback
    // sets _preparing, which blocks saving and also keeps this button from being deleted while it
    // works.
    _prepare = new PromptPrepareButton(
        _title, titleLimit, QStringLiteral("context"),
        agentId.isEmpty() ? std::nullopt : std::optional<QString>(agentId), !_saving,
        [this](bool busy) {
            _preparing = busy;
            _refresh();
        },
        [this] { _refresh(); }, this);
    _prepare->setObjectName(QStringLiteral("task-prepare"));
    _prepareSlot->addWidget(_prepare);
}

QCoro::Task<void> TaskForm::save()
{
    if (!canSave())
        co_return;
    // The form can be closed while the task is being added, so self is tested after the co_await
    // before any member is touched.
    QPointer<TaskForm> self(this);
    const QString title = _title->text();
    const QString agentId = _agentId();
    const QString due = _when->text();
    // Set before the first suspension, so a second click meets a canSave() that is already false.
    _saving = true;
    _refresh();
    ControllerCall call = [title, agentId, due](WorkspaceController &workspace) -> QCoro::Task<void> {
        co_await TaskOperations::of(workspace).add(title, agentId, due);
    };
    const bool done = co_await runAction(this, _app.workspace, std::move(call));
    if (!self)
        co_return;
    // On success _saving stays true, which keeps the form locked until the sheet is gone and rules
    // out saving the same task twice.
    if (done) {
        emit saved();
        co_return;
    }
    _saving = false;
    _refresh();
}

void TaskForm::_refresh()
{
    // size() counts UTF-16 units, so an emoji outside the basic plane adds 2 to the counter.
    _counter->setText(QStringLiteral("%1/%2").arg(_title->text().size()).arg(titleLimit));
    _title->setReadOnly(_saving);
    _when->setReadOnly(_saving);
    _agents->setEnabled(!_saving && _agents->count() > 0);
    if (_prepare)
        _prepare->setActionEnabled(!_saving);
    _saveButton->setBusy(_saving);
    _saveButton->setEnabled(canSave());
}

} // namespace halvo
