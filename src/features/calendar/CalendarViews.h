#pragma once
#include "data/planner/PlannerAlarm.h"
#include "data/planner/PlannerEvent.h"
#include "design/LazyRows.h"

#include <QAbstractButton>
#include <QColor>
#include <QDate>
#include <QList>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;

namespace halvo {

class CalendarModel;
class ThemedLabel;

// One day of the month grid: its number and a dot per agent (at most three)
// with events that day. An accessible button named by its day and count.
class CalendarDayCell : public QAbstractButton {
    Q_OBJECT
public:
    explicit CalendarDayCell(QWidget *parent = nullptr);

    void setDay(QDate day, bool inMonth, bool today, bool selected, const QList<QColor> &dots, int events);
    QDate day() const { return _day; }
    const QList<QColor> &dots() const { return _dots; }

    QSize sizeHint() const override { return {44, 52}; }
    QSize minimumSizeHint() const override { return {32, 44}; }

protected:
    // Selected is what the model says: a click asks for the day, it never
    // unmarks the day that is already selected.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override;

private:
    QDate _day;
    bool _inMonth = true;
    bool _today = false;
    QList<QColor> _dots;
    // The day's number as last shaped: the grid repaints its 42 cells often.
    QTextLayout _number;
};

// The six weeks of the visible month under the short weekday names. The 42
// cells stay; each load or choice repaints them.
class CalendarMonthGrid : public QWidget {
    Q_OBJECT
public:
    CalendarMonthGrid(const CalendarModel &model, QDate today, std::function<void(QDate)> onPick,
                      QWidget *parent = nullptr);

    void refresh(QDate today);
    const QList<CalendarDayCell *> &cells() const { return _cells; }

private:
    const CalendarModel &_model;
    QList<ThemedLabel *> _weekdays;
    QList<CalendarDayCell *> _cells;
    QDate _today;
};

// What a list entry of the calendar offers besides its text: its agent's
// colour and the button at its end.
class CalendarEntry : public QWidget {
    Q_OBJECT
public:
    // `lead` is the bold time at the left, or empty for an icon glyph entry.
    CalendarEntry(const QString &lead, const QString &glyph, QColor color, const QString &title,
                  const QString &detail, QAbstractButton *action, QWidget *parent = nullptr);

    QString title() const;
    QString detail() const;

private:
    ThemedLabel *_title;
    ThemedLabel *_detail;
};

// A list of the calendar as rows of one height, made only while they are in
// view, so a busy day, week or list of alarms costs what a screenful costs.
// The rows keep to a centred column at most `columnWidth` wide, as the other
// views do; the scroll bar stays at the edge.
class CalendarColumnRows : public LazyRows {
    Q_OBJECT
public:
    // The entries in view, top to bottom.
    QList<CalendarEntry *> entries() const;

protected:
    CalendarColumnRows(int columnWidth, QWidget *parent);
    void resizeEvent(QResizeEvent *event) override;

private:
    int _columnWidth;
};

// The calendar's lists of events: days' events. A list is rebuilt only when
// its events or their look changed; a reload of the same days keeps the place
// the user scrolled to.
class CalendarRows : public CalendarColumnRows {
    Q_OBJECT
public:
    using Action = std::function<void(const PlannerEvent &)>;

protected:
    CalendarRows(const CalendarModel &model, Action onDelete, int columnWidth, QWidget *parent);

    // The events of `days` days from `first` on. With headings each day's
    // heading stands over its events, or over the muted line of a day without
    // any; without, a day without events shows the muted line alone.
    void showDays(QDate first, int days, bool headings);

private:
    // A day's heading or muted line (`empty`: the day has no events), or one event.
    struct Row {
        int day = 0;
        std::optional<PlannerEvent> event;
        bool empty = false;
        bool operator==(const Row &) const = default;
    };
    QWidget *_make(int index, QWidget *parent);

    const CalendarModel &_model;
    Action _onDelete;
    QDate _first;
    bool _headings = false;
    QList<Row> _rows;
    QString _look; // language, agent count and names: what the texts depend on
    bool _built = false;
    int _rowHeight = 0;
};

// The events of one day, or a muted line when there are none.
class CalendarAgenda : public CalendarRows {
    Q_OBJECT
public:
    CalendarAgenda(const CalendarModel &model, Action onDelete, int columnWidth, QWidget *parent = nullptr);

    void showDay(QDate day);
};

// The seven days of a week, Monday first, as one list: each day's heading
// over its events, or over the muted line of a day without any.
class CalendarWeek : public CalendarRows {
    Q_OBJECT
public:
    CalendarWeek(const CalendarModel &model, Action onDelete, int columnWidth, QWidget *parent = nullptr);

    void showWeek(QDate monday);
};

// The alarms and reminders, in time order, each with its button to cancel it.
// Rebuilt only when they or their look changed, keeping the place the user
// scrolled to.
class CalendarAlarmList : public CalendarColumnRows {
    Q_OBJECT
public:
    using Action = std::function<void(const PlannerAlarm &)>;

    CalendarAlarmList(const CalendarModel &model, Action onCancel, int columnWidth, QWidget *parent = nullptr);

    void showAlarms(const QList<PlannerAlarm> &alarms);

private:
    QWidget *_make(int index, QWidget *parent);

    const CalendarModel &_model;
    Action _onCancel;
    QList<PlannerAlarm> _alarms;
    QString _look;
    bool _built = false;
    int _rowHeight = 0;
};

// The second line of an event: agent, times and repeat.
QString eventDetail(const CalendarModel &model, const PlannerEvent &event);
// The second line of an alarm: agent, kind, day and time, repeat.
QString alarmDetail(const CalendarModel &model, const PlannerAlarm &alarm);
// What the calendar's texts depend on besides the entries: the language and
// the usable agents' ids and names.
QString calendarLook(const CalendarModel &model);
// The colour of the agent's entries.
QColor agentColor(const CalendarModel &model, const QString &agentId);

} // namespace halvo
