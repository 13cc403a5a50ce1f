#pragma once
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLineEdit;

namespace halvo {

class BusyButton;
class PromptPrepareButton;
class ThemedLabel;

// The new-task form: the title (refinable by the service), the agent it is
// for and when it is due. Saving adds the task through the controller; a task
// is never sent without an agent, so with no agent to choose the save button
// stays disabled.
class TaskForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int titleLimit = 120;
    static constexpr int whenLimit = 60;

    explicit TaskForm(const AppContext &app, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return _title; }
    bool canSave() const;
    bool isSaving() const { return _saving; }

    // The save button.
    QCoro::Task<void> save();

signals:
    // The task was added: the sheet should close.
    void saved();

private:
    void _placePrepareButton();
    void _refresh();
    QString _agentId() const;

    AppContext _app;
    bool _saving = false;
    bool _preparing = false;
    QLineEdit *_title;
    ThemedLabel *_counter;
    QHBoxLayout *_prepareSlot;
    PromptPrepareButton *_prepare = nullptr;
    QComboBox *_agents;
    QLineEdit *_when;
    ThemedLabel *_noAgent;
    BusyButton *_saveButton;
};

// Opens the form in a bottom sheet over `context`; completes when it closed.
QCoro::Task<void> openTaskForm(QWidget *context, AppContext app);

} // namespace halvo
