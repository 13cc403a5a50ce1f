#pragma once
#include "data/Clock.h"
#include "domain/AvatarDesign.h"

#include <QWidget>

class QPainter;
#include <optional>

namespace halvo {

class RobotPortrait;

// An agent's round robot: an optional soft glow in the kind's colour behind it
// and an optional status dot at the lower right.
class AgentAvatar : public QWidget {
    Q_OBJECT
public:
    // `active`: a green dot when true, a dot in the outline colour when false,
    // no dot when absent. Without a design the kind's default look is shown.
    AgentAvatar(AvatarKind kind, double size, std::optional<bool> active = std::nullopt, bool glow = false,
                std::optional<AvatarDesign> design = std::nullopt, bool animate = false, QWidget *parent = nullptr,
                Clock &clock = systemClock());

    static QColor kindColor(AvatarKind kind);
    static QColor activeDotColor();
    static constexpr double glowOpacity = 0.16;
    // 15 pixels across on avatars larger than 80, else 11.
    static double statusDotDiameter(double size);

    AvatarKind kind() const { return _kind; }
    double avatarSize() const { return _size; }
    std::optional<bool> active() const { return _active; }
    bool glow() const { return _glow; }
    const std::optional<AvatarDesign> &design() const { return _design; }
    bool animate() const;

    // The design drawn: the given one, else the kind's default look.
    AvatarDesign shownDesign() const;
    RobotPortrait *portrait() const { return _portrait; }

    // Screens follow the workspace without rebuilding the avatar.
    void setActive(std::optional<bool> active);
    void setDesign(std::optional<AvatarDesign> design);
    void setAnimate(bool animate);

    QSize sizeHint() const override;

    // Paints a still avatar into (0, 0, size) of `painter`, on a device of
    // `ratio` pixels per point, as the widget draws itself; the status dot as
    // `active` says. For rows and chips that draw an agent without a widget
    // of their own.
    static void paint(QPainter &painter, AvatarKind kind, double size, bool glow,
                      const std::optional<AvatarDesign> &design, qreal ratio,
                      std::optional<bool> active = std::nullopt);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class StatusDot;

    void placeDot();
    // Where the status dot stands on an avatar of `size`.
    static QPoint dotPosition(double size);
    static void paintDot(QPainter &painter, bool active, double diameter);
    static void paintGlow(QPainter &painter, AvatarKind base, double size);

    AvatarKind _kind;
    double _size;
    std::optional<bool> _active;
    bool _glow;
    std::optional<AvatarDesign> _design;
    RobotPortrait *_portrait;
    StatusDot *_dot = nullptr;
};

} // namespace halvo
