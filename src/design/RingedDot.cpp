#include "design/RingedDot.h"

#include <QPainter>

namespace halvo {

RingedDot::RingedDot(int size, qreal ring, ColorRole fill, QWidget *parent)
    : QWidget(parent), _ring(ring), _fill(fill)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RingedDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeColor(ColorRole::surface), _ring));
    painter.setBrush(themeColor(_fill));
    // The ring's stroke is centred on the edge, so it stays inside the widget.
    painter.drawEllipse(QRectF(_ring / 2, _ring / 2, width() - _ring, height() - _ring));
}

} // namespace halvo
