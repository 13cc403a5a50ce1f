/*
 * Builds the settings card that lists an agent's recurring tasks and creates or ends them. The
 * free functions turn the service's JSON into schedules and display text, treating every field as
 * possibly missing or of the wrong type. setSchedules stores the list and hands the row view two
 * callbacks, one estimating a row's height and one building its tile from the stored list. The
 * buttons start coroutines that check the account, send the change and then await the reload
 * callback; no row is added or removed here directly. Because the card can be destroyed while a
 * coroutine waits, each holds a QPointer to it and tests that before touching a member again.
 */
#include "desktop/AgentTasksCard.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/ScheduleClient.h"
#include "design/BusyButton.h"
#include "design/ButtonGlyph.h"
#include "design/DialogOverlay.h"
#include "design/HalvoStyle.h"
#include "design/LazyRows.h"
#include "design/Perform.h"
#include "design/TextLimit.h"
#include "design/ThemedFill.h"
#include "design/ThemedLabel.h"
#include "design/RowHeights.h"
#include "l10n/Language.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace halvo {

namespace {

// Remainders that are never negative, so a negative rhythm reads like a positive one.
bool isMultiple(qint64 value, qint64 of)
{
    // C++ gives a remainder the sign of the dividend: -90 % 60 is -30, which becomes 30 after
    // adding 60, so -90 is no multiple. For -120 the remainder is 0 and stays 0 after the second
    // modulo. The divisor must be positive.
    return ((value % of) + of) % of == 0;
}

// The value is what the service is sent and does not change with the language; the label is only
// what the box shows.
struct Repeat {
    const char *value;
    Text label;
};

// The order here is the order in the repeat box, and its first entry is the box's initial choice.
// The box's items are relabelled by index, so both must keep the same order and length.
const QList<Repeat> &repeats()
{
    static const QList<Repeat> list{{"daily", {"Every day", "Jeden Tag"}},
                                    {"weekly", {"Every week", "Jede Woche"}},
                                    {"once", {"Once", "Einmal"}}};
    return list;
}

} // namespace

// An answer without a list gives no value, while a list with nothing active gives an empty one, so
// a caller can tell an unusable answer from an agent without tasks.
std::optional<QList<QJsonObject>> readActiveSchedules(const QJsonObject &answer)
{
    const QJsonValue list = answer.value(u"schedules");
    if (!list.isArray())
        return std::nullopt;
    QList<QJsonObject> schedules;
    // Only a literal false drops a schedule: a missing "enabled", null or 0 differs from
    // QJsonValue(false) and is kept. From [{"enabled":false}, {"enabled":true}, {}, 3] the second
    // and third entries remain, since 3 is no object.
    for (const QJsonValue &item : list.toArray())
        if (item.isObject() && item.toObject().value(u"enabled") != QJsonValue(false))
            schedules << item.toObject();
    return schedules;
}

// Picks the largest unit that divides the minutes evenly: 90 stays "every 90 minutes", 120 becomes
// "every 2 hours" and 2880 "every 2 days". Anything but a whole number, such as a string or 1.5,
// is handled like 0.
QString scheduleRhythm(const QJsonValue &everyMinutes)
{
    qint64 minutes = 0;
    if (everyMinutes.isDouble()) {
        const double value = everyMinutes.toDouble();
        // The bound keeps the conversion to qint64 defined and exact, as a double still holds
        // every whole number of this size. Infinity and NaN are turned away before the other
        // tests.
        if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
            minutes = qint64(value);
    }
    if (minutes == 0)
        return QStringLiteral("einmalig");
    if (!isMultiple(minutes, 1440)) {
        if (!isMultiple(minutes, 60))
            return tx("every %1 minutes", "alle %1 Minuten").arg(minutes);
        return tx("every %1 hours", "alle %1 Stunden").arg(minutes / 60);
    }
    // One day has its own wording, as the general form below would read "every 1 days".
    if (minutes == 1440)
        return tx("every day", "jeden Tag");
    return tx("every %1 days", "alle %1 Tage").arg(minutes / 1440);
}

// The empty result lets the tile leave this part out together with its separator.
QString scheduleNextRun(const QJsonValue &nextRunAt)
{
    if (!nextRunAt.isString())
        return {};
    QDateTime time = QDateTime::fromString(nextRunAt.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    // A time with an offset is converted to the user's zone, so 18:00Z appears as 19:00 where
    // local time is UTC+1.
    const QString shown = dateFormat(tx("M/d h:mm a", "dd.MM. HH:mm")).format(time.toLocalTime());
    return tx("next run %1", "nächster Lauf %1").arg(shown);
}

namespace {

// The create button stands at the far end of the row with the repeat and the
// time; where the card is too narrow for all three, it moves below them,
// still at the end.
class PlanControlsFit : public QObject {
public:
    // The card is the parent and so deletes this object; nobody else needs to hold it. No fit
    // happens here, the first comes with the card's first resize or layout request.
    PlanControlsFit(QWidget *card, QGridLayout *row, QWidget *add) : QObject(card), _card(card), _row(row), _add(add)
    {
        card->installEventFilter(this);
    }

protected:
    // The event is only observed: the base class returns false, so the card still handles it
    // afterwards.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _card && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            _fit();
        return QObject::eventFilter(watched, event);
    }

private:
    // Compares the width the three controls ask for with the card's inner width. With hints of
    // 120, 110 and 140 and a spacing of 10, they need 120 + 10 + 110 + 10 + 140 = 390; a card 420
    // wide with margins of 20 on both sides offers 380, so the button goes to the second row.
    void _fit()
    {
        int needed = 0;
        // Column 2 holds only stretch, so it asks for no width of its own.
        for (int column : {0, 1})
            if (QLayoutItem *item = _row->itemAtPosition(0, column))
                needed += item->sizeHint().width() + _row->horizontalSpacing();
        needed += _add->sizeHint().width();
        // The card's own layout has not taken the new size yet: measure from the card.
        const QMargins margins = _card->layout() ? _card->layout()->contentsMargins() : QMargins();
        const bool oneRow = needed <= _card->width() - margins.left() - margins.right();
        const int index = _row->indexOf(_add);
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        _row->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // Leaves when the button is already in the right row. Moving it changes the layout, which
        // can send the card another LayoutRequest, and without this test the fit could keep
        // triggering itself.
        if ((row == 0) == oneRow)
            return;
        // The button has to leave its old cell first, or the grid would hold it twice.
        _row->removeWidget(_add);
        if (oneRow)
            _row->addWidget(_add, 0, 3);
        else
            _row->addWidget(_add, 1, 0, 1, 4, Qt::AlignRight);
    }

    QWidget *_card;
    QGridLayout *_row;
    QWidget *_add;
};

} // namespace

// Builds the card from top to bottom: introduction, empty note, list, then the form. Texts that
// carry the agent's name are bound through `texts`, the others through bindText.
AgentTasksCard::AgentTasksCard(const AppContext &app, QString agentId, AgentTexts &texts,
                               std::function<QCoro::Task<void>()> reload, QWidget *parent)
    : SettingsCard(QStringLiteral("settings-tasks-card"), QStringLiteral("schedule"), false, parent), _app(app),
      _agentId(std::move(agentId)), _reload(std::move(reload))
{
    bindText(title(), {"Recurring tasks", "Wiederkehrende Aufgaben"});
    auto *intro = mutedText(this);
    texts.bind(intro, [](const Agent &agent) {
        return tx("%1 carries out these tasks at a fixed time by itself, even when the app is closed. You can also say "
                  "it in the chat, for example: \u201CSend me a summary every evening at 7 pm.\u201D At most five "
                  "active tasks; each run uses tokens of your plan.",
                  "%1 führt diese Aufgaben zur festen Uhrzeit selbst aus, auch bei geschlossener App. Du kannst es "
                  "auch im Chat sagen, zum Beispiel: \u201ESchick mir jeden Abend um 19 Uhr eine "
                  "Zusammenfassung.\u201C Höchstens fünf aktive Aufgaben; jeder Lauf verbraucht Tokens deines "
                  "Pakets.")
            .arg(agent.name());
    });
    content()->addWidget(intro);
    _empty = mutedText(this);
    _empty->setObjectName(QStringLiteral("plans-empty"));
    bindText(_empty, {"No recurring tasks yet.", "Noch keine wiederkehrenden Aufgaben."});
    content()->addWidget(_empty);
    // Rows only for what is in view, however many tasks the service lists.
    _rows = new LazyRows(this);
    _rows->setObjectName(QStringLiteral("plans"));
    bindText(_rows, Text("Recurring tasks", "Wiederkehrende Aufgaben"), TextSlot::accessibleName);
    _rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rows->setSpacing(8);
    content()->addWidget(_rows);

    auto *label = new ThemedLabel({}, currentTheme().text.bodyMedium.withSize(14).withWeight(600), this);
    texts.bind(label, [](const Agent &agent) { return tx("What should %1 do?", "Was soll %1 tun?").arg(agent.name()); });
    content()->addWidget(label);
    _plan = new QPlainTextEdit(this);
    _plan->setObjectName(QStringLiteral("plan-task"));
    _plan->setProperty("variant", QStringLiteral("filled"));
    bindText(_plan, {"e.g. Summarize the day and send it to me by e-mail.",
                     "z. B. Fasse den Tag zusammen und sende sie per E-Mail an mich."},
             TextSlot::placeholder);
    bindText(_plan, {"Recurring task", "Wiederkehrende Aufgabe"}, TextSlot::accessibleName);
    const int line = _plan->fontMetrics().lineSpacing();
    // Room for three lines of text plus 24 pixels around them: a line spacing of 20 gives a height
    // of 84.
    _plan->setFixedHeight(line * 3 + 24);
    // The text is cut to the limit first, so the button's state is judged on what is left in the
    // field.
    connect(_plan, &QPlainTextEdit::textChanged, this, [this] {
        dropExcess(_plan, planLimit);
        _refreshForm();
    });
    content()->addWidget(_plan);

    auto *controls = new QGridLayout;
    controls->setHorizontalSpacing(10);
    controls->setVerticalSpacing(10);
    _repeat = new QComboBox(this);
    _repeat->setObjectName(QStringLiteral("plan-repeat"));
    bindText(_repeat, {"Repeat", "Wiederholung"}, TextSlot::accessibleName);
    for (const Repeat &repeat : repeats())
        _repeat->addItem(repeat.label(), QString::fromLatin1(repeat.value));
    // Only the item texts are replaced, so the user's choice and the values stored with the items
    // survive a change of language.
    onLanguageChange(_repeat, [this] {
        for (int i = 0; i < repeats().size(); ++i)
            _repeat->setItemText(i, repeats()[i].label());
    });
    controls->addWidget(_repeat, 0, 0);
    _time = new QPushButton(this);
    _time->setObjectName(QStringLiteral("plan-time"));
    setButtonVariant(_time, ButtonVariant::outlined);
    setButtonGlyph(_time, QStringLiteral("schedule"), 18, ColorRole::primary);
    bindText(_time, Text([this] { return tx("Time: %1", "Uhrzeit: %1").arg(planTime()); }));
    connect(_time, &QPushButton::clicked, this, [this] { startDetached(chooseTime(), "choosing a task's time"); });
    controls->addWidget(_time, 0, 1);
    // The empty column between the time and the create button takes the spare width and so pushes
    // the button to the far end.
    controls->setColumnStretch(2, 1);
    _add = new BusyButton(QStringLiteral("add"), {"Create task", "Aufgabe anlegen"}, {"Creating …", "Wird angelegt …"},
                          this);
    _add->setObjectName(QStringLiteral("add-plan"));
    connect(_add, &QPushButton::clicked, this, [this] { startDetached(addPlan(), "creating a recurring task"); });
    for (QWidget *control : std::initializer_list<QWidget *>{_repeat, _time, _add})
        control->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed); // never cut a label
    controls->addWidget(_add, 0, 3);
    content()->addLayout(controls);
    new PlanControlsFit(this, controls, _add);
    // Starts with an empty list. This must stay behind the creation of the widgets, because
    // setSchedules uses the note and the list, and _refreshForm the text field and the create
    // button.
    setSchedules({});
}

// Called after each change of the text, the list or _adding. Surrounding spaces do not count: "
// hello  " has 5 characters and keeps the button disabled, "call mom" has exactly 8 and enables
// it.
void AgentTasksCard::_refreshForm()
{
    _add->setBusy(_adding);
    _add->setEnabled(!_adding && _plan->toPlainText().trimmed().size() >= planMinimum);
}

namespace {

// A schedule's "prompt" as its row shows it: any value in its text form, cut
// where it is longer than the form takes.
QString shownPrompt(const QJsonValue &prompt)
{
    QString text;
    if (prompt.isString())
        text = prompt.toString();
    else if (prompt.isDouble())
        text = QString::number(prompt.toDouble());
    else if (prompt.isBool())
        text = prompt.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (prompt.isObject() || prompt.isArray())
        text = QString::fromUtf8(prompt.isObject() ? QJsonDocument(prompt.toObject()).toJson(QJsonDocument::Compact)
                                                   : QJsonDocument(prompt.toArray()).toJson(QJsonDocument::Compact));
    return shownCut(text, 2 * AgentTasksCard::planLimit);
}

} // namespace

// Replaces the whole list. _schedules has to be set before setRows, since the tiles are built from
// it by row index.
void AgentTasksCard::setSchedules(const QList<QJsonObject> &schedules)
{
    _schedules = schedules;
    _empty->setVisible(schedules.isEmpty());
    QList<TextExtent> prompts;
    prompts.reserve(schedules.size());
    for (const QJsonObject &schedule : schedules)
        prompts << TextExtent::of(shownPrompt(schedule.value(u"prompt")));
    const TextStyle title = currentTheme().text.bodyLarge;
    const TextStyle meta = currentTheme().text.bodySmall.withSize(13);
    _rows->setRows(
        int(schedules.size()),
        [prompts, title, meta](int row, int width) {
            // The tile: the prompt wrapped beside the End button, the rhythm below it.
            const int texts = estimatedTextHeight(title, prompts.at(row), qMax(1, width - 14 - 8 - 90)) + 2
                              + estimatedTextHeight(meta, {}, width);
            // The 20 are the tile's upper and lower margins, and 40 is the least height for its
            // content. Texts of 24 and 18 give 24 + 2 + 18 = 44 and a row of 64; texts of 15 and
            // 15 give 32, are raised to 40 and make a row of 60. In the width above, 14 and 8 are
            // the side margins and 90 is kept for the button.
            return qMax(texts, 40) + 20;
        },
        [this](int row, QWidget *parent) { return _makeTile(row, parent); }, LazyRows::From::kept);
    fitToRows(_rows, knowledgeListCap);
    _refreshForm();
}

// The row view calls this with an index into _schedules, which must be in range. The tile belongs
// to the given parent.
QWidget *AgentTasksCard::_makeTile(int index, QWidget *parent)
{
    const QJsonObject schedule = _schedules.at(index);
    const TypeScale &type = currentTheme().text;
    // A schedule's tile: softly tinted and rounded.
    auto *tile = new ThemedFill(ColorRole::surfaceContainerLow, 14, parent);
    const QJsonValue id = schedule.value(u"id");
    tile->setObjectName(QStringLiteral("plan-") + (id.isString() ? id.toString() : QString()));
    auto *line = new QHBoxLayout(tile);
    line->setContentsMargins(14, 10, 8, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ThemedLabel(shownPrompt(schedule.value(u"prompt")), type.bodyLarge, tile);
    title->setObjectName(QStringLiteral("plan-prompt"));
    texts->addWidget(title);
    auto *meta = new ThemedLabel({}, type.bodySmall.withSize(13).withColor(ColorRole::onSurfaceVariant), tile);
    meta->setObjectName(QStringLiteral("plan-meta"));
    // The label is created empty and gets its text here, in the current language. The two JSON
    // values are captured by copy, so the text does not depend on _schedules still holding this
    // row.
    onLanguageChange(meta, [meta, every = schedule.value(u"everyMinutes"), next = schedule.value(u"nextRunAt")] {
        QStringList parts;
        for (const QString &part : {scheduleRhythm(every), scheduleNextRun(next)})
            if (!part.isEmpty())
                parts << part;
        meta->setText(parts.join(QStringLiteral(" \u00B7 ")));
    });
    texts->addWidget(meta);
    line->addLayout(texts, 1);
    auto *end = new QPushButton(tile);
    end->setObjectName(QStringLiteral("stop-plan-") + (id.isString() ? id.toString() : QString()));
    setButtonVariant(end, ButtonVariant::text);
    bindText(end, {"End", "Beenden"});
    // Captures the schedule itself and not its index, so the button ends the task its tile shows
    // even if the list has been replaced since.
    connect(end, &QPushButton::clicked, this, [this, schedule] { startDetached(stopPlan(schedule), "ending a recurring task"); });
    line->addWidget(end, 0, Qt::AlignVCenter);
    return tile;
}

// A dismissed picker gives no value and leaves the time as it was.
QCoro::Task<void> AgentTasksCard::chooseTime()
{
    QPointer<AgentTasksCard> self(this);
    const std::optional<QTime> chosen = co_await pickTime(this, _planTime);
    if (!self || !chosen)
        co_return;
    // Keeps hours and minutes only, the precision that planTime() shows and sends.
    _planTime = QTime(chosen->hour(), chosen->minute());
    // Binding the text again makes the button show the new time; changing _planTime alone does not
    // touch it.
    bindText(_time, Text([this] { return tx("Time: %1", "Uhrzeit: %1").arg(planTime()); }));
}

// Sends the form as a new schedule and clears the text only on success, so a failed attempt can be
// repeated without typing it again.
QCoro::Task<void> AgentTasksCard::addPlan()
{
    QPointer<AgentTasksCard> self(this);
    const QString text = _plan->toPlainText().trimmed();
    const ServiceReader reader(_app.workspace, _app.service);
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    // These tests repeat the button's condition because the method is public and can be called
    // without it. Nothing is awaited between here and setting _adding, so a second call cannot
    // slip in and create the task twice.
    if (_adding || !reader.signedIn() || !workspace || !workspace->agent(_agentId) || text.size() < planMinimum)
        co_return;
    _adding = true;
    _refreshForm();
    // Captures values and never the card, so the request and the reload can finish after the card
    // is gone. Time and repeat are also fixed here, whatever the user changes in the form
    // meanwhile.
    UserAction action = [reader, agentId = _agentId, text, time = planTime(),
                         repeat = _repeat->currentData().toString(), reload = _reload]() -> QCoro::Task<void> {
        // The box has no current data when nothing is selected; the task then repeats daily.
        const QString every = repeat.isEmpty() ? QStringLiteral("daily") : repeat;
        const std::optional<QJsonObject> answer = co_await ScheduleClient(reader).add(agentId, text, time, every);
        // Throwing leaves the action before the reload, so without an answer the list is not read
        // again.
        if (!answer)
            throw ActionCancelled();
        // The list shows the new task by the time the success is told.
        co_await reload();
    };
    const bool done = co_await perform(actionContext(this), std::move(action), tx("Task created.", "Aufgabe angelegt."));
    if (!self)
        co_return;
    _adding = false;
    if (done)
        _plan->clear();
    _refreshForm();
}

// Takes the schedule by value, so the coroutine owns its copy while the dialog and the request are
// awaited.
QCoro::Task<void> AgentTasksCard::stopPlan(QJsonObject schedule)
{
    QPointer<AgentTasksCard> self(this);
    const QJsonValue id = schedule.value(u"id");
    const ServiceReader reader(_app.workspace, _app.service);
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    // Without a string id the service cannot be told which task to end, so the method returns
    // before asking the user anything.
    if (!id.isString() || !reader.signedIn() || !workspace || !workspace->agent(_agentId))
        co_return;
    const bool yes = co_await confirmAction(this, QString(),
                                            tx("End this recurring task?", "Diese wiederkehrende Aufgabe beenden?"),
                                            tx("End", "Beenden"));
    // The card may have been destroyed while the dialog was open, and the lines below still read
    // its members.
    if (!yes || !self)
        co_return;
    UserAction action = [reader, agentId = _agentId, scheduleId = id.toString(),
                         reload = _reload]() -> QCoro::Task<void> {
        // The schedule's id is the service's: one encoded path segment, whatever it holds.
        const std::optional<QJsonObject> answer = co_await ScheduleClient(reader).end(agentId, scheduleId);
        if (!answer)
            throw ActionCancelled();
        co_await reload();
    };
    // Nothing of the card is used after this await, so no further test of `self` is needed.
    co_await perform(actionContext(this), std::move(action), tx("Task ended.", "Aufgabe beendet."));
}

} // namespace halvo
