#pragma once
#include "domain/AvatarDesign.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace halvo {

// How far the eyes are open (1 open, 0 shut) at point t (0 ≤ t < 1) of the blink
// cycle: two quick blinks at the start of the cycle, open for the rest.
double blinkOpenness(double t);

QColor eyeToneColor(EyeTone tone);
QColor cheekColor();

// Where the face sits on a base picture: centre as fractions of the portrait's
// width and height, tilt in radians (positive turns clockwise on screen).
struct FacePlacement {
    QPointF centre;
    double tilt = 0;
};
FacePlacement facePlacement(AvatarKind kind);

// Paints a robot's face (eyes, mouth, cheeks) over its base picture.
class RobotFacePainter {
public:
    // blinkValue is the position in the blink cycle, 0 ≤ value < 1.
    RobotFacePainter(const AvatarDesign &design, double blinkValue);

    // blinkOpenness of the cycle position, before easing.
    double openness() const;

    // Paints into the rectangle (0, 0, size); the canvas is left as it was found.
    void paint(QPainter &painter, const QSizeF &size) const;

    // Stroke widths in logical pixels for a portrait whose shortest side is `side`:
    // thin portraits keep a readable minimum, large ones grow with the size.
    struct StrokeWidths {
        double eyes;
        double mouth;
        double cheeks;
    };
    static StrokeWidths strokeWidths(double side);

private:
    AvatarDesign _design;
    double _blinkValue;
};

} // namespace halvo
