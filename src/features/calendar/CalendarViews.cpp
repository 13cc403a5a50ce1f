/*
 * Shows a CalendarModel as a month grid, as lists of events for a day or a week, and as a list of
 * alarms. The grid refills a fixed set of painted day cells, while the lists turn their data into
 * rows of equal height and hand LazyRows a function that makes the widget for a row index. Before
 * they rebuild, the lists compare the new rows and a digest of language and team with what they
 * last showed, and stop when nothing differs. Clicks change no data here: they leave through the
 * callbacks given at construction, and a new state appears with the next refresh or show call.
 */
#include "features/calendar/CalendarViews.h"

#include "application/rules/CalendarDates.h"
#include "application/rules/CalendarModel.h"
#include "data/planner/PlannerRepeats.h"
#include "design/GlyphButton.h"
#include "design/Icons.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

namespace {

// Limits the distinct agents marked in a day cell, not its events: ten events of one agent still
// give one dot.
constexpr int maxDots = 3;

// The height of an entry with a time or an icon and a button of `glyph`:
// every row of a lazily made list is as high as one.
int entryRowHeight(const QString &time, const QString &icon, const QString &glyph)
{
    // The button is made without a parent; the entry adopts it, so both are destroyed when the
    // sample leaves scope. The texts can be any single letters because title and detail are single
    // lines.
    const CalendarEntry sample(time, icon, QColor(), QStringLiteral("A"), QStringLiteral("B"),
                               GlyphButton::make(nullptr, glyph, {}, Text(QString())));
    return sample.sizeHint().height();
}

// Looks the key up in the offered repeats and gives that choice's label. A key that is not among
// them yields an empty string.
QString repeatLabel(const std::optional<QString> &repeat)
{
    for (const PlannerRepeat &choice : plannerRepeats())
        if (choice.key == repeat)
            return choice.label;
    return {};
}

// Names the agent only when there are at least two usable ones to tell apart; with one or none the
// prefix is empty and the detail starts with what follows it.
QString agentPrefix(const CalendarModel &model, const QString &agentId)
{
    if (model.usable().size() < 2)
        return {};
    return model.nameOf(agentId) + QStringLiteral(" · ");
}

// A slim upright bar in an agent's colour.
class ColorBar : public QWidget {
public:
    // The width of 4 is twice the corner radius used in painting, so the ends come out fully
    // round. The height is left to the row's layout.
    ColorBar(QColor color, QWidget *parent) : QWidget(parent), _color(color) { setFixedWidth(4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawRoundedRect(rect(), 2, 2);
    }

private:
    QColor _color;
};

// Builds the row of one event. The button starts without a parent and is adopted by the entry, so
// it goes when the row does.
CalendarEntry *eventEntry(const CalendarModel &model, const PlannerEvent &event, QObject *context,
                          const CalendarRows::Action &onDelete, QWidget *parent)
{
    GlyphButton *remove = GlyphButton::make(nullptr, QStringLiteral("delete_outline"),
                                            QStringLiteral("delete-event-") + event.id,
                                            Text("Delete event", "Termin löschen"));
    // The event and the callback are captured by value: the row may outlive the list element it
    // was made from. With `context` as receiver, the connection also ends when that object is
    // destroyed.
    QObject::connect(remove, &QAbstractButton::clicked, context, [onDelete, event] { onDelete(event); });
    auto *entry = new CalendarEntry(calendar::timeOfDay(event.start), {}, agentColor(model, event.agentId),
                                    event.summary, eventDetail(model, event), remove, parent);
    entry->setObjectName(QStringLiteral("calendar-event-") + event.id);
    return entry;
}

ThemedLabel *noEventsLine(QDate day, QWidget *parent)
{
    const QString text = tx("No events on ", "Keine Termine am ") + calendar::niceDay(day) + QLatin1Char('.');
    auto *none = new ThemedLabel(text, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), parent);
    none->setObjectName(QStringLiteral("calendar-no-events"));
    none->setSingleLine(true);
    // A fixed height keeps the line from taking up the spare space that the stretch in its row is
    // meant to get.
    none->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return none;
}

} // namespace

// Sums up what an entry shows besides its own event or alarm: the language, the number of usable
// agents (which decides whether names are prefixed) and their ids and names. The lists compare it
// to notice, for instance, a renamed agent although the events are equal. The previous digest
// seeds the next hash, so the order of the agents counts too.
QString calendarLook(const CalendarModel &model)
{
    // A digest rather than every id and name: a team of thousands is
    // compared at every change shown.
    size_t digest = 0;
    for (const Agent &agent : model.usable())
        digest = qHashMulti(digest, agent.id(), agent.name());
    return appLanguage() + QLatin1Char(' ') + QString::number(model.usable().size()) + QLatin1Char(' ')
           + QString::number(quint64(digest), 16);
}

// Built with fromRgba so that the alpha of the model's value is kept; QColor's constructor from a
// QRgb would drop it.
QColor agentColor(const CalendarModel &model, const QString &agentId)
{
    return QColor::fromRgba(model.rgbaOf(agentId));
}

// Joins the parts as "name · start–end · repeat". The name is missing with fewer than two usable
// agents, the repeat for an event that happens once.
QString eventDetail(const CalendarModel &model, const PlannerEvent &event)
{
    QString detail = agentPrefix(model, event.agentId) + calendar::timeOfDay(event.start) + QStringLiteral("–")
                     + calendar::timeOfDay(event.end);
    if (event.repeat)
        detail += QStringLiteral(" · ") + repeatLabel(event.repeat);
    return detail;
}

QString alarmDetail(const CalendarModel &model, const PlannerAlarm &alarm)
{
    const QString kind = alarm.kind == QLatin1String("reminder") ? QStringLiteral("Erinnerung") : QStringLiteral("Wecker");
    const QString pattern = isEnglish() ? QStringLiteral("E, MMMM d") : QStringLiteral("E, d. MMMM");
    // Only the day is formatted, so the hour is free to choose. Noon stays clear of clock changes
    // around midnight, where a local time may not exist.
    const QString day = dateFormat(pattern).format(QDateTime(calendar::parseDay(alarm.at), QTime(12, 0)));
    QString detail = agentPrefix(model, alarm.agentId) + kind + QStringLiteral(" · ") + day + QLatin1Char(' ')
                     + calendar::timeOfDay(alarm.at);
    if (alarm.repeat)
        detail += QStringLiteral(" · ") + repeatLabel(alarm.repeat);
    return detail;
}

// --- Day cell -------------------------------------------------------------

CalendarDayCell::CalendarDayCell(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key and not by a click, so the focus ring does not appear on a cell
    // merely picked with the mouse.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Gives the cell another day to show; the grid reuses its cells instead of making new ones.
void CalendarDayCell::setDay(QDate day, bool inMonth, bool today, bool selected, const QList<QColor> &dots, int events)
{
    // Has to be worked out before the fields and the checked state are overwritten. The number of
    // events is left out because it goes into the accessible name alone and changes nothing
    // painted.
    const bool same = day == _day && inMonth == _inMonth && today == _today && selected == isChecked() && dots == _dots;
    _day = day;
    _inMonth = inMonth;
    _today = today;
    _dots = dots;
    // Emits toggled at most, never clicked, so setting the selection from the model does not call
    // the grid's pick callback again.
    setChecked(selected);
    setObjectName(QStringLiteral("calendar-day-") + calendar::dayKey(day));
    QString label = calendar::niceDay(day);
    if (events > 0)
        label += QStringLiteral(", ") + QString::number(events) + QStringLiteral(" Termine");
    setAccessibleName(label);
    if (!same)
        update();
}

void CalendarDayCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 3 leaves room for the focus ring: that lies 2 further out and its pen of width
    // 2 adds 1 more, which ends exactly at the cell's edge.
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    const qreal radius = 12;
    ColorRole ink = ColorRole::onSurface;
    // Selection wins over today: a selected today is filled and gets no outline, though its number
    // would be semibold either way.
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorRole::primary));
        painter.drawRoundedRect(box, radius, radius);
        ink = ColorRole::onPrimary;
    } else if (_today) {
        painter.setPen(QPen(themeColor(ColorRole::primary), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(themeColor(ColorRole::primary), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
    QColor number = themeColor(ink);
    if (!_inMonth && !isChecked())
        number = withAlpha(themeColor(ColorRole::onSurfaceVariant), 0.5);
    const TextStyle style = currentTheme().text.bodyMedium.withWeight(isChecked() || _today ? 600 : 400);
    painter.setPen(number);
    const QRectF numberBox(box.left(), box.top() + 4, box.width(), box.height() * 0.55);
    // Centred in its box as the painter centres a line of text.
    const QString digits = QString::number(_day.day());
    const QFont font(style.font().resolve(this->font()), this);
    // The laid out number is kept between paints and redone only for other digits or another font.
    // The colour needs no new layout, as it comes from the painter's pen at drawing time.
    if (_number.text() != digits || _number.font() != font) {
        _number.setCacheEnabled(true);
        _number.setText(digits);
        _number.setFont(font);
        _number.beginLayout();
        QTextLine line = _number.createLine();
        // Far wider than a cell, so the digits stay on one line. Centring therefore uses the
        // line's own advance below, not this width.
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        _number.endLayout();
    }
    const QTextLine line = _number.lineAt(0);
    const qreal height = line.ascent() + line.descent();
    _number.draw(&painter, QPointF(numberBox.x() + (numberBox.width() - line.horizontalAdvance()) / 2,
                                   numberBox.y() + (numberBox.height() - height) / 2));
    if (_dots.isEmpty())
        return;
    const qreal size = 6, gap = 3;
    // Three dots take 3 * 6 + 2 * 3 = 24 and start 12 left of the centre; a single one takes 6 and
    // starts 3 left of it.
    const qreal width = _dots.size() * size + (_dots.size() - 1) * gap;
    qreal x = box.center().x() - width / 2;
    const qreal y = box.bottom() - 8 - size / 2;
    painter.setPen(Qt::NoPen);
    for (const QColor &dot : _dots) {
        // On the filled background the dots take the colour of the number, since an agent's own
        // colour might not stand out there.
        painter.setBrush(isChecked() ? themeColor(ColorRole::onPrimary) : dot);
        painter.drawEllipse(QRectF(x, y - size / 2, size, size));
        x += size + gap;
    }
}

// --- Month grid -----------------------------------------------------------

CalendarMonthGrid::CalendarMonthGrid(const CalendarModel &model, QDate today, std::function<void(QDate)> onPick,
                                     QWidget *parent)
    : QWidget(parent), _model(model), _today(today)
{
    setObjectName(QStringLiteral("calendar-month"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const TextStyle weekday = currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant).withWeight(600);
    for (int column = 0; column < 7; ++column) {
        auto *label = new ThemedLabel({}, weekday, this);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->setSingleLine(true);
        grid->addWidget(label, 0, column);
        _weekdays << label;
    }
    // Six weeks of seven days, because a month can touch six: one of 31 days that begins in the
    // last column needs 6 + 31 = 37 cells. The weekday names hold row 0, so cell 10 lands in row
    // 2, column 3.
    for (int i = 0; i < 42; ++i) {
        auto *cell = new CalendarDayCell(this);
        // The day is read at the click and not captured, since the same cell stands for other days
        // after a refresh.
        connect(cell, &QAbstractButton::clicked, this, [cell, onPick] { onPick(cell->day()); });
        grid->addWidget(cell, 1 + i / 7, i % 7);
        _cells << cell;
    }
    // The weekday labels are created empty and get their names here. The cells are refreshed as
    // well because their accessible names contain a written date.
    onLanguageChange(this, [this] {
        const QStringList names = calendar::shortWeekdays();
        for (int i = 0; i < 7; ++i)
            _weekdays[i]->setText(names[i]);
        refresh(_today);
    });
}

// Fills the cells anew from the model. The selected day decides both which month is shown and
// which cell is checked, so a changed selection becomes visible with the next call.
void CalendarMonthGrid::refresh(QDate today)
{
    _today = today;
    const QDate selected = _model.selected();
    const QDate first = calendar::visibleRange(calendar::View::month, selected).first;
    for (int i = 0; i < 42; ++i) {
        const QDate day = first.addDays(i);
        const QList<PlannerEvent> events = _model.on(day);
        QList<QColor> dots;
        QStringList agents;
        for (const PlannerEvent &event : events) {
            // Agents are taken in the order of the day's events. Events of A, A, B, C and D give
            // dots for A, B and C, and the loop stops at D; the count passed on below is still 5.
            if (agents.size() == maxDots)
                break;
            if (!agents.contains(event.agentId)) {
                agents << event.agentId;
                dots << agentColor(_model, event.agentId);
            }
        }
        // Comparing the month without the year is enough: 42 consecutive days cannot reach the
        // same month of another year.
        _cells[i]->setDay(day, day.month() == selected.month(), day == today, day == selected, dots,
                        int(events.size()));
    }
}

// --- Entries --------------------------------------------------------------

CalendarEntry::CalendarEntry(const QString &lead, const QString &glyph, QColor color, const QString &title,
                             const QString &detail, QAbstractButton *action, QWidget *parent)
    : QWidget(parent)
{
    const TypeScale &type = currentTheme().text;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    // The lead decides the form: with a time, the colour goes into a bar beside it and the glyph
    // is ignored; without one, the colour tints the glyph.
    if (!lead.isEmpty()) {
        auto *time = new ThemedLabel(lead, type.titleMedium.withWeight(700), this);
        time->setSingleLine(true);
        time->setObjectName(QStringLiteral("calendar-entry-time"));
        // Measured on a fixed sample rather than on the actual time, so that bars and titles line
        // up from row to row whatever digits they show.
        time->setFixedWidth(QFontMetrics(time->textStyle().font()).horizontalAdvance(QStringLiteral("00:00")) + 4);
        row->addWidget(time, 0, Qt::AlignVCenter);
        row->addWidget(new ColorBar(color, this));
    } else {
        auto *icon = new QLabel(this);
        // Rendered for the screen's pixel ratio, so the icon stays sharp on dense displays.
        icon->setPixmap(iconPixmap(glyph, 24, color, devicePixelRatioF()));
        icon->setFixedSize(28, 28);
        icon->setAlignment(Qt::AlignCenter);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _title = new ThemedLabel(title, type.bodyLarge.withWeight(500), this);
    _title->setObjectName(QStringLiteral("calendar-entry-title"));
    // One line each, so that a long list never squeezes its rows.
    _title->setSingleLine(true);
    _detail = new ThemedLabel(detail, type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    _detail->setObjectName(QStringLiteral("calendar-entry-detail"));
    _detail->setSingleLine(true);
    column->addWidget(_title);
    column->addWidget(_detail);
    row->addLayout(column, 1);
    // The entry takes ownership of the action, which may be null for a row without a button. The
    // text column's stretch pushes it to the far edge.
    if (action) {
        action->setParent(this);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString CalendarEntry::title() const
{
    return _title->text();
}

QString CalendarEntry::detail() const
{
    return _detail->text();
}

// --- Lists of days --------------------------------------------------------

CalendarColumnRows::CalendarColumnRows(int columnWidth, QWidget *parent) : LazyRows(parent), _columnWidth(columnWidth)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Centres a column of the wanted width by means of the viewport's margins, with at least 16 on
// either side. At a width of 1000 with a bar of 10 and a column of 600, each side gets (990 - 600)
// / 2 = 195; at 500 the result is negative and 16 applies.
void CalendarColumnRows::resizeEvent(QResizeEvent *event)
{
    // What is neither the view nor its margins is the scroll bar.
    const QMargins margins = viewportMargins();
    const int bar = width() - viewport()->width() - margins.left() - margins.right();
    const int side = qMax(16, (width() - bar - _columnWidth) / 2);
    // Setting margins resizes the viewport and can bring another resize event. Since the bar is
    // computed without the margins, that pass finds the same side and stops here. The left margin
    // stands for both, as they are set alike.
    if (side != margins.left())
        setViewportMargins(side, 4, side, 0);
    LazyRows::resizeEvent(event);
}

CalendarRows::CalendarRows(const CalendarModel &model, Action onDelete, int columnWidth, QWidget *parent)
    : CalendarColumnRows(columnWidth, parent)
    , _model(model)
    , _onDelete(std::move(onDelete))
{
}

// Collects the entries in row order. The cast drops headings and empty-day lines, and also rows
// whose widget is null.
QList<CalendarEntry *> CalendarColumnRows::entries() const
{
    QList<CalendarEntry *> shown;
    for (int row = 0; row < rowCount(); ++row)
        if (auto *entry = qobject_cast<CalendarEntry *>(rowWidget(row)))
            shown << entry;
    return shown;
}

// Flattens the days into rows. With headings, a day gives a heading row followed by its events, so
// a week with two events has 7 + 2 = 9 rows; without them, a day gives its events or, when it has
// none, one row for the muted line.
void CalendarRows::showDays(QDate first, int days, bool headings)
{
    QList<Row> rows;
    for (int day = 0; day < days; ++day) {
        const QList<PlannerEvent> events = _model.on(first.addDays(day));
        if (headings || events.isEmpty())
            rows << Row { day, std::nullopt, events.isEmpty() };
        for (const PlannerEvent &event : events)
            rows << Row { day, event, false };
    }
    const QString look = calendarLook(_model);
    // The quiet reloads bring the same events every few seconds: keep the
    // entries (and the focus on them) when nothing shown differs.
    if (_built && first == _first && headings == _headings && rows == _rows && look == _look)
        return;
    // Must be read before `_first` is overwritten. The same first day means the same period with
    // changed content, so the scroll position is kept; another period starts at the top.
    const LazyRows::From from = _built && first == _first ? From::kept : From::top;
    _built = true;
    _first = first;
    _headings = headings;
    _rows = std::move(rows);
    _look = look;
    if (_rowHeight == 0) {
        // Every row is as high as an event's entry: a heading sits at its foot.
        _rowHeight = entryRowHeight(QStringLiteral("00:00"), {}, QStringLiteral("delete_outline"));
    }
    // The maker reads `_rows` by index, so the new rows and `_first` have to be stored before this
    // call.
    setRows(
        int(_rows.size()), _rowHeight, [this](int row, QWidget *parent) { return _make(row, parent); }, from);
}

// Makes the widget of one row. A row without an event is a heading or, in a list without headings,
// the line of an empty day.
QWidget *CalendarRows::_make(int index, QWidget *parent)
{
    const Row &row = _rows[index];
    const QDate day = _first.addDays(row.day);
    if (row.event)
        return eventEntry(_model, *row.event, this, _onDelete, parent);
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(4);
    if (!_headings) {
        // A day alone: its muted line where its first event would be.
        column->setContentsMargins(0, 8, 0, 0);
        column->addWidget(noEventsLine(day, box));
        column->addStretch(1);
        return box;
    }
    // The stretch above pushes the heading to the foot of its row, next to the day's first event.
    // On an empty day the muted line shares this row instead of taking one of its own.
    column->addStretch(1);
    auto *heading = new ThemedLabel(calendar::niceDay(day), currentTheme().text.titleMedium.withWeight(600), box);
    heading->setObjectName(QStringLiteral("calendar-week-heading-%1").arg(row.day));
    heading->setSingleLine(true);
    column->addWidget(heading);
    if (row.empty)
        column->addWidget(noEventsLine(day, box));
    return box;
}

CalendarAgenda::CalendarAgenda(const CalendarModel &model, Action onDelete, int columnWidth, QWidget *parent)
    : CalendarRows(model, std::move(onDelete), columnWidth, parent)
{
}

// A single day goes without a heading, so an empty one shows just the muted line.
void CalendarAgenda::showDay(QDate day)
{
    showDays(day, 1, false);
}

CalendarWeek::CalendarWeek(const CalendarModel &model, Action onDelete, int columnWidth, QWidget *parent)
    : CalendarRows(model, std::move(onDelete), columnWidth, parent)
{
}

// The given day is taken as the first of the seven without a check, so the caller has to pass the
// start of the week.
void CalendarWeek::showWeek(QDate monday)
{
    showDays(monday, 7, true);
}

CalendarAlarmList::CalendarAlarmList(const CalendarModel &model, Action onCancel, int columnWidth, QWidget *parent)
    : CalendarColumnRows(columnWidth, parent), _model(model), _onCancel(std::move(onCancel))
{
}

// Shows the alarms in the order given and returns early when neither they nor the look differ from
// the last call.
void CalendarAlarmList::showAlarms(const QList<PlannerAlarm> &alarms)
{
    const QString look = calendarLook(_model);
    // The quiet reloads bring the same alarms every few seconds.
    if (_built && alarms == _alarms && look == _look)
        return;
    // Unlike the event lists there is no period that could change, so after the first call the
    // scroll position is kept.
    const From from = _built ? From::kept : From::top;
    _built = true;
    _alarms = alarms;
    _look = look;
    // Measured once, on a sample with an icon and the cancel button, because these rows have no
    // time and bar that could set their height.
    if (_rowHeight == 0)
        _rowHeight = entryRowHeight({}, QStringLiteral("alarm"), QStringLiteral("close"));
    setRows(
        int(_alarms.size()), _rowHeight, [this](int row, QWidget *parent) { return _make(row, parent); }, from);
}

QWidget *CalendarAlarmList::_make(int index, QWidget *parent)
{
    const PlannerAlarm &alarm = _alarms[index];
    GlyphButton *cancel = GlyphButton::make(nullptr, QStringLiteral("close"), QStringLiteral("cancel-alarm-") + alarm.id,
                                            {"Cancel", "Abbrechen"});
    // The alarm is copied into the handler because `_alarms` is replaced by a later showAlarms,
    // which would leave a reference dangling.
    connect(cancel, &QAbstractButton::clicked, this, [this, alarm] { _onCancel(alarm); });
    const QString glyph = alarm.kind == QLatin1String("reminder") ? QStringLiteral("notifications")
                                                                  : QStringLiteral("alarm");
    // The empty lead selects the entry's icon form; the time of the alarm appears in the detail
    // line instead.
    auto *entry = new CalendarEntry({}, glyph, agentColor(_model, alarm.agentId), alarm.title,
                                    alarmDetail(_model, alarm), cancel, parent);
    entry->setObjectName(QStringLiteral("calendar-alarm-") + alarm.id);
    return entry;
}

} // namespace halvo
