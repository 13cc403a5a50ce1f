/*
 * Keeps the calendar page in step with one CalendarModel and sends the user's changes to the
 * planner. Control runs in a circle: a click, the timer, a workspace change or the app's return
 * alters the model or loads it again, the model's changed signal calls _render, and _render brings
 * the header, the chips and the visible view in line. Creating, deleting and cancelling are
 * coroutines that act through _act and load the model again on success, so no entry is inserted or
 * removed by hand. The page may be closed during a co_await, so those coroutines hold a QPointer
 * to it and check it before they touch a member again.
 */
#include "features/calendar/CalendarScreen.h"

#include "application/Detached.h"
#include "application/WorkspaceController.h"
#include "application/rules/CalendarDates.h"
#include "application/rules/CalendarModel.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/AddCircleButton.h"
#include "design/ButtonLabel.h"
#include "design/DialogOverlay.h"
#include "design/EmptyState.h"
#include "design/FirstLoad.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/Icons.h"
#include "design/LazyRows.h"
#include "design/MessageBar.h"
#include "design/PageFrame.h"
#include "design/PageHeading.h"
#include "design/Perform.h"
#include "design/RowHeights.h"
#include "design/Segments.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "domain/WorkspaceChange.h"
#include "features/calendar/CalendarSheets.h"
#include "features/calendar/CalendarViews.h"
#include "l10n/Language.h"
#include "l10n/TextCut.h"
#include "navigation/NavigationChoices.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace halvo {

namespace {

using calendar::View;

// The month's column stops growing at this width, and the same number is handed to the week, the
// agendas and the alarm list.
constexpr int viewWidth = 760;
// The most of an agent's name a filter chip shows; a longer one ends in "…".
constexpr int chipLabelWidth = 240;
// Applied before a name is measured, so the cost of one label stays bounded however long the name
// is. The width estimate in _chipWidth stops at the same length.
constexpr qsizetype chipNameLimit = 200;

// Draws a circle 10 pixels across in the middle of a 20 pixel square, which leaves 5 pixels clear
// on each side.
QIcon dotIcon(QColor color)
{
    // A new QPixmap has undefined content, so it is made transparent before the circle is drawn;
    // otherwise stray pixels could show around the dot.
    QPixmap dot(QSize(20, 20));
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(5, 5, 10, 10));
    return QIcon(dot);
}

ThemedLabel *dayHeading(QWidget *parent)
{
    auto *label = new ThemedLabel({}, currentTheme().text.titleMedium.withWeight(600), parent);
    label->setContentsMargins(0, 16, 0, 4);
    label->setSingleLine(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

} // namespace

// The order matters here. The model comes first because _build hands it to the views by reference,
// and its changed signal is connected only after _build, so _render can't run before its widgets
// exist. The model is a child of the page and goes with it.
CalendarScreen::CalendarScreen(const RouteMatch &, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("calendar-screen"));
    _model = new CalendarModel(_app.workspace, _today(), servicePlanner(_app.service), this);
    _build();
    connect(_model, &CalendarModel::changed, this, &CalendarScreen::_render);
    // The workspace is optional, and so is its value. Without a value _messageCount stays at -1,
    // which no real count equals, so the first workspace change that brings one also starts a
    // load.
    if (_app.workspace) {
        connect(_app.workspace, &WorkspaceController::changed, this, &CalendarScreen::_onWorkspace);
        if (_app.workspace->value())
            _messageCount = _app.workspace->value()->messages().size();
    }
    if (_app.navigation)
        connect(_app.navigation.get(), &NavigationChoices::calendarSelected, this, [this] { _reload(true); });
    // The application object outlives the page. Naming the page as the context ends the connection
    // when the page is destroyed, so the lambda can't run on a dead object.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            _reload(true);
    });
    // Shows what the model holds already, so the page has its texts and its view before anything
    // is loaded.
    _render();
    // The first load after the first frame; the timer's loads from then on.
    whenFirstShown(this, [this] { _reload(false); });
    // _tick sleeps before its first load, so it doesn't double the load started by the first
    // frame.
    startDetached(_tick(), "reloading the calendar");
}

CalendarScreen::~CalendarScreen() = default;

QSize CalendarScreen::sizeHint() const
{
    // As wide as the shell lets a page be: the grid and agendas use the room.
    return {960, 720};
}

QDateTime CalendarScreen::_now() const
{
    return _app.clock ? _app.clock->now() : QDateTime::currentDateTime();
}

// Worked out anew on each call, so a page left open past midnight gets the new date the next time
// it asks.
QDate CalendarScreen::_today() const
{
    return _now().date();
}

// Builds every view once, up front; later changes only switch between them and refill them. Texts
// that depend on the model are left empty here and set by _render, while fixed ones are bound to
// the language right away.
void CalendarScreen::_build()
{
    // The grid and the agendas use the page's whole width.
    const PageOptions options = branchPage(
        QStringLiteral("calendar"),
        Text("Events and alarms of all your agents.", "Termine und Wecker aller deiner Agenten."), QWIDGETSIZE_MAX);
    PageFrame *page = PageFrame::fill(this, Text("Calendar", "Kalender"), options);
    QVBoxLayout *layout = page->column();

    _addButton = new AddCircleButton([this] { startDetached(_add(), "adding to the calendar"); }, QString());
    _addButton->setObjectName(QStringLiteral("calendar-add"));
    page->heading()->setTrailing(_addButton);

    _noAgents = new EmptyState({"You need an agent with tools for this.", "Dafür brauchst du einen Agenten mit Werkzeugen."},
                               Text(QString()), AvatarKind::nova);
    _noAgents->setObjectName(QStringLiteral("calendar-no-agents"));
    layout->addWidget(_noAgents, 1);

    _content = new QWidget(this);
    auto *content = new QVBoxLayout(_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    layout->addWidget(_content, 1);

    // Agent filter: a row of chips that scrolls sideways (by a sideways wheel
    // or swipe, or to the chip that takes the focus), with no scroll bar, the
    // page's ground showing through; each chip keeps its label whole.
    _chipRow = new LazyRows(_content);
    _chipRow->setObjectName(QStringLiteral("calendar-filter"));
    _chipRow->setSideways(true);
    _chipRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipRow->setMargins(QMargins(20, 4, 20, 4));
    _chipRow->setSpacing(8);
    _chipRow->setFixedHeight(48);
    content->addWidget(_chipRow);

    // The index is cast straight to View, so the segments, the keys and labels below and the pages
    // of _stack must all follow the order of that enum: month, week, day, alarms. A new view needs
    // its place in each of them, or a click would open the wrong page.
    _views = new Segments(QStringList(4, QString()), 0, [this](int index) {
        _model->setView(View(index));
        _reload(false);
    });
    _views->setObjectName(QStringLiteral("calendar-views"));
    const QStringList viewKeys{QStringLiteral("month"), QStringLiteral("week"), QStringLiteral("day"),
                               QStringLiteral("alarms")};
    // "Monat" reads the same in both languages.
    const QList<Text> viewLabels{Text(QStringLiteral("Monat")), {"Week", "Woche"}, {"Day", "Tag"}, {"Alarm", "Wecker"}};
    for (int i = 0; i < 4; ++i) {
        QAbstractButton *button = _views->buttons()[i];
        button->setObjectName(QStringLiteral("calendar-view-") + viewKeys[i]);
        bindText(button, viewLabels[i]);
        bindText(button, viewLabels[i], TextSlot::accessibleName);
    }
    auto *viewsRow = new QHBoxLayout;
    viewsRow->setContentsMargins(20, 0, 20, 0);
    viewsRow->addWidget(_views);
    content->addLayout(viewsRow);

    _navigation = new QWidget(_content);
    auto *nav = new QHBoxLayout(_navigation);
    nav->setContentsMargins(12, 0, 16, 0);
    nav->setSpacing(4);
    GlyphButton *back = GlyphButton::make(_navigation, QStringLiteral("chevron_left"), QStringLiteral("calendar-back"),
                                          {"Back", "Zurück"}, 24);
    GlyphButton *next = GlyphButton::make(_navigation, QStringLiteral("chevron_right"),
                                          QStringLiteral("calendar-next"), {"Next", "Weiter"}, 24);
    _title = new ThemedLabel({}, currentTheme().text.titleMedium.withWeight(600), _navigation);
    _title->setObjectName(QStringLiteral("calendar-title"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setSingleLine(true);
    auto *today = new QPushButton(_navigation);
    today->setObjectName(QStringLiteral("calendar-today"));
    setButtonVariant(today, ButtonVariant::text);
    bindText(today, {"Today", "Heute"});
    bindText(today, {"Today", "Heute"}, TextSlot::accessibleName);
    nav->addWidget(back);
    nav->addWidget(_title, 1);
    nav->addWidget(next);
    nav->addWidget(today);
    content->addWidget(_navigation);
    // Shared by both arrows, with -1 for back and 1 for next. The current view is passed along
    // with the selected day, so how far one step goes is decided in calendar::step and not here.
    auto step = [this](int by) {
        _model->setSelected(calendar::step(_model->view(), _model->selected(), by));
        _reload(false);
    };
    connect(back, &QAbstractButton::clicked, this, [step] { step(-1); });
    connect(next, &QAbstractButton::clicked, this, [step] { step(1); });
    connect(today, &QPushButton::clicked, this, [this] {
        _model->setSelected(_today());
        _reload(false);
    });

    _error = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::error), _content);
    _error->setObjectName(QStringLiteral("calendar-error"));
    _error->setContentsMargins(20, 0, 20, 0);
    content->addWidget(_error);
    _progress = new QProgressBar(_content);
    _progress->setObjectName(QStringLiteral("calendar-progress"));
    // An equal minimum and maximum puts a QProgressBar into its busy state, which suits a load
    // whose length isn't known.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(3);
    content->addWidget(_progress);

    _stack = new QStackedWidget(_content);
    content->addWidget(_stack, 1);
    // One callback serves the month's agenda, the week and the day, so deleting asks and reloads
    // in the same way from each of them.
    auto deleteEvent = [this](const PlannerEvent &event) { startDetached(_deleteEvent(event), "deleting an event"); };

    // Month: the grid over the selected day's agenda, which scrolls on its own.
    auto *month = new QWidget(_stack);
    auto *monthLayout = new QVBoxLayout(month);
    monthLayout->setContentsMargins(0, 0, 0, 0);
    monthLayout->setSpacing(0);
    auto *monthTop = new QHBoxLayout;
    monthTop->setContentsMargins(16, 4, 16, 0);
    auto *monthColumn = new QWidget(month);
    monthColumn->setMaximumWidth(viewWidth);
    auto *monthParts = new QVBoxLayout(monthColumn);
    monthParts->setContentsMargins(0, 0, 0, 0);
    monthParts->setSpacing(0);
    // The column has all the stretch and takes the full width until it reaches its maximum of 760.
    // From then on the two empty stretches share what is left and keep it centred: 1000 pixels of
    // room leave 120 on each side.
    monthTop->addStretch(0);
    monthTop->addWidget(monthColumn, 1);
    monthTop->addStretch(0);
    monthLayout->addLayout(monthTop);
    // Choosing a day in the grid only moves the selection. Unlike the arrows and the today button,
    // it asks for no load.
    _grid = new CalendarMonthGrid(*_model, _today(), [this](QDate day) { _model->setSelected(day); });
    monthParts->addWidget(_grid);
    monthParts->addSpacing(12);
    monthParts->addWidget(new Divider);
    // Made without a parent; adding it to the layout below makes it a child of monthColumn, which
    // then owns it.
    _dayHeading = dayHeading(nullptr);
    _dayHeading->setObjectName(QStringLiteral("calendar-day-heading"));
    monthParts->addWidget(_dayHeading);
    _monthAgenda = new CalendarAgenda(*_model, deleteEvent, viewWidth, month);
    _monthAgenda->setObjectName(QStringLiteral("calendar-month-agenda"));
    monthLayout->addWidget(_monthAgenda, 1);
    _stack->addWidget(month);

    // Week: each day's heading and events, Monday first.
    _week = new CalendarWeek(*_model, deleteEvent, viewWidth, _stack);
    _week->setObjectName(QStringLiteral("calendar-week"));
    _stack->addWidget(_week);

    _dayAgenda = new CalendarAgenda(*_model, deleteEvent, viewWidth, _stack);
    _dayAgenda->setObjectName(QStringLiteral("calendar-day-agenda"));
    _stack->addWidget(_dayAgenda);

    auto *alarms = new QWidget(_stack);
    auto *alarmsLayout = new QVBoxLayout(alarms);
    alarmsLayout->setContentsMargins(0, 0, 0, 0);
    _alarmList = new CalendarAlarmList(
        *_model, [this](const PlannerAlarm &alarm) { startDetached(_cancelAlarm(alarm), "cancelling an alarm"); },
        viewWidth, alarms);
    _alarmList->setObjectName(QStringLiteral("calendar-alarms"));
    _noAlarms = new EmptyState({"No alarms or reminders.", "Keine Wecker oder Erinnerungen."},
                               {"Tap plus, or ask your agent in the chat.",
                                "Tippe auf Plus, oder bitte deinen Agenten im Chat darum."},
                               AvatarKind::nova);
    _noAlarms->setObjectName(QStringLiteral("calendar-no-alarms"));
    alarmsLayout->addWidget(_alarmList, 1);
    alarmsLayout->addWidget(_noAlarms, 1);
    _stack->addWidget(alarms);

    // Registered at the end because _render reaches for widgets from all parts of this method.
    onLanguageChange(this, [this] { _render(); });
}

// Brings the page in line with the model and may be called at any time after _build. With no
// usable agent it stops early and leaves the hidden content as it was; the next call that finds an
// agent brings that content up to date.
void CalendarScreen::_render()
{
    const bool alarms = _model->view() == View::alarms;
    const QString addLabel = alarms ? tx("Set alarm", "Wecker stellen") : tx("Create event", "Termin anlegen");
    _addButton->setToolTip(addLabel);
    _addButton->setAccessibleName(addLabel);
    const bool none = _model->usable().isEmpty();
    _addButton->setVisible(!none);
    _noAgents->setVisible(none);
    _content->setVisible(!none);
    if (none)
        return;
    _renderChips();
    _views->setSelected(int(_model->view()));
    _navigation->setVisible(!alarms);
    _title->setText(calendar::viewTitle(_model->view(), _model->selected()));
    const QString error = _model->failed() ? tx("Part of the calendar could not be loaded. Please try again in a moment.",
                                                "Ein Teil des Kalenders ließ sich nicht laden. Bitte versuche es gleich noch einmal.")
                                           : QString();
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    // The bar follows the model's loading flag only, so whether a load shows is up to the model.
    _progress->setVisible(_model->loading());
    _renderView();
}

// Rebuilds the strip only when its look has changed and otherwise just moves the mark. It runs on
// every render, including those of the 8 second timer, so rebuilding each time would throw away
// chips for nothing.
void CalendarScreen::_renderChips()
{
    const QList<Agent> &usable = _model->usable();
    // With a single agent there is nothing to choose between, so the row is hidden, though its
    // rows are still set.
    _chipRow->setVisible(usable.size() >= 2);
    // The language is part of the look: the "All" chip's label.
    const QString key = calendarLook(*_model);
    if (key != _chipLook) {
        _chipLook = key;
        _chipLabels = QStringList(usable.size() + 1, QString());
        // Forces a new measurement with the next width or label, since font and padding may differ
        // in the new look. The labels above are emptied for the same reason: "All" has to become
        // "Alle" after a change of language.
        _chipTextless = -1;
        _chipRow->setRows(
            int(usable.size()) + 1, [this](int index, int) { return _chipWidth(index); },
            [this](int index, QWidget *parent) { return _makeChip(index, parent); }, LazyRows::From::kept);
    }
    // Only chips scrolled into view so far exist as buttons. The others need no update here,
    // because _makeChip reads the filter when it makes them.
    const QList<QPushButton *> made = _chipRow->viewport()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly);
    for (QPushButton *chip : made) {
        const QVariant agent = chip->property("agent");
        // The "All" chip carries no agent, so its property reads as invalid, and it is marked
        // exactly when no filter is set.
        chip->setChecked(agent.isValid() ? _model->filter() == agent.toString() : !_model->filter());
    }
}

// Makes a label on first use and keeps it. Index 0 is "All", so the agent for an index sits one
// place earlier in the usable list: chip 3 shows agent 2.
QString CalendarScreen::_chipLabel(int index)
{
    if (index < 0 || index >= _chipLabels.size())
        return {};
    QString &label = _chipLabels[index];
    if (label.isEmpty()) {
        if (index == 0) {
            label = tx("All", "Alle");
        } else {
            // A name of any length is cut to what a chip shows.
            _measureChips();
            // _chipFont is valid only after _measureChips; before that, the name would be measured
            // in a default font and cut at the wrong place.
            const QFontMetrics metrics(_chipFont);
            QString name = shownCut(_model->usable().at(index - 1).name(), chipNameLimit);
            if (metrics.horizontalAdvance(name) > chipLabelWidth)
                name = metrics.elidedText(name, Qt::ElideRight, chipLabelWidth);
            label = buttonLabel(name);
        }
    }
    return label;
}

void CalendarScreen::_measureChips()
{
    // A chip is as wide as its label and what surrounds it, measured once on
    // a sample chip; the strip corrects it by the chip's own width once made.
    if (_chipTextless < 0) {
        // The sample is never shown, so it has to be polished by hand to take on the style's font
        // and padding before its size means anything.
        QPushButton sample(QStringLiteral("X"));
        setButtonVariant(&sample, ButtonVariant::chip);
        sample.ensurePolished();
        const QFontMetrics metrics(sample.font());
        const int label = metrics.size(Qt::TextShowMnemonic, sample.text()).width();
        // What remains after taking the label off is the padding. If the sample wants 40 pixels
        // and its "X" takes 9, a chip without text is 31 wide. The second measurement adds an
        // icon; its colour has no effect on the width.
        _chipTextless = sample.sizeHint().width() - label;
        sample.setIcon(dotIcon(themeColor(ColorRole::primary)));
        _chipDotted = sample.sizeHint().width() - label;
        _chipFont = sample.font();
        _chipAverage = QFontMetricsF(_chipFont).averageCharWidth();
    }
}

// "All" is measured exactly, as it is a single short label. Agent chips get an estimate and have
// _chipDotted as their base, because they carry a dot.
int CalendarScreen::_chipWidth(int index)
{
    _measureChips();
    if (index == 0)
        return _chipTextless + QFontMetrics(_chipFont).size(Qt::TextShowMnemonic, _chipLabel(0)).width();
    // Estimated from the name's length, as shaping thousands of names would
    // cost the page its first frame; a chip corrects it once made.
    const qsizetype length = qMin(_model->usable().value(index - 1).name().size(), chipNameLimit);
    // With an average of 7.5 pixels, a name of 12 characters counts as 90 pixels. One of 200
    // characters would come to 1500 and is held at 240, the width at which _chipLabel cuts it.
    return _chipDotted + qMin(chipLabelWidth, int(std::ceil(length * _chipAverage)));
}

// Makes the button for one row of the strip. Since row 0 is "All", the last valid index equals the
// number of agents, which is why the check uses > and not >=.
QPushButton *CalendarScreen::_makeChip(int index, QWidget *parent)
{
    const QList<Agent> &usable = _model->usable();
    if (index < 0 || index > usable.size())
        return nullptr;
    const std::optional<QString> agent =
        index == 0 ? std::nullopt : std::optional<QString>(usable.at(index - 1).id());
    auto *chip = new QPushButton(_chipLabel(index), parent);
    chip->setObjectName(agent ? QStringLiteral("calendar-filter-") + *agent : QStringLiteral("calendar-filter-all"));
    // A screen reader gets the agent's name with the longer row limit, not the label that was cut
    // to the chip's width.
    chip->setAccessibleName(index == 0 ? chip->text() : shownCut(usable.at(index - 1).name(), rowTextLimit));
    chip->setCheckable(true);
    // Left invalid for "All"; _renderChips tells the chips apart by this.
    chip->setProperty("agent", agent ? QVariant(*agent) : QVariant());
    setButtonVariant(chip, ButtonVariant::chip);
    if (agent)
        chip->setIcon(dotIcon(agentColor(*_model, *agent)));
    chip->setChecked(agent ? _model->filter() == agent : !_model->filter());
    // Qt flips a checkable button on every click; the model, which ignores
    // the filter it already has, decides what stays marked.
    connect(chip, &QPushButton::clicked, this, [this, agent] {
        _model->setFilter(agent);
        // Called directly because choosing the active filter again changes nothing in the model,
        // so no signal can be relied on to undo the flip of the button.
        _renderChips();
    });
    return chip;
}

// Refills the visible view only. The hidden ones may be out of date, which does no harm as long as
// each switch of view passes through here.
void CalendarScreen::_renderView()
{
    const View view = _model->view();
    _stack->setCurrentIndex(int(view));
    const QDate selected = _model->selected();
    switch (view) {
    case View::month:
        // Today is passed in on each refresh because the grid outlives the day it was built on.
        _grid->refresh(_today());
        _dayHeading->setText(calendar::niceDay(selected));
        _monthAgenda->showDay(selected);
        break;
    case View::week:
        // Only the view is given the start of the week. The model keeps the selected day, so
        // switching to the day view opens that same day.
        _week->showWeek(calendar::mondayOf(selected));
        break;
    case View::day:
        _dayAgenda->showDay(selected);
        break;
    case View::alarms:
        _renderAlarms();
        break;
    }
}

// Applies the agent filter to the alarms and shows either the list or the empty message. The list
// is filled even when nothing is left, so it keeps no old rows while hidden.
void CalendarScreen::_renderAlarms()
{
    QList<PlannerAlarm> shown;
    for (const PlannerAlarm &alarm : _model->alarms())
        if (_model->shown(alarm.agentId))
            shown << alarm;
    _noAlarms->setVisible(shown.isEmpty());
    _alarmList->setVisible(!shown.isEmpty());
    _alarmList->showAlarms(shown);
}

// Reacts to the agents and to the number of messages only. A change of agents may alter who is
// usable, so the model recomputes that before the page is drawn.
void CalendarScreen::_onWorkspace(const WorkspaceChange &change)
{
    if (!_app.workspace || !_app.workspace->value())
        return;
    if (change.everything || change.agents) {
        _model->refreshUsable();
        _render();
    }
    const qsizetype count = _app.workspace->value()->messages().size();
    // Compares counts instead of looking at the change itself: going from 41 to 42 messages loads
    // the calendar again, while an edit that leaves 42 does not. A new message may mean that an
    // agent has touched the calendar.
    if (count != _messageCount) {
        _messageCount = count;
        _reload(true);
    }
}

// Starts a load and returns at once; the result arrives through the model's changed signal. Loads
// after switching view, stepping or choosing today pass false, those from the timer, new messages,
// navigation or the app's return pass true.
void CalendarScreen::_reload(bool quiet)
{
    startDetached(_model->load(quiet), "loading the calendar");
}

// Runs for as long as the page exists. The wait goes through the app's clock where there is one,
// so a clock handed in from outside also controls the timer.
QCoro::Task<void> CalendarScreen::_tick()
{
    QPointer<CalendarScreen> self(this);
    Clock *clock = _app.clock ? _app.clock : &systemClock();
    while (self) {
        co_await clock->sleep(reloadInterval, this);
        // The page may have been destroyed during the sleep, and _reload would then use a dead
        // object.
        if (!self)
            co_return;
        _reload(true);
    }
}

// Callers go on only when this gives true, so a failed request leaves selection and entries as
// they were.
QCoro::Task<bool> CalendarScreen::_act(UserAction action, std::optional<QString> success)
{
    // The calendar says every failure in its own words, whatever the service sent with it.
    auto failed = [] {
        return tx("That didn't work. Please try again.", "Das hat nicht geklappt. Bitte versuche es noch einmal.");
    };
    // Called only while the page is still shown.
    return performShowingFailure(this, std::move(action), std::move(success), failed,
                                 [this, failed](const QString &) { showMessageBar(this, failed()); });
}

// Opens the sheet that fits the current view, turns its map of values into a planner call and
// loads again on success. The keys read here have to match those written by EventSheet::result and
// AlarmSheet::result.
QCoro::Task<void> CalendarScreen::_add()
{
    QPointer<CalendarScreen> self(this);
    // A copy, not a reference: the model may replace its list while the sheet is open.
    const QList<Agent> usable = _model->usable();
    if (usable.isEmpty())
        co_return;
    const QString preselected = _model->filter().value_or(usable.first().id());
    // Decided once, before the sheet opens. The view could change during the wait, and the values
    // must still be read as the kind of sheet they came from.
    const bool alarm = _model->view() == View::alarms;
    std::optional<QVariantMap> result;
    if (alarm)
        result = co_await openAlarmSheet(this, _model->selected(), usable, preselected, _today());
    else
        result = co_await openEventSheet(this, _model->selected(), usable, preselected, _now().time());
    if (!self || !result)
        co_return;
    const QVariantMap values = *result;
    auto text = [values](const char *key) { return values.value(QLatin1String(key)).toString(); };
    // Keeps "nothing chosen" apart from an empty string: an invalid value becomes no value at all,
    // which is how a missing repeat reaches the planner.
    auto optionalText = [values](const char *key) -> std::optional<QString> {
        const QVariant value = values.value(QLatin1String(key));
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    // Without a service address or token there is no planner: the action fails as any other.
    const std::shared_ptr<const PlannerRepository> planner = _model->planner();
    UserAction action;
    if (alarm) {
        // The lambda is itself a coroutine, and its captures live in the function object, not in
        // the coroutine's frame. That object must therefore outlive the request, which is why it
        // is moved on to _act. The captured planner pointer keeps the repository alive meanwhile.
        action = [planner, agent = text("agent"), at = text("at"), title = text("title"), kind = text("kind"),
                  repeat = optionalText("repeat")]() -> QCoro::Task<void> {
            if (!planner)
                throw AgentRuntimeException();
            co_await planner->setAlarm(agent, at, title, kind, repeat);
        };
    } else {
        const QVariant remind = values.value(QStringLiteral("remind"));
        // Tests whether there is a value, not whether it is zero: 0 means a reminder at the start,
        // an invalid value means none.
        const std::optional<int> minutes = remind.isValid() ? std::optional<int>(remind.toInt()) : std::nullopt;
        action = [planner, agent = text("agent"), summary = text("summary"), start = text("start"), end = text("end"),
                  repeat = optionalText("repeat"), minutes]() -> QCoro::Task<void> {
            if (!planner)
                throw AgentRuntimeException();
            co_await planner->addEvent(agent, summary, start, end, repeat, minutes);
        };
    }
    std::optional<QString> saved = alarm ? tx("Set.", "Gestellt.") : tx("Event saved.", "Termin gespeichert.");
    const bool done = co_await _act(std::move(action), std::move(saved));
    if (!done || !self)
        co_return;
    // Moves to the day of the new event, which may differ from the one the sheet was opened on.
    // This happens before the load, so the load already runs with that day selected.
    if (!alarm)
        _model->setSelected(calendar::parseDay(text("start")));
    co_await _model->load();
}

// Takes the event by value, since a reference into the model's list could dangle while the
// question is on screen.
QCoro::Task<void> CalendarScreen::_deleteEvent(PlannerEvent event)
{
    QPointer<CalendarScreen> self(this);
    Confirmation ask;
    ask.title = tx("Delete event?", "Termin löschen?");
    ask.text = isEnglish() ? QStringLiteral("“") + event.summary + QStringLiteral("” will be deleted.")
                           : QStringLiteral("„") + event.summary + QStringLiteral("“ wird gelöscht.");
    ask.action = tx("Delete", "Löschen");
    ask.filled = true;
    const bool yes = co_await confirmAction(this, std::move(ask));
    if (!self || !yes)
        co_return;
    UserAction action = [planner = _model->planner(), event]() -> QCoro::Task<void> {
        if (!planner)
            throw AgentRuntimeException();
        co_await planner->deleteEvent(event.agentId, event.id);
    };
    // Left empty, so no success message is given; the event's disappearance after the load is the
    // answer.
    std::optional<QString> quiet;
    const bool done = co_await _act(std::move(action), std::move(quiet));
    if (done && self)
        co_await _model->load();
}

// Acts at once, without a question, unlike _deleteEvent. The alarm is a copy for the same reason
// as the event there.
QCoro::Task<void> CalendarScreen::_cancelAlarm(PlannerAlarm alarm)
{
    QPointer<CalendarScreen> self(this);
    UserAction action = [planner = _model->planner(), alarm]() -> QCoro::Task<void> {
        if (!planner)
            throw AgentRuntimeException();
        co_await planner->cancelAlarm(alarm.agentId, alarm.id);
    };
    std::optional<QString> quiet;
    const bool done = co_await _act(std::move(action), std::move(quiet));
    if (done && self)
        co_await _model->load();
}

} // namespace halvo
