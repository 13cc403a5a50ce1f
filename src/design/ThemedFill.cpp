/*
 * Fills the whole widget with its role's current colour.
 */
#include "design/ThemedFill.h"

#include "design/RoundedFill.h"

#include <QPainter>

namespace halvo {

ThemedFill::ThemedFill(ColorRole role, qreal radius, QWidget *parent) : QWidget(parent), _role(role), _radius(radius) {}

void ThemedFill::paintEvent(QPaintEvent *)
{
    // A zero or negative radius takes the plain rectangle path.
    if (_radius > 0)
        paintRoundedFill(this, themeColor(_role), _radius);
    else
        QPainter(this).fillRect(rect(), themeColor(_role));
}

} // namespace halvo
