/*
 * Paints a three-quarter arc and turns it with a timer: each 16 ms tick moves the angle on by 8
 * degrees, so a full turn takes 45 ticks, and showing or hiding the widget starts or stops the
 * timer.
 */
#include "design/ProgressRing.h"

#include <QPainter>
#include <QTimer>

namespace halvo {

ProgressRing::ProgressRing(int diameter, ColorRole color, QWidget *parent)
    : QWidget(parent), _diameter(diameter), _color(color), _turn(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _turn->setInterval(16);
    connect(_turn, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
}

void ProgressRing::setColorRole(ColorRole color)
{
    _color = color;
    update();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, _diameter / 10.0);
    QPen pen(themeColor(_color), stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negative start
    // makes the ring turn clockwise.
    painter.drawArc(box, -_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _turn->start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _turn->stop();
}

} // namespace halvo
