#pragma once
#include "design/LazyRows.h"
#include "domain/AgentTask.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QCheckBox;

namespace halvo {

// What a row shows of one task: the task and the name of its agent.
struct TaskListItem {
    AgentTask task;
    QString agentName;
};

// "Planned", "In progress", "Done" in the current language.
QString taskStatusLabel(TaskStatus status);
// The glyph of a status: a calendar day, a time-lapse dial, a check in a circle.
QString taskStatusGlyph(TaskStatus status);
// Green for done, the primary colour otherwise.
QColor taskStatusColor(TaskStatus status);

// A glyph of the icon font drawn in a fixed colour, as a round button.
class StatusGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StatusGlyphButton(QWidget *parent = nullptr);
    void setStatus(TaskStatus status);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TaskStatus _status = TaskStatus::planned;
};

// One task: the tick box, the title over the agent and due line (a tap opens
// the status sheet), and the status button; its keys carry the task's id.
class TaskRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 68;

    explicit TaskRow(QWidget *parent = nullptr);

    void bind(const TaskListItem &item, bool dividerAbove);
    const AgentTask &task() const { return _item.task; }
    QString subtitle() const;

signals:
    void ticked(const QString &taskId, bool done);
    void statusSheetRequested(const QString &taskId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class TextBlock;
    TaskListItem _item;
    bool _divider = false;
    QCheckBox *_check;
    TextBlock *_text;
    StatusGlyphButton *_status;
};

// The task list: rows only for the tasks in view, so a list of thousands
// costs what a screenful does.
class TaskListView : public LazyRows {
    Q_OBJECT
public:
    explicit TaskListView(QWidget *parent = nullptr);

    void setItems(QList<TaskListItem> items);
    const QList<TaskListItem> &items() const { return _items; }
    // Shows the tasks again as they are (after a change that did not go
    // through), where the view stood and with the focus where it was.
    void refresh();
    // The row of this task while it is in view; null otherwise.
    TaskRow *rowOf(const QString &taskId) const;

signals:
    void ticked(const QString &taskId, bool done);
    void statusSheetRequested(const QString &taskId);

private:
    QList<TaskListItem> _items;
};

} // namespace halvo
