/*
 * Paints a round glyph button by hand from the button's state, the theme's colour for its role and
 * a fixed extent. Painting reads that state afresh, so the setter and the hover handlers only ask
 * for a repaint.
 */
#include "features/agents/GlyphButton.h"

#include "design/Icons.h"

#include <QPainter>

namespace halvo {

GlyphButton::GlyphButton(const QString &glyph, ColorRole color, QWidget *parent, int extent)
    : QAbstractButton(parent), _glyph(glyph), _color(color), _extent(extent)
{
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by click; otherwise a click would leave the highlight on, since
    // painting counts focus like hovering.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(extent, extent);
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
    const QColor color = themeColor(_color);
    if (isEnabled() && (isDown() || underMouse() || hasFocus())) {
        QColor layer = color;
        layer.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // An extent of 40 gives a glyph of 24, placed (40 - 24) / 2 = 8 from each edge.
    const int glyphSize = qRound(_extent * 0.6);
    if (!isEnabled())
        painter.setOpacity(0.38);
    const QRect box((width() - glyphSize) / 2, (height() - glyphSize) / 2, glyphSize, glyphSize);
    painter.drawPixmap(box, iconPixmap(_glyph, glyphSize, color, devicePixelRatioF()));
}

void GlyphButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void GlyphButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace halvo
