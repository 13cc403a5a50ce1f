#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QAbstractButton;
class QVariantAnimation;

namespace halvo {

// Wraps one row of a list so that a horizontal drag (mouse, or two fingers on
// a touchpad) slides the row aside and uncovers its actions behind it: More,
// when given, and Delete. A slow drag opens the row past 40 % of the way; a
// fling faster than 300 px/s decides by its direction alone. Only one row of
// the whole app is open at a time: opening one closes the other.
class SwipeActions : public QWidget {
    Q_OBJECT
public:
    static constexpr int actionWidth = 84;
    static constexpr int settleMs = 180;
    static constexpr double flingSpeed = 300;  // pixels per second
    static constexpr double openShare = 0.4;

    // Takes over `child`. Without `onMore` only Delete is shown.
    SwipeActions(QWidget *child, std::function<void()> onMore, std::function<void()> onDelete,
                 QWidget *parent = nullptr);
    ~SwipeActions() override;

    // The row that is open now, in the whole app, or null.
    static SwipeActions *openRow();

    QWidget *child() const { return _child; }
    // How far the row is open: 0 closed, 1 fully open.
    double value() const { return _value; }
    // Where the row is going (or rests): open or closed.
    bool isOpening() const { return _target; }
    bool isSettling() const;
    // The width of the uncovered area: 84 pixels per action.
    int actionsWidth() const;
    void setOnMore(std::function<void()> onMore);

    // Animates the row open or closed.
    void settle(bool open);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    // A tap on the closed row (a tap on an open row only closes it), or
    // Return or Space on it.
    void tapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractButton *_action(const QString &key, const QString &icon, const char *english, const char *german,
                         bool danger);
    void _makeActions();
    void _run(const std::function<void()> &callback);
    void _setValue(double value);
    void _dragBy(double dx);
    void _endDrag(double velocity);
    void _otherOpened();
    void _layout();
    int _direction() const;

    QWidget *_child;
    // Behind the row: made at its first swipe.
    QWidget *_actions = nullptr;
    QGraphicsOpacityEffect *_fade = nullptr;
    QAbstractButton *_more = nullptr;
    QAbstractButton *_delete = nullptr;
    std::function<void()> _onMore;
    std::function<void()> _onDelete;
    QVariantAnimation *_animation = nullptr;
    double _value = 0;
    bool _target = false;

    // Mouse drag.
    bool _pressed = false;
    bool _dragging = false;
    bool _pressedOpen = false;
    QPointF _pressAt;
    double _lastX = 0;
    qint64 _lastTime = 0;
    double _velocity = 0;

    // Touchpad swipe (wheel events with pixel deltas).
    bool _swiping = false;
    qint64 _swipeTime = 0;
    double _swipeVelocity = 0;
    QTimer _swipeEnd;
};

} // namespace halvo
