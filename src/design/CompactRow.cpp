/*
 * Lays out a clickable row of icon, title, optional value and optional chevron, and paints only
 * the highlight behind them itself. The title takes the width left over, while the value keeps its
 * own width up to a share of the window's. To hold that share, the row filters the events of its
 * window from the time it is shown and measures again on each resize.
 */
#include "design/CompactRow.h"

#include "design/IconView.h"
#include "design/Icons.h"
#include "design/ThemedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace halvo {

CompactRow::CompactRow(const QString &iconName, const QString &title, std::optional<QString> value,
                       std::function<void()> onTap, bool danger, bool chevron, QWidget *parent)
    : QAbstractButton(parent), _danger(danger)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const ColorRole accent = danger ? ColorRole::error : ColorRole::primary;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 8, 8);
    row->setSpacing(0);
    _icon = new IconView(iconName, 20, accent, this);
    // The 20 pixel icon sits in a slot 40 wide, which sets the title's distance, as the layout has
    // no spacing of its own.
    _icon->setFixedWidth(40);
    row->addWidget(_icon);
    TextStyle titleStyle = currentTheme().text.bodyMedium.withSize(14).withWeight(600).withLineHeight(0);
    _title = new ThemedLabel(title, titleStyle.withColor(danger ? ColorRole::error : ColorRole::onSurface), this);
    _title->setObjectName(QStringLiteral("compact-row-title"));
    _title->setSingleLine(true);
    // Lets clicks on the text fall through to the row, which is the button.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignored drops the title's width hint, so a long title does not widen the row.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1);
    _value = new ThemedLabel(value.value_or(QString()),
                             currentTheme().text.bodyMedium.withLineHeight(0).withColor(ColorRole::onSurfaceVariant),
                             this);
    _value->setObjectName(QStringLiteral("compact-row-value"));
    _value->setSingleLine(true);
    _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _value->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Maximum keeps the value from growing past its hint, leaving spare width to the title.
    _value->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    _value->setVisible(value.has_value());
    row->addSpacing(12);
    row->addWidget(_value);
    if (chevron) {
        row->addSpacing(4);
        _chevron = new IconView(QString::fromLatin1(icons::chevronRight), 20, ColorRole::onSurfaceVariant, this);
        _chevron->setFixedWidth(20);
        row->addWidget(_chevron);
        row->addSpacing(4);
    }
    // An empty function is not connected, because calling one would throw.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

void CompactRow::setValue(std::optional<QString> value)
{
    _value->setText(value.value_or(QString()));
    // Only an absent value hides the label; an empty string leaves it visible without text.
    _value->setVisible(value.has_value());
}

void CompactRow::limitValueWidth()
{
    if (QWidget *w = window())
        _value->setMaximumWidth(int(w->width() * valueWidthShare));
}

void CompactRow::showEvent(QShowEvent *event)
{
    // The value is measured against the window, not the row, so follow its size.
    if (window() != _watchedWindow) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = window();
        _watchedWindow->installEventFilter(this);
    }
    // Also measured here, since the window may have been resized before the filter was in place.
    limitValueWidth();
    QAbstractButton::showEvent(event);
}

bool CompactRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        limitValueWidth();
    return QAbstractButton::eventFilter(watched, event);
}

void paintRowHighlight(QAbstractButton *row, double hoverAlpha, qreal radius)
{
    QPainter painter(row);
    painter.setRenderHint(QPainter::Antialiasing);
    // Hover and keyboard focus share `hoverAlpha`, while a pressed row takes 0.10 whatever the
    // caller passed; a disabled row gets no layer.
    if (row->isEnabled() && (row->isDown() || row->underMouse() || row->hasFocus())) {
        QColor layer = themeColor(ColorRole::onSurface);
        layer.setAlphaF(row->isDown() ? 0.10 : hoverAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawRoundedRect(QRectF(row->rect()), radius, radius);
    }
    if (row->hasFocus()) {
        painter.setPen(QPen(themeColor(ColorRole::primary), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide, so moving the ring in by 1 keeps its full stroke inside the row.
        painter.drawRoundedRect(QRectF(row->rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

// The base class has no painting of its own to call; the labels and icons are child widgets and
// draw themselves on top.
void CompactRow::paintEvent(QPaintEvent *)
{
    paintRowHighlight(this);
}

} // namespace halvo
