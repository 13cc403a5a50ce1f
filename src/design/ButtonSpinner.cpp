/*
 * Runs an endless angle animation and draws the ring for its current value. Each step only asks
 * the button to repaint; the button's own painting then calls paint().
 */
#include "design/ButtonSpinner.h"

#include <QPainter>
#include <QWidget>

namespace halvo {

namespace {
constexpr qreal stroke = 2;
} // namespace

ButtonSpinner::ButtonSpinner(QWidget *button) : _button(button)
{
    _turn.setStartValue(0.0);
    _turn.setEndValue(360.0);
    _turn.setDuration(1000);
    _turn.setLoopCount(-1);
    QObject::connect(&_turn, &QVariantAnimation::valueChanged, button, [button] { button->update(); });
}

void ButtonSpinner::setSpinning(bool spinning)
{
    if (spinning == _spinning)
        return;
    _spinning = spinning;
    if (spinning)
        _turn.start();
    else
        _turn.stop();
    // Needed on stopping, when no further step would repaint the button and the last ring would
    // remain.
    _button->update();
}

void ButtonSpinner::paint(QPainter &painter, QPointF centre, int diameter, const QColor &color) const
{
    // The pen straddles the arc, so the box shrinks by half a stroke per side: diameter 20 gives a
    // box of 18.
    const QRectF ring(centre.x() - diameter / 2.0 + stroke / 2, centre.y() - diameter / 2.0 + stroke / 2,
                      diameter - stroke, diameter - stroke);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, int(-_turn.currentValue().toReal() * 16), 270 * 16);
}

} // namespace halvo
