/*
 * Paints the Apple sign-in button entirely by hand and builds the Google one from an ordinary
 * QPushButton. The Apple button reads its colours and label font from the theme on each paint, so
 * nothing has to be cached or refreshed. In both, the label is bound twice, as visible text and as
 * accessible name.
 */
#include "features/account/SocialButtons.h"

#include "design/HalvoStyle.h"
#include "design/TextBinding.h"
#include "design/Theme.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace halvo {

namespace {

constexpr int buttonHeight = 44;
constexpr int logoSize = 18;

// An apple: two round cheeks with a bite at the right, and a leaf above.
void paintApple(QPainter &painter, const QRectF &box, const QColor &color)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const QPointF o = box.topLeft();
    QPainterPath body;
    body.addEllipse(QRectF(o.x() + 0.02 * w, o.y() + 0.28 * h, 0.56 * w, 0.70 * h));
    // The two cheeks overlap between 0.38 and 0.58 of the width. With the default odd-even rule
    // that strip would be a hole; the winding rule fills it, and simplified() below merges both
    // into one outline before the bite is cut out.
    body.addEllipse(QRectF(o.x() + 0.38 * w, o.y() + 0.28 * h, 0.56 * w, 0.70 * h));
    body.setFillRule(Qt::WindingFill);
    QPainterPath bite;
    bite.addEllipse(QRectF(o.x() + 0.74 * w, o.y() + 0.42 * h, 0.34 * w, 0.34 * h));
    QPainterPath leaf;
    // The leaf is centred on the origin so that the tilt turns it about its own middle. The
    // transform rotates a point first and then moves it, although translate is called first.
    leaf.addEllipse(QRectF(-0.13 * w, -0.07 * h, 0.26 * w, 0.14 * h));
    QTransform tilt;
    tilt.translate(o.x() + 0.60 * w, o.y() + 0.14 * h);
    tilt.rotate(-50);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(body.simplified().subtracted(bite));
    painter.drawPath(tilt.map(leaf));
}

} // namespace

AppleSignInButton::AppleSignInButton(const Text &label, QWidget *parent) : QAbstractButton(parent)
{
    bindText(this, label);
    bindText(this, label, TextSlot::accessibleName);
    setCursor(Qt::PointingHandCursor);
    // Repaints on entering and leaving, for the hover layer.
    setAttribute(Qt::WA_Hover);
    // A click does not take the focus, so pressing with the mouse does not bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AppleSignInButton::sizeHint() const
{
    // The 56 leaves room for the gap before the label and for space at both ends: a label 100 wide
    // gives 174.
    return {fontMetrics().horizontalAdvance(text()) + logoSize + 56, buttonHeight};
}

void AppleSignInButton::paintEvent(QPaintEvent *)
{
    const QColor fill = chromeColors().appleButton;
    const QColor ink = chromeColors().onAppleButton;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At the fixed height of 44 the pill is 43 high after the half-pixel inset, so the radius is
    // 21.5 and the ends are full half circles.
    const qreal radius = qMin<qreal>(28, pill.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, radius, radius);
    if (isDown() || underMouse()) {
        QColor layer = ink;
        layer.setAlphaF(isDown() ? 0.16 : 0.08);
        painter.setBrush(layer);
        painter.drawRoundedRect(pill, radius, radius);
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        // The ring's 2-wide line runs 1 inside the pill, so its outer edge meets the pill's edge
        // and is not cut off by the widget.
        painter.setPen(QPen(themeColor(ColorRole::primary), 2));
        painter.drawRoundedRect(pill.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    QFont font = currentTheme().components.buttonLabel.font();
    painter.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    const qreal gap = 8;
    // Logo, gap and label are centred as one block. At a width of 300 with a label of 100 the
    // block is 126, starts at 87, and the label begins at 113.
    const qreal total = logoSize + gap + textWidth;
    const qreal left = (width() - total) / 2;
    paintApple(painter, QRectF(left, (height() - logoSize) / 2.0 - 1, logoSize, logoSize), ink);
    painter.setPen(ink);
    painter.drawText(QRectF(left + logoSize + gap, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

QPushButton *makeGoogleSignInButton(const Text &label, QWidget *parent)
{
    auto *button = new QPushButton(QIcon(QStringLiteral(":/assets/brand/google_g.svg")), QString(), parent);
    bindText(button, label);
    bindText(button, label, TextSlot::accessibleName);
    setButtonVariant(button, ButtonVariant::outlined);
    button->setIconSize({20, 20});
    button->setMinimumHeight(buttonHeight);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace halvo
