/*
 * Draws a pill-shaped button with an icon and a label, and swaps the icon for a turning arc while
 * it is busy. The size hint, the painting and the cutting of the label share one sum of padding,
 * icon, a gap of 5 and text, so a change to one must be made in all three. setBusy runs a timer,
 * and its ticks advance the angle that paintEvent draws.
 */
#include "features/chat/messages/ChatWidgets.h"

#include "design/ButtonLabel.h"
#include "design/Icons.h"

#include <QPainter>
#include <QtMath>

namespace halvo {

namespace {
constexpr int chipHeight = 28;
constexpr int chipPadding = 10;
constexpr int chipLabelMax = 220;

QFont chipFont()
{
    TextStyle style;
    style.size = 12;
    style.weight = 500;
    return style.font();
}
} // namespace

MessageChip::MessageChip(const QString &glyph, const QString &label, int glyphSize, bool outlined, QWidget *parent)
    : QAbstractButton(parent), _glyph(glyph), _label(label), _glyphSize(glyphSize), _outlined(outlined)
{
    setText(buttonLabel(label));
    setAccessibleName(label);
    setFocusPolicy(outlined ? Qt::NoFocus : Qt::TabFocus);
    if (!outlined)
        setCursor(Qt::PointingHandCursor);
}

void MessageChip::setBusy(bool busy)
{
    // A repeated call must stop here: a second start would overwrite the first timer's id, and
    // that timer could no longer be killed.
    if (busy == _busy)
        return;
    _busy = busy;
    setEnabled(!busy);
    if (busy)
        _timer = startTimer(60);
    else if (_timer) {
        killTimer(_timer);
        _timer = 0;
    }
    update();
}

void MessageChip::timerEvent(QTimerEvent *)
{
    // At 30 degrees every 60 ms, a full turn takes 12 ticks, about 720 ms.
    _spin = (_spin + 30) % 360;
    update();
}

QSize MessageChip::sizeHint() const
{
    // Rounded up: a label whose width was rounded down would be cut by its
    // own fraction of a pixel.
    const QFontMetricsF metrics(chipFont());
    // With a 15 pixel icon, a label 80.2 wide counts as 81 and the chip asks for 10 + 15 + 5 + 81
    // + 10 = 121.
    const int label = qMin(chipLabelMax, qCeil(metrics.horizontalAdvance(_label)));
    return {chipPadding + _glyphSize + 5 + label + chipPadding, chipHeight};
}

void MessageChip::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.setBrush(_outlined ? QBrush(Qt::NoBrush) : QBrush(colors.surfaceContainerLow));
    if (!_outlined && underMouse() && isEnabled())
        painter.setBrush(colors.surfaceContainerHigh);
    painter.drawRoundedRect(box, _outlined ? radius : 8, _outlined ? radius : 8);
    const int glyphTop = (height() - _glyphSize) / 2;
    if (_busy) {
        painter.setPen(QPen(colors.primary, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles counter-clockwise in sixteenths of a degree; the minus sign makes
        // the spinner turn clockwise.
        painter.drawArc(QRectF(chipPadding + 1, (height() - 13) / 2.0, 13, 13), -_spin * 16, 270 * 16);
    } else {
        painter.drawPixmap(chipPadding, glyphTop, iconPixmap(_glyph, _glyphSize, colors.primary, devicePixelRatioF()));
    }
    painter.setFont(chipFont());
    painter.setPen(colors.onSurface);
    const int left = chipPadding + _glyphSize + 5;
    const QRect textBox(left, 0, width() - left - chipPadding, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
}

QString MessageChip::shownLabel() const
{
    const int room = width() - (chipPadding + _glyphSize + 5) - chipPadding;
    return QFontMetricsF(chipFont()).elidedText(_label, Qt::ElideRight, room);
}

} // namespace halvo
