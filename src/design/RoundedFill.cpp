#include "design/RoundedFill.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace halvo {

void paintRoundedFill(QWidget *widget, const QColor &color, qreal radius, bool squareBottom)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box(widget->rect());
    // The lower corners fall outside the widget and are clipped away.
    if (squareBottom)
        box.adjust(0, 0, 0, radius);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, color);
}

} // namespace halvo
