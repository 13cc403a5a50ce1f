/*
 * Paints two passive widgets, a glyph and a separator line, which look up their theme colour at
 * paint time and let mouse events through.
 */
#include "design/IconView.h"

#include "design/Icons.h"

#include <QPainter>

namespace halvo {

IconView::IconView(const QString &name, int glyphSize, ColorRole color, QWidget *parent)
    : QWidget(parent), _name(name), _glyphSize(glyphSize), _color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconView::setColorRole(ColorRole color)
{
    _color = color;
    update();
}

void IconView::setIconName(const QString &name)
{
    // The size hint depends on the glyph size alone, so a repaint is enough and no new layout is
    // needed.
    _name = name;
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.38);
    const QPixmap glyph = iconPixmap(_name, _glyphSize, themeColor(_color), devicePixelRatioF());
    // Centred in logical pixels: a 24 pixel glyph in a 40 pixel wide box starts at 8.
    painter.drawPixmap((width() - _glyphSize) / 2, (height() - _glyphSize) / 2, glyph);
}

Divider::Divider(int indent, QWidget *parent) : QWidget(parent), _indent(indent)
{
    setFixedHeight(currentTheme().components.dividerThickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With width 300 and indent 16 the line spans 16 to 300, or 0 to 284 when mirrored.
    const QRect line = layoutDirection() == Qt::RightToLeft ? QRect(0, 0, width() - _indent, height())
                                                            : QRect(_indent, 0, width() - _indent, height());
    painter.fillRect(line, themeColor(ColorRole::outlineVariant));
}

} // namespace halvo
