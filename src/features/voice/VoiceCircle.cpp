/*
 * Draws a circle with a centred glyph whose diameter glides to its target. setTargetDiameter
 * starts the animation, each value it yields goes into _diameter, and paintEvent sizes both circle
 * and glyph from that. The widget itself keeps one fixed size.
 */
#include "features/voice/VoiceCircle.h"

#include "design/Icons.h"

#include <QPainter>

namespace halvo {

VoiceCircle::VoiceCircle(QWidget *parent) : QAbstractButton(parent), _glyph(QStringLiteral("mic"))
{
    setFixedSize(speakingDiameter, speakingDiameter);
    setFocusPolicy(Qt::TabFocus);
    _grow.setDuration(growMilliseconds);
    _grow.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _diameter = value.toReal();
        update();
    });
}

void VoiceCircle::setTargetDiameter(int diameter)
{
    if (diameter == _target)
        return;
    _target = diameter;
    // Starts from the diameter shown right now, so a change in mid-growth turns round without a
    // jump: stopped at 155, it runs from 155 back to 140.
    _grow.stop();
    _grow.setStartValue(_diameter);
    _grow.setEndValue(qreal(diameter));
    _grow.start();
}

void VoiceCircle::setGlyph(const QString &glyph)
{
    if (glyph == _glyph)
        return;
    _glyph = glyph;
    update();
}

void VoiceCircle::setAlarm(bool alarm)
{
    if (alarm == _alarm)
        return;
    _alarm = alarm;
    update();
}

void VoiceCircle::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = _diameter / 2;
    QColor fill = _alarm ? colors.errorContainer : colors.primaryContainer;
    // A disabled circle keeps its plain fill.
    if (isEnabled() && isDown())
        fill = fill.darker(106);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(colors.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius - 1, radius - 1);
    }
    const QColor glyph = _alarm ? colors.onErrorContainer : colors.onPrimaryContainer;
    // The glyph takes 34 percent of the diameter: 48 at a diameter of 140, 57 at 168.
    const int glyphSize = qRound(_diameter * 0.34);
    const QPixmap pixmap = iconPixmap(_glyph, glyphSize, glyph, devicePixelRatioF());
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), pixmap);
}

} // namespace halvo
