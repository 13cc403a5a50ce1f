/*
 * Draws an icon centred in its widget and, while the count is above 0, a rounded count badge over
 * its upper right corner. The setters only store a value and ask for a repaint; paintEvent() reads
 * the colours from the theme each time.
 */
#include "desktop/NavBadgeIcon.h"

#include "design/Icons.h"

#include <QPainter>

namespace halvo {
namespace {
constexpr int badgeRoom = 8; // the badge overhangs the glyph at the upper right
} // namespace

NavBadgeIcon::NavBadgeIcon(const QString &icon, int glyphSize, QWidget *parent)
    : QWidget(parent), _icon(icon), _glyphSize(glyphSize)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NavBadgeIcon::setBadge(int count)
{
    if (count == _badge)
        return;
    _badge = count;
    update();
}

void NavBadgeIcon::setColorRole(ColorRole role)
{
    _color = role;
    update();
}

// Room is kept on both sides so that the glyph stays centred: a glyph of 20 asks for 36 by 28.
QSize NavBadgeIcon::sizeHint() const { return {_glyphSize + 2 * badgeRoom, _glyphSize + badgeRoom}; }

void NavBadgeIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted size the glyph's top is badgeRoom / 2, so the badge, which starts that much
    // higher, begins at 0.
    const QRect glyph((width() - _glyphSize) / 2, badgeRoom / 2 + (height() - badgeRoom - _glyphSize) / 2, _glyphSize,
                      _glyphSize);
    painter.drawPixmap(glyph, iconPixmap(_icon, _glyphSize, themeColor(_color), devicePixelRatioF()));
    if (_badge <= 0)
        return;
    const QString text = _badge > 99 ? QStringLiteral("99+") : QString::number(_badge);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    const int h = 16;
    // Never narrower than it is high: one digit gives a circle, "99+" a longer pill.
    const int w = qMax(h, textWidth + 8);
    const QRect badge(glyph.right() - w / 2 + 2, glyph.top() - badgeRoom / 2, w, h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor(ColorRole::error));
    painter.drawRoundedRect(badge, h / 2.0, h / 2.0);
    painter.setPen(themeColor(ColorRole::onError));
    painter.drawText(badge, Qt::AlignCenter, text);
}

} // namespace halvo
