#pragma once
#include "data/planner/PlannerAlarm.h"
#include "data/planner/PlannerEvent.h"
#include "design/Perform.h"
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>

class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace halvo {

class AddCircleButton;
class CalendarAgenda;
class CalendarAlarmList;
class CalendarModel;
class CalendarMonthGrid;
class CalendarWeek;
class EmptyState;
class LazyRows;
class PlannerRepository;
class Segments;
class ThemedLabel;
struct WorkspaceChange;

// "/calendar": the events and alarms of every agent that works with tools, by
// month, week and day and as a list of alarms; creates and deletes events and
// sets and cancels alarms. It keeps nothing: it loads again every few
// seconds, when the app comes back, when the calendar is chosen again in the
// navigation and when messages arrive.
class CalendarScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds reloadInterval{8};

    CalendarScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);
    ~CalendarScreen() override;

    CalendarModel &model() const { return *_model; }
    QSize sizeHint() const override;

protected:

private:
    void _build();
    void _render();
    void _renderChips();
    void _renderView();
    void _renderAlarms();
    void _onWorkspace(const WorkspaceChange &change);
    QDateTime _now() const;
    QDate _today() const;
    void _reload(bool quiet);
    QCoro::Task<void> _tick();
    // Runs one of the page's requests: a failure shows in the message bar,
    // always in the calendar's own words.
    QCoro::Task<bool> _act(UserAction action, std::optional<QString> success = std::nullopt);
    QCoro::Task<void> _add();
    QCoro::Task<void> _deleteEvent(PlannerEvent event);
    QCoro::Task<void> _cancelAlarm(PlannerAlarm alarm);
    QPushButton *_makeChip(int index, QWidget *parent);
    QString _chipLabel(int index);
    int _chipWidth(int index);
    void _measureChips();

    AppContext _app;
    CalendarModel *_model;
    qsizetype _messageCount = -1;
    QString _chipLook; // the look (language and usable agents) the chips were made for

    AddCircleButton *_addButton;
    EmptyState *_noAgents;
    QWidget *_content;
    // The agent filter: "All", then one chip per usable agent, made as the
    // strip scrolls them into view.
    LazyRows *_chipRow;
    QStringList _chipLabels; // each chip's label once asked for, empty before
    int _chipTextless = -1; // a chip's width without its label: "All", an agent's (with its dot)
    int _chipDotted = -1;
    QFont _chipFont;
    qreal _chipAverage = 1; // the chip font's average character width
    Segments *_views;
    QWidget *_navigation;
    ThemedLabel *_title;
    ThemedLabel *_error;
    QProgressBar *_progress;
    QStackedWidget *_stack;
    CalendarMonthGrid *_grid;
    ThemedLabel *_dayHeading;
    CalendarAgenda *_monthAgenda;
    CalendarWeek *_week;
    CalendarAgenda *_dayAgenda;
    CalendarAlarmList *_alarmList;
    EmptyState *_noAlarms;
};

} // namespace halvo
