/*
 * Draws the brand's ring with vector strokes and sets it beside the word in a row of fixed size.
 * The mark looks its colour up from a role at each paint, and a new role just asks for a repaint.
 */
#include "design/HalvoBrand.h"

#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace halvo {

BrandMark::BrandMark(ColorRole color, QWidget *parent) : QWidget(parent), _color(color)
{
    setObjectName(QStringLiteral("brand-mark"));
    setFixedSize(31, 31);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrandMark::setColorRole(ColorRole color)
{
    if (color == _color)
        return;
    _color = color;
    update();
}

void BrandMark::paintEvent(QPaintEvent *)
{
    const qreal w = width();
    const qreal h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke width is fixed while the points below scale with the widget, so another size
    // would change the proportions. At 31 pixels the tail ends at 0.91 * 31 = 28.21, and its round
    // cap adds 2.75, reaching 30.96, just inside the edge.
    QPen pen(themeColor(_color), 5.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal radius = 0.32 * w;
    painter.drawEllipse(QPointF(0.46 * w, 0.46 * h), radius, radius);
    painter.drawLine(QPointF(0.62 * w, 0.62 * h), QPointF(0.91 * w, 0.91 * h));
}

HalvoBrand::HalvoBrand(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("halvo-brand"));
    setAccessibleName(QStringLiteral("halvo."));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addWidget(new BrandMark(ColorRole::primary, this), 0, Qt::AlignVCenter);
    TextStyle word;
    word.size = 28;
    word.weight = 800;
    word.letterSpacing = -1.2;
    word.color = ColorRole::onSurface;
    auto *label = new ThemedLabel(QStringLiteral("halvo."), word, this);
    label->setObjectName(QStringLiteral("halvo-brand-word"));
    label->setSingleLine(true);
    row->addWidget(label, 0, Qt::AlignVCenter);
}

} // namespace halvo
