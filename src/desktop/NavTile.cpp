/*
 * Shows one sidebar entry from two child widgets, an icon with its badge and a label, placed by
 * hand without a layout. Resizing and collapsing both end in _relayout(), which alone decides
 * whether the label is shown. Selection changes the colours and the label's weight, and the tile
 * itself paints only a tint behind its children.
 */
#include "desktop/NavTile.h"

#include "design/RoundedFill.h"
#include "design/ThemedLabel.h"
#include "desktop/NavBadgeIcon.h"

#include <QEnterEvent>

namespace halvo {
namespace {
constexpr int glyph = 20;
constexpr int gap = 12;
constexpr int verticalInset = 11;
// Below this content width the label would be squeezed: the icon stands alone.
constexpr int minimumLabelRoom = 72;
} // namespace

NavTile::NavTile(const QString &icon, const QString &label, int badge, QWidget *parent)
    : QAbstractButton(parent), _labelText(label), _icon(new NavBadgeIcon(icon, glyph, this)),
      _label(new ThemedLabel(label, currentTheme().text.bodyMedium, this))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    _label->setSingleLine(true);
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    _icon->setBadge(badge);
    // Gives the label and the icon their unselected look; the label was built with the plain body
    // style.
    setSelected(false);
}

void NavTile::setLabel(const QString &label)
{
    _labelText = label;
    _label->setText(label);
    setAccessibleName(label);
    // The tooltip stands in for the label only while the tile is collapsed.
    setToolTip(_collapsed ? label : QString());
}

int NavTile::badge() const { return _icon->badge(); }

void NavTile::setBadge(int badge) { _icon->setBadge(badge); }

void NavTile::setSelected(bool selected)
{
    _selected = selected;
    TextStyle style = currentTheme().text.bodyMedium.withWeight(selected ? 600 : 500);
    style.color = selected ? ColorRole::onSurface : ColorRole::onSurfaceVariant;
    _label->setTextStyle(style);
    _icon->setColorRole(selected ? ColorRole::primary : ColorRole::onSurfaceVariant);
    update();
}

void NavTile::setCollapsed(bool collapsed)
{
    _collapsed = collapsed;
    setToolTip(collapsed ? _labelText : QString());
    _relayout();
}

// isHidden() tells whether the label itself was hidden, so the answer holds even while the sidebar
// is not on screen.
bool NavTile::labelShown() const { return !_label->isHidden(); }

QSize NavTile::sizeHint() const { return {glyph + 2 * 14, glyph + 2 * verticalInset}; }

void NavTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    _relayout();
}

void NavTile::_relayout()
{
    const int inset = _collapsed ? 11 : 14;
    const int contentWidth = width() - 2 * inset;
    // With the inset of 14 on both sides, the label needs a tile at least 100 wide.
    const bool withLabel = !_collapsed && contentWidth >= minimumLabelRoom;
    const QSize iconSize = _icon->sizeHint();
    const int iconTop = (height() - iconSize.height()) / 2;
    if (withLabel) {
        // The badge room around the glyph is drawn over the inset.
        const int glyphLeft = inset;
        // The icon widget is 36 wide around a glyph of 20, so it starts 8 further left: at 6,
        // which puts the glyph at 14.
        _icon->setGeometry(glyphLeft - (iconSize.width() - glyph) / 2, iconTop, iconSize.width(), iconSize.height());
        const int labelLeft = inset + glyph + gap;
        const int labelHeight = _label->sizeHint().height();
        _label->setGeometry(labelLeft, (height() - labelHeight) / 2, qMax(0, width() - inset - labelLeft), labelHeight);
        _label->show();
    } else {
        _icon->setGeometry((width() - iconSize.width()) / 2, iconTop, iconSize.width(), iconSize.height());
        _label->hide();
    }
}

void NavTile::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavTile::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NavTile::paintEvent(QPaintEvent *)
{
    // At rest nothing is painted. Focus alone gets the same faint tint as hovering, and selection
    // outweighs both.
    if (!_selected && !_hovered && !hasFocus())
        return;
    QColor tint = themeColor(ColorRole::primary);
    tint.setAlphaF(_selected ? 0.12f : 0.06f);
    paintRoundedFill(this, tint, 12);
}

} // namespace halvo
