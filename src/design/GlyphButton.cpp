#include "design/GlyphButton.h"

#include "design/Icons.h"

#include <QPainter>

namespace halvo {

GlyphButton::GlyphButton(const QString &glyph, int glyphSize, QSize box, Look look, ColorRole glyphColor,
                         QWidget *parent)
    : QAbstractButton(parent), _glyph(glyph), _glyphSize(glyphSize), _box(box), _look(look), _glyphColor(glyphColor)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(box);
}

GlyphButton::GlyphButton(const QString &glyph, ColorRole glyphColor, QWidget *parent)
    : GlyphButton(glyph, 24, {40, 40}, Look::plain, glyphColor, parent)
{
}

void GlyphButton::setGlyph(const QString &glyph)
{
    if (glyph == _glyph)
        return;
    _glyph = glyph;
    update();
}

void GlyphButton::enterEvent(QEnterEvent *event)
{
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GlyphButton::leaveEvent(QEvent *event)
{
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = qMin(box.width(), box.height()) / 2;
    QColor fill = Qt::transparent;
    QColor glyph = colors.color(_glyphColor);
    if (_look == Look::tonal) {
        fill = colors.secondaryContainer;
        glyph = colors.onSecondaryContainer;
    } else if (_look == Look::filled) {
        fill = colors.primary;
        glyph = colors.onPrimary;
    }
    if (_hover && isEnabled())
        fill = _look == Look::plain ? QColor(glyph.red(), glyph.green(), glyph.blue(), 28) : fill.darker(106);
    if (!isEnabled()) {
        if (_look != Look::plain)
            fill = QColor(colors.onSurface.red(), colors.onSurface.green(), colors.onSurface.blue(), 30);
        glyph = QColor(colors.onSurface.red(), colors.onSurface.green(), colors.onSurface.blue(), 97);
    }
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(colors.primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }
    const QPixmap pixmap = iconPixmap(_glyph, _glyphSize, glyph, devicePixelRatioF());
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pixmap);
}

} // namespace halvo
