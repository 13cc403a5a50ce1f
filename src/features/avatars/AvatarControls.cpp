/*
 * Draws two checkable buttons for designing an avatar: a tile for the base robot and a swatch for
 * the eye tone. Checked state, clicks and focus come from QAbstractButton, and the painting reads
 * that state afresh each time. Neither button changes a design; whoever owns them reacts to their
 * clicks.
 */
#include "features/avatars/AvatarControls.h"

#include "design/AgentAvatar.h"
#include "design/CardPainter.h"
#include "design/Icons.h"
#include "design/RobotFacePainter.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/AvatarStudio.h"
#include "l10n/Language.h"

#include <QPainter>

namespace halvo {

namespace {
constexpr double robotFace = 56;
} // namespace

RobotTile::RobotTile(AvatarKind kind, QWidget *parent) : QAbstractButton(parent), _kind(kind)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("robot-") + enumName(kind));
    setText(avatarKindTitle(kind));
    bindText(this, Text([kind] { return tx("Robot ", "Roboter ") + avatarKindTitle(kind); }), TextSlot::accessibleName);
    // The hint is also the minimum, so tiles in a row share extra width but don't shrink below 84
    // pixels.
    setMinimumSize(sizeHint());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _face = new AgentAvatar(kind, robotFace, std::nullopt, false, std::nullopt, false, this);
    // A click on the face has to reach the tile below it.
    _face->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RobotTile::resizeEvent(QResizeEvent *event)
{
    // The tile has no layout, so the face is centred by hand at each resize: a face 56 wide in a
    // tile 84 wide starts at x = 14.
    QAbstractButton::resizeEvent(event);
    // The face at the top centre; the name is painted below it.
    _face->move((width() - _face->width()) / 2, 10);
}

void RobotTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardLook look;
    if (isChecked()) {
        look.fill = themeColor(ColorRole::primaryContainer);
        look.outline = themeColor(ColorRole::primary);
        look.outlineWidth = 2;
    } else {
        look.outline = themeColor(hasFocus() ? ColorRole::primary : ColorRole::outlineVariant);
    }
    look.radius = 16;
    // The outline is centred a pixel inside the edge, whatever its width.
    const qreal inset = 1 - look.outlineWidth / 2;
    // A wider outline gets a smaller inset: a width of 2 gives 0, a width of 1 gives 0.5.
    paintCard(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), look);
    QFont font = currentTheme().text.bodyMedium.withWeight(600).font();
    painter.setFont(font);
    painter.setPen(themeColor(isChecked() ? ColorRole::onPrimaryContainer : ColorRole::onSurface));
    // The name starts at y = 10 + 56 + 4 = 70 and may use the rest of the tile: at a height of 104
    // that is 104 - 56 - 14 = 34 pixels.
    painter.drawText(QRectF(0, 10 + robotFace + 4, width(), height() - robotFace - 14), Qt::AlignHCenter | Qt::AlignTop,
                     text());
}

ToneSwatch::ToneSwatch(EyeTone tone, QWidget *parent) : QAbstractButton(parent), _tone(tone)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("tone-") + enumName(tone));
    setFixedSize(sizeHint());
}

QColor ToneSwatch::swatchColor(EyeTone tone)
{
    // The swatch is the colour the eyes glow in.
    return eyeToneColor(tone);
}

void ToneSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool chosen = isChecked();
    const qreal border = chosen ? 2 : 1;
    painter.setPen(QPen(themeColor(chosen ? ColorRole::primary : ColorRole::outline), border));
    painter.setBrush(swatchColor(_tone));
    // The pen is centred on the ellipse's edge, so half its width is added. The insets are 5 when
    // chosen and 4.5 otherwise, and the outer edge stays 4 pixels inside in both states.
    const qreal inset = 4 + border / 2;
    painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    const int glyph = 20;
    const QString name = chosen ? QStringLiteral("check") : QStringLiteral("radio_button_unchecked");
    // The pixmap is made for the screen's pixel ratio, so the 20 pixel glyph stays sharp on dense
    // displays.
    painter.drawPixmap(QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
                       iconPixmap(name, glyph, chromeColors().swatchInk, devicePixelRatioF()));
}

} // namespace halvo
