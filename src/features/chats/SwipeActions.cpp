/*
 * Lets a row slide sideways over a strip of action buttons and settles it open or closed when the
 * gesture ends. Mouse drags and touchpad swipes meet in _dragBy, which moves the row through
 * _setValue; _endDrag then picks the end state and settle animates to it through the same
 * _setValue. The strip and the animation do not exist until the row first moves, so code that uses
 * them has to make them first, check for null, or know that the row has moved. The rows share one
 * list and one open-row pointer, through which an opening row shuts the others.
 */
#include "features/chats/SwipeActions.h"

#include "design/Icons.h"
#include "design/TextBinding.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace halvo {
namespace {

// Every row that exists, and the one that is open: opening a row tells the others.
std::vector<SwipeActions *> &allRows()
{
    // The pointers are raw: the constructor adds a row and the destructor takes it out, so no
    // entry outlives its widget.
    static std::vector<SwipeActions *> rows;
    return rows;
}
QPointer<SwipeActions> &openRowHolder()
{
    static QPointer<SwipeActions> open;
    return open;
}

// A move between two events further apart than this is a pause: the release
// after it is no fling.
constexpr qint64 pauseMs = 100;

// One action behind the row: a rounded tile with an icon over a short label.
class ActionButton : public QAbstractButton {
public:
    ActionButton(const QString &icon, ColorRole fill, ColorRole ink, QWidget *parent)
        : QAbstractButton(parent), _icon(icon), _fill(fill), _ink(ink)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return {78, 60}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()).adjusted(0, 6, 0, -6), 16, 16);
        QColor fill = themeColor(_fill);
        if (isDown())
            fill = fill.darker(110);
        painter.fillPath(tile, fill);
        const QColor ink = themeColor(_ink);
        QFont font = currentTheme().text.bodySmall.font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(font);
        const int gap = 4;
        // Icon, gap and label are centred as one block: with a label 14 pixels high it measures 22
        // + 4 + 14 = 40, so in a button 60 high it starts at 10.
        const int block = 22 + gap + metrics.height();
        const int top = (height() - block) / 2;
        painter.drawPixmap((width() - 22) / 2, top, iconPixmap(_icon, 22, ink, devicePixelRatioF()));
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRect(0, top + 22 + gap, width(), metrics.height()), Qt::AlignCenter,
                         metrics.elidedText(text(), Qt::ElideRight, width() - 6));
    }

private:
    QString _icon;
    ColorRole _fill;
    ColorRole _ink;
};

// The row's opaque ground, so the actions stay hidden behind it.
class Surface : public QWidget {
public:
    explicit Surface(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), chromeColors().chatListGround);
    }
};

} // namespace

SwipeActions::SwipeActions(QWidget *child, std::function<void()> onMore, std::function<void()> onDelete,
                           QWidget *parent)
    : QWidget(parent), _child(new Surface(this)), _onMore(std::move(onMore)), _onDelete(std::move(onDelete))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The row is a keyboard stop of its own: Return or Space opens it.
    setFocusPolicy(Qt::TabFocus);
    // The surface is in no layout of the wrapper: _layout places it by hand, since a layout would
    // undo the sideways shift.
    auto *surface = new QVBoxLayout(_child);
    surface->setContentsMargins(0, 0, 0, 0);
    surface->addWidget(child);

    _swipeEnd.setSingleShot(true);
    _swipeEnd.setInterval(150);
    connect(&_swipeEnd, &QTimer::timeout, this, [this] {
        if (_swiping) {
            _swiping = false;
            _endDrag(_swipeVelocity);
        }
    });
    allRows().push_back(this);
}

void SwipeActions::_makeActions()
{
    // A long list makes a wrapper for every row that scrolls into view, and
    // few of them are ever swiped: what lies behind the row waits for that.
    if (_actions)
        return;
    _actions = new QWidget(this);
    _fade = new QGraphicsOpacityEffect(_actions);
    auto *row = new QHBoxLayout(_actions);
    // 78 pixels a button with 3 on each side: 84 per action.
    row->setContentsMargins(3, 0, 3, 0);
    // Two buttons take 3 + 78 + 6 + 78 + 3 = 168 and one takes 3 + 78 + 3 = 84, which is what
    // actionsWidth counts on. Margins, spacing and button width have to change together with
    // actionWidth.
    row->setSpacing(6);
    _more = _action(QStringLiteral("swipe-settings"), QStringLiteral("more_horiz"), "More", "Mehr", false);
    _delete = _action(QStringLiteral("swipe-delete"), QStringLiteral("delete_outline"), "Delete", "Löschen", true);
    row->addWidget(_more);
    row->addWidget(_delete);
    connect(_more, &QAbstractButton::clicked, this, [this] { _run(_onMore); });
    connect(_delete, &QAbstractButton::clicked, this, [this] { _run(_onDelete); });
    // More is made even without a callback and only hidden, so that setOnMore can bring it in
    // later.
    _more->setVisible(bool(_onMore));
    _fade->setOpacity(_value);
    _actions->setGraphicsEffect(_fade);
    _actions->setVisible(_value > 0);
    // The strip is the newer sibling and would lie on top of the row; raising the surface puts the
    // strip behind it.
    _child->raise();

    _animation = new QVariantAnimation(this);
    _animation->setDuration(settleMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _setValue(v.toDouble()); });
    _layout();
}

SwipeActions::~SwipeActions()
{
    std::erase(allRows(), this);
    if (openRowHolder() == this)
        openRowHolder() = nullptr;
}

SwipeActions *SwipeActions::openRow() { return openRowHolder(); }

QAbstractButton *SwipeActions::_action(const QString &key, const QString &icon, const char *english,
                                       const char *german, bool danger)
{
    auto *button = new ActionButton(icon, danger ? ColorRole::error : ColorRole::surfaceContainerHighest,
                                    danger ? ColorRole::onError : ColorRole::onSurface, _actions);
    button->setObjectName(key);
    bindText(button, Text(english, german));
    bindText(button, Text(english, german), TextSlot::accessibleName);
    return button;
}

int SwipeActions::actionsWidth() const { return _onMore ? 2 * actionWidth : actionWidth; }

bool SwipeActions::isSettling() const { return _animation && _animation->state() == QAbstractAnimation::Running; }

// When More comes or goes, the strip changes between 84 and 168 pixels. The row's shift is a share
// of that width, so an open row no longer matches and is sent closed. Swapping one callback for
// another leaves the row as it is.
void SwipeActions::setOnMore(std::function<void()> onMore)
{
    if (bool(onMore) != bool(_onMore) && _value > 0)
        settle(false);
    _onMore = std::move(onMore);
    if (_more)
        _more->setVisible(bool(_onMore));
    _layout();
}

// The sign of a movement that opens the row: -1 in left-to-right layouts, where the row moves left
// and uncovers its right edge, and 1 in right-to-left ones.
int SwipeActions::_direction() const { return layoutDirection() == Qt::RightToLeft ? 1 : -1; }

void SwipeActions::_setValue(double value)
{
    // Stored before _makeActions, which reads it for the first opacity and visibility. The clamp
    // stops a drag at either end, so pulling past the strip moves the row no further.
    _value = std::clamp(value, 0.0, 1.0);
    if (_value > 0)
        _makeActions();
    if (!_actions)
        return;
    _fade->setOpacity(_value);
    _actions->setVisible(_value > 0);
    _layout();
}

void SwipeActions::_layout()
{
    // Left to right with both actions, a value of 0.5 gives -1 * 0.5 * 168 = -84: the surface
    // keeps its full width and slides 84 pixels out on the left, while the strip stays at the
    // right edge.
    const int shift = int(std::lround(_direction() * _value * actionsWidth()));
    _child->setGeometry(shift, 0, width(), height());
    if (!_actions)
        return;
    const int w = actionsWidth();
    _actions->setGeometry(_direction() < 0 ? width() - w : 0, 0, w, height());
}

void SwipeActions::settle(bool open)
{
    _makeActions();
    _target = open;
    _animation->stop();
    // Starts from where the row is now, so turning round halfway makes no jump.
    _animation->setStartValue(_value);
    _animation->setEndValue(open ? 1.0 : 0.0);
    _animation->start();
    if (open) {
        if (openRowHolder() != this) {
            // Set before the loop, because _otherOpened reads the holder: if it still named the
            // old row, that row would take itself for the open one and stay.
            openRowHolder() = this;
            for (SwipeActions *row : std::vector<SwipeActions *>(allRows()))
                if (row != this)
                    row->_otherOpened();
        }
    } else if (openRowHolder() == this) {
        openRowHolder() = nullptr;
    }
}

// Closes without settle, which would build the strip even for rows that were never swiped. _target
// is asked as well as _value, to catch a row told to open whose animation has not moved it yet.
// Past this check the animation exists, since only a moved or settled row gets there.
void SwipeActions::_otherOpened()
{
    SwipeActions *open = openRowHolder();
    if (!open || open == this || (_value <= 0 && !_target))
        return;
    _target = false;
    _animation->stop();
    _animation->setStartValue(_value);
    _animation->setEndValue(0.0);
    _animation->start();
}

void SwipeActions::_run(const std::function<void()> &callback)
{
    // Closing starts first and the callback comes last, so this method uses nothing of the row
    // after it.
    settle(false);
    if (callback)
        callback();
}

void SwipeActions::_dragBy(double dx)
{
    // A running animation would keep writing its own value against the drag.
    if (_animation)
        _animation->stop();
    // Pixels become a share of the strip: left to right with 168 pixels, a dx of -42 adds 42 / 168
    // = 0.25.
    _setValue(_value + _direction() * dx / actionsWidth());
}

// Left to right, a fling at -500 px/s counts as 500 towards open and opens the row even at 0.1. At
// -200 px/s the position decides, and exactly 0.4 still closes.
void SwipeActions::_endDrag(double velocity)
{
    const double towardsOpen = _direction() * velocity;
    if (std::abs(towardsOpen) > flingSpeed)
        settle(towardsOpen > 0);
    else
        settle(_value > openShare);
}

void SwipeActions::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    _dragging = false;
    // Kept from the press, because a tap on a row that was even partly open then only closes it
    // and does not emit tapped.
    _pressedOpen = _value > 0;
    _pressAt = event->position();
    _lastX = event->position().x();
    _lastTime = qint64(event->timestamp());
    _velocity = 0;
    event->accept();
}

void SwipeActions::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF at = event->position();
    const qint64 time = qint64(event->timestamp());
    if (!_dragging) {
        const QPointF moved = at - _pressAt;
        // A drag needs the platform's start distance and more sideways than vertical movement. Its
        // first step covers the whole way since the press, so the row catches up with the pointer.
        if (std::abs(moved.x()) >= QApplication::startDragDistance() && std::abs(moved.x()) > std::abs(moved.y())) {
            _dragging = true;
            _dragBy(moved.x());
        }
    } else {
        _dragBy(at.x() - _lastX);
    }
    // Events with the same time stamp keep the last speed, which avoids a division by zero. 12
    // pixels in 16 ms make 750 px/s.
    if (time > _lastTime)
        _velocity = (at.x() - _lastX) * 1000.0 / double(time - _lastTime);
    _lastX = at.x();
    _lastTime = time;
    event->accept();
}

void SwipeActions::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    event->accept();
    if (_dragging) {
        _dragging = false;
        const qint64 time = qint64(event->timestamp());
        _dragBy(event->position().x() - _lastX);
        // A drag that rested before the release is a slow one, however fast it began.
        const double velocity = time - _lastTime > pauseMs ? 0.0 : _velocity;
        _endDrag(velocity);
        return;
    }
    if (_pressedOpen) {
        settle(false);
        return;
    }
    if (rect().contains(event->position().toPoint()))
        emit tapped();
}

void SwipeActions::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->pixelDelta();
    const qint64 time = qint64(event->timestamp());
    // Taken before _swipeTime moves on: the time since the last wheel event here, even one the row
    // ignored.
    const qint64 since = time - _swipeTime;
    _swipeTime = time;
    switch (event->phase()) {
    case Qt::ScrollMomentum:
        // The system's coasting after the fingers left: the release already decided.
        event->setAccepted(_swiping || _value > 0);
        return;
    case Qt::ScrollEnd:
        event->setAccepted(_swiping);
        if (_swiping) {
            _swiping = false;
            _swipeEnd.stop();
            // Here the pause between the last movement and the end of the scroll counts, so
            // fingers that rested first leave the choice to the position.
            _endDrag(since > pauseMs ? 0.0 : _swipeVelocity);
        }
        return;
    case Qt::ScrollBegin:
        // A begin without movement tells no direction yet; a later event decides whether this is a
        // swipe.
        if (delta.isNull()) {
            event->ignore();
            return;
        }
        break;
    default:
        break;
    }
    if (!_swiping) {
        // Only a mainly horizontal movement of the fingers swipes; the rest scrolls the list.
        if (delta.isNull() || std::abs(delta.x()) <= std::abs(delta.y())) {
            event->ignore();
            return;
        }
        // From here the gesture belongs to the row: the direction is not tested again until the
        // swipe ends, so vertical drift does not hand it back to the list.
        _swiping = true;
        _swipeVelocity = 0;
    }
    _dragBy(delta.x());
    // After a long rest the first step yields a small speed: 10 pixels after 2000 ms are 5 px/s.
    if (since > 0)
        _swipeVelocity = delta.x() * 1000.0 / double(since);
    if (event->phase() == Qt::NoScrollPhase)
        _swipeEnd.start(); // devices that send no end: the pause ends the swipe
    event->accept();
}

void SwipeActions::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        if (_value > 0)
            settle(false);
        else
            emit tapped();
        return;
    // Escape is taken only while the row is open; on a closed row it goes on to the base class, so
    // a parent can still use it.
    case Qt::Key_Escape:
        if (_value > 0) {
            event->accept();
            settle(false);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool SwipeActions::event(QEvent *event)
{
    // The side of the strip and the sign of the shift both depend on the direction, so both are
    // worked out anew.
    if (event->type() == QEvent::LayoutDirectionChange)
        _layout();
    // The row under the surface shows the keyboard's place.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        _child->update();
    return QWidget::event(event);
}

// Nothing to paint here: the surface fills the row's ground and the buttons draw themselves.
void SwipeActions::paintEvent(QPaintEvent *) {}

void SwipeActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layout();
}

// The size queries ask only the surface, so the strip behind it does not affect the row's height,
// and a child whose height depends on its width can still say so.
QSize SwipeActions::sizeHint() const { return _child->sizeHint(); }

QSize SwipeActions::minimumSizeHint() const { return _child->minimumSizeHint(); }

bool SwipeActions::hasHeightForWidth() const { return _child->hasHeightForWidth(); }

int SwipeActions::heightForWidth(int width) const { return _child->heightForWidth(width); }

} // namespace halvo
