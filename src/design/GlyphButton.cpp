/*
 * Draws a round icon button and holds the state that decides its looks. The setters and the enter
 * and leave handlers store a value and ask for a repaint, and paintEvent hands over to one of
 * three painters, picked by the feel. Each painter works from the ground upwards: fill or state
 * layer, focus mark, then the turning ring or the glyph. Colours are looked up from their roles
 * during painting, so no colour is kept between two paints.
 */
#include "design/GlyphButton.h"

#include "design/Icons.h"

#include <QPainter>

namespace halvo {

namespace {

QColor glyphAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// The box is fixed here and no setter changes it, so a new glyph or look needs a repaint but no
// new layout. Tab focus keeps a mouse click from leaving the focus mark behind.
GlyphButton::GlyphButton(const QString &glyph, int glyphSize, QSize box, Look look, ColorRole glyphColor,
                         QWidget *parent)
    : QAbstractButton(parent), _glyph(glyph), _glyphSize(glyphSize), _box(box), _look(look), _glyphColor(glyphColor),
      _spinner(this)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(box);
}

GlyphButton::GlyphButton(const QString &glyph, ColorRole glyphColor, QWidget *parent)
    : GlyphButton(glyph, 24, {40, 40}, Look::plain, glyphColor, parent)
{
}

GlyphButton *GlyphButton::make(QWidget *parent, const QString &glyph, const QString &key, Text label, int glyphSize,
                               int extent, Feel feel)
{
    auto *button = new GlyphButton(glyph, glyphSize, {extent, extent}, Look::plain, ColorRole::onSurfaceVariant, parent);
    button->setFeel(feel);
    button->setObjectName(key);
    // The tooltip is bound first because the next call moves label away; after that it must not be
    // read again.
    bindText(button, label, TextSlot::toolTip);
    bindText(button, std::move(label), TextSlot::accessibleName);
    return button;
}

void GlyphButton::setGlyph(const QString &glyph)
{
    if (glyph == _glyph)
        return;
    _glyph = glyph;
    update();
}

void GlyphButton::setGlyphColor(ColorRole role)
{
    _glyphColor = role;
    update();
}

void GlyphButton::setLook(Look look)
{
    _look = look;
    update();
}

void GlyphButton::setFeel(Feel feel)
{
    _feel = feel;
    // The list's layer shows on hover, which needs hover events.
    setAttribute(Qt::WA_Hover, feel == Feel::list);
    update();
}

void GlyphButton::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void GlyphButton::setSpinning(bool spinning, int ringSize)
{
    // Stored on a stop as well: setSpinning(false) without a size puts the ring back to 16, and a
    // later start has to pass its own size again.
    _ringSize = ringSize;
    _spinner.setSpinning(spinning);
}

void GlyphButton::enterEvent(QEnterEvent *event)
{
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GlyphButton::leaveEvent(QEvent *event)
{
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (_feel) {
    case Feel::standard:
        _paintStandard(painter);
        break;
    case Feel::chat:
        _paintChat(painter);
        break;
    case Feel::list:
        _paintList(painter);
        break;
    }
}

void GlyphButton::_paintStandard(QPainter &painter)
{
    const ColorScheme &colors = themeColors();
    // Half a pixel is taken off each side to leave room for the focus pen: a 40-pixel button gets
    // a 39-pixel box and a radius of 19.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = qMin(box.width(), box.height()) / 2;
    QColor fill = Qt::transparent;
    QColor glyph = colors.color(_glyphColor);
    if (_look == Look::tonal || _selected) {
        fill = colors.secondaryContainer;
        glyph = colors.onSecondaryContainer;
    } else if (_look == Look::filled) {
        fill = colors.primary;
        glyph = colors.onPrimary;
    }
    // Taken before the hover layer gives fill an alpha. A button without a ground is tinted with
    // 28 of 255 of its glyph colour, one with a ground gets slightly darker, and a disabled one
    // gains no ground it did not have.
    const bool plain = fill.alpha() == 0;
    if (_hover && isEnabled())
        fill = plain ? QColor(glyph.red(), glyph.green(), glyph.blue(), 28) : fill.darker(106);
    if (!isEnabled()) {
        if (!plain)
            fill = QColor(colors.onSurface.red(), colors.onSurface.green(), colors.onSurface.blue(), 30);
        glyph = QColor(colors.onSurface.red(), colors.onSurface.green(), colors.onSurface.blue(), 97);
    }
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(colors.primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }
    // The ring replaces the glyph alone: ground and focus mark are already painted, so the button
    // keeps its shape while it spins.
    if (_spinner.isSpinning()) {
        _spinner.paint(painter, box.center(), _ringSize, _look == Look::filled ? colors.onPrimary : colors.primary);
        return;
    }
    const QPixmap pixmap = iconPixmap(_glyph, _glyphSize, glyph, devicePixelRatioF());
    // The pixmap counts device pixels. At a ratio of 2, a 48-pixel pixmap is 24 wide here and
    // starts at (40 - 24) / 2 = 8 in a 40-pixel button.
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pixmap);
}

void GlyphButton::_paintChat(QPainter &painter)
{
    const ColorScheme &c = themeColors();
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    const bool filled = _look == Look::filled;
    painter.setPen(Qt::NoPen);
    QColor glyph = c.color(_glyphColor);
    // Filled is tested before selected, so a selected filled button keeps the primary colour;
    // _paintStandard decides the other way round.
    if (filled) {
        painter.setBrush(isEnabled() ? c.primary : glyphAlpha(c.onSurface, 0.12));
        painter.drawEllipse(box);
        glyph = isEnabled() ? c.onPrimary : c.onSurface;
    } else if (_selected || _look == Look::tonal) {
        painter.setBrush(c.secondaryContainer);
        painter.drawEllipse(box);
        glyph = c.onSecondaryContainer;
    }
    if (isEnabled() && (isDown() || underMouse())) {
        painter.setBrush(glyphAlpha(filled ? c.onPrimary : c.onSurfaceVariant, isDown() ? 0.12 : 0.08));
        painter.drawEllipse(box);
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.primary, 2));
        // Drawing one pixel further in keeps the 2-pixel stroke within the circle, as half of it
        // falls outside the path.
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    // Comes after the look has chosen the glyph colour, since each choice above replaces the whole
    // colour, alpha included.
    if (!isEnabled())
        glyph.setAlphaF(0.38f);
    if (_spinner.isSpinning()) {
        _spinner.paint(painter, box.center(), _ringSize, filled ? c.onPrimary : c.primary);
        return;
    }
    painter.drawPixmap(QPointF(box.center().x() - _glyphSize / 2.0, box.center().y() - _glyphSize / 2.0),
                       iconPixmap(_glyph, _glyphSize, glyph, devicePixelRatioF()));
}

void GlyphButton::_paintList(QPainter &painter)
{
    const QColor glyph = themeColor(_glyphColor);
    if (underMouse() || isDown() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        // Press is tested first, so a button both hovered and held down gets the stronger layer.
        painter.setBrush(glyphAlpha(themeColor(ColorRole::onSurface), isDown() ? 0.12 : 0.06));
        painter.drawEllipse(QRectF(rect()));
    }
    if (_spinner.isSpinning()) {
        _spinner.paint(painter, QRectF(rect()).center(), _ringSize, themeColor(ColorRole::primary));
        return;
    }
    painter.drawPixmap((width() - _glyphSize) / 2, (height() - _glyphSize) / 2,
                       iconPixmap(_glyph, _glyphSize, glyph, devicePixelRatioF()));
}

} // namespace halvo
