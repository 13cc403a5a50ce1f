#include "design/RobotPortrait.h"

#include "design/RobotFacePainter.h"

#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QShowEvent>

#include <cmath>

namespace halvo {

namespace {
// The width of the small copies of the base pictures.
constexpr int smallPictureWidth = 128;
} // namespace

namespace detail {
MotionSetting &MotionSetting::instance()
{
    static MotionSetting setting;
    return setting;
}
} // namespace detail

bool reduceMotion()
{
    return detail::MotionSetting::instance().reduce;
}

void setReduceMotion(bool reduce)
{
    auto &setting = detail::MotionSetting::instance();
    if (setting.reduce == reduce)
        return;
    setting.reduce = reduce;
    emit setting.changed();
}

namespace {

// One frame while the eyes move; the blinks are over by this point of the cycle.
constexpr std::chrono::milliseconds frameInterval{16};
constexpr double blinkEnd = 0.18;

bool inForeground(Qt::ApplicationState state)
{
    return state == Qt::ApplicationActive;
}

} // namespace

RobotPortrait::RobotPortrait(const AvatarDesign &design, double size, bool animate, QWidget *parent, Clock &clock)
    : QWidget(parent), _design(design), _size(size), _animate(animate), _clock(clock)
{
    // Before any window had focus the desktop reports the app as inactive, which
    // says nothing yet; only a hidden or suspended app is known to be away.
    const auto state = QGuiApplication::applicationState();
    _resumed = state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        _resumed = inForeground(state);
        sync(isVisible());
    });
    connect(&detail::MotionSetting::instance(), &detail::MotionSetting::changed, this, [this] { sync(isVisible()); });
}

QSize RobotPortrait::sizeHint() const
{
    const int edge = int(std::ceil(_size));
    return {edge, edge};
}

void RobotPortrait::setDesign(const AvatarDesign &design)
{
    if (design == _design)
        return;
    // The blink carries on where it is; only the face is drawn anew.
    _design = design;
    update();
}

void RobotPortrait::setPortraitSize(double size)
{
    if (size == _size)
        return;
    _size = size;
    setFixedSize(sizeHint());
    update();
}

void RobotPortrait::setAnimate(bool animate)
{
    if (animate == _animate)
        return;
    _animate = animate;
    sync(isVisible());
}

void RobotPortrait::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    sync(true);
}

void RobotPortrait::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    sync(false);
}

void RobotPortrait::sync(bool shown)
{
    if (_animate && _resumed && shown && !reduceMotion())
        startBlink();
    else
        stopBlink();
}

void RobotPortrait::startBlink()
{
    if (_blinking)
        return;
    _blinking = true;
    _blinkStartMicros = _clock.nowMicros();
    runBlink(++_generation);
}

void RobotPortrait::stopBlink()
{
    if (!_blinking)
        return;
    _blinking = false;
    ++_generation;
    // Leaves the eyes open.
    update();
}

double RobotPortrait::blinkValue() const
{
    if (!_blinking)
        return 0;
    const qint64 cycle = qint64(cycleMillis) * 1000;
    const qint64 elapsed = _clock.nowMicros() - _blinkStartMicros;
    return double(((elapsed % cycle) + cycle) % cycle) / double(cycle);
}

QCoro::Task<void> RobotPortrait::runBlink(quint64 generation)
{
    QPointer<RobotPortrait> self(this);
    for (;;) {
        // While the eyes are open there is nothing to draw: wait for the next cycle.
        auto wait = frameInterval;
        const double value = blinkValue();
        if (value >= blinkEnd) {
            const auto rest = std::chrono::milliseconds(qint64(std::ceil((1.0 - value) * cycleMillis)));
            wait = std::max(rest, std::chrono::milliseconds(1));
        }
        co_await _clock.sleep(wait, this);
        if (!self || self->_generation != generation)
            co_return;
        update();
    }
}

QPixmap RobotPortrait::basePicture(AvatarKind base, double size, qreal ratio)
{
    const int width = int(std::lround(size * ratio));
    if (width <= 0)
        return {};
    const QString key = QStringLiteral("halvo-robot/%1/%2").arg(enumName(base)).arg(width);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    // Each base picture is decoded once and every size is scaled from that:
    // the rail, the sidebar and the pages want the same robot at several sizes
    // at start, and decoding the picture is most of the cost. Small avatars
    // come from the small copy, a sixteenth of the pixels to decode.
    static QHash<QString, QImage> decoded;
    const QString source = QStringLiteral(":/assets/avatars/editor/%1%2.png")
                               .arg(width <= smallPictureWidth ? QStringLiteral("small/") : QString(),
                                    enumName(base));
    auto full = decoded.constFind(source);
    if (full == decoded.cend())
        full = decoded.insert(source, QImageReader(source).read());
    if (full->isNull() || full->width() <= 0)
        return {};
    const int height = std::max(1, int(std::lround(double(full->height()) * width / full->width())));
    picture = QPixmap::fromImage(full->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, picture);
    return picture;
}

void RobotPortrait::paint(QPainter &painter, const AvatarDesign &design, double size, qreal ratio, double blinkValue)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap picture = basePicture(design.base, size, ratio);
    if (!picture.isNull()) {
        // Fitted inside the square, never cropped.
        const QSizeF shown = picture.deviceIndependentSize().scaled(QSizeF(size, size), Qt::KeepAspectRatio);
        const QRectF target((size - shown.width()) / 2, (size - shown.height()) / 2, shown.width(), shown.height());
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    }
    RobotFacePainter(design, blinkValue).paint(painter, QSizeF(size, size));
    painter.restore();
}

QPixmap RobotPortrait::still(const AvatarDesign &design, double size, qreal ratio)
{
    const QString key = QStringLiteral("halvo-robot-still/%1/%2/%3/%4/%5/%6/%7")
                            .arg(enumName(design.base), enumName(design.eyes), enumName(design.mouth),
                                 enumName(design.eyeTone))
                            .arg(design.cheeks)
                            .arg(size)
                            .arg(ratio);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    const int edge = int(std::ceil(size * ratio));
    picture = QPixmap(edge, edge);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(painter, design, size, ratio);
    painter.end();
    QPixmapCache::insert(key, picture);
    return picture;
}

void RobotPortrait::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, _design, _size, devicePixelRatioF(), blinkValue());
}

} // namespace halvo
