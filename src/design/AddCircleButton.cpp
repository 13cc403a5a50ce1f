/*
 * Paints a round button by hand on top of QAbstractButton's click and focus handling. Each paint
 * reads the theme's colours and layers the disc, a hover or press tint, a focus ring and the plus,
 * in that order.
 */
#include "design/AddCircleButton.h"

#include "design/Icons.h"
#include "design/Theme.h"

#include <QPainter>

namespace halvo {

AddCircleButton::AddCircleButton(std::function<void()> onPressed, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("add-circle-button"));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key; a click does not take it.
    setFocusPolicy(Qt::TabFocus);
    setMinimumSize(48, 48);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Calling an empty function would throw, so it is never connected.
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

void AddCircleButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the diameter: a 60 by 48 button gets a 48-pixel circle starting at x
    // 6.
    const qreal d = qMin(width(), height());
    const QRectF circle((width() - d) / 2, (height() - d) / 2, d, d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? c.primary : QColor::fromRgbF(c.onSurface.redF(), c.onSurface.greenF(),
                                                                 c.onSurface.blueF(), 0.12));
    painter.drawEllipse(circle);
    // Being pressed outranks hovering; the two tints never add up.
    if (isEnabled() && (isDown() || underMouse())) {
        QColor layer = c.onPrimary;
        layer.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.setBrush(layer);
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.onPrimary, 2));
        // Inset by 3, the 2-pixel stroke stays wholly within the disc.
        painter.drawEllipse(circle.adjusted(3, 3, -3, -3));
    }
    QColor glyph = isEnabled() ? c.onPrimary : c.onSurface;
    if (!isEnabled())
        glyph.setAlphaF(0.38);
    const int size = 25;
    painter.drawPixmap(QPointF(circle.center().x() - size / 2.0, circle.center().y() - size / 2.0),
                       iconPixmap(QString::fromLatin1(icons::add), size, glyph, devicePixelRatioF()));
}

} // namespace halvo
