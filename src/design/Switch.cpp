/*
 * An on/off button that paints its own track and thumb. The thumb is drawn from _position, which
 * runs from 0 to 1, while the colours follow isChecked() at once. A state set from code arrives in
 * checkStateSet() and makes the thumb jump; a click arrives in nextCheckState() and starts the
 * slide, whose steps update _position and repaint.
 */
#include "design/Switch.h"

#include "design/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace halvo {

Switch::Switch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _slide = new QVariantAnimation(this);
    _slide->setDuration(150);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _position = value.toReal();
        update();
    });
}

void Switch::checkStateSet()
{
    // Set from code (the stored state): no slide, the thumb is simply there.
    _slide->stop();
    // A slide still running would overwrite this position with its next step, so it is stopped
    // first.
    _position = isChecked() ? 1 : 0;
    update();
}

void Switch::nextCheckState()
{
    // Qt holds back checkStateSet() while it handles a click, so _position still has the old place
    // here and the slide can start from it.
    QAbstractButton::nextCheckState();
    slideTo(isChecked());
}

void Switch::slideTo(bool on)
{
    _slide->stop();
    // Starting from the present position keeps a quick second click smooth: a thumb at 0.6 on its
    // way on turns back from 0.6, not from 1.
    _slide->setStartValue(_position);
    _slide->setEndValue(on ? 1.0 : 0.0);
    _slide->start();
}

void Switch::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.38);
    const QRectF track = QRectF(0, 0, 52, 32).translated((width() - 52) / 2.0, (height() - 32) / 2.0);
    const bool on = isChecked();
    painter.setPen(on ? Qt::NoPen : QPen(c.outline, 2));
    painter.setBrush(on ? c.primary : c.surfaceContainerHighest);
    // The outline is 2 wide and centred on its path, so the off track is inset by 1 to keep the
    // stroke inside 52 by 32.
    painter.drawRoundedRect(on ? track : track.adjusted(1, 1, -1, -1), 16, 16);
    // The thumb grows from 16 to 24 as it slides on (28 while pressed).
    const qreal diameter = isDown() ? 28 : 16 + 8 * _position;
    // The centre stays 16 from either end, which leaves 52 - 32 = 20 to travel: 16 from the left
    // when off, 26 halfway, 36 when on.
    const qreal cx = track.left() + 16 + (track.width() - 32) * _position;
    const QPointF centre(cx, track.center().y());
    if (hasFocus()) {
        painter.setPen(QPen(c.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-3, -3, 3, 3), 19, 19);
    }
    if (underMouse() && isEnabled()) {
        QColor layer = on ? c.primary : c.onSurface;
        layer.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawEllipse(centre, 20, 20);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? c.onPrimary : c.outline);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

} // namespace halvo
