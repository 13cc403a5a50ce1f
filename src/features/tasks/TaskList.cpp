/*
 * Turns a list of tasks into rows that are painted by hand and made on demand. setItems stores the
 * items, and refresh hands the base class a factory that builds the row for an index and binds it
 * to the item there. Clicks go the other way: a row sends the task's id up and the list passes it
 * on, and nothing here changes a task. A refresh therefore undoes a tick that only the check box
 * has seen.
 */
#include "features/tasks/TaskList.h"

#include "design/Icons.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "l10n/Language.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>

namespace halvo {

QString taskStatusLabel(TaskStatus status)
{
    // Done leaves the switch and shares the final return, so the function has a text for every
    // value, and a new status without a case of its own would read as done.
    switch (status) {
    case TaskStatus::planned:
        return tx("Planned", "Geplant");
    case TaskStatus::inProgress:
        return tx("In progress", "In Arbeit");
    case TaskStatus::done:
        break;
    }
    return tx("Done", "Erledigt");
}

QString taskStatusGlyph(TaskStatus status)
{
    switch (status) {
    case TaskStatus::planned:
        return QStringLiteral("calendar_today");
    case TaskStatus::inProgress:
        return QStringLiteral("timelapse");
    case TaskStatus::done:
        break;
    }
    return QStringLiteral("check_circle");
}

QColor taskStatusColor(TaskStatus status)
{
    return status == TaskStatus::done ? statusColors().taskDone : themeColor(ColorRole::primary);
}

// --- The status button ----------------------------------------------------------

StatusGlyphButton::StatusGlyphButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, while a mouse click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void StatusGlyphButton::setStatus(TaskStatus status)
{
    if (status == _status)
        return;
    _status = status;
    update();
}

void StatusGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Hover and focus share the faint layer at 8 percent, and a press doubles it to 16. At the
    // size hint of 40 by 40 the circle is 36 wide.
    if (underMouse() || isDown() || hasFocus()) {
        QColor layer = taskStatusColor(_status);
        layer.setAlphaF(isDown() ? 0.16f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    constexpr int glyph = 22;
    painter.drawPixmap((width() - glyph) / 2, (height() - glyph) / 2,
                       iconPixmap(taskStatusGlyph(_status), glyph, taskStatusColor(_status), devicePixelRatioF()));
}

// --- A row ---------------------------------------------------------------------------

// The title over the agent and due line, drawn in place: a row is made
// whenever one scrolls into view, and two texts are all it shows.
class TaskRow::TextBlock : public QAbstractButton {
public:
    explicit TextBlock(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setTexts(const QString &title, const QString &subtitle, bool done)
    {
        _title = title;
        _subtitle = subtitle;
        _done = done;
        // The texts are painted and not set as the button's text, so a screen reader would find
        // none without these two.
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
        update();
    }
    const QString &subtitle() const { return _subtitle; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QFont titleFont = TextStyle{14, 600}.font();
        titleFont.setStrikeOut(_done);
        const QFont lineFont = TextStyle{12, 400}.font();
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics lineMetrics(lineFont);
        const int gap = 3;
        // Both lines are centred as one block. In a row 68 high with a title of 17 and a second
        // line of 15, top is (68 - 17 - 3 - 15) / 2 = 16, so the title spans 16 to 33 and the
        // second line starts at 36.
        const int top = (height() - titleMetrics.height() - gap - lineMetrics.height()) / 2;
        painter.setFont(titleFont);
        painter.setPen(themeColor(_done ? ColorRole::onSurfaceVariant : ColorRole::onSurface));
        // Plain text: drawText never reads markup.
        painter.drawText(QRect(0, top, width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(_title, Qt::ElideRight, width()));
        painter.setFont(lineFont);
        painter.setPen(themeColor(ColorRole::onSurfaceVariant));
        painter.drawText(QRect(0, top + titleMetrics.height() + gap, width(), lineMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, lineMetrics.elidedText(_subtitle, Qt::ElideRight, width()));
        if (hasFocus()) {
            painter.setPen(QPen(themeColor(ColorRole::primary), 1.5));
            // The inset is half the pen width of 1.5, which keeps the whole stroke inside the
            // widget.
            painter.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }

private:
    QString _title;
    QString _subtitle;
    bool _done = false;
};

TaskRow::TaskRow(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    _check = new QCheckBox(this);
    row->addWidget(_check, 0, Qt::AlignVCenter);
    _text = new TextBlock(this);
    row->addWidget(_text, 1);
    _status = new StatusGlyphButton(this);
    row->addWidget(_status, 0, Qt::AlignVCenter);
    // clicked follows a press and not setChecked, so bind can set the box without reporting a
    // tick. The id is read when the signal fires, so a row that was bound again reports its
    // current task.
    connect(_check, &QCheckBox::clicked, this, [this](bool checked) { emit ticked(_item.task.id, checked); });
    connect(_text, &QAbstractButton::clicked, this, [this] { emit statusSheetRequested(_item.task.id); });
    connect(_status, &QAbstractButton::clicked, this, [this] { emit statusSheetRequested(_item.task.id); });
}

void TaskRow::bind(const TaskListItem &item, bool dividerAbove)
{
    _item = item;
    _divider = dividerAbove;
    const AgentTask &task = item.task;
    // The object names carry the id, and TaskListView::refresh relies on them to find the same
    // control in the row made anew.
    setObjectName(QStringLiteral("task-") + task.id);
    _check->setObjectName(QStringLiteral("task-check-") + task.id);
    _text->setObjectName(QStringLiteral("task-open-") + task.id);
    _status->setObjectName(QStringLiteral("task-status-") + task.id);
    {
        // setChecked emits toggled when the value changes; the blocker keeps that quiet and ends
        // with the braces, so later presses are heard.
        const QSignalBlocker quiet(_check);
        _check->setChecked(task.status == TaskStatus::done);
    }
    // German in both languages, as the screen readers of the app's users expect it.
    _check->setAccessibleName(task.title + QStringLiteral(" erledigt"));
    _text->setTexts(task.title, subtitle(), task.status == TaskStatus::done);
    _status->setStatus(task.status);
    // The text is fixed in the language of this moment; a language change reaches it because the
    // list then rebuilds its rows.
    const QString tip = tx("Change status", "Status ändern");
    _status->setToolTip(tip);
    _status->setAccessibleName(tip);
    update();
}

QString TaskRow::subtitle() const
{
    return _item.agentName + QStringLiteral(" · ") + _item.task.due;
}

void TaskRow::paintEvent(QPaintEvent *)
{
    if (!_divider)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), themeColor(ColorRole::outlineVariant));
}

// --- The list ------------------------------------------------------------------------

TaskListView::TaskListView(QWidget *parent) : LazyRows(parent)
{
    setObjectName(QStringLiteral("tasks-list"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    onLanguageChange(this, [this] { refresh(); });
}

void TaskListView::setItems(QList<TaskListItem> items)
{
    _items = std::move(items);
    refresh();
}

void TaskListView::refresh()
{
    // The rows are made anew; the one of the task that had the focus takes
    // it back, so ticking with the keyboard goes on from the same box.
    QString focusedTask;
    QString focusedKey;
    QWidget *focused = QApplication::focusWidget();
    // Focus outside the list is left alone. The test also guarantees that the climb below meets
    // the viewport before it runs out of parents.
    if (focused && viewport()->isAncestorOf(focused)) {
        for (QWidget *widget = focused; widget != viewport(); widget = widget->parentWidget()) {
            if (auto *row = qobject_cast<TaskRow *>(widget)) {
                focusedTask = row->task().id;
                focusedKey = focused->objectName();
                break;
            }
        }
    }
    // The factory reads _items whenever a row is needed, possibly after this call has returned, so
    // _items may only change together with a new setRows, as setItems does.
    Factory row = [this](int index, QWidget *parent) -> QWidget * {
        auto *made = new TaskRow(parent);
        made->bind(_items[index], index > 0);
        connect(made, &TaskRow::ticked, this, &TaskListView::ticked);
        connect(made, &TaskRow::statusSheetRequested, this, &TaskListView::statusSheetRequested);
        return made;
    };
    setRows(int(_items.size()), TaskRow::rowHeight, std::move(row), From::kept);
    // rowOf gives null when the task has left the list, for instance under a filter, or when its
    // row is not in view; the focus is then not set.
    if (TaskRow *again = focusedKey.isEmpty() ? nullptr : rowOf(focusedTask))
        if (auto *target = again->findChild<QWidget *>(focusedKey))
            target->setFocus();
}

TaskRow *TaskListView::rowOf(const QString &taskId) const
{
    for (int index = 0; index < _items.size(); ++index)
        if (_items[index].task.id == taskId)
            return qobject_cast<TaskRow *>(rowWidget(index));
    return nullptr;
}

} // namespace halvo
