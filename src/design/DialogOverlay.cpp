/*
 * Builds dialog cards whose answer comes back as a QVariant through a coroutine. A helper creates
 * the overlay, adds content and buttons, calls open() and then suspends on result(); a click calls
 * finish() with a value, which the helper turns into a bool, a time or a date. An invalid value
 * means that nothing was chosen: a question reads it as no, a picker as nullopt.
 */
#include "design/DialogOverlay.h"

#include "design/TextBinding.h"
#include "design/HalvoStyle.h"
#include "design/RoundedFill.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QVBoxLayout>

#include <functional>

namespace halvo {

class DialogOverlay::Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const HalvoTheme &theme = currentTheme();
        paintRoundedFill(this, theme.colors.surfaceContainerHigh, theme.components.dialogRadius);
    }
};

DialogOverlay::DialogOverlay(QWidget *context, const QString &title, const QString &text) : Overlay(context)
{
    _card = new Card(this);
    _card->setObjectName(QStringLiteral("dialog-card"));
    // The overlay is the card's parent, so without this a press on a bare part of the card would
    // travel on to it, like a click outside.
    _card->setAttribute(Qt::WA_NoMousePropagation);
    _layout = new QVBoxLayout(_card);
    _layout->setContentsMargins(24, 24, 24, 20);
    _layout->setSpacing(16);
    auto *titleLabel = new ThemedLabel(title, TextRole::headlineSmall, _card);
    titleLabel->setObjectName(QStringLiteral("dialog-title"));
    // A plain alert has no title: its text is the question.
    titleLabel->setVisible(!title.isEmpty());
    _layout->addWidget(titleLabel);
    if (!text.isEmpty()) {
        auto *body = new ThemedLabel(text, currentTheme().text.bodyLarge.withColor(ColorRole::onSurfaceVariant), _card);
        body->setObjectName(QStringLiteral("dialog-text"));
        _layout->addWidget(body);
    }
    _buttons = new QHBoxLayout;
    _buttons->setSpacing(8);
    _buttons->addStretch(1);
    _layout->addSpacing(4);
    _layout->addLayout(_buttons);
}

void DialogOverlay::setContent(QWidget *content)
{
    content->setParent(_card);
    // The last two items are always the spacing and the button row, so this index lands just above
    // them: with a title and a text there are 4 items and the content goes to index 2. A second
    // call would land below the first content.
    _layout->insertWidget(_layout->count() - 2, content);
}

QPushButton *DialogOverlay::addButton(const QString &label, const QVariant &value, const QString &objectName,
                                      bool danger)
{
    auto *button = new QPushButton(label, _card);
    button->setObjectName(objectName);
    // Coloured by the app's style sheet, which follows every switch of appearance.
    setButtonVariant(button, danger ? ButtonVariant::dangerText : ButtonVariant::text);
    connect(button, &QPushButton::clicked, this, [this, value] { finish(value); });
    _buttons->addWidget(button);
    // The row ends with the dialog's main action.
    setMainAction(button);
    return button;
}

void DialogOverlay::open() { present(); }

void DialogOverlay::layoutPanel()
{
    // Leaves 24 pixels on each side until the card reaches its maximum, but keeps at least 200:
    // with the default of 560, an overlay 400 wide gives 352 and one 1000 wide gives 560.
    const int w = qMax(200, qMin(_maximumWidth, width() - 48));
    // Wrapped text makes the height depend on the width, so the width is settled first; the cap
    // leaves a margin above and below in a low window.
    const int h = qMin(height() - 48, _layout->hasHeightForWidth() ? _layout->totalHeightForWidth(w)
                                                                     : _layout->totalSizeHint().height());
    _card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

QCoro::Task<bool> confirmAction(QWidget *context, Confirmation confirmation)
{
    auto *dialog = new DialogOverlay(context, confirmation.title, confirmation.text);
    dialog->setObjectName(confirmation.dialogKey);
    QPushButton *cancel = dialog->addButton(confirmation.cancel, false, confirmation.cancelKey);
    if (confirmation.cancel.isEmpty())
        bindText(cancel, {"Cancel", "Abbrechen"});
    QPushButton *action = dialog->addButton(confirmation.action, true, confirmation.actionKey, confirmation.danger);
    if (confirmation.filled)
        setButtonVariant(action, ButtonVariant::filled);
    dialog->setBlocked(confirmation.blocked);
    dialog->open();
    const QVariant choice = co_await dialog->result();
    // A dismissed dialog yields an invalid QVariant, which toBool() turns into false, the same
    // answer as the cancel button's.
    co_return choice.toBool();
}

// Not a coroutine itself: it copies the referenced strings into a Confirmation before it returns
// the task, so the caller's strings need not outlive this call.
QCoro::Task<bool> confirmAction(QWidget *context, const QString &title, const QString &text,
                                const QString &actionLabel, bool danger)
{
    Confirmation confirmation;
    confirmation.title = title;
    confirmation.text = text;
    confirmation.action = actionLabel;
    confirmation.danger = danger;
    return confirmAction(context, std::move(confirmation));
}

namespace {

// Hours and minutes with two digits, as a clock shows them.
class TwoDigitSpinBox : public QSpinBox {
protected:
    QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
};

QSpinBox *timeField(int maximum, int value, const QString &objectName, const QString &accessibleName)
{
    auto *field = new TwoDigitSpinBox;
    field->setObjectName(objectName);
    field->setAccessibleName(accessibleName);
    field->setRange(0, maximum);
    field->setWrapping(true);
    field->setValue(value);
    field->setAlignment(Qt::AlignCenter);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    QFont font = currentTheme().text.headlineMedium.font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    field->setFont(font);
    field->setMinimumWidth(96);
    field->setStyleSheet(QStringLiteral("font-size: 32px; font-weight: 600;"));
    return field;
}

// "Cancel" and "OK" of a picker; OK closes with what `picked` reads at the click.
void addPickerButtons(DialogOverlay *dialog, std::function<QVariant()> picked)
{
    bindText(dialog->addButton(QString(), {}, QStringLiteral("dialog-cancel")), {"Cancel", "Abbrechen"});
    auto *ok = dialog->addButton(QStringLiteral("OK"), {}, QStringLiteral("dialog-confirm"));
    // addButton() has already connected a finish() with the empty value passed above. Slots run in
    // the order of connection, so that one would answer before the picked value; it is replaced by
    // a slot that reads the field at the click.
    QObject::disconnect(ok, &QPushButton::clicked, dialog, nullptr);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, picked] { dialog->finish(picked()); });
}

} // namespace

QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial)
{
    if (!initial.isValid())
        initial = QTime(0, 0);
    auto *dialog = new DialogOverlay(context, tx("Select time", "Uhrzeit wählen"));
    dialog->setObjectName(QStringLiteral("time-picker"));
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *hour = timeField(23, initial.hour(), QStringLiteral("time-picker-hour"), tx("Hour", "Stunde"));
    auto *minute = timeField(59, initial.minute(), QStringLiteral("time-picker-minute"), tx("Minute", "Minute"));
    auto *colon = new ThemedLabel(QStringLiteral(":"), TextRole::headlineMedium);
    layout->addStretch(1);
    layout->addWidget(hour);
    layout->addWidget(colon);
    layout->addWidget(minute);
    layout->addStretch(1);
    dialog->setContent(row);
    // Both fields sit in the dialog's content, so they still exist when OK is clicked; their
    // ranges, 0 to 23 and 0 to 59, make every pair a valid time.
    addPickerButtons(dialog, [hour, minute] { return QVariant(QTime(hour->value(), minute->value())); });
    dialog->open();
    const QVariant picked = co_await dialog->result();
    // Cancel carries an empty QVariant while OK at 00:00 carries a filled one, so midnight is not
    // mistaken for a dismissal.
    if (!picked.isValid())
        co_return std::nullopt;
    co_return picked.toTime();
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last)
{
    if (!initial.isValid())
        initial = first;
    // Needs `first` to be no later than `last`. With a range from the 10th to the 20th, the 3rd
    // becomes the 10th and the 25th becomes the 20th.
    initial = qBound(first, initial, last);
    auto *dialog = new DialogOverlay(context, tx("Select date", "Datum wählen"));
    dialog->setObjectName(QStringLiteral("date-picker"));
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("date-picker-calendar"));
    calendar->setLocale(QLocale(isEnglish() ? QLocale::English : QLocale::German));
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    calendar->setMinimumHeight(260);
    dialog->setContent(calendar);
    addPickerButtons(dialog, [calendar] { return QVariant(calendar->selectedDate()); });
    // Double-clicking a day or pressing Return on it answers at once, without OK.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, [dialog](QDate date) { dialog->finish(date); });
    dialog->open();
    const QVariant picked = co_await dialog->result();
    if (!picked.isValid())
        co_return std::nullopt;
    co_return picked.toDate();
}

QWidget *DialogOverlay::panel() const { return _card; }

} // namespace halvo
