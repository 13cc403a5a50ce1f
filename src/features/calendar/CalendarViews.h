#pragma once
#include "data/planner/PlannerAlarm.h"
#include "data/planner/PlannerEvent.h"
#include "design/LazyRows.h"

#include <QAbstractButton>
#include <QColor>
#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>

class QGridLayout;
class QVBoxLayout;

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
    void paintEvent(QPaintEvent *event) override;

private:
    QDate _day;
    bool _inMonth = true;
    bool _today = false;
    QList<QColor> _dots;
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

// The events of one day, or a muted line when there are none. Rebuilt only
// when the day's events or their look changed.
class CalendarAgenda : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(const PlannerEvent &)>;
    CalendarAgenda(const CalendarModel &model, Action onDelete, QWidget *parent = nullptr);

    void showDay(QDate day);
    QList<CalendarEntry *> entries() const;

private:
    const CalendarModel &_model;
    Action _onDelete;
    QVBoxLayout *_layout;
    QDate _day;
    QList<PlannerEvent> _shown;
    QString _look; // language, agent count and names: what the texts depend on
    bool _built = false;
};

// The seven days of a week, Monday first, as one list: each day's heading
// over its events, or over the muted line of a day without any. The rows are
// of one height and exist only while they are in view, so a busy week costs
// what a screenful costs. Rebuilt only when the week's events or their look
// changed; a reload of the same week keeps the place the user scrolled to.
class CalendarWeek : public LazyRows {
    Q_OBJECT
public:
    // The rows keep to a centred column at most `columnWidth` wide, as the
    // other views do; the scroll bar stays at the edge.
    CalendarWeek(const CalendarModel &model, CalendarAgenda::Action onDelete, int columnWidth,
                 QWidget *parent = nullptr);

    void showWeek(QDate monday);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A day's heading (with the muted line when the day has no events), or one event.
    struct Row {
        int day = 0;
        std::optional<PlannerEvent> event;
        bool empty = false;
        bool operator==(const Row &) const = default;
    };
    QWidget *_make(int index, QWidget *parent);

    const CalendarModel &_model;
    CalendarAgenda::Action _onDelete;
    int _columnWidth;
    QDate _monday;
    QList<Row> _rows;
    QString _look;
    int _rowHeight = 0;
};

// The second line of an event: agent, times and repeat.
QString eventDetail(const CalendarModel &model, const PlannerEvent &event);
// The second line of an alarm: agent, kind, day and time, repeat.
QString alarmDetail(const CalendarModel &model, const PlannerAlarm &alarm);
// What the calendar's texts depend on besides the entries: the language and
// the usable agents' ids and names.
QString calendarLook(const CalendarModel &model);

} // namespace halvo
