/*
 * Builds the rows of a settings form and the groups that hold them. The three make functions
 * differ in the flags and values they pass to one shared builder, while the switch and choice rows
 * lay themselves out. A row's title is bound twice, for the visible label and for the accessible
 * name. User clicks go out through `toggled` or the row's callback; setOn() and setChosen() only
 * show a state and trigger neither.
 */
#include "design/FormRows.h"

#include "design/CompactRow.h"
#include "design/IconView.h"
#include "design/SurfaceGroup.h"
#include "design/Switch.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace halvo {

namespace {

constexpr int rowHeight = 48;

CompactRow *makeRow(const QString &key, const QString &icon, Text title, std::optional<QString> value,
                    std::function<void()> onTap, bool danger, bool chevron)
{
    auto *row = new CompactRow(icon, QString(), std::move(value), std::move(onTap), danger, chevron);
    row->setObjectName(key);
    // The first binding copies the title and only the last one moves it; the other way round the
    // label would be bound to a moved-from text.
    bindText(row->titleLabel(), title);
    bindText(row, std::move(title), TextSlot::accessibleName);
    return row;
}

TextStyle rowTitleStyle()
{
    return currentTheme().text.bodyMedium.withSize(14).withWeight(600).withLineHeight(0);
}

} // namespace

FormGroup::FormGroup(std::optional<Text> title, const QList<QWidget *> &rows, GroupLook look, QWidget *parent)
    : QWidget(parent), _rows(rows)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (title) {
        _title = new ThemedLabel({}, currentTheme().text.bodySmall.withWeight(600).withColor(ColorRole::onSurfaceVariant),
                                 this);
        _title->setObjectName(QStringLiteral("form-group-title"));
        _title->setContentsMargins(look == GroupLook::card ? 4 : 0, 16, 0, 6);
        bindText(_title, std::move(*title));
        column->addWidget(_title);
    }
    if (look == GroupLook::card)
        column->addWidget(new SurfaceGroup(rows, this));
    else
        column->addWidget(new CompactGroup(rows, this));
}

CompactRow *makeValueRow(const QString &key, const QString &icon, Text title, std::optional<QString> value,
                         std::function<void()> onTap)
{
    return makeRow(key, icon, std::move(title), std::move(value), std::move(onTap), false, true);
}

CompactRow *makeActionRow(const QString &key, const QString &icon, Text title, std::function<void()> onTap)
{
    return makeRow(key, icon, std::move(title), std::nullopt, std::move(onTap), false, false);
}

CompactRow *makeDangerRow(const QString &key, const QString &icon, Text title, std::function<void()> onTap)
{
    return makeRow(key, icon, std::move(title), std::nullopt, std::move(onTap), true, false);
}

// --- Switch row ----------------------------------------------------------------

SwitchRow::SwitchRow(const QString &key, const QString &icon, Text title, bool on, QWidget *parent) : QWidget(parent)
{
    setObjectName(key);
    setMinimumHeight(rowHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 8, 8);
    row->setSpacing(0);
    auto *glyph = new IconView(icon, 20, ColorRole::primary, this);
    glyph->setFixedWidth(40);
    row->addWidget(glyph);
    _title = new ThemedLabel({}, rowTitleStyle().withColor(ColorRole::onSurface), this);
    _title->setSingleLine(true);
    // Ignored keeps the title's own width out of the row's size hint, so a long title gets the
    // space left between icon and switch instead of widening the page.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bindText(_title, title);
    row->addWidget(_title, 1);
    row->addSpacing(12);
    _switch = new Switch(this);
    _switch->setObjectName(key + QStringLiteral("-switch"));
    _switch->setChecked(on);
    bindText(_switch, std::move(title), TextSlot::accessibleName);
    row->addWidget(_switch);
    // `clicked` comes from a user's click or from click(), not from setChecked(), so the initial
    // state above and setOn() stay silent.
    connect(_switch, &QAbstractButton::clicked, this, &SwitchRow::toggled);
}

bool SwitchRow::isOn() const
{
    return _switch->isChecked();
}

void SwitchRow::setOn(bool on)
{
    // Shows the stored state: `toggled` is for the user's own flips.
    _switch->setChecked(on);
}

// Qt sends the release to the widget that got the press, so the position test drops a press that
// was dragged off the row. click() flips the switch and emits `clicked`, which takes the same way
// out as a press on the switch itself.
void SwitchRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The whole row is the switch's target, as on a phone's settings page.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        _switch->click();
    QWidget::mouseReleaseEvent(event);
}

// --- Choice row ----------------------------------------------------------------

ChoiceRow::ChoiceRow(const QString &key, const QString &icon, Text label, bool chosen, std::function<void()> onTap,
                     std::optional<TextStyle> labelStyle, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(key);
    // Checked is the stored choice, read out like a radio button's state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(rowHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    // Without an icon nothing is added, so the label starts right at the left margin.
    if (!icon.isEmpty())
        row->addWidget(new IconView(icon, 20, ColorRole::primary, this));
    _label = new ThemedLabel({}, labelStyle.value_or(currentTheme().text.bodyMedium.withSize(14).withLineHeight(0)),
                             this);
    _label->setSingleLine(true);
    // Presses on the label go through to the button beneath it, so the text is part of the target.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bindText(_label, label);
    bindText(this, std::move(label), TextSlot::accessibleName);
    row->addWidget(_label, 1);
    // Starts without an icon; setChosen() below gives it the first one.
    _mark = new IconView(QString(), markSize, ColorRole::primary, this);
    // The fixed size keeps the label's width the same whichever icon is shown.
    _mark->setFixedSize(markSize, markSize);
    row->addWidget(_mark);
    setChosen(chosen);
    // An empty std::function throws when called, so a row without a callback gets no connection.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

// Sets the checked state, the icon and its colour together, so that they agree. setChecked() does
// not emit `clicked`, so the tap callback may call this without running itself again.
void ChoiceRow::setChosen(bool chosen)
{
    setChecked(chosen);
    _mark->setIconName(chosen ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"));
    _mark->setColorRole(chosen ? ColorRole::primary : ColorRole::onSurfaceVariant);
}

void ChoiceRow::paintEvent(QPaintEvent *)
{
    // The rows of a choice stand edge to edge in their group: square corners.
    paintRowHighlight(this, 0.06, 0);
}

} // namespace halvo
