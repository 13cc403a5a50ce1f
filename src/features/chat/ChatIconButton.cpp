/*
 * Draws a round button entirely by hand from a few state fields. The setters store a value and ask
 * for a repaint or drive the spinner, and paintEvent() combines these fields with Qt's own
 * enabled, pressed, hover and focus states. Colours are looked up during the paint, so none are
 * cached between paints.
 */
#include "features/chat/ChatIconButton.h"

#include "design/Icons.h"

#include <QPainter>

namespace halvo {

ChatIconButton::ChatIconButton(const QString &glyph, int glyphSize, int extent, QWidget *parent)
    : QAbstractButton(parent), _glyph(glyph), _glyphSize(glyphSize), _extent(extent), _spinner(this)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(extent, extent);
}

ChatIconButton *ChatIconButton::make(QWidget *parent, const QString &glyph, const QString &name, Text label,
                                     int glyphSize, int extent)
{
    auto *button = new ChatIconButton(glyph, glyphSize, extent, parent);
    button->setObjectName(name);
    bindText(button, label, TextSlot::toolTip);
    // The label is moved only in this second call; the tooltip above needs it intact, so the order
    // matters.
    bindText(button, std::move(label), TextSlot::accessibleName);
    return button;
}

void ChatIconButton::setGlyph(const QString &glyph)
{
    if (glyph == _glyph)
        return;
    _glyph = glyph;
    update();
}

void ChatIconButton::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void ChatIconButton::setFilled(bool filled)
{
    _filled = filled;
    update();
}

void ChatIconButton::setSpinning(bool spinning, int ringSize)
{
    _ringSize = ringSize;
    _spinner.setSpinning(spinning);
}

void ChatIconButton::setGlyphColor(ColorRole role)
{
    _glyphRole = role;
    update();
}

void ChatIconButton::enterEvent(QEnterEvent *event)
{
    // paintEvent() reads underMouse(), so the hover layer appears and disappears only through a
    // repaint on entering and leaving.
    update();
    QAbstractButton::enterEvent(event);
}

void ChatIconButton::leaveEvent(QEvent *event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

// Paints from back to front: background, press or hover layer, focus ring, then spinner or glyph.
// Filled wins over selected when both are set.
void ChatIconButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(Qt::NoPen);
    QColor glyph = c.color(_glyphRole);
    if (_filled) {
        QColor fill = c.primary;
        if (!isEnabled()) {
            fill = c.onSurface;
            fill.setAlphaF(0.12);
        }
        painter.setBrush(fill);
        painter.drawEllipse(box);
        glyph = isEnabled() ? c.onPrimary : c.onSurface;
    } else if (_selected) {
        painter.setBrush(c.secondaryContainer);
        painter.drawEllipse(box);
        glyph = c.onSecondaryContainer;
    }
    if (isEnabled() && (isDown() || underMouse())) {
        QColor layer = _filled ? c.onPrimary : c.onSurfaceVariant;
        layer.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.setBrush(layer);
        painter.drawEllipse(box);
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.primary, 2));
        // The pen is 2 wide and centred on its path, so moving the path in by 1 keeps the ring's
        // outer edge on the circle's edge.
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    // Fades the glyph after its colour is chosen, so the filled, selected and plain cases share
    // the same disabled look.
    if (!isEnabled())
        glyph.setAlphaF(0.38);
    if (_spinner.isSpinning()) {
        _spinner.paint(painter, box.center(), _ringSize, _filled ? c.onPrimary : c.primary);
        return;
    }
    // Centres the glyph: in a button of 40 with a glyph of 20, the centre is at 20 and drawing
    // starts at 10. The pixel ratio is passed along for sharp icons on scaled screens.
    painter.drawPixmap(QPointF(box.center().x() - _glyphSize / 2.0, box.center().y() - _glyphSize / 2.0),
                       iconPixmap(_glyph, _glyphSize, glyph, devicePixelRatioF()));
}

} // namespace halvo
