/*
 * Provides the two forms for a new event and a new alarm or reminder, and the functions that open
 * them in a bottom sheet. Each form keeps agent, date and times in members, and the picker
 * coroutines change these and then call _refresh, which rewrites the buttons and decides whether
 * saving is possible. Saving emits the values as a map; openSheet passes that map to the sheet,
 * waits for the sheet's result and returns it, or nothing if there was none. The forms send
 * nothing to the planner themselves.
 */
#include "features/calendar/CalendarSheets.h"

#include "application/Detached.h"
#include "application/rules/CalendarDates.h"
#include "data/planner/PlannerRepeats.h"
#include "design/BottomSheet.h"
#include "design/DialogOverlay.h"
#include "design/HalvoStyle.h"
#include "design/Segments.h"
#include "design/TextBinding.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {

// Shared by the input limit of both forms and the counter under the event's title, so the counter
// can't promise more than the field accepts.
constexpr int titleLimit = 200;

ThemedLabel *caption(QWidget *parent, Text text)
{
    auto *label = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), parent);
    bindText(label, std::move(text));
    return label;
}

// Shows names but stores ids, so two agents with the same name stay distinct.
QComboBox *agentChoice(QWidget *parent, const QList<Agent> &agents, const QString &selected, const QString &key)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(key);
    for (const Agent &agent : agents)
        box->addItem(agent.name(), agent.id());
    // findData gives -1 for an id that isn't in the list; the first entry is shown then instead of
    // an empty box.
    box->setCurrentIndex(qMax(0, box->findData(selected)));
    bindText(box, {"For which agent?", "Für welchen Agenten?"}, TextSlot::accessibleName);
    return box;
}

// Fills a choice box with labels of the current language, again after every
// change of language, keeping what was chosen.
void fillChoices(QComboBox *box, std::function<QList<std::pair<QVariant, QString>>()> choices)
{
    // The box is the context, so the callback ends with it.
    onLanguageChange(box, [box, choices] {
        // The choice is remembered by position, because clear() drops it and the labels change
        // with the language. This works only while the choices come in the same order each time.
        // An empty box reports -1, which becomes 0, so the first entry is the default.
        const int chosen = qMax(0, box->currentIndex());
        box->clear();
        for (const auto &[value, label] : choices())
            box->addItem(label, value);
        box->setCurrentIndex(chosen);
    });
}

QList<std::pair<QVariant, QString>> repeatChoices()
{
    // An entry without a key gets an invalid QVariant. It travels through result() unchanged, and
    // the calendar page reads it as no repeat.
    QList<std::pair<QVariant, QString>> list;
    for (const PlannerRepeat &repeat : plannerRepeats())
        list.append({repeat.key ? QVariant(*repeat.key) : QVariant(), repeat.label});
    return list;
}

QPushButton *pickerButton(QWidget *parent, const QString &key, Text name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(key);
    setButtonVariant(button, ButtonVariant::outlined);
    bindText(button, std::move(name), TextSlot::accessibleName);
    return button;
}

QPushButton *saveButton(QWidget *parent, const QString &key)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(key);
    setButtonVariant(button, ButtonVariant::filled);
    return button;
}

// The date is needed only to form the QDateTime that timeLabel takes.
QString timeText(QDate date, QTime time)
{
    return timeLabel(QDateTime(date, time));
}

QVBoxLayout *sheetColumn(QWidget *sheet)
{
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(8);
    return column;
}

// A one-line field of at most 200 characters.
QLineEdit *textField(QWidget *parent, const QString &key)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(key);
    limitLength(field, titleLimit);
    return field;
}

} // namespace

// The labels are looked up at the time of the call, so the list has to be fetched again after a
// change of language, as fillChoices does.
QList<ReminderChoice> reminderChoices()
{
    // No value and 0 are different choices: the first sets no reminder, the second reminds at the
    // start. The others are minutes before it, so one day is 24 * 60 = 1440.
    return {
        {std::nullopt, tx("No reminder", "Keine Erinnerung")},
        {0, tx("At start", "Zum Beginn")},
        {10, tx("10 minutes before", "10 Minuten vorher")},
        {30, tx("30 minutes before", "30 Minuten vorher")},
        {60, tx("1 hour before", "1 Stunde vorher")},
        {1440, tx("1 day before", "1 Tag vorher")},
    };
}

// --- Event sheet ----------------------------------------------------------

EventSheet::EventSheet(QDate day, QList<Agent> agents, QString preselected, QTime now, QWidget *parent)
    : QWidget(parent), _agents(std::move(agents)), _agent(std::move(preselected)), _date(day),
      _start(qMin(now.hour() + 1, 22), 0), _end(_start.hour() + 1, 0)
{
    // The start is the next full hour, but 22:00 at the latest, so that the end one hour later is
    // still a valid time on the same day. Opened at 14:35 the form offers 15:00 to 16:00; opened
    // at 23:10 it offers 22:00 to 23:00.
    setObjectName(QStringLiteral("event-sheet-form"));
    QVBoxLayout *column = sheetColumn(this);
    auto *heading = new ThemedLabel({}, currentTheme().text.headlineSmall, this);
    heading->setObjectName(QStringLiteral("event-heading"));
    bindText(heading, {"New event", "Neuer Termin"});
    column->addWidget(heading);
    column->addSpacing(8);

    // With one agent there is nothing to choose: no box is made, and _agent keeps the id that was
    // passed in.
    if (_agents.size() >= 2) {
        column->addWidget(caption(this, {"For which agent?", "Für welchen Agenten?"}));
        _agentChoice = agentChoice(this, _agents, _agent, QStringLiteral("event-agent"));
        // Connected after the box has been filled and set, so only later changes reach _agent.
        connect(_agentChoice, &QComboBox::currentIndexChanged, this,
                [this] { _agent = _agentChoice->currentData().toString(); });
        column->addWidget(_agentChoice);
    }

    column->addWidget(caption(this, {"What's up?", "Was steht an?"}));
    _title = textField(this, QStringLiteral("event-title"));
    bindText(_title, {"What's up?", "Was steht an?"}, TextSlot::accessibleName);
    column->addWidget(_title);
    _counter = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    _counter->setObjectName(QStringLiteral("event-title-counter"));
    _counter->setAlignment(Qt::AlignRight);
    column->addWidget(_counter);
    // _refresh also writes to buttons that are made further down. That is fine here because the
    // constructor puts no text into the field, so the signal can't fire before they exist.
    connect(_title, &QLineEdit::textChanged, this, [this] { _refresh(); });

    auto *times = new QHBoxLayout;
    times->setSpacing(8);
    _dateButton = pickerButton(this, QStringLiteral("event-date"), {"Date", "Datum"});
    _startButton = pickerButton(this, QStringLiteral("event-start"), {"Start", "Beginn"});
    _endButton = pickerButton(this, QStringLiteral("event-end"), {"End", "Ende"});
    times->addWidget(_dateButton, 2);
    times->addWidget(_startButton, 1);
    times->addWidget(_endButton, 1);
    column->addLayout(times);
    connect(_dateButton, &QPushButton::clicked, this, [this] { startDetached(_pickDate(), "picking a date"); });
    connect(_startButton, &QPushButton::clicked, this, [this] { startDetached(_pickStart(), "picking a start"); });
    connect(_endButton, &QPushButton::clicked, this, [this] { startDetached(_pickEnd(), "picking an end"); });

    column->addWidget(caption(this, {"Repeat", "Wiederholung"}));
    _repeat = new QComboBox(this);
    _repeat->setObjectName(QStringLiteral("event-repeat"));
    bindText(_repeat, {"Repeat", "Wiederholung"}, TextSlot::accessibleName);
    fillChoices(_repeat, repeatChoices);
    column->addWidget(_repeat);

    column->addWidget(caption(this, {"Reminder", "Erinnerung"}));
    _reminder = new QComboBox(this);
    _reminder->setObjectName(QStringLiteral("event-reminder"));
    bindText(_reminder, {"Reminder", "Erinnerung"}, TextSlot::accessibleName);
    fillChoices(_reminder, [] {
        QList<std::pair<QVariant, QString>> list;
        for (const ReminderChoice &choice : reminderChoices())
            list.append({choice.minutes ? QVariant(*choice.minutes) : QVariant(), choice.label});
        return list;
    });
    column->addWidget(_reminder);
    column->addSpacing(8);

    _save = saveButton(this, QStringLiteral("event-save"));
    bindText(_save, {"Save event", "Termin speichern"});
    // canSave is asked again at the click, so a map without a title can't leave the form even if
    // the button's state were out of date.
    connect(_save, &QPushButton::clicked, this, [this] {
        if (canSave())
            emit saved(result());
    });
    column->addWidget(_save);
    // Comes last because _refresh needs the counter, the three pickers and the save button.
    onLanguageChange(this, [this] { _refresh(); });
}

// Spaces alone don't count as a title. result() trims in the same way, so what passes here is
// never empty there.
bool EventSheet::canSave() const
{
    return !_title->text().trimmed().isEmpty();
}

// The keys are a contract with CalendarScreen::_add, which reads them by name. Start and end share
// the one date, so the form describes times within a single day. Repeat and reminder are passed as
// raw item data, invalid where none was chosen.
QVariantMap EventSheet::result() const
{
    return {
        {QStringLiteral("agent"), _agent},
        {QStringLiteral("summary"), _title->text().trimmed()},
        {QStringLiteral("start"), calendar::stamp(_date, _start)},
        {QStringLiteral("end"), calendar::stamp(_date, _end)},
        {QStringLiteral("repeat"), _repeat->currentData()},
        {QStringLiteral("remind"), _reminder->currentData()},
    };
}

void EventSheet::_refresh()
{
    // Counts the field's text untrimmed, in the UTF-16 units of QString: "Dentist" gives 7/200,
    // and an emoji can count as two or more.
    _counter->setText(QStringLiteral("%1/%2").arg(_title->text().size()).arg(titleLimit));
    _dateButton->setText(calendar::niceDay(_date));
    _startButton->setText(timeText(_date, _start));
    _endButton->setText(QStringLiteral("bis ") + timeText(_date, _end));
    _save->setEnabled(canSave());
}

// Changes the date only; the start and end times stay. The form may be closed while the picker is
// open, so it is checked before the date is stored, and a cancelled picker leaves the old one.
QCoro::Task<void> EventSheet::_pickDate()
{
    QPointer<EventSheet> self(this);
    const std::optional<QDate> picked = co_await pickDate(this, _date, QDate(2020, 1, 1), QDate(2100, 1, 1));
    if (!self || !picked)
        co_return;
    _date = *picked;
    _refresh();
}

QCoro::Task<void> EventSheet::_pickStart()
{
    QPointer<EventSheet> self(this);
    const std::optional<QTime> picked = co_await pickTime(this, _start);
    if (!self || !picked)
        co_return;
    // With 15:00 to 16:00 set, a new start of 15:30 leaves the end at 16:00, while 17:30 moves the
    // end to 17:30 as well and gives an event of no length.
    _start = *picked;
    // An end before the new start moves with it; a later end stays.
    if (_end < _start)
        _end = _start;
    _refresh();
}

QCoro::Task<void> EventSheet::_pickEnd()
{
    QPointer<EventSheet> self(this);
    const std::optional<QTime> picked = co_await pickTime(this, _end);
    if (!self || !picked)
        co_return;
    // Taken as it is, also before the start: the planner decides what that means.
    _end = *picked;
    _refresh();
}

// --- Alarm sheet ----------------------------------------------------------

AlarmSheet::AlarmSheet(QDate day, QList<Agent> agents, QString preselected, QDate today, QWidget *parent)
    : QWidget(parent), _agents(std::move(agents)), _agent(std::move(preselected)), _today(today),
      _date(day < today ? today : day)
{
    // A day in the past has been raised to today by now, which matches the lower bound that
    // _pickDate gives its picker. Opened from a day last week, the form therefore starts with
    // today.
    setObjectName(QStringLiteral("alarm-sheet-form"));
    QVBoxLayout *column = sheetColumn(this);
    _heading = new ThemedLabel({}, currentTheme().text.headlineSmall, this);
    _heading->setObjectName(QStringLiteral("alarm-heading"));
    column->addWidget(_heading);
    column->addSpacing(8);

    if (_agents.size() >= 2) {
        column->addWidget(caption(this, {"For which agent?", "Für welchen Agenten?"}));
        _agentChoice = agentChoice(this, _agents, _agent, QStringLiteral("alarm-agent"));
        connect(_agentChoice, &QComboBox::currentIndexChanged, this,
                [this] { _agent = _agentChoice->currentData().toString(); });
        column->addWidget(_agentChoice);
    }

    // "Wecker" reads the same in both languages.
    _kinds = new Segments({QStringLiteral("Wecker"), QString()}, 0, [this](int index) { _setKind(index); }, this);
    _kinds->setObjectName(QStringLiteral("alarm-kind"));
    _kinds->buttons()[0]->setObjectName(QStringLiteral("alarm-kind-alarm"));
    _kinds->buttons()[1]->setObjectName(QStringLiteral("alarm-kind-reminder"));
    bindText(_kinds->buttons()[1], {"Reminder", "Erinnerung"});
    bindText(_kinds->buttons()[1], {"Reminder", "Erinnerung"}, TextSlot::accessibleName);
    column->addWidget(_kinds);

    auto *times = new QHBoxLayout;
    times->setSpacing(8);
    _dateButton = pickerButton(this, QStringLiteral("alarm-date"), {"Date", "Datum"});
    _timeButton = pickerButton(this, QStringLiteral("alarm-time"), {"Time", "Uhrzeit"});
    times->addWidget(_dateButton, 2);
    times->addWidget(_timeButton, 1);
    column->addLayout(times);
    connect(_dateButton, &QPushButton::clicked, this, [this] { startDetached(_pickDate(), "picking a date"); });
    connect(_timeButton, &QPushButton::clicked, this, [this] { startDetached(_pickTime(), "picking a time"); });

    _textLabel = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    column->addWidget(_textLabel);
    _text = textField(this, QStringLiteral("alarm-text"));
    column->addWidget(_text);
    connect(_text, &QLineEdit::textChanged, this, [this] { _refresh(); });

    column->addWidget(caption(this, {"Repeat", "Wiederholung"}));
    _repeat = new QComboBox(this);
    _repeat->setObjectName(QStringLiteral("alarm-repeat"));
    bindText(_repeat, {"Repeat", "Wiederholung"}, TextSlot::accessibleName);
    fillChoices(_repeat, repeatChoices);
    column->addWidget(_repeat);
    column->addSpacing(8);

    _save = saveButton(this, QStringLiteral("alarm-save"));
    bindText(_save, {"Set", "Stellen"});
    connect(_save, &QPushButton::clicked, this, [this] {
        if (canSave())
            emit saved(result());
    });
    column->addWidget(_save);
    // The heading, the text's label and the picker buttons have no text of their own until
    // _refresh writes it, and it needs all of them to exist.
    onLanguageChange(this, [this] { _refresh(); });
}

// An alarm may go without a text, but a reminder needs one, as it would otherwise have nothing to
// remind of.
bool AlarmSheet::canSave() const
{
    return _kind == QLatin1String("alarm") || !_text->text().trimmed().isEmpty();
}

// Read by name in CalendarScreen::_add, like the event's map. The title may be an empty string for
// an alarm, and the kind goes on to the planner as it stands.
QVariantMap AlarmSheet::result() const
{
    return {
        {QStringLiteral("agent"), _agent},
        {QStringLiteral("at"), calendar::stamp(_date, _time)},
        {QStringLiteral("title"), _text->text().trimmed()},
        {QStringLiteral("kind"), _kind},
        {QStringLiteral("repeat"), _repeat->currentData()},
    };
}

// Switches the same form between its two kinds, keeping date, time and text. The refresh is needed
// because the kind changes the heading, the field's label and whether an empty text can be saved.
void AlarmSheet::_setKind(int index)
{
    _kind = index == 0 ? QStringLiteral("alarm") : QStringLiteral("reminder");
    _kinds->setSelected(index);
    _refresh();
}

void AlarmSheet::_refresh()
{
    const bool alarm = _kind == QLatin1String("alarm");
    _heading->setText(alarm ? tx("Set alarm", "Wecker stellen") : tx("Set reminder", "Erinnerung stellen"));
    const QString label = alarm ? QStringLiteral("Text (optional)")
                                : tx("What should I remind you of?", "Woran soll ich erinnern?");
    _textLabel->setText(label);
    // The visible label is a separate widget, so the field is given the same words for screen
    // readers, and they have to change together.
    _text->setAccessibleName(label);
    _dateButton->setText(calendar::niceDay(_date));
    _timeButton->setText(timeText(_date, _time));
    _save->setEnabled(canSave());
}

QCoro::Task<void> AlarmSheet::_pickDate()
{
    QPointer<AlarmSheet> self(this);
    // The lower bound is the day the form was opened on, handed in by the caller, so an earlier
    // day can't be picked.
    const std::optional<QDate> picked = co_await pickDate(this, _date, _today, QDate(2100, 1, 1));
    if (!self || !picked)
        co_return;
    _date = *picked;
    _refresh();
}

QCoro::Task<void> AlarmSheet::_pickTime()
{
    QPointer<AlarmSheet> self(this);
    const std::optional<QTime> picked = co_await pickTime(this, _time);
    if (!self || !picked)
        co_return;
    _time = *picked;
    _refresh();
}

// --- Opening --------------------------------------------------------------

namespace {

// Works for any form that has a saved signal carrying a QVariantMap. The key is a reference and is
// used only before the first co_await, while the caller's string still exists.
template <typename Sheet>
QCoro::Task<std::optional<QVariantMap>> openSheet(QWidget *context, Sheet *form, const QString &key,
                                                  QWidget *focus = nullptr)
{
    BottomSheet *sheet = BottomSheet::open(context, form, key);
    // Focus is set after opening, once the form has its place in the sheet.
    if (focus)
        focus->setFocus();
    // With the sheet as the context the connection ends when the sheet does, so a late signal
    // can't call finish on a deleted one.
    QObject::connect(form, &Sheet::saved, sheet, [sheet](const QVariantMap &result) { sheet->finish(result); });
    const QVariant result = co_await sheet->result();
    // An invalid result means the sheet ended without saving. A saved map is valid even if it were
    // empty, so the two can't be confused.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toMap();
}

} // namespace

QCoro::Task<std::optional<QVariantMap>> openEventSheet(QWidget *context, QDate day, QList<Agent> agents,
                                                       QString preselected, QTime now)
{
    // Created without a parent and handed to the sheet by openSheet. The title field gets the
    // focus, so typing can start at once.
    auto *form = new EventSheet(day, std::move(agents), std::move(preselected), now);
    return openSheet(context, form, QStringLiteral("event-sheet"), form->titleField());
}

QCoro::Task<std::optional<QVariantMap>> openAlarmSheet(QWidget *context, QDate day, QList<Agent> agents,
                                                       QString preselected, QDate today)
{
    // No field is passed for the focus here, so openSheet leaves it where opening the sheet put
    // it.
    return openSheet(context, new AlarmSheet(day, std::move(agents), std::move(preselected), today),
                     QStringLiteral("alarm-sheet"));
}

} // namespace halvo
