/*
 * Paints a card in two layers, first the shadow and then the fill with its outline, for a rounded
 * rectangle or a free path. Parts whose colour is invalid or fully transparent get no pen or
 * brush. The painter's state is saved and restored, so callers keep their own pen and brush.
 */
#include "design/CardPainter.h"

#include <QPainter>
#include <QPainterPath>

namespace halvo {

namespace {

bool shows(const QColor &color) { return color.isValid() && color.alpha() > 0; }

QPen cardOutline(const CardLook &look)
{
    return shows(look.outline) ? QPen(look.outline, look.outlineWidth) : QPen(Qt::NoPen);
}

QBrush cardFill(const CardLook &look) { return shows(look.fill) ? QBrush(look.fill) : QBrush(Qt::NoBrush); }

} // namespace

void paintCard(QPainter &painter, const QRectF &bounds, const CardLook &look)
{
    // An outline 2 wide moves the box in by 1 on each side; without an outline the fill reaches
    // the bounds.
    const qreal inset = shows(look.outline) ? look.outlineWidth / 2 : 0;
    const QRectF box = bounds.adjusted(inset, inset, -inset, -inset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shows(look.shadow)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.shadow);
        painter.drawRoundedRect(box.translated(0, look.shadowDrop), look.radius, look.radius);
    }
    painter.setPen(cardOutline(look));
    painter.setBrush(cardFill(look));
    painter.drawRoundedRect(box, look.radius, look.radius);
    painter.restore();
}

void paintCard(QPainter &painter, const QPainterPath &shape, const CardLook &look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shows(look.shadow)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.shadow);
        painter.drawPath(shape.translated(0, look.shadowDrop));
    }
    painter.setPen(cardOutline(look));
    painter.setBrush(cardFill(look));
    // The path is not inset, so half the outline lies outside `shape`.
    painter.drawPath(shape);
    painter.restore();
}

} // namespace halvo
