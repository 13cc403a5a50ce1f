#pragma once
#include "design/TextBinding.h"
#include "domain/AgentTask.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

namespace halvo {

class IconView;
class ThemedLabel;

// A choice of the status sheet: an icon, the label and, for the task's
// current status, a check mark at the end.
class SheetChoice : public QAbstractButton {
    Q_OBJECT
public:
    SheetChoice(const QString &key, const QString &glyph, QColor glyphColor, Text label, bool marked,
                QWidget *parent = nullptr);
    bool isMarked() const { return _marked; }
    QSize sizeHint() const override { return {320, 52}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _glyph;
    QColor _glyphColor;
    bool _marked;
};

// The sheet of one task, as it was when the sheet opened: its title, "Delete
// task", and the three statuses. It only reports the choice; the page acts.
class TaskStatusSheet : public QWidget {
    Q_OBJECT
public:
    explicit TaskStatusSheet(const AgentTask &task, QWidget *parent = nullptr);

    const AgentTask &task() const { return _task; }

signals:
    void statusChosen(halvo::TaskStatus status);
    void deleteChosen();

private:
    AgentTask _task;
};

} // namespace halvo
