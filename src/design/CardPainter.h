#pragma once
#include <QColor>

class QPainter;
class QPainterPath;
class QRectF;

namespace halvo {

// How a hand-painted card looks: a rounded fill, an outline and a shadow that
// falls straight below it. A transparent colour leaves that part out. The
// colours come from the theme (themeColors(), cardColors()), so the card
// follows a change of brightness on its next paint.
struct CardLook {
    QColor fill = Qt::transparent;
    QColor outline = Qt::transparent;
    qreal outlineWidth = 1;
    qreal radius = 0;
    QColor shadow = Qt::transparent;
    qreal shadowDrop = 0; // pixels the shadow lies below the card
};

// Paints a card over `bounds`. The outline runs half its width inside the
// bounds, so a card that fills its widget keeps its whole outline.
void paintCard(QPainter &painter, const QRectF &bounds, const CardLook &look);

// Paints a card of any shape (a bubble with one tighter corner) as it is
// given; the look's radius is not used.
void paintCard(QPainter &painter, const QPainterPath &shape, const CardLook &look);

} // namespace halvo
