/*
 * Shows a robot portrait, optionally with a glow behind it and a status dot on top. As a widget it
 * spreads these over itself and two children: its own paintEvent() draws the glow, the portrait
 * lies over that, and the dot is raised above both. The static paint() composes the same three
 * layers directly into a given painter. Both ways share paintGlow(), paintDot() and the dot's
 * geometry, so a change there alters both.
 */
#include "design/AgentAvatar.h"

#include "design/RobotPortrait.h"
#include "design/Theme.h"
#include "domain/EnumNames.h"

#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace halvo {

// Drawn as a child of its own so that it stays above the robot.
class AgentAvatar::StatusDot : public QWidget {
public:
    StatusDot(bool active, double diameter, QWidget *parent) : QWidget(parent), _active(active), _diameter(diameter)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Rounded up so that a fractional diameter is not cut off at the widget's edge.
        const int edge = int(std::ceil(diameter));
        setFixedSize(edge, edge);
    }

    void setActive(bool active)
    {
        if (active == _active)
            return;
        _active = active;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintDot(painter, _active, _diameter);
    }

private:
    bool _active;
    double _diameter;
};

AgentAvatar::AgentAvatar(AvatarKind kind, double size, std::optional<bool> active, bool glow,
                         std::optional<AvatarDesign> design, bool animate, QWidget *parent, Clock &clock)
    : QWidget(parent), _kind(kind), _size(size), _active(active), _glow(glow), _design(design)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    _portrait = new RobotPortrait(shownDesign(), size, animate, this, clock);
    _portrait->move(0, 0);
    placeDot();
}

QColor AgentAvatar::kindColor(AvatarKind kind)
{
    switch (kind) {
    case AvatarKind::emma: return QColor::fromRgba(0xFFE9A2AB);
    case AvatarKind::atlas: return QColor::fromRgba(0xFF88B7EB);
    case AvatarKind::nova: return QColor::fromRgba(0xFF8BBDA0);
    case AvatarKind::sage: return QColor::fromRgba(0xFFE8BD70);
    }
    // The same colour as emma's, for a value that no case above matches.
    return QColor::fromRgba(0xFFE9A2AB);
}

QColor AgentAvatar::activeDotColor()
{
    return statusColors().activeDot;
}

double AgentAvatar::statusDotDiameter(double size)
{
    // A size of exactly 80 still gets the smaller dot.
    return size > 80 ? 15 : 11;
}

bool AgentAvatar::animate() const
{
    return _portrait->animate();
}

AvatarDesign AgentAvatar::shownDesign() const
{
    return _design.value_or(AvatarDesign::defaultFor(_kind));
}

QSize AgentAvatar::sizeHint() const
{
    const int edge = int(std::ceil(_size));
    return {edge, edge};
}

void AgentAvatar::setActive(std::optional<bool> active)
{
    // None and false are different states: none shows no dot at all, false shows one in the
    // outline colour.
    if (active == _active)
        return;
    _active = active;
    placeDot();
}

void AgentAvatar::setDesign(std::optional<AvatarDesign> design)
{
    if (design == _design)
        return;
    _design = design;
    _portrait->setDesign(shownDesign());
    // This widget paints the glow itself, in the colour of the design's base, so a new design must
    // repaint it as well as the portrait.
    update();
}

void AgentAvatar::setAnimate(bool animate)
{
    _portrait->setAnimate(animate);
}

// Brings the dot in line with _active: no state deletes it, an existing dot is only recoloured,
// and otherwise a new one is created.
void AgentAvatar::placeDot()
{
    if (!_active) {
        delete _dot;
        // Cleared so that the next call creates a new dot instead of using the deleted one.
        _dot = nullptr;
        return;
    }
    if (_dot) {
        _dot->setActive(*_active);
        return;
    }
    _dot = new StatusDot(*_active, statusDotDiameter(_size), this);
    _dot->move(dotPosition(_size));
    _dot->raise();
    // A child added to a visible parent stays hidden until it is shown. Before that, showing the
    // parent brings the dot up too.
    if (isVisible())
        _dot->show();
}

QPoint AgentAvatar::dotPosition(double size)
{
    // 1 pixel in from the right edge, 3 up from the bottom.
    const double diameter = statusDotDiameter(size);
    // At size 40 the dot is 11 wide and lands at (28, 26); at size 100 it is 15 wide and lands at
    // (84, 82).
    return {int(std::lround(size - 1 - diameter)), int(std::lround(size - 3 - diameter))};
}

void AgentAvatar::paintDot(QPainter &painter, bool active, double diameter)
{
    // The surface-coloured disc below shows as a ring that sets the dot off from the robot. At
    // diameter 11 the coloured part is 7 wide.
    constexpr double ring = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor(ColorRole::surface));
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    painter.setBrush(active ? AgentAvatar::activeDotColor() : themeColor(ColorRole::outline));
    painter.drawEllipse(QRectF(ring, ring, diameter - 2 * ring, diameter - 2 * ring));
    painter.restore();
}

void AgentAvatar::paintGlow(QPainter &painter, AvatarKind base, double size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = kindColor(base);
    color.setAlphaF(glowOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    painter.restore();
}

void AgentAvatar::paint(QPainter &painter, AvatarKind kind, double size, bool glow,
                        const std::optional<AvatarDesign> &design, qreal ratio, std::optional<bool> active)
{
    // The design is settled first because the glow takes its colour from the design's base, which
    // may differ from the kind passed in.
    const AvatarDesign shown = design.value_or(AvatarDesign::defaultFor(kind));
    if (glow) {
        // The glow is copied as well, apart from the robot: laid over the
        // page in two steps, each pixel comes out as when drawn directly.
        const QString key = QStringLiteral("halvo-avatar-glow/%1/%2/%3").arg(enumName(shown.base)).arg(size).arg(ratio);
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            // Allocated in device pixels, while the ratio set below lets paintGlow() keep drawing
            // in logical ones: size 40 at ratio 1.5 gives a pixmap 60 pixels wide.
            const int edge = int(std::ceil(size * ratio));
            picture = QPixmap(edge, edge);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter onPicture(&picture);
            paintGlow(onPicture, shown.base, size);
            // Painting ends before the pixmap is handed to the cache, since it should not be
            // copied while a painter is active on it.
            onPicture.end();
            QPixmapCache::insert(key, picture);
        }
        painter.drawPixmap(QPointF(0, 0), picture);
    }
    // Copied from a still drawn once: a row of many chips draws the same few robots.
    painter.drawPixmap(QPointF(0, 0), RobotPortrait::still(shown, size, ratio));
    if (active) {
        // paintDot() draws from the origin, so the painter is shifted to the dot's corner and then
        // put back for the caller.
        painter.save();
        painter.translate(dotPosition(size));
        paintDot(painter, *active, statusDotDiameter(size));
        painter.restore();
    }
}

void AgentAvatar::paintEvent(QPaintEvent *)
{
    if (!_glow)
        return;
    QPainter painter(this);
    // Children are painted after their parent, so the glow ends up beneath the portrait and the
    // dot.
    paintGlow(painter, shownDesign().base, _size);
}

} // namespace halvo
