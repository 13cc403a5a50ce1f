#pragma once
#include <QColor>

class QWidget;

namespace halvo {

// Fills the whole of `widget` as a rounded rectangle of `color` (antialiased,
// no outline); called from its paintEvent. With `squareBottom` the lower
// corners stay square, for a panel that sits on the window's bottom edge.
void paintRoundedFill(QWidget *widget, const QColor &color, qreal radius, bool squareBottom = false);

} // namespace halvo
