/*
 * Draws an avatar's eyes, mouth and cheeks as vector shapes over its base picture. A blink value
 * becomes an eye openness between 0 and 1, is eased, and then sets the height of the eyes. Shapes
 * are given in fractions of the canvas around the face's centre, moved and tilted to suit the
 * chosen base; only the stroke widths are first worked out in portrait units and converted back.
 */
#include "design/RobotFacePainter.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvo {

double blinkOpenness(double t)
{
    // Two blinks near the start: the eyes are shut at 0.04 and 0.15 and open again from 0.08 and
    // 0.18. At 0.02 the result is |0.02 - 0.04| / 0.04 = 0.5. The clamp matters for negative
    // values, which would give more than 1.
    double open = 1;
    if (t < 0.08)
        open = std::abs(t - 0.04) / 0.04;
    else if (t >= 0.12 && t < 0.18)
        open = std::abs(t - 0.15) / 0.03;
    return std::clamp(open, 0.0, 1.0);
}

QColor eyeToneColor(EyeTone tone)
{
    switch (tone) {
    case EyeTone::ivory: return QColor::fromRgba(0xFFFFF9F0);
    case EyeTone::ice: return QColor::fromRgba(0xFFBCEBFF);
    case EyeTone::mint: return QColor::fromRgba(0xFFC4F5DC);
    case EyeTone::rose: return QColor::fromRgba(0xFFFFCEE4);
    case EyeTone::gold: return QColor::fromRgba(0xFFFFE6A6);
    }
    return QColor::fromRgba(0xFFFFF9F0);
}

QColor cheekColor()
{
    return QColor::fromRgba(0xFFF0AFBD);
}

FacePlacement facePlacement(AvatarKind kind)
{
    // Matches the visor of each base picture in assets/avatars/editor.
    switch (kind) {
    // The centre is a fraction of the canvas and the tilt is in radians; a negative tilt turns the
    // face anticlockwise, here by about 4.9 degrees.
    case AvatarKind::emma: return {{0.49, 0.49}, -0.085};
    case AvatarKind::atlas: return {{0.515, 0.495}, -0.05};
    case AvatarKind::nova: return {{0.51, 0.485}, -0.055};
    case AvatarKind::sage: return {{0.515, 0.495}, -0.105};
    }
    return {{0.5, 0.5}, 0};
}

RobotFacePainter::RobotFacePainter(const AvatarDesign &design, double blinkValue)
    : _design(design), _blinkValue(blinkValue)
{
}

double RobotFacePainter::openness() const
{
    return blinkOpenness(_blinkValue);
}

RobotFacePainter::StrokeWidths RobotFacePainter::strokeWidths(double side)
{
    // Lines grow with the portrait but keep a minimum so that small faces stay readable: a side of
    // 200 gives 3.6, 2.4 and 1.4, a side of 50 the minimums 1.6, 1.2 and 1.0.
    return {std::max(1.6, 0.018 * side), std::max(1.2, 0.012 * side), std::max(1.0, 0.007 * side)};
}

namespace {

// The standard ease-in-out curve, cubic Bézier (0.42, 0, 0.58, 1).
double easeInOut(double value)
{
    // Built on the first call and reused, since the curve does not change.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(value);
}

QPen roundPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

constexpr double radToDeg = 180.0 / std::numbers::pi;

} // namespace

void RobotFacePainter::paint(QPainter &painter, const QSizeF &size) const
{
    const double s = std::min(size.width(), size.height());
    // An empty canvas has nothing to draw and would make the division by s below fail.
    if (s <= 0)
        return;
    const double o = easeInOut(openness());
    const QColor tone = eyeToneColor(_design.eyeTone);
    const FacePlacement place = facePlacement(_design.base);
    // Widths below are in portrait units; the canvas is scaled to a unit square.
    const StrokeWidths widths = strokeWidths(s);
    // The painter's scale also enlarges pen widths, so they are divided first: 3.6 at a side of
    // 200 becomes 0.018 and is drawn as 3.6 again.
    const double unit = 1.0 / s;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The order matters: the centre is a fraction of the scaled canvas, and the tilt has to turn
    // around that centre.
    painter.scale(size.width(), size.height());
    painter.translate(place.centre);
    painter.rotate(place.tilt * radToDeg);

    for (const double x : {-0.105, 0.105}) {
        switch (_design.eyes) {
        case EyeShape::smile: {
            QPainterPath arch(QPointF(x - 0.043, 0.012));
            // The curve rises half as far as its control point, 0.0475 with the eye open; at
            // openness 0 it is a flat line.
            arch.quadTo(QPointF(x, 0.012 - 0.095 * o), QPointF(x + 0.043, 0.012));
            painter.setPen(roundPen(tone, widths.eyes * unit));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(arch);
            break;
        }
        case EyeShape::round: {
            // The floor of 0.005 leaves a shut eye visible as a thin line.
            const double f = std::max(0.072 * o, 0.005);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tone);
            painter.drawEllipse(QPointF(x, -0.006), 0.046 / 2, f / 2);
            break;
        }
        case EyeShape::focused: {
            const double e = std::max(0.033 * o, 0.005);
            // Keeps this eye's own shift and turn from carrying over to the next eye and the
            // mouth.
            painter.save();
            painter.translate(x, -0.005);
            // Both inner ends sit lower, which reads as concentration.
            painter.rotate((x >= 0 ? -0.08 : 0.08) * radToDeg);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tone);
            painter.drawRoundedRect(QRectF(-0.085 / 2, -e / 2, 0.085, e), e / 2, e / 2);
            painter.restore();
            break;
        }
        }
    }

    painter.setPen(roundPen(tone, widths.mouth * unit));
    // Round eyes leave their fill brush set, which would otherwise fill the mouth.
    painter.setBrush(Qt::NoBrush);
    switch (_design.mouth) {
    case MouthShape::smile: {
        // The mouth shapes are all centred on 0.01, a little to the right of the face's centre:
        // here (-0.026 + 0.046) / 2.
        QPainterPath curve(QPointF(-0.026, 0.071));
        curve.quadTo(QPointF(0.01, 0.124), QPointF(0.046, 0.071));
        painter.drawPath(curve);
        break;
    }
    case MouthShape::surprised:
        painter.drawEllipse(QRectF(QPointF(-0.005, 0.066), QPointF(0.025, 0.107)));
        break;
    case MouthShape::calm:
        painter.drawLine(QPointF(-0.022, 0.084), QPointF(0.042, 0.084));
        break;
    }

    if (_design.cheeks) {
        painter.setPen(roundPen(cheekColor(), widths.cheeks * unit));
        // Each cheek is two short parallel strokes 0.014 apart, leaning to the left at the bottom.
        for (const double c : {-0.163, 0.163}) {
            painter.drawLine(QPointF(c, 0.043), QPointF(c - 0.008, 0.055));
            painter.drawLine(QPointF(c + 0.014, 0.043), QPointF(c + 0.006, 0.055));
        }
    }
    painter.restore();
}

} // namespace halvo
