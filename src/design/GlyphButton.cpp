#include "design/GlyphButton.h"

#include "design/Icons.h"

#include <QPainter>

namespace halvo {

GlyphButton::GlyphButton(const QString &glyph, ColorRole color, QWidget *parent)
    : QAbstractButton(parent), _glyph(glyph), _color(color)
{
    setCursor(Qt::PointingHandCursor);
    // Repaints on entering and leaving, for the hover layer.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlyphButton::setGlyph(const QString &glyph)
{
    if (glyph == _glyph)
        return;
    _glyph = glyph;
    update();
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = themeColor(_color);
    const qreal d = qMin(width(), height());
    const QRectF circle((width() - d) / 2, (height() - d) / 2, d, d);
    if (isEnabled() && (isDown() || underMouse() || hasFocus())) {
        QColor layer = ink;
        layer.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(themeColor(ColorRole::primary), 2));
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    if (!isEnabled())
        painter.setOpacity(0.38);
    const int glyphSize = 24;
    painter.drawPixmap((width() - glyphSize) / 2, (height() - glyphSize) / 2,
                       iconPixmap(_glyph, glyphSize, ink, devicePixelRatioF()));
}


} // namespace halvo
